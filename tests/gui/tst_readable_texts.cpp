/*
 * Checks that no text in the application's windows is cut off. clippedTexts walks a window's
 * visible controls, works out from font and style metrics how many pixels each text needs, and
 * lists every text whose room is smaller. FullMainWindow fills the main window's configuration
 * with long values and shows it before anything is measured, so the checks see the real layout
 * sizes. The main-window slots measure that filled window for clipping, for fitting a 1920 × 1080
 * screen, and for the longest status texts. The data-driven slot builds one small window per row,
 * shows it and waits for it to be exposed before measuring.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "support/main_window_fixture.h"
#include "config/code_tables.h"
#include "config/configuration.h"
#include "support/user_input.h"
#include "operations/module_session.h"
#include "windows/about_window.h"
#include "windows/log_window.h"
#include "windows/new_password_dialog.h"
#include "windows/password_dialog.h"
#include "windows/port_settings_dialog.h"
#include "windows/sheet_options_dialog.h"
#include "windows/signal_window.h"
#include "windows/window_title.h"

using namespace velmaro;

namespace {

// The longest number a subscriber field takes in practice: 15 digits.
const QString LongestPhoneNumber = QStringLiteral("+486012345678901");

// A window counts as having a title bar unless it sets CustomizeWindowHint without
// WindowTitleHint, because such a window does not draw its title. Only a titled window has its
// title measured against its width.
bool hasTitleBar(const QWidget *window)
{
    return !window->windowFlags().testFlag(Qt::CustomizeWindowHint) || window->windowFlags().testFlag(Qt::WindowTitleHint);
}

// Every text a visible control of the window shows that it cannot show
// whole, as "control: text"; the window's title bar included.
QStringList clippedTexts(const QWidget *window)
{
    QStringList clipped;
    // A text is reported only when it needs strictly more than its room, so a text that fits to
    // the pixel passes. The control is named by its object name, which is empty for unnamed
    // controls.
    const auto check = [&](const QWidget *control, const QString &text, int needed, int room) {
        if (needed > room)
            clipped << QStringLiteral("%1 \"%2\": %3 > %4 px").arg(control->objectName(), text).arg(needed).arg(room);
    };
    if (hasTitleBar(window))
        check(window, window->windowTitle(), widthForTitle(window->windowTitle()), window->width());
    // findChildren searches recursively, so nested controls are covered. Controls hidden relative
    // to this window, and controls that belong to another top-level window such as a popup, are
    // skipped.
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->isVisibleTo(window) || control->window() != window)
            continue;
        const QFontMetrics metrics = control->fontMetrics();
        // A word-wrapped label can grow downward, so only its height at the current width is
        // compared; its needed width is 0, so the width check always passes. Other labels must fit
        // their whole size hint in both directions.
        if (const auto *label = qobject_cast<const QLabel *>(control); label && !label->text().isEmpty()) {
            const QSize needed = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
            check(label, label->text(), needed.width(), label->width());
            check(label, label->text(), needed.height(), label->height());
        } else if (const auto *box = qobject_cast<const QCheckBox *>(control); box && !box->text().isEmpty()) {
            check(box, box->text(), box->sizeHint().width(), box->width());
        } else if (const auto *button = qobject_cast<const QPushButton *>(control)) {
            // A push button needs its text advance plus the style's button margin on each side.
            const int margin = control->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control);
            check(button, button->text(), metrics.horizontalAdvance(button->text()) + 2 * margin, button->width());
        } else if (const auto *list = qobject_cast<const QComboBox *>(control)) {
            // An item's room is the style's edit-field rectangle, which leaves out the arrow.
            // Every item is checked, not only the current one, with 4 px added to each advance.
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.editable = list->isEditable();
            const int room = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
            for (int i = 0; i < list->count(); ++i)
                check(list, list->itemText(i), metrics.horizontalAdvance(list->itemText(i)) + 4, room);
        } else if (const auto *frame = qobject_cast<const QGroupBox *>(control)) {
            // A group box title needs its advance plus 16 px, measured against the whole frame
            // width.
            check(frame, frame->title(), metrics.horizontalAdvance(frame->title()) + 16, frame->width());
        } else if (const auto *tabs = qobject_cast<const QTabBar *>(control)) {
            // Each tab's text plus 8 px is measured against that tab's own rectangle, not the
            // whole bar.
            for (int i = 0; i < tabs->count(); ++i)
                check(tabs, tabs->tabText(i), metrics.horizontalAdvance(tabs->tabText(i)) + 8, tabs->tabRect(i).width());
        } else if (const auto *grid = qobject_cast<const QTableView *>(control)) {
            // Cells are padded by the focus-frame margin plus one on each side. For example, a
            // margin of 2 adds 2 × (2 + 1) = 6 px to every text. Each cell is checked for width
            // against its column and for one line of height against its row.
            const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
            // rowCount and columnCount are called with no parent index, so only top-level cells
            // are checked.
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                for (int column = 0; column < grid->model()->columnCount(); ++column) {
                    const QString text = grid->model()->index(row, column).data().toString();
                    check(grid, text, metrics.horizontalAdvance(text) + margin, grid->columnWidth(column));
                    check(grid, text, metrics.height(), grid->rowHeight(row));
                }
            }
        }
    }
    return clipped;
}

// The main window with the longest texts its controls can come to hold:
// every event and reaction in the grid, every subscriber with 15 digits.
struct FullMainWindow : MainWindowFixture {
    // Row n gets event n − 1, so the rows step through the events in order. Reactions and
    // addressees cycle by row modulo their list sizes. Everything is configured before show, so
    // the first layout already holds the long texts.
    FullMainWindow()
    {
        Configuration &config = window->configuration();
        for (int n = 1; n <= SubscriberCount; ++n)
            config.editPhoneNumber(n, LongestPhoneNumber);
        for (int row = 1; row <= EventList::Count; ++row) {
            config.chooseEvent(row, row - 1);
            config.chooseReaction(row, row % ReactionList::Count);
            config.chooseAddressee(row, row % SubscriberCount, config.addresseeList().at(row % SubscriberCount));
        }
        show();
        // The row editors take a row, and the addressee list fills as the user opens it.
        auto *grid = window->findChild<QTableView *>(QStringLiteral("Grid1"));
        // Clicking row 6, column 1 of Grid1 loads that row into the editors. Picking the long
        // addressee in Combo3 then puts the 15-digit number into the open editor.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(6, 1)).center());
        QVERIFY(pickListItem(window->findChild<QComboBox *>(QStringLiteral("Combo3")),
                             QStringLiteral("Ab8:") + LongestPhoneNumber));
    }
};

} // namespace

// Every text of every window can be read whole, at 96 dpi and with the
// screen scaled (the suite runs again with QT_SCALE_FACTOR=1.5).
class ReadableTextsTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowShowsEveryTextWhole();
    void mainWindowFitsAFullHdScreen();
    void statusLineShowsLongestSteps_data();
    void statusLineShowsLongestSteps();
    void smallWindowsShowEveryTextWhole_data();
    void smallWindowsShowEveryTextWhole();
};

void ReadableTextsTest::mainWindowShowsEveryTextWhole()
{
    // Reading back the event text confirms that the fixture left Combo1 on this entry. Without
    // this check, a shorter text could pass the clipping check without proving anything.
    FullMainWindow full;
    QCOMPARE(full.window->findChild<QComboBox *>(QStringLiteral("Combo1"))->currentText(),
             QStringLiteral("Pobudzenie Wej 5-zanik nap. 230V"));
    const QStringList clipped = clippedTexts(full.window.get());
    // On failure, every clipped text goes into the message, one per line.
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
}

void ReadableTextsTest::mainWindowFitsAFullHdScreen()
{
    FullMainWindow full;
    // A title bar and a task bar take their share of the 1080 lines.
    constexpr int TitleBar = 40;
    constexpr int TaskBar = 48;
    // frameGeometry includes the window frame in device-independent pixels, and multiplying by
    // devicePixelRatio gives physical pixels. For example, at a scale factor of 1.5 a 1200-wide
    // frame takes 1800 screen pixels, which still fits within 1920.
    const QSizeF onScreen = QSizeF(full.window->frameGeometry().size()) * full.window->devicePixelRatio();
    qInfo("main window: %.0f x %.0f screen pixels", onScreen.width(), onScreen.height());
    QVERIFY(onScreen.width() <= 1920);
    // Height must leave room for 40 + 48 = 88 lines, so the window may take at most 992 screen
    // pixels.
    QVERIFY(onScreen.height() + TitleBar + TaskBar <= 1080);
}

void ReadableTextsTest::statusLineShowsLongestSteps_data()
{
    QTest::addColumn<QString>("status");
    // Each row is named by its status text, which is UTF-8, so fromUtf8 keeps the Polish letters.
    for (const char *status : {"Oczekiwanie na potwierdzenie hasła...", "Programowanie funkcji specjalnych...",
                               "Programowanie listy abonentów...", "Minął czas odpowiedzi z modułu!"})
        QTest::newRow(status) << QString::fromUtf8(status);
}

void ReadableTextsTest::statusLineShowsLongestSteps()
{
    QFETCH(QString, status);
    FullMainWindow full;
    // The status is set on the window that is already shown, so the status line is measured at its
    // laid-out width with the new text.
    full.window->setStatus(status);
    const QStringList clipped = clippedTexts(full.window.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
}

void ReadableTextsTest::smallWindowsShowEveryTextWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("about") << QStringLiteral("about");
    QTest::newRow("port settings") << QStringLiteral("port");
    QTest::newRow("access password") << QStringLiteral("password");
    QTest::newRow("communication log") << QStringLiteral("log");
    QTest::newRow("GSM signal") << QStringLiteral("signal");
    QTest::newRow("handover sheet options") << QStringLiteral("sheet");
    QTest::newRow("new module password") << QStringLiteral("new password");
}

void ReadableTextsTest::smallWindowsShowEveryTextWhole()
{
    QFETCH(QString, window);
    MainWindow main;
    QWidget *shown = nullptr;
    // Every window is parented to main, so it is destroyed with main when the test ends. The ask
    // functions return the window they open and are given callbacks that ignore the answer. Any
    // row not matched above falls through to the access password dialog.
    if (window == u"about")
        shown = new AboutWindow(QStringLiteral("http://127.0.0.1"), FileLocations::ofThisProgram(), &main);
    else if (window == u"port")
        shown = new PortSettingsDialog(SetupValues{3, 31, QString()}, QStringLiteral("setup.txt"), &main);
    else if (window == u"log")
        shown = new LogWindow(main.session().log(), &main);
    else if (window == u"signal")
        shown = new SignalWindow(main.workflow(), main.session(), 31, &main);
    else if (window == u"sheet")
        shown = SheetOptionsDialog::ask(&main, [](std::optional<bool>) {});
    else if (window == u"new password")
        shown = NewPasswordDialog::ask(&main, QStringLiteral("1234"), [](bool) {});
    else
        shown = PasswordDialog::ask(&main, [](std::optional<QString>) {});
    shown->show();
    // Waiting for exposure lets the window's layout settle before sizes are read.
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // Also where there is no title bar the system names the window by it (task bar, Alt+Tab).
    QVERIFY(!shown->windowTitle().isEmpty());
    const QStringList clipped = clippedTexts(shown);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
}

QTEST_MAIN(ReadableTextsTest)
#include "tst_readable_texts.moc"
