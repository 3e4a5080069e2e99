#include "signal_window.h"

#include "config/text_files.h"
#include "editors/layout_units.h"
#include "file_dialog.h"
#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "operations/signal_value.h"
#include "message_box.h"
#include "signal_plot.h"
#include "window_title.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

namespace velmaro {

namespace {

constexpr QSize ClientSize(pixels(2445), pixels(1845));
constexpr QRect OutlineRect = twipRect(240, 240, 255, 1455);
constexpr QRect ValueRect = twipRect(520, 720, 495, 255);
constexpr int ValueAboveBar = pixels(50);
constexpr QRect CloseButtonRect = twipRect(1560, 1440, 855, 375);

// The shown value, back as a number: the bar follows exactly what the text says.
double shownLevel(const QString &text)
{
    return QString(text).replace(u',', u'.').toDouble();
}

QString markText(const SignalMark &mark)
{
    const SignalSpan &span = mark.span;
    return QStringLiteral("%1: średnio %2 (%3–%4)")
        .arg(mark.number)
        .arg(signalStatisticText(span.average), signalStatisticText(span.lowest), signalStatisticText(span.highest));
}

QString shownSpanText(const SignalSpan &span)
{
    const QString shown = QStringLiteral("Ostatnie %1 min: ").arg(SignalPlot::ShownSeconds / 60);
    if (span.count == 0)
        return shown + QStringLiteral("brak odczytów");
    return shown + QStringLiteral("najniższy %1, najwyższy %2, średni %3")
                       .arg(signalStatisticText(span.lowest), signalStatisticText(span.highest),
                            signalStatisticText(span.average));
}

} // namespace

SignalWindow::SignalWindow(ModuleWorkflow &workflow, ModuleSession &session, int signalScale, QWidget *parent)
    : QDialog(parent), m_workflow(workflow), m_session(session), m_signalScale(signalScale), m_pollTimer(this)
{
    setObjectName(QStringLiteral("pwr_form"));
    setWindowTitle(QStringLiteral("Siła sygnału GSM"));
    buildLayout();
    setSizeGripEnabled(true);

    m_pollTimer.setObjectName(QStringLiteral("Timer1"));
    connect(&m_pollTimer, &MinimumTimer::expired, this, &SignalWindow::poll);
}

void SignalWindow::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildGauge());
    layout->addWidget(buildHistory(), 1);
    resize(sizeHint());
    showHistory();
}

// The bar, the value and "Zamknij" keep their places from the window design.
QWidget *SignalWindow::buildGauge()
{
    auto *gauge = new QWidget(this);
    // Wider than designed where the title bar needs it; the button keeps its margin on the right.
    const int width = std::max(ClientSize.width(), widthForTitle(windowTitle()));
    gauge->setMinimumWidth(width);
    gauge->setFixedHeight(ClientSize.height());

    m_bar = new QFrame(gauge);
    m_bar->setObjectName(QStringLiteral("Shape2"));
    m_bar->setStyleSheet(QStringLiteral("background-color: #2e9e4f;"));

    m_outline = new QFrame(gauge);
    m_outline->setObjectName(QStringLiteral("Shape1"));
    m_outline->setFrameShape(QFrame::Box);
    m_outline->setGeometry(OutlineRect);

    m_value = new QLabel(gauge);
    m_value->setObjectName(QStringLiteral("Label3"));
    // Wide enough for 15 significant digits, which the original field was not.
    m_value->setGeometry(ValueRect.left(), ValueRect.top(), width - ValueRect.left(), ValueRect.height());
    m_value->setIndent(3);

    auto *closeButton = new QPushButton(QStringLiteral("Zamknij"), gauge);
    closeButton->setObjectName(QStringLiteral("Command1"));
    closeButton->setAutoDefault(false);
    // As wide as its caption needs in the system's font, and no narrower than designed.
    QRect buttonRect = CloseButtonRect;
    buttonRect.setLeft(buttonRect.right() - std::max(buttonRect.width(), closeButton->sizeHint().width()) + 1);
    closeButton->setGeometry(buttonRect.translated(width - ClientSize.width(), 0));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    m_bar->setGeometry(OutlineRect.left(), OutlineRect.bottom() + 1, OutlineRect.width(), 0);
    return gauge;
}

QWidget *SignalWindow::buildHistory()
{
    auto *history = new QWidget(this);
    auto *grid = new QGridLayout(history);
    m_plot = new SignalPlot(m_readings, history);

    m_marks = new QListWidget(history);
    m_marks->setObjectName(QStringLiteral("marks"));
    m_marks->setAccessibleName(QStringLiteral("Znaczniki"));
    m_marks->setFocusPolicy(Qt::NoFocus);
    m_marks->setMinimumWidth(m_marks->fontMetrics().horizontalAdvance(QStringLiteral("99: średnio 0,00 (0,00–0,00)"))
                             + m_marks->fontMetrics().averageCharWidth() * 4);

    m_shownSpan = new QLabel(history);
    m_shownSpan->setObjectName(QStringLiteral("shownSpan"));
    m_shownSpan->setWordWrap(true);

    // The default button: Enter drops a mark, as in velmaro-cli signal --watch.
    m_markButton = new QPushButton(QStringLiteral("Znacznik"), history);
    m_markButton->setObjectName(QStringLiteral("markButton"));
    m_markButton->setDefault(true);
    connect(m_markButton, &QPushButton::clicked, this, &SignalWindow::dropMark);
    m_saveButton = new QPushButton(QStringLiteral("Zapisz pomiary..."), history);
    m_saveButton->setObjectName(QStringLiteral("saveReadings"));
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &SignalWindow::saveReadings);

    // Room for the whole caption in any style, some styles' hints being a little short.
    for (QPushButton *button : {m_markButton, m_saveButton}) {
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text())
                                + 4 * style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button));
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_markButton);
    buttons->addWidget(m_saveButton);
    buttons->addStretch();
    grid->addWidget(m_plot, 0, 0);
    grid->addWidget(m_marks, 0, 1);
    grid->addWidget(m_shownSpan, 1, 0, 1, 2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    return history;
}

void SignalWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        m_pollTimer.start(FirstPollMs);
}

void SignalWindow::poll()
{
    // While a message (the give-up of the last poll) waits to be read, no
    // new poll may put another one on top of it.
    if (QMessageBox *message = openMessage()) {
        connect(message, &QDialog::finished, this, [this] { m_pollTimer.start(PollIntervalMs); },
                Qt::SingleShotConnection);
        return;
    }
    m_workflow.pollSignal([window = QPointer(this)](const OperationReport &report) {
        if (window)
            window->pollEnded(report);
    });
}

QMessageBox *SignalWindow::openMessage() const
{
    const QWidget *owner = parentWidget() ? parentWidget() : this;
    for (QMessageBox *message : owner->findChildren<QMessageBox *>()) {
        if (message->isVisible())
            return message;
    }
    return nullptr;
}

// A poll whose port could not be opened ends the polling, its message
// telling why; so does closing the window. A poll refused while another
// operation runs is tried again at the next interval.
void SignalWindow::pollEnded(const OperationReport &report)
{
    if (report.outcome == Outcome::PortFailure || report.outcome == Outcome::Abandoned)
        return;
    if (report.signalReading)
        addReading(*report.signalReading, QDateTime::currentDateTime());
    else if (report.outcome != Outcome::Busy)
        showReading(QString());
    m_pollTimer.start(PollIntervalMs);
}

void SignalWindow::showReading(const QString &reply)
{
    const QString text = formatSignalValue(reply, m_signalScale);
    m_value->setText(text);
    // A reading above the scale rises over the outline, up to the window's top.
    const int bottom = OutlineRect.bottom() + 1;
    // Clamped before the conversion: a reading may be far beyond int.
    const int height = qRound(std::clamp(shownLevel(text) * OutlineRect.height(), 0.0, double(bottom)));
    m_bar->setGeometry(OutlineRect.left(), bottom - height, OutlineRect.width(), height);
    // The value rides just above the bar, but a low one stops above
    // "Zamknij" instead of sinking under it.
    const int aboveCloseButton = CloseButtonRect.top() - m_value->height();
    m_value->move(m_value->x(), std::clamp(bottom - height - ValueAboveBar, 0, aboveCloseButton));
}

// A poll that brought no reply draws nothing: a gap, not a reading of 0.
void SignalWindow::addReading(const QString &reply, const QDateTime &time)
{
    showReading(reply);
    m_readings.add(time, signalValue(reply, m_signalScale));
    showHistory();
}

void SignalWindow::dropMark()
{
    if (m_readings.mark())
        showHistory();
}

void SignalWindow::showHistory()
{
    m_shownSpan->setText(shownSpanText(m_readings.since(m_plot->shownFrom())));
    const QList<SignalMark> marks = m_readings.marks();
    for (qsizetype index = m_marks->count(); index < marks.size(); ++index)
        m_marks->addItem(markText(marks.at(index)));
    if (!marks.isEmpty())
        m_marks->scrollToBottom();
    m_markButton->setEnabled(m_readings.canMark());
    m_saveButton->setEnabled(!m_readings.isEmpty());
    m_plot->update();
}

void SignalWindow::saveReadings()
{
    QFileDialog *dialog = createFileDialog(this, QStringLiteral("Zapisz pomiary"), QDir::homePath(),
                                           QStringLiteral("Pomiary CSV (*.csv)"), true);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        const FileWrite written = writeFileAtomically(path, m_readings.csv());
        if (!written)
            openFileWarning(this, QStringLiteral("Błąd zapisu pliku!"), writeFailure(path, written.failure));
    });
    dialog->open();
}

void SignalWindow::done(int result)
{
    m_pollTimer.stop();
    m_session.abandon();
    QDialog::done(result);
}

} // namespace velmaro
