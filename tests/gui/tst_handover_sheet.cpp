/*
 * Tests the handover sheet. The sheet is built from a ModuleConfig and SheetFacts, written as a
 * PDF and read back with pdfText, so each check looks at the text and page count a reader sees.
 * Other tests cover series sheet names and the checks on a sheets folder. The window tests go
 * through menu "plik", the options dialog, and then a file or print dialog. render writes every
 * sheet to the same karta.pdf in the test object's temporary folder. The window tests use
 * SheetWindowFixture, whose setup names port 5, so they expect "Port COM: 5".
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "sheet/handover_sheet.h"
#include "sheet/series_sheets.h"
#include "app/main_window.h"
#include "support/core_texts.h"
#include "support/main_window_fixture.h"
#include "support/pdf_text.h"
#include "support/user_input.h"
#include "config/code_tables.h"
#include "windows/sheet_options_dialog.h"

using namespace velmaro;

// Registers ReactionEntry with Qt's type system so it can be a column type in QTest data tables.
Q_DECLARE_METATYPE(velmaro::ReactionEntry)

namespace {

// Used as input, and also searched for in the PDF text to prove masking hid it.
const QString Password = QStringLiteral("Kasztan#77");
const QString Pin = QStringLiteral("8163");

QString smsTextOfRow(int row)
{
    // The row number is padded to two digits, e.g. row 7 gives "Zdarzenie 07: …", so each row's
    // text is distinct and a failing line names its row.
    return QStringLiteral("Zdarzenie %1: naruszenie strefy, sprawdź obiekt pilnie!").arg(row, 2, 10, QLatin1Char('0'));
}

// For a single digit the phone is twelve characters, e.g. phoneOf(3) gives "+48601234503", as the
// reaction tests expect.
QString phoneOf(int number) { return QStringLiteral("+4860123450%1").arg(number); }

// Every subscriber, all 64 rows with an SMS text of the longest length the
// editor takes, every test time on.
ModuleConfig fullConfiguration()
{
    ModuleConfig values;
    values.modulePassword = Password;
    values.simPin = Pin;
    // Every subscriber gets the same three values and all-zero options; only subscriber 1 has its
    // last option set, which the sheet prints as "tak" against "nie" for the rest.
    for (int number = 1; number <= SubscriberCount; ++number)
        values.subscriber(number) = {phoneOf(number), QStringLiteral("25"), QStringLiteral("45"), QStringLiteral("2"),
                                     QStringLiteral("00000000")};
    values.subscriber(1).options = QStringLiteral("00000001");
    // Codes cycle with the row: event index (row-1) % EventList::Count, reaction 1 + (row-1) % 4,
    // subscriber 1 + (row-1) % SubscriberCount, e.g. row 6 gives reaction 2 and subscriber 6 when
    // there are at least six subscribers.
    for (int row = 1; row <= ReactionRowCount; ++row)
        values.reaction(row) = {QString::number(EventList::codeAt((row - 1) % EventList::Count)),
                                QString::number(1 + (row - 1) % 4), QString::number(1 + (row - 1) % SubscriberCount),
                                smsTextOfRow(row)};
    for (int slot = 0; slot < TestTimeCount; ++slot)
        values.testTimes.at(slot) = {1, QStringLiteral("%1:15:00").arg(8 + slot, 2, 10, QLatin1Char('0'))};
    // These values produce "IN 6 (24 godziny) tak", "Brak masy" for IN8 and "12" events per hour
    // in the first test.
    values.special.in6AllDay = 1;
    values.special.in8Mode = 2;
    values.special.maxEventsPerHour = QStringLiteral("12");
    return values;
}

SheetFacts someFacts()
{
    SheetFacts facts;
    // A fixed time and file title make the header text predictable.
    facts.printedAt = QDateTime(QDate(2026, 12, 13), QTime(5, 40));
    facts.portNumber = 3;
    facts.fileTitle = QStringLiteral("sklep_kowalski.ust");
    return facts;
}

// The main window of a program in a folder of its own, with "setup.txt" naming port 5.
struct SheetWindowFixture : MainWindowFixture {
    SheetWindowFixture()
        : MainWindowFixture({{QStringLiteral("setup.txt"), QByteArray("5\r\n31\r\n\"http://127.0.0.1:8080\"\r\n")}})
    {
        show();
    }

    // The options dialog: the box ticked or not, then OK, with the mouse.
    void answerOptions(bool showSecrets) const
    {
        SheetOptionsDialog *options = nullptr;
        // QTRY_VERIFY polls until the dialog shows up; the assignment inside keeps the dialog it
        // found.
        QTRY_VERIFY((options = shown<SheetOptionsDialog>()));
        auto *box = options->findChild<QCheckBox *>(QStringLiteral("showSecrets"));
        // The box starts unticked, so secrets stay masked unless a test asks otherwise.
        QVERIFY(!box->isChecked());
        if (showSecrets)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        // Confirms that the click really changed the box, or left it alone.
        QCOMPARE(box->isChecked(), showSecrets);
        QTest::mouseClick(options->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    // "Eksportuj do PDF" from the menu; the file dialog is answered by typing.
    void exportThroughMenu(const QString &typedName, bool showSecrets) const
    {
        // The menu entry opens the options dialog first and the save dialog only after OK.
        chooseFromMenu("plik", "eksportpdf");
        answerOptions(showSecrets);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shown<QFileDialog>()));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The name is typed into the dialog, so the dialog's own handling of the name, such as
        // adding an extension, is part of the test.
        QVERIFY(typeIntoFileDialog(dialog, typedName));
        // The dialog is gone before the caller looks for the file.
        QTRY_VERIFY(!dialog->isVisible());
    }
};

} // namespace

class HandoverSheetTest : public QObject {
    Q_OBJECT

private slots:
    void fullConfigurationFitsTwoPagesRowByRow();
    void defaultsSayThereIsNothingToDo();
    void reactionRowsInWords_data();
    void reactionRowsInWords();
    void secretsAreMaskedUnlessAsked_data();
    void secretsAreMaskedUnlessAsked();
    void verificationIsStated_data();
    void verificationIsStated();
    void typedMarkupStaysText();
    void unwritablePathFails();
    void longUnbrokenTextsStayWithinTheMargins();
    void seriesSheetNames_data();
    void seriesSheetNames();
    void seriesSheetNeverReplacesAFile();
    void unusableSheetsFolderIsNamed_data();
    void unusableSheetsFolderIsNamed();

    void exportFromTheMenuWritesTheTypedFile_data();
    void exportFromTheMenuWritesTheTypedFile();
    void verifiedOnlyWhileTheSettingsStayTheSame();
    void cancellingEitherDialogWritesNothing();
    void printPutsTheSameSheetOnPaper();

private:
    PdfText render(const ModuleConfig &values, const SheetFacts &facts)
    {
        // Every call overwrites the same file; the PDF is read back before the next render.
        const QString path = m_folder.filePath(QStringLiteral("karta.pdf"));
        const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(values, facts);
        if (!writeHandoverSheetPdf(*sheet, path))
            qFatal("could not write %s", qPrintable(path));
        return pdfText(path);
    }

    // One folder serves every test function of this object and is removed when the object is
    // destroyed.
    QTemporaryDir m_folder;
};

void HandoverSheetTest::fullConfigurationFitsTwoPagesRowByRow()
{
    const PdfText pdf = render(fullConfiguration(), someFacts());

    // The message carries the page count when the sheet needs more than two pages.
    QVERIFY2(pdf.pages >= 1 && pdf.pages <= 2, qPrintable(QString::number(pdf.pages)));
    // Without verifiedAt set, the sheet states "nie sprawdzono".
    for (const QString &fact : {QStringLiteral("Data: 13.12.2026 05:40"), QStringLiteral("Plik ustawień: sklep_kowalski.ust"),
                                QStringLiteral("Port COM: 3"), QStringLiteral("Sprawdzenie modułu: nie sprawdzono")})
        QVERIFY2(pdf.text.contains(fact), qPrintable(fact));
    // Subscriber 1 ends in "tak" because of its last option digit; the loop expects "nie" for all
    // the others.
    QVERIFY(pdf.text.contains(QStringLiteral("Abonent 1 %1 25 45 2 tak").arg(phoneOf(1))));
    for (int number = 2; number <= SubscriberCount; ++number)
        QVERIFY(pdf.text.contains(QStringLiteral("Abonent %1 %2 25 45 2 nie").arg(number).arg(phoneOf(number))));
    const QStringList reactions = ReactionList::captions();
    for (int row = 1; row <= ReactionRowCount; ++row) {
        const int subscriber = 1 + (row - 1) % SubscriberCount;
        // Expected row line: the number, the event caption, the caption of reaction code 1 +
        // (row-1) % 4, "Ab" with the subscriber number, a colon and the phone, then the SMS, e.g.
        // "1 <event> <reaction> Ab1:+48601234501 Zdarzenie 01: …".
        const QString line = QStringLiteral("%1 %2 %3 Ab%4:%5 %6")
                                 .arg(row)
                                 .arg(EventList::captionAt((row - 1) % EventList::Count), reactions.at(1 + (row - 1) % 4))
                                 .arg(subscriber)
                                 .arg(phoneOf(subscriber), smsTextOfRow(row));
        QVERIFY2(pdf.text.contains(line), qPrintable(line));
    }
    // The option digits print as eight lettered boxes, followed by the test times.
    QVERIFY(pdf.text.contains(QStringLiteral("[A] [B] [C] [D] [E] [F] [G] [H] 08:15 09:15 10:15 11:15 12:15 13:15 14:15 15:15")));
    for (const QString &special : {QStringLiteral("Uzbrojenie/rozbrojenie IN8 Brak masy"), QStringLiteral("IN 5 (24 godziny) nie"),
                                   QStringLiteral("IN 6 (24 godziny) tak"), QStringLiteral("IN 7 - zwłoczna 20s tak"),
                                   QStringLiteral("Max. ilość zdarzeń na godz. 12")})
        QVERIFY2(pdf.text.contains(special), qPrintable(special));
    // The footer counts pages, and the last page reads "strona N z N".
    QVERIFY(pdf.text.contains(QStringLiteral("strona %1 z %1").arg(pdf.pages)));
}

void HandoverSheetTest::defaultsSayThereIsNothingToDo()
{
    const PdfText pdf = render(ModuleConfig(), someFacts());

    // A default configuration fits on one page.
    QCOMPARE(pdf.pages, 1);
    QVERIFY(pdf.text.contains(QStringLiteral("Reakcje Żadne zdarzenie nie wywołuje reakcji.")));
    // Each subscriber without a number prints "brak numeru" once, and each test time that is off
    // prints "wyłączony".
    QCOMPARE(pdf.text.count(QStringLiteral("brak numeru")), SubscriberCount);
    QCOMPARE(pdf.text.count(QStringLiteral("wyłączony")), TestTimeCount);
    // An empty password means the module keeps its own.
    QVERIFY(pdf.text.contains(QStringLiteral("Hasło: bez zmiany (moduł zachowuje swoje hasło)")));
    QVERIFY(pdf.text.contains(QStringLiteral("PIN: nieznany (???\?)")));
    QVERIFY(pdf.text.contains(QStringLiteral("Uzbrojenie/rozbrojenie IN8 Impulsem masy")));
}

void HandoverSheetTest::reactionRowsInWords_data()
{
    QTest::addColumn<ReactionEntry>("entry");
    QTest::addColumn<QString>("shown");  // empty: the row is not programmed, so it is left out

    QTest::newRow("SMS to subscriber 3") << ReactionEntry{"25", "1", "3", "Brak zasilania"}
                                         << "7 Pobudzenie Wej 5-zanik nap. 230V SMS Ab3:+48601234503 Brak zasilania";
    // Spaces and leading zeros are accepted as loaded. With an empty SMS the expected text runs on
    // into what the sheet prints after the row.
    QTest::newRow("codes as loaded") << ReactionEntry{" 48 ", "04", "8", ""}
                                     << "7 Test o godz. H CLIP+SMS Ab8:+48601234508 Czasy";
    // An event with reaction 0 is not programmed, so the row is left out.
    QTest::newRow("event without reaction") << ReactionEntry{"62", "0", "1", "Rozbrojono"} << QString();
    // Without an event the row shows a dash and a bare subscriber number, with no phone.
    QTest::newRow("reaction without event") << ReactionEntry{"0", "2", "9", ""} << "7 – CLIP 9 Czasy";
    // A reaction code the list lacks is printed as its number.
    QTest::newRow("reaction code the list lacks") << ReactionEntry{"61", "5", "1", ""}
                                                  << "7 Uzbrojenie -IN8 5 Ab1:+48601234501 Czasy";
    QTest::newRow("free row") << ReactionEntry{"0", "0", "0", ""} << QString();
    // An event code the list lacks is printed as its number too.
    QTest::newRow("event the module lacks") << ReactionEntry{"30", "1", "2", "Test"}
                                            << "7 30 SMS Ab2:+48601234502 Test";
}

void HandoverSheetTest::reactionRowsInWords()
{
    QFETCH(ReactionEntry, entry);
    QFETCH(QString, shown);
    ModuleConfig values;
    for (int number = 1; number <= SubscriberCount; ++number)
        values.subscriber(number).phoneNumber = phoneOf(number);
    // Only row 7 is set, which is why each expected line starts with "7".
    values.reaction(7) = entry;

    const PdfText pdf = render(values, someFacts());

    // An empty expected text means no row is programmed, and the sheet says so instead.
    if (shown.isEmpty())
        QVERIFY(pdf.text.contains(QStringLiteral("Żadne zdarzenie nie wywołuje reakcji.")));
    else
        QVERIFY2(pdf.text.contains(shown), qPrintable(pdf.text));
}

void HandoverSheetTest::secretsAreMaskedUnlessAsked_data()
{
    QTest::addColumn<bool>("showSecrets");
    QTest::newRow("masked") << false;
    QTest::newRow("asked for") << true;
}

void HandoverSheetTest::secretsAreMaskedUnlessAsked()
{
    QFETCH(bool, showSecrets);
    SheetFacts facts = someFacts();
    facts.showSecrets = showSecrets;

    const PdfText pdf = render(fullConfiguration(), facts);

    QCOMPARE(pdf.text.contains(QStringLiteral("Hasło: ") + Password), showSecrets);
    QCOMPARE(pdf.text.contains(QStringLiteral("PIN: ") + Pin), showSecrets);
    // The bare values are checked as well as the labelled lines, so masking must hide them
    // anywhere on the sheet.
    QCOMPARE(pdf.text.contains(Password), showSecrets);
    QCOMPARE(pdf.text.contains(Pin), showSecrets);
    // When masked, exactly two "******** (ukryte)" appear: one for the password, one for the PIN.
    QCOMPARE(pdf.text.count(QStringLiteral("******** (ukryte)")), showSecrets ? 0 : 2);
}

void HandoverSheetTest::verificationIsStated_data()
{
    QTest::addColumn<int>("differencesFound");
    QTest::addColumn<QString>("stated");

    QTest::newRow("module holds the settings")
        << 0 << "Sprawdzenie modułu: sprawdzono 13.12.2026 05:31 – moduł zawiera dokładnie te ustawienia";
    QTest::newRow("module differs") << 2 << "Sprawdzenie modułu: niezgodny – sprawdzono 13.12.2026 05:31, różnice: 2";
}

void HandoverSheetTest::verificationIsStated()
{
    QFETCH(int, differencesFound);
    QFETCH(QString, stated);
    SheetFacts facts = someFacts();
    // With verifiedAt set, the check line states the time and either a full match or the number of
    // differences.
    facts.verifiedAt = QDateTime(QDate(2026, 12, 13), QTime(5, 31));
    facts.differencesFound = differencesFound;

    const PdfText pdf = render(fullConfiguration(), facts);

    QVERIFY2(pdf.text.contains(stated), qPrintable(pdf.text));
    QVERIFY(!pdf.text.contains(QStringLiteral("nie sprawdzono")));
    // The full-match wording appears only with zero differences.
    QCOMPARE(pdf.text.contains(QStringLiteral("dokładnie te ustawienia")), differencesFound == 0);
}

void HandoverSheetTest::typedMarkupStaysText()
{
    ModuleConfig values;
    // Markup-like text in a phone, an SMS and the file title must print literally rather than
    // being read as markup.
    values.subscriber(2).phoneNumber = QStringLiteral("+48<b>600</b>");
    values.reaction(1) = {"21", "1", "2", QStringLiteral("<i>Alarm</i> & \"drzwi\" <table>")};
    SheetFacts facts = someFacts();
    facts.fileTitle = QStringLiteral("a&b <c>.ust");

    const PdfText pdf = render(values, facts);

    QVERIFY(pdf.text.contains(QStringLiteral("Abonent 2 +48<b>600</b> 30")));
    QVERIFY(pdf.text.contains(QStringLiteral("Ab2:+48<b>600</b> <i>Alarm</i> & \"drzwi\" <table>")));
    QVERIFY(pdf.text.contains(QStringLiteral("Plik ustawień: a&b <c>.ust")));
}

void HandoverSheetTest::unwritablePathFails()
{
    const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(ModuleConfig(), someFacts());
    // A plain file named "plik" takes the place of the folder the target path needs, so the write
    // must report failure.
    QFile blocker(m_folder.filePath(QStringLiteral("plik")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(!writeHandoverSheetPdf(*sheet, m_folder.filePath(QStringLiteral("plik/karta.pdf"))));
}

void HandoverSheetTest::longUnbrokenTextsStayWithinTheMargins()
{
    ModuleConfig values = fullConfiguration();
    // A 60-character phone and a 56-character SMS have no spaces, so the layout cannot wrap them
    // at word breaks.
    values.subscriber(3).phoneNumber = QStringLiteral("+48") + QString(57, u'9');
    values.reaction(3).smsText = QString(56, u'W');
    const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(values, someFacts());

    // Pages clip what sticks out, so the layout itself must fit the page
    // (give or take the pixel a table border rounds to).
    const QImage firstPage = handoverSheetPageImage(*sheet, 0, 50);
    QVERIFY(!firstPage.isNull());
    // The one pixel allowed covers the rounding of table borders; the message shows both widths.
    QVERIFY2(sheet->documentLayout()->documentSize().width() <= sheet->pageSize().width() + 1,
             qPrintable(QStringLiteral("%1 > %2").arg(sheet->documentLayout()->documentSize().width()).arg(sheet->pageSize().width())));
}

void HandoverSheetTest::seriesSheetNames_data()
{
    QTest::addColumn<QString>("seriesName");
    QTest::addColumn<QString>("fileTitle");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("baseName");

    // The number is padded to three digits; a label is trimmed and appended after another dash.
    QTest::newRow("series") << "Osiedle Zielone" << "osiedle.ust" << 3 << "" << "Osiedle Zielone-003";
    QTest::newRow("labelled") << "Osiedle Zielone" << "" << 12 << " Lipowa 3 " << "Osiedle Zielone-012-Lipowa 3";
    // Without a series name the file title is used, minus its last suffix only: "sklepy.v2.ust"
    // gives "sklepy.v2".
    QTest::newRow("no name: the file's") << "" << "sklepy.v2.ust" << 1 << "" << "sklepy.v2-001";
    // With neither name, "karta_przekazania" is the base; a number over three digits is kept
    // whole.
    QTest::newRow("neither") << "" << "" << 1000 << "" << "karta_przekazania-1000";
    // The window's and the command's default names hold the time.
    QTest::newRow("what no file name holds") << "sklepy 2026-12-13 19:05" << "" << 7 << "ul. A/B \"C\"\t<1>?"
                                             << "sklepy 2026-12-13 19_05-007-ul. A_B _C___1__";
    // A long label is cut to 60 characters.
    QTest::newRow("long label cut") << "S" << "" << 1 << QString(200, u'ż') << "S-001-" + QString(60, u'ż');
}

void HandoverSheetTest::seriesSheetNames()
{
    QFETCH(QString, seriesName);
    QFETCH(QString, fileTitle);
    QFETCH(int, number);
    QFETCH(QString, label);
    QFETCH(QString, baseName);
    QCOMPARE(seriesSheetBaseName(seriesName, fileTitle, number, label), baseName);
}

// A sheet of an earlier series under the same name stays; the new one gets
// the next free name, and says which module of which series it is.
void HandoverSheetTest::seriesSheetNeverReplacesAFile()
{
    const QTemporaryDir scratch;
    const QDir folder(scratch.path());
    // The expected name and its "(2)" variant are already taken by files from an earlier series.
    for (const QString &taken : {QStringLiteral("Osiedle-002-Lipowa 3.pdf"), QStringLiteral("Osiedle-002-Lipowa 3 (2).pdf")}) {
        QFile old(folder.filePath(taken));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier series");
    }
    SeriesOptions options;
    options.name = QStringLiteral("Osiedle");
    options.port = 4;
    SeriesModule module;
    module.number = 2;
    module.label = QStringLiteral("Lipowa 3");

    // seriesSheetWriter returns a callable that writes one module's sheet; called here with true,
    // the sheet states "sprawdzono".
    const SheetWritten written =
        seriesSheetWriter(folder.path(), QStringLiteral("osiedle.ust"), options)(module, fullConfiguration(), true);

    QVERIFY2(written.failure.isEmpty(), qPrintable(written.failure));
    // The first free name is the "(3)" variant.
    QCOMPARE(written.path, folder.filePath(QStringLiteral("Osiedle-002-Lipowa 3 (3).pdf")));
    for (const QString &taken : {QStringLiteral("Osiedle-002-Lipowa 3.pdf"), QStringLiteral("Osiedle-002-Lipowa 3 (2).pdf")})
        QCOMPARE(readFileBytes(folder.filePath(taken)), QByteArray("earlier series"));
    const PdfText pdf = pdfText(written.path);
    QVERIFY2(pdf.text.contains(QStringLiteral("Plik ustawień: osiedle.ust Port COM: 4 Seria: Osiedle, moduł nr 2, Lipowa 3 "
                                              "Sprawdzenie modułu: sprawdzono")),
             qPrintable(pdf.text));
    QVERIFY(pdf.text.contains(phoneOf(8)));
    // Sheets of a series go to customers: the secrets stay masked.
    QVERIFY(!pdf.text.contains(Password));
    // Exactly three files, with hidden ones included, so no temporary file is left beside the
    // sheets.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void HandoverSheetTest::unusableSheetsFolderIsNamed_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");  // empty: usable

    // "." is the scratch folder itself, which is usable.
    QTest::newRow("folder") << "." << "";
    QTest::newRow("missing") << "brak/folderu" << "nie ma takiego folderu";
    QTest::newRow("a file") << "plik.txt" << "to nie jest folder";
    // An empty path counts as a missing folder.
    QTest::newRow("not given") << "" << "nie ma takiego folderu";
}

void HandoverSheetTest::unusableSheetsFolderIsNamed()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    const QTemporaryDir scratch;
    QFile file(scratch.filePath(QStringLiteral("plik.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty entry stays a null path instead of being joined to the scratch folder.
    const QString path = folder.isEmpty() ? QString() : QDir(scratch.path()).filePath(folder);

    // No reason, i.e. an empty optional, means the folder is usable.
    QCOMPARE(whySheetsFolderUnusable(path).value_or(QString()), reason);
}

void HandoverSheetTest::exportFromTheMenuWritesTheTypedFile_data()
{
    QTest::addColumn<bool>("showSecrets");
    QTest::newRow("password masked") << false;
    QTest::newRow("password in clear") << true;
}

void HandoverSheetTest::exportFromTheMenuWritesTheTypedFile()
{
    QFETCH(bool, showSecrets);
    SheetWindowFixture fixture;
    // Text5 holds the module password, so the masking of the typed value can be checked.
    fixture.typeInto(QStringLiteral("Text5"), Password);
    fixture.typeInto(QStringLiteral("Text1"), QStringLiteral("601222333"));  // Abonent 8 shows at start

    // Typed without extension: the dialog adds ".pdf".
    fixture.exportThroughMenu(fixture.folder.filePath(QStringLiteral("klient")), showSecrets);

    // The typed name had no extension, so the file is expected with ".pdf".
    const QString written = fixture.folder.filePath(QStringLiteral("klient.pdf"));
    QTRY_VERIFY(QFile::exists(written));
    const PdfText pdf = pdfText(written);
    // The sheet shows the typed number with +48 in front.
    QVERIFY(pdf.text.contains(QStringLiteral("Abonent 8 +48601222333 30 30 3 nie")));
    QVERIFY(pdf.text.contains(QStringLiteral("Port COM: 5")));
    QVERIFY(pdf.text.contains(QStringLiteral("Sprawdzenie modułu: nie sprawdzono")));
    QCOMPARE(pdf.text.contains(Password), showSecrets);
    // The status label names the file written, without its folder.
    QCOMPARE(fixture.control<QLabel>(QStringLiteral("Label25"))->text(),
             QStringLiteral("Zapisano kartę przekazania: klient.pdf"));
}

void HandoverSheetTest::verifiedOnlyWhileTheSettingsStayTheSame()
{
    SheetWindowFixture fixture;
    fixture.typeInto(QStringLiteral("Text6"), QStringLiteral("1"));
    // Marks the current settings as verified with zero differences.
    fixture.window->document().noteVerification(0);
    const QString first = fixture.folder.filePath(QStringLiteral("sprawdzona.pdf"));
    fixture.exportThroughMenu(first, false);
    QTRY_VERIFY(QFile::exists(first));
    QVERIFY(pdfText(first).text.contains(QStringLiteral("Sprawdzenie modułu: sprawdzono ")));

    // Changing the field makes the settings differ from what was verified.
    fixture.typeInto(QStringLiteral("Text6"), QStringLiteral("2"));
    const QString second = fixture.folder.filePath(QStringLiteral("zmieniona.pdf"));
    fixture.exportThroughMenu(second, false);
    QTRY_VERIFY(QFile::exists(second));
    QVERIFY(pdfText(second).text.contains(QStringLiteral("Sprawdzenie modułu: nie sprawdzono")));

    // Back to what the module holds.
    QTest::keyClick(fixture.control<QLineEdit>(QStringLiteral("Text6")), Qt::Key_Backspace);
    const QString third = fixture.folder.filePath(QStringLiteral("jak_w_module.pdf"));
    fixture.exportThroughMenu(third, false);
    QTRY_VERIFY(QFile::exists(third));
    // Verification follows the settings' content: once they match again, the sheet says
    // "sprawdzono" again.
    QVERIFY(pdfText(third).text.contains(QStringLiteral("Sprawdzenie modułu: sprawdzono ")));
}

void HandoverSheetTest::cancellingEitherDialogWritesNothing()
{
    SheetWindowFixture fixture;
    fixture.chooseFromMenu("plik", "eksportpdf");
    SheetOptionsDialog *options = nullptr;
    QTRY_VERIFY((options = fixture.shown<SheetOptionsDialog>()));
    // Cancelling the options dialog must not go on to the file dialog.
    QTest::mouseClick(options->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!fixture.shown<SheetOptionsDialog>());
    QVERIFY(!fixture.shown<QFileDialog>());

    fixture.chooseFromMenu("plik", "eksportpdf");
    fixture.answerOptions(false);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = fixture.shown<QFileDialog>()));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // Escape goes to whatever has focus in the active file dialog and closes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());

    // Neither cancel wrote a PDF or a status message.
    QVERIFY(QDir(fixture.folder.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    QVERIFY(fixture.control<QLabel>(QStringLiteral("Label25"))->text().isEmpty());
}

void HandoverSheetTest::printPutsTheSameSheetOnPaper()
{
    SheetWindowFixture fixture;
    fixture.typeInto(QStringLiteral("Text5"), Password);
    fixture.chooseFromMenu("plik", "drukuj");
    fixture.answerOptions(false);
    QPrintDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = fixture.shown<QPrintDialog>()));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    // The printer list ends with printing to a file, so no paper is used here.
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    // End picks the last printer entry, which prints to a file.
    QTest::keyClick(printers, Qt::Key_End);
    auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    // The file name field is only enabled once printing to a file is chosen.
    QTRY_VERIFY(fileName->isEnabled());
    const QString printed = fixture.folder.filePath(QStringLiteral("wydruk.pdf"));
    fileName->setFocus();
    // Ctrl+A selects the name already in the field, so the typed path replaces it.
    QTest::keyClick(fileName, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fileName, printed);
    // Return accepts the print dialog and starts printing.
    QTest::keyClick(fileName, Qt::Key_Return);

    QTRY_VERIFY(QFile::exists(printed));
    const PdfText pdf = pdfText(printed);
    // Only the password was changed, so the sheet fits on one page.
    QCOMPARE(pdf.pages, 1);
    QVERIFY(pdf.text.contains(QStringLiteral("Velmaro mini – karta przekazania Data: ")));
    QVERIFY(pdf.text.contains(QStringLiteral("Port COM: 5")));
    // answerOptions(false) left the box unticked, so the printed password is masked.
    QVERIFY(pdf.text.contains(QStringLiteral("Hasło: ******** (ukryte)")));
    QVERIFY(!pdf.text.contains(Password));
}

QTEST_MAIN(HandoverSheetTest)
#include "tst_handover_sheet.moc"
