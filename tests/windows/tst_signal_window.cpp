/*
 * Tests the signal-strength window against an emulated module on port 1. It covers the bar and
 * value shown for one reply and polling every PollIntervalMs. It also covers lost answers, closing
 * during a poll and port failure. The rest checks the plot of played readings with marks, CSV
 * export and palette colours. init writes a setup.txt naming port 1 and scale 31; a case then
 * starts an Emulator with its options and opens the window through MainWindow::openSignalWindow,
 * or builds a SignalWindow directly from the main window's workflow and session.
 */
#include "windows/signal_plot.h"
#include "windows/signal_window.h"

#include "app/main_window.h"
#include "clock/minimum_timer.h"
#include "operations/module_session.h"
#include "line/port_probe.h"
#include "line/port_names.h"
#include "line/serial_link.h"
#include "support/core_texts.h"
#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/timer_order.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QListWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmaro;

namespace {

// Agrees with the first line of the setup.txt written by init, so the main window opens the
// emulator's port.
constexpr int Port = 1;
// An upper bound only: how long a loaded machine may take.
constexpr int Generous = 60000;

// The bar as a fraction of the outline, and whether it stands on its bottom.
struct BarShape {
    // Bar height over outline height: 31 of 31 gives 1, and 33 of 31 gives about 1.06, a bar
    // taller than its outline.
    double fraction;
    bool onOutlineBottom;
};

// Both frames are measured in their parent's coordinates, so their bottoms can be compared
// directly.
BarShape barShape(const SignalWindow &window)
{
    const QRect outline = window.findChild<QFrame *>(QStringLiteral("Shape1"))->geometry();
    const QRect bar = window.findChild<QFrame *>(QStringLiteral("Shape2"))->geometry();
    return {double(bar.height()) / outline.height(), bar.bottom() == outline.bottom()};
}

// Values as stored, a fraction of the scale: a reading of 20 at scale 31 appears as 20/31.
QList<double> readingValues(const SignalWindow &window)
{
    QList<double> values;
    for (const SignalReading &reading : window.readings().readings())
        values << reading.value;
    return values;
}

QStringList listedMarks(const SignalWindow &window)
{
    QStringList marks;
    const auto *list = window.findChild<QListWidget *>(QStringLiteral("marks"));
    for (int row = 0; row < list->count(); ++row)
        marks << list->item(row)->text();
    return marks;
}

// The window stays open, its readings as they are: no poll follows.
void stopPolling(SignalWindow &window)
{
    // With Timer1 stopped no later poll adds readings, so the comparisons that follow see a fixed
    // list.
    window.findChild<MinimumTimer *>(QStringLiteral("Timer1"))->stop();
}

QString shownValue(const SignalWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("Label3"))->text();
}

} // namespace

class SignalWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsReadingAgainstScale_data();
    void showsReadingAgainstScale();
    void pollsTheModuleEveryTwoSeconds();
    void giveUpShowsOneMessageAndPollingWaitsForIt();
    void closingEndsRunningPoll();
    void portFailureStopsPolling();
    void plotsPlayedReadingsWithMarks_data();
    void plotsPlayedReadingsWithMarks();
    void savesReadingsAsCsv();
    void plotTakesThePalettesColours();

private:
    void startEmulator(const QStringList &arguments);
    SignalWindow *openWindow();
    QList<QMessageBox *> messageBoxes() const { return m_main->findChildren<QMessageBox *>(); }
    // "Label25" is the main window's status line, which polling writes to.
    QString statusLine() const { return m_main->findChild<QLabel *>(QStringLiteral("Label25"))->text(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<PortsFolder> m_ports;
    std::unique_ptr<Emulator> m_emulator;
    // Created last; cleanup destroys it first, so the main window goes before the emulator it
    // talks to.
    std::unique_ptr<MainWindow> m_main;
};

void SignalWindowTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(writeFileBytes(m_folder->filePath(QStringLiteral("setup.txt")), "1\r\n31\r\n\"\"\r\n"));
    m_ports = std::make_unique<PortsFolder>();
}

void SignalWindowTest::cleanup()
{
    m_main.reset();
    m_emulator.reset();
    m_ports.reset();
    m_folder.reset();
}

void SignalWindowTest::startEmulator(const QStringList &arguments)
{
    // The options are handed to the Emulator as given; the cases use --signal, --signal-list,
    // --lose and --silent.
    m_emulator = std::make_unique<Emulator>(Port, arguments);
    QVERIFY(m_emulator->start());
}

// Returns null when no "pwr_form" child is found and only warns when it is not modal, so each case
// fails at its own check.
SignalWindow *SignalWindowTest::openWindow()
{
    m_main = std::make_unique<MainWindow>(FileLocations(m_folder->path()));
    m_main->show();
    m_main->openSignalWindow();
    auto *window = m_main->findChild<SignalWindow *>(QStringLiteral("pwr_form"));
    if (window && !window->isModal())
        qWarning("the signal window is not modal");
    return window;
}

void SignalWindowTest::showsReadingAgainstScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("fraction");
    // Replies use a comma decimal mark, and shown is reading over scale as the label prints it,
    // e.g. 15 / 31 = 0,483870967741935. Scale 0 and an empty reply both show 0 with an empty bar.
    QTest::newRow("15 of 31") << 31 << "15,00" << "0,483870967741935" << 15.0 / 31;
    QTest::newRow("full scale") << 31 << "31,00" << "1" << 1.0;
    QTest::newRow("above the scale") << 31 << "33,00" << "1,06451612903226" << 33.0 / 31;
    QTest::newRow("1 of 31") << 31 << "01,00" << "0,032258064516129" << 1.0 / 31;
    QTest::newRow("no signal") << 31 << "00,00" << "0" << 0.0;
    QTest::newRow("scale 0") << 0 << "15,00" << "0" << 0.0;
    QTest::newRow("no reply") << 31 << "" << "0" << 0.0;
}

void SignalWindowTest::showsReadingAgainstScale()
{
    QFETCH(int, scale);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    QFETCH(double, fraction);
    m_main = std::make_unique<MainWindow>(FileLocations(m_folder->path()));
    // Built directly with the row's scale, so the display comes from showReading alone.
    SignalWindow window(m_main->workflow(), m_main->session(), scale);

    window.showReading(reply);
    QCOMPARE(shownValue(window), shown);
    const BarShape bar = barShape(window);
    QVERIFY(bar.onOutlineBottom);
    // A tolerance of 0.02 allows for the bar's height being rounded to whole pixels.
    QVERIFY2(qAbs(bar.fraction - fraction) < 0.02, qPrintable(QString::number(bar.fraction)));
    // The value rides just above the bar, whole, and a low one stays clear
    // of "Zamknij".
    const auto *value = window.findChild<QLabel *>(QStringLiteral("Label3"));
    const auto *barFrame = window.findChild<QFrame *>(QStringLiteral("Shape2"));
    const QRect closeButton = window.findChild<QPushButton *>(QStringLiteral("Command1"))->geometry();
    QVERIFY(value->y() < barFrame->y());
    // Either the value sits at most 5 pixels above the bar or, for a low bar, it ends above the
    // close button.
    QVERIFY(value->y() >= barFrame->y() - 5 || value->geometry().bottom() < closeButton.top());
    QVERIFY(!value->geometry().intersects(closeButton));
    QVERIFY(value->sizeHint().width() <= value->width());
}

void SignalWindowTest::pollsTheModuleEveryTwoSeconds()
{
    // A reading of 20 begins like the module's clock line: it is still a reading.
    startEmulator({QStringLiteral("--signal"), QStringLiteral("20")});
    SignalWindow *window = openWindow();
    QVERIFY(window);

    // 20 / 31 printed as the label does.
    QTRY_COMPARE_WITH_TIMEOUT(shownValue(*window), QStringLiteral("0,645161290322581"), Generous);
    QVERIFY(qAbs(barShape(*window).fraction - 20.0 / 31) < 0.02);
    // Room for a loaded machine; that it is not sooner than its interval is checked below.
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator->receivedCommands().size(), 2, Generous);
    // Two "g" commands: the first poll and the refresh after it.
    QCOMPARE(m_emulator->receivedCommands(), (QList<QByteArray>{"g", "g"}));
    QVERIFY(messageBoxes().isEmpty());

    // The refresh never comes sooner than its interval after the answer.
    const qint64 answeredUs = m_emulator->answers().first().endUs;
    qint64 nextPollUs = -1;
    for (const EmulatorEvent &event : m_emulator->events()) {
        if (event.kind == EmulatorEvent::Kind::Received && event.timeUs > answeredUs) {
            nextPollUs = event.timeUs;
            break;
        }
    }
    // Event times are in microseconds and the interval in milliseconds, hence the factor 1000: an
    // interval of 2000 ms needs a gap of at least 2 000 000 µs.
    QVERIFY2(nextPollUs - answeredUs >= SignalWindow::PollIntervalMs * 1000,
             qPrintable(QStringLiteral("%1 us").arg(nextPollUs - answeredUs)));
}

void SignalWindowTest::giveUpShowsOneMessageAndPollingWaitsForIt()
{
    // The first poll is answered; the three sends of the second are lost.
    startEmulator({QStringLiteral("--lose"), QStringLiteral("2"), QStringLiteral("--lose"), QStringLiteral("3"),
                   QStringLiteral("--lose"), QStringLiteral("4")});
    SignalWindow *window = openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(shownValue(*window), QStringLiteral("0,483870967741935"), Generous);

    // The last lost send ends the poll: one box, value and bar back to 0.
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, Generous);
    QCOMPARE(messageBoxes().first()->text(), QStringLiteral("Brak odpowiedzi z modułu!"));
    QCOMPARE(shownValue(*window), QStringLiteral("0"));
    QCOMPARE(barShape(*window).fraction, 0.0);

    // While the message is open no poll starts, and the window tells the truth:
    // the poll that falls due meanwhile is held back.
    QSignalSpy pollDue(window->findChild<MinimumTimer *>(QStringLiteral("Timer1")), &LinkTimer::expired);
    QSignalSpy sent(&m_main->session().link(), &SerialLink::commandSent);
    // One interval plus slack gives the held-back poll time to fall due.
    QVERIFY(pollDue.wait(SignalWindow::PollIntervalMs + Generous));
    QVERIFY(!m_main->session().isBusy());
    QVERIFY(sent.isEmpty());
    QCOMPARE(messageBoxes().size(), 1);
    QCOMPARE(statusLine(), QStringLiteral("Minął czas odpowiedzi z modułu!"));
    QVERIFY(m_main->findChild<QLabel *>(QStringLiteral("LedRon"))->isVisible());
    QVERIFY(!m_main->findChild<QLabel *>(QStringLiteral("LedGon"))->isVisible());

    // Once it is read, polling goes on two seconds later.
    QTest::mouseClick(messageBoxes().first()->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(messageBoxes().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(shownValue(*window), QStringLiteral("0,483870967741935"), Generous);
    // Five commands: the answered first poll, the three lost sends, and the poll after the box was
    // closed.
    QCOMPARE(m_emulator->receivedCommands().size(), 5);
}

void SignalWindowTest::closingEndsRunningPoll()
{
    // The emulator never answers, so the poll is still running when Close is clicked.
    startEmulator({QStringLiteral("--silent")});
    SignalWindow *window = openWindow();
    QTRY_COMPARE(statusLine(), QStringLiteral("Odczyt siły sygnału..."));
    QVERIFY(m_main->findChild<QLabel *>(QStringLiteral("LedGon"))->isVisible());

    QSignalSpy sent(&m_main->session().link(), &SerialLink::commandSent);
    window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    // Checked straight after click(): the status line is cleared and the red LED shows before any
    // event loop runs.
    QVERIFY(statusLine().isEmpty());
    QVERIFY(m_main->findChild<QLabel *>(QStringLiteral("LedRon"))->isVisible());
    QSerialPort port(portDevicePath(Port));
    // Closed on the port's own thread, a moment after the click.
    QTRY_VERIFY2(port.isOpen() || port.open(QIODevice::ReadWrite), "the port was left open");
    port.close();
    // Neither the window's timer nor the watchdog comes back.
    QVERIFY(passTimersDueWithin(SignalWindow::PollIntervalMs + SerialLink::DefaultAnswerMs));
    QVERIFY(messageBoxes().isEmpty());
    QVERIFY(!m_main->session().isBusy());
    QVERIFY(sent.size() <= 1);  // at most the poll's own command, finished
}

void SignalWindowTest::portFailureStopsPolling()
{
    // Port 1 links to a path that does not exist, so opening it fails with the not-present
    // message.
    QVERIFY(QFile::link(m_ports->path() + QStringLiteral("/absent"), m_ports->linkPath(Port)));
    SignalWindow *window = openWindow();
    QTRY_COMPARE(messageBoxes().size(), 1);
    QCOMPARE(messageBoxes().first()->text(),
             QStringLiteral("Błąd otwarcia portu!\n%1: port nie występuje w systemie.").arg(portTitle(Port)));
    // No poll follows: the one a next interval would bring has not come.
    QVERIFY(passTimersDueWithin(SignalWindow::PollIntervalMs));
    QCOMPARE(messageBoxes().size(), 1);
    QVERIFY(!m_main->session().isBusy());
    // The window stays open; only polling stops.
    QVERIFY(window->isVisible());
}

void SignalWindowTest::plotsPlayedReadingsWithMarks_data()
{
    QTest::addColumn<QList<int>>("played");
    // markAfter holds 1-based reading counts and may repeat a count. A mark averages the readings
    // since the last mark: {10, 20, 31} marked after 3 gives 61 / 3 / 31 ≈ 0,66, spread 10/31 ≈
    // 0,32 to 1,00.
    QTest::addColumn<QList<int>>("markAfter");  // the readings after which Enter is pressed
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("shownSpan");

    QTest::newRow("rising, one mark") << QList<int>{10, 20, 31} << QList<int>{3}
                                      << QStringList{"1: średnio 0,66 (0,32–1,00)"}
                                      << "Ostatnie 5 min: najniższy 0,32, najwyższy 1,00, średni 0,66";
    // 31 and 29 average 30/31 ≈ 0,97 and 5 and 3 average 4/31 ≈ 0,13; the span over all four is 68
    // / 4 / 31 ≈ 0,55.
    QTest::newRow("two antenna positions") << QList<int>{31, 29, 5, 3} << QList<int>{2, 4}
                                           << QStringList{"1: średnio 0,97 (0,94–1,00)", "2: średnio 0,13 (0,10–0,16)"}
                                           << "Ostatnie 5 min: najniższy 0,10, najwyższy 1,00, średni 0,55";
    // A second Enter before the next reading has nothing of its own to close.
    QTest::newRow("twice at one reading") << QList<int>{12, 24} << QList<int>{1, 1, 2}
                                          << QStringList{"1: średnio 0,39 (0,39–0,39)", "2: średnio 0,77 (0,77–0,77)"}
                                          << "Ostatnie 5 min: najniższy 0,39, najwyższy 0,77, średni 0,58";
}

// The installer presses Enter at each antenna position while the module
// plays a signal that changes.
void SignalWindowTest::plotsPlayedReadingsWithMarks()
{
    QFETCH(QList<int>, played);
    QFETCH(QList<int>, markAfter);
    QFETCH(QStringList, marks);
    QFETCH(QString, shownSpan);
    QStringList list;
    for (int reading : played)
        list << QString::number(reading);
    // Readings joined with commas, e.g. "10,20,31", for the emulator to play one per poll.
    startEmulator({QStringLiteral("--signal-list"), list.join(u',')});
    SignalWindow *window = openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *markButton = window->findChild<QPushButton *>(QStringLiteral("markButton"));

    for (qsizetype count = 1; count <= played.size(); ++count) {
        // The next poll comes two seconds after this reading: time enough for the keys.
        QTRY_COMPARE_WITH_TIMEOUT(window->readings().readings().size(), count, Generous);
        for (int after : markAfter) {
            if (after == count)
                QTest::keyClick(window, Qt::Key_Return);
        }
        if (count == played.size())
            stopPolling(*window);
        // After an Enter the mark button stays disabled until the next reading, so it reads
        // enabled only at counts with no mark.
        QCOMPARE(markButton->isEnabled(), !markAfter.contains(count));
    }

    QList<double> expected;
    for (int reading : played)
        expected << reading / 31.0;
    QCOMPARE(readingValues(*window), expected);
    QStringList markedAt;
    for (const SignalReading &reading : window->readings().readings()) {
        if (reading.mark)
            markedAt << QStringLiteral("%1@%2").arg(reading.mark).arg(reading.value * 31);
    }
    QStringList expectedMarks;
    int number = 0;
    // Builds the expected "mark@reading" list and skips a repeated Enter at the same reading: {1,
    // 1, 2} on {12, 24} yields "1@12", "2@24".
    for (int after : markAfter) {
        if (!expectedMarks.isEmpty() && expectedMarks.last().endsWith(QStringLiteral("@%1").arg(played.at(after - 1))))
            continue;
        expectedMarks << QStringLiteral("%1@%2").arg(++number).arg(played.at(after - 1));
    }
    QCOMPARE(markedAt, expectedMarks);
    QCOMPARE(listedMarks(*window), marks);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("shownSpan"))->text(), shownSpan);
    // Drawn left to right in the order played, higher readings higher up.
    const auto *plot = window->findChild<SignalPlot *>(QStringLiteral("signalPlot"));
    const QList<SignalReading> &readings = window->readings().readings();
    for (qsizetype index = 1; index < played.size(); ++index) {
        const QPointF before = plot->pointOf(readings.at(index - 1).time, readings.at(index - 1).value);
        const QPointF after = plot->pointOf(readings.at(index).time, readings.at(index).value);
        QVERIFY(before.x() < after.x());
        // Widget y grows downward, so a higher reading has the smaller y.
        QCOMPARE(before.y() < after.y(), played.at(index - 1) > played.at(index));
        QVERIFY(plot->rect().contains(after.toPoint()));
    }
}

void SignalWindowTest::savesReadingsAsCsv()
{
    // Plays 31 then 0; the Enter after the first reading marks it.
    startEmulator({QStringLiteral("--signal-list"), QStringLiteral("31,0")});
    SignalWindow *window = openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(window->readings().readings().size(), 1, Generous);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window->readings().readings().size(), 2, Generous);
    stopPolling(*window);

    window->findChild<QPushButton *>(QStringLiteral("saveReadings"))->click();
    auto *dialog = window->findChild<QFileDialog *>();
    QVERIFY(dialog);
    const QString path = m_folder->filePath(QStringLiteral("pomiary.csv"));
    dialog->selectFile(path);
    // QFileDialog's accept override is protected; calling it through QDialog still reaches that
    // override virtually.
    static_cast<QDialog *>(dialog)->accept();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Split on LF: a header, two readings, then the empty piece after the final CRLF, four in all.
    // The first reading, 31/31 = 1, carries mark 1; the second, 0, has an empty mark field.
    const QList<QByteArray> rows = saved.readAll().split('\n');
    QCOMPARE(rows.size(), 4);  // the last line's end, then nothing
    QCOMPARE(rows.at(0), QStringLiteral("czas,wartość,znacznik\r").toUtf8());
    QVERIFY2(rows.at(1).endsWith(",1,1\r"), rows.at(1));
    QVERIFY2(rows.at(2).endsWith(",0,\r"), rows.at(2));

}

// A high-contrast theme is a palette: the plot draws in its colours only.
void SignalWindowTest::plotTakesThePalettesColours()
{
    m_main = std::make_unique<MainWindow>(FileLocations(m_folder->path()));
    SignalWindow window(m_main->workflow(), m_main->session(), 31);
    const QDateTime time = QDateTime::currentDateTime();
    // Twenty readings two seconds apart with values 10 + second / 4 in integer division, 10 up to
    // 19, then one mark.
    for (int second = 0; second < 40; second += 2)
        window.addReading(QStringLiteral("%1,00").arg(10 + second / 4), time.addSecs(second));
    window.findChild<QPushButton *>(QStringLiteral("markButton"))->click();
    QPalette contrast;
    contrast.setColor(QPalette::Base, Qt::black);
    contrast.setColor(QPalette::Window, Qt::black);
    contrast.setColor(QPalette::Text, Qt::white);
    contrast.setColor(QPalette::WindowText, Qt::white);
    contrast.setColor(QPalette::Mid, Qt::gray);
    contrast.setColor(QPalette::Highlight, Qt::yellow);
    window.setPalette(contrast);

    QSet<QRgb> colours;
    const QImage plot = window.findChild<SignalPlot *>(QStringLiteral("signalPlot"))->grab().toImage();
    for (int y = 0; y < plot.height(); ++y) {
        for (int x = 0; x < plot.width(); ++x)
            colours.insert(plot.pixel(x, y) & 0xffffff);
    }
    for (QRgb colour : {QRgb(0x000000), QRgb(0xffffff), QRgb(0xffff00)})
        QVERIFY2(colours.contains(colour), qPrintable(QString::number(colour, 16)));
    // Smoothed edges blend those colours; no other hue comes in.
    for (QRgb colour : colours) {
        const QColor shade(colour);
        // Blends of yellow with black or white keep blue at or below red and green, and greys have
        // equal red and green; any other hue fails.
        QVERIFY2(qRed(colour) == qGreen(colour) || qBlue(colour) <= qMin(qRed(colour), qGreen(colour)),
                 qPrintable(shade.name()));
    }
}

QTEST_MAIN(SignalWindowTest)
#include "tst_signal_window.moc"
