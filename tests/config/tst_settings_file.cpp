/*
 * Tests the settings file format: encoding a ModuleConfig into a fixed line layout, naming and
 * writing .ust files, loading them back into a Configuration, and the notes a load reports.
 * defaultLines and fileBytes build the expected file by hand, as windows-1250 text with CR LF
 * after every line, and encodeSettings output is compared with it byte for byte. The line-level
 * rows replace one line of the default file, apply it, and read the result through fieldText's
 * named views. Other tests cover line-end tolerance, short and damaged input, failed saves and the
 * reaction grid text from reactionCellsText.
 */
#include "config/configuration.h"
#include "config/settings_file.h"
#include "support/core_texts.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace velmaro;

namespace {

// The lines a file written right after "Nowe ustawienia" holds, with an
// empty module password.
QStringList defaultLines()
{
    QStringList lines{QString(), QStringLiteral("????")};
    for (int i = 0; i < 8; ++i)
        lines << QStringLiteral(" 0 ");
    for (int i = 0; i < 8; ++i)
        lines << QStringLiteral("00:00:00");
    lines << " 0 " << " 1 " << " 0 " << " 0 " << " 1 " << "20" << "30" << "30";
    for (int i = 0; i < 8; ++i)
        lines << "+48" << "00000000" << "30" << "30" << "3";
    for (int i = 0; i < 64; ++i)
        lines << "0" << "0" << "0" << QString();
    return lines;
}

QByteArray fileBytes(const QStringList &lines)
{
    // The line end follows the last line too, so a complete file ends with CR LF.
    QStringEncoder windows1250("windows-1250");
    return windows1250.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// The whole state a load can change: every value (in5AllDay included) and
// every grid cell.
QString stateText(const Configuration &config)
{
    // in5AllDay is added on its own because a load leaves it as it was (roundTrip). Phone numbers
    // are added raw because the encoder writes short numbers as a prefix, and the hex alone would
    // miss changes to them.
    QStringList state{QString::fromLatin1(encodeSettings(config.values()).toHex()),
                      QString::number(config.values().special.in5AllDay)};
    for (const Subscriber &subscriber : config.values().subscribers)
        state << subscriber.phoneNumber;
    for (int row = 1; row <= ReactionRowCount; ++row)
        state << reactionCellsText(config, row);
    return state.join(u'\n');
}

// Named views of the fields the line tables check.
QString fieldText(const Configuration &config, const QString &name)
{
    const ModuleConfig &v = config.values();
    // The keys match the field column of lineApplied_data: "A" is the first test time, "row 1" is
    // the stored codes of reaction row 1 joined by "|", and "cells 1" is its grid text.
    const QHash<QString, QString> fields{
        {"password", v.modulePassword},
        {"enabled A", QString::number(v.testTimes[0].enabled)},
        {"time A", v.testTimes[0].time},
        {"in8Mode", QString::number(v.special.in8Mode)},
        {"in7Delayed", QString::number(v.special.in7Delayed)},
        {"out3Mode", QString::number(v.special.out3Mode)},
        {"out2Time", v.special.out2Time},
        {"phone 1", v.subscriber(1).phoneNumber},
        {"clip 1", v.subscriber(1).clipSeconds},
        {"clip 2", v.subscriber(2).clipSeconds},
        {"clip 3", v.subscriber(3).clipSeconds},
        {"phone 3", v.subscriber(3).phoneNumber},
        {"row 1", QStringList{v.reaction(1).eventCode, v.reaction(1).reactionCode, v.reaction(1).subscriberNo,
                              v.reaction(1).smsText}.join(u'|')},
        {"cells 1", reactionCellsText(config, 1)},
    };
    // An unknown name returns a marker that no expected value matches, so a mistyped field name
    // fails its row instead of comparing empty text.
    return fields.value(name, QStringLiteral("<no such field>"));
}

} // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void defaultFileByteForByte();
    void roundTrip();
    void anyLineEndReadsAlike_data();
    void anyLineEndReadsAlike();
    void lineApplied_data();
    void lineApplied();
    void shortPhoneNumbersSavedAsPrefix();
    void fileName_data();
    void fileName();
    void failedSaveKeepsOldFile();
    void unreadableFileChangesNothing();
    void missingLinesKeepDefaults();
    void anyBytesAreSurvived();

private:
    // One temporary folder serves every test in this class and is removed with the test object, so
    // each test uses its own file names.
    QTemporaryDir m_folder;
};

void SettingsFileTest::defaultFileByteForByte()
{
    Configuration config;
    // The whole default file is expected byte for byte, including the empty password line and the
    // final CR LF.
    config.resetToDefaults();
    const QByteArray expected = fileBytes(defaultLines());
    QCOMPARE(encodeSettings(config.values()), expected);

    const QString chosen = m_folder.filePath(QStringLiteral("nowe"));
    // The chosen name has no extension, so the save writes "nowe.ust" beside it.
    QVERIFY(saveSettingsFile(config.values(), chosen));
    QCOMPARE(readFileBytes(chosen + ".ust"), expected);
}

void SettingsFileTest::roundTrip()
{
    Configuration original;
    original.edit([](ModuleConfig &v) {
        // Non-ASCII letters check that text survives the single-byte encoding in both directions.
        v.modulePassword = QString::fromUtf8("Hasło ąęź");
        v.simPin = QStringLiteral("1234");
        v.testTimes[0] = {1, QStringLiteral("07:30:00")};
        v.testTimes[7] = {2, QStringLiteral("23:59:00")};
        v.special = {0, 1, 0, 1, -1, -1, QStringLiteral("45"), QStringLiteral("255"), QStringLiteral("0")};
        v.subscriber(1) = {QStringLiteral("+48600100200"), QStringLiteral("10"), QStringLiteral("0"),
                           QStringLiteral("60"), QStringLiteral("00000001")};
        v.subscriber(4) = {QStringLiteral("+48 600 100 200 wew. 7"), QStringLiteral("75"), QStringLiteral("abc"),
                           QStringLiteral("0"), QStringLiteral("00000000")};
        v.reaction(1) = {QStringLiteral("25"), QStringLiteral("3"), QStringLiteral("4"),
                         QString::fromUtf8("Zanik 230V, \"pilne\" – sprawdź")};
        v.reaction(2) = {QStringLiteral("48"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("  wcięte")};
        // A line break inside a value (a module may send one) must not move the later lines.
        v.reaction(63) = {QStringLiteral("61"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("c\rd")};
        // Here the break is a bare line feed, where row 63 has a bare carriage return.
        v.reaction(64) = {QStringLiteral("62"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("a\nb")};
    });
    // Saved under an upper-case extension but loaded from lower case, because the written name is
    // lowercased.
    const QString chosen = m_folder.filePath(QStringLiteral("klient.UST"));
    QVERIFY(saveSettingsFile(original.values(), chosen));

    Configuration loaded;
    // Set before the load; since the load leaves in5AllDay as it was, this value must survive it.
    loaded.edit([](ModuleConfig &v) { v.special.in5AllDay = 1; });
    QVERIFY(loadSettingsFile(loaded, m_folder.filePath(QStringLiteral("klient.ust"))));

    QCOMPARE(encodeSettings(loaded.values()), encodeSettings(original.values()));
    QCOMPARE(loaded.values().modulePassword, original.values().modulePassword);
    QCOMPARE(loaded.values().reaction(1).smsText, original.values().reaction(1).smsText);
    // The encoder already wrote each line break as a space, which is why the two encodings above
    // match, and the text reads back with a space.
    QCOMPARE(loaded.values().reaction(63).smsText, QStringLiteral("c d"));
    QCOMPARE(loaded.values().reaction(64).smsText, QStringLiteral("a b"));
    // Row 64's event code is still in place, so the breaks in rows 63 and 64 did not shift any
    // later line.
    QCOMPARE(loaded.values().reaction(64).eventCode, QStringLiteral("62"));
    QCOMPARE(loaded.values().special.in5AllDay, 1);
    // The grid shows captions derived from event 25 and reaction 3, and labels subscriber 4 with
    // its phone text as entered.
    QCOMPARE(reactionCellsText(loaded, 1), QString::fromUtf8("Pobudzenie Wej 5-zanik nap. 230V|SMS+CLIP|Ab4:+48 600 100 200 wew. 7|"
                                                     "Zanik 230V, \"pilne\" – sprawdź"));
    // Reaction "0" comes back with an empty reaction cell.
    QCOMPARE(reactionCellsText(loaded, 2), QStringLiteral("Test o godz. H||Ab1:+48600100200|  wcięte"));
    QVERIFY(readFileBytes(m_folder.filePath(QStringLiteral("klient.ust"))).startsWith("Has\xb3o \xb9\xea\x9f\r\n1234\r\n"));
}

void SettingsFileTest::anyLineEndReadsAlike_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF, as edited on Linux") << QByteArray("\n");
    QTest::newRow("lone CR") << QByteArray("\r");
    QTest::newRow("CR LF") << QByteArray("\r\n");
}

void SettingsFileTest::anyLineEndReadsAlike()
{
    QFETCH(QByteArray, lineEnd);
    Configuration original;
    original.edit([](ModuleConfig &v) {
        v.modulePassword = QStringLiteral("9876");
        v.testTimes[2] = {1, QStringLiteral("06:15:00")};
        v.subscriber(8).phoneNumber = QStringLiteral("+48600700800");
        v.reaction(64) = {QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("ostatni")};
    });
    const QByteArray written = encodeSettings(original.values());
    const QString path = m_folder.filePath(QStringLiteral("linux.ust"));
    // Every CR LF of a valid file is replaced with the row's line end before loading.
    QVERIFY(writeFileBytes(path, QByteArray(written).replace("\r\n", lineEnd)));

    Configuration loaded;
    QVERIFY(loadSettingsFile(loaded, path));

    QCOMPARE(loaded.values().modulePassword, QStringLiteral("9876"));
    // Encoding the loaded values gives back the original CR LF bytes, so no line was lost or
    // shifted whatever ending was read.
    QCOMPARE(encodeSettings(loaded.values()), written);
}

void SettingsFileTest::lineApplied_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Whether the load reports the line as not taken as it stands.
    QTest::addColumn<bool>("noted");

    // Text lines keep their surrounding spaces, while number lines such as " 2 " are trimmed.
    QTest::newRow("password as text") << 1 << " Hasło " << "password" << " Hasło " << false;
    QTest::newRow("check 1") << 3 << "1" << "enabled A" << "1" << false;
    QTest::newRow("check greyed") << 3 << " 2 " << "enabled A" << "2" << false;
    // Check values outside 0 to 2 are refused: the default stays and a note is made.
    QTest::newRow("check 3 keeps default") << 3 << "3" << "enabled A" << "0" << true;
    QTest::newRow("check -1 keeps default") << 3 << "-1" << "enabled A" << "0" << true;
    QTest::newRow("time") << 11 << "07:30:00" << "time A" << "07:30:00" << false;
    // A time without seconds is completed to hh:mm:ss; an hour of 25 or a 12-hour time keeps the
    // default and is noted.
    QTest::newRow("time without seconds") << 11 << "7:30" << "time A" << "07:30:00" << false;
    QTest::newRow("invalid time keeps default") << 11 << "25:00:00" << "time A" << "00:00:00" << true;
    QTest::newRow("12-hour time keeps default") << 11 << "7:30 PM" << "time A" << "00:00:00" << true;
    QTest::newRow("in8Mode nothing selected") << 19 << "-1 " << "in8Mode" << "-1" << false;
    QTest::newRow("in8Mode 2") << 19 << " 2 " << "in8Mode" << "2" << false;
    QTest::newRow("in8Mode 3 keeps default") << 19 << "3" << "in8Mode" << "0" << true;
    QTest::newRow("check 5 keeps default") << 20 << "5" << "in7Delayed" << "1" << true;
    QTest::newRow("out3Mode 2 keeps default") << 23 << "2" << "out3Mode" << "1" << true;
    QTest::newRow("out3Mode nothing selected") << 23 << "-1" << "out3Mode" << "-1" << false;
    // Values above 255 become 255 with a note. "007" moves the value to 7 and is stored as "7",
    // but "020" equals the default 20 already set, so its text stays. Text that is no number is
    // kept.
    QTest::newRow("number above 255 cut") << 24 << "300" << "out2Time" << "255" << true;
    QTest::newRow("leading zeros, spinner moves") << 24 << "007" << "out2Time" << "7" << false;
    QTest::newRow("leading zero, spinner already there") << 24 << "020" << "out2Time" << "020" << false;
    QTest::newRow("0 stays") << 24 << "0" << "out2Time" << "0" << false;
    QTest::newRow("text stays") << 24 << "abc" << "out2Time" << "abc" << false;
    // For subscribers 1 and 2 an empty phone becomes "+48", and clip seconds over 60 are cut to 60
    // and an empty value becomes 30, with a note; subscriber 3 keeps what was read.
    QTest::newRow("subscriber 1 shown: empty phone") << 27 << "" << "phone 1" << "+48" << false;
    QTest::newRow("subscriber 1 shown: cut to 60") << 29 << "75" << "clip 1" << "60" << true;
    QTest::newRow("subscriber 1 shown: empty clip") << 29 << "" << "clip 1" << "30" << true;
    QTest::newRow("subscriber 2 shown too") << 34 << "75" << "clip 2" << "60" << true;
    QTest::newRow("subscriber 3 as it stands") << 39 << "75" << "clip 3" << "75" << false;
    QTest::newRow("subscriber 3 empty phone") << 37 << "" << "phone 3" << "" << false;
    // Event "05" is stored as 5 and gets its caption; event 30 is refused, so the code stays 0, no
    // caption appears and a note is made.
    QTest::newRow("event 05") << 67 << "05" << "cells 1" << QString::fromUtf8("Powrót Wej 5-podanie nap. 230V|||") << false;
    QTest::newRow("event 05 stored plain") << 67 << "05" << "row 1" << "5|0|0|" << false;
    QTest::newRow("event padded") << 67 << " 61 " << "row 1" << "61|0|0|" << false;
    QTest::newRow("event 30 not in use") << 67 << "30" << "row 1" << "0|0|0|" << true;
    QTest::newRow("event 30 no caption") << 67 << "30" << "cells 1" << "|||" << true;
    // Reaction "0", padded or not, leaves the cell empty, while "00" is also stored as 0 yet shows
    // a caption; "9" gives no caption and no note.
    QTest::newRow("reaction 0 empty cell") << 68 << "0" << "cells 1" << "|||" << false;
    QTest::newRow("reaction padded 0 empty cell") << 68 << " 0 " << "cells 1" << "|||" << false;
    QTest::newRow("reaction 00 shows BRAK") << 68 << "00" << "cells 1" << "|BRAK||" << false;
    QTest::newRow("reaction 00 stored 0") << 68 << "00" << "row 1" << "0|0|0|" << false;
    QTest::newRow("reaction 05") << 68 << "05" << "row 1" << "0|5|0|" << false;
    QTest::newRow("reaction 9 no caption") << 68 << "9" << "cells 1" << "|||" << false;
    // A reaction with no number is refused and noted, and the stored code stays 0.
    QTest::newRow("reaction no number") << 68 << "SMS" << "row 1" << "0|0|0|" << true;
    QTest::newRow("subscriber 02") << 69 << "02" << "cells 1" << "||Ab2:+48|" << false;
    // Subscriber 9 is stored as read but gets no label in the grid.
    QTest::newRow("subscriber 9 stored, no label") << 69 << "9" << "row 1" << "0|0|9|" << false;
    QTest::newRow("subscriber 9 no label") << 69 << "9" << "cells 1" << "|||" << false;
    QTest::newRow("SMS text as it stands") << 70 << " a, \"b\" " << "row 1" << "0|0|0| a, \"b\" " << false;
}

void SettingsFileTest::lineApplied()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(QString, field);
    QStringList lines = defaultLines();
    // line counts from 1, as in the file, and the list index from 0.
    lines[line - 1] = text;
    Configuration config;
    const QList<Finding> notes = applySettings(config, fileBytes(lines));
    QTEST(fieldText(config, field), "expected");
    QTEST(!notes.isEmpty(), "noted");
    // Every note must start with this row's line number, so a note raised by some other line fails
    // the row.
    for (const Finding &note : notes)
        QVERIFY2(note.explanation.startsWith(QStringLiteral("wiersz %1: ").arg(line)), qPrintable(note.explanation));
}

void SettingsFileTest::shortPhoneNumbersSavedAsPrefix()
{
    Configuration config;
    config.edit([](ModuleConfig &v) {
        v.subscriber(1).phoneNumber = QStringLiteral("112");
        v.subscriber(2).phoneNumber = QStringLiteral("+48123");
        v.subscriber(3).phoneNumber = QStringLiteral("1234567");
        v.subscriber(4).phoneNumber.clear();
    });
    const QStringList lines = QString::fromLatin1(encodeSettings(config.values())).split(QStringLiteral("\r\n"));
    // "112", "+48123" and an empty number are all written as the "+48" prefix, while "1234567" is
    // written as it stands.
    QCOMPARE(lines[26], QStringLiteral("+48"));
    QCOMPARE(lines[31], QStringLiteral("+48"));
    QCOMPARE(lines[36], QStringLiteral("1234567"));
    QCOMPARE(lines[41], QStringLiteral("+48"));
}

void SettingsFileTest::fileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // An extension matching .ust in any letter case is lowercased, any other extension or none
    // gets ".ust" appended, and a folder with .ust in its name is left alone.
    QTest::newRow("no extension") << "abc" << "abc.ust";
    QTest::newRow("upper case") << "klient.UST" << "klient.ust";
    QTest::newRow("mixed case") << "klient.uSt" << "klient.ust";
    QTest::newRow("other extension") << "x.txt" << "x.txt.ust";
    QTest::newRow("extension twice") << "a.ust.ust" << "a.ust.ust";
    QTest::newRow("folder kept") << "dir.ust/plik" << "dir.ust/plik.ust";
}

void SettingsFileTest::fileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(settingsFilePath(chosen), written);
}

void SettingsFileTest::failedSaveKeepsOldFile()
{
    Configuration config;
    // A name that leaves no room for the temporary file beside it: the save
    // cannot complete, for root too.
    const QString chosen = m_folder.filePath(QString(250, u'k') + ".ust");
    QVERIFY(writeFileBytes(chosen, "old content\r\n"));
    QVERIFY(!saveSettingsFile(config.values(), chosen));
    QCOMPARE(readFileBytes(chosen), QByteArray("old content\r\n"));
    // Only the old file matches the prefix, so no temporary file was left behind.
    QCOMPARE(QDir(m_folder.path()).entryList({QString(250, u'k') + "*"}, QDir::Files).size(), 1);

    // A folder that is a regular file.
    const QString notAFolder = m_folder.filePath(QStringLiteral("plik"));
    // Saving under a path whose folder is a regular file fails, and that file keeps its content.
    QVERIFY(writeFileBytes(notAFolder, "x"));
    QVERIFY(!saveSettingsFile(config.values(), notAFolder + "/ustawienia"));
    QCOMPARE(readFileBytes(notAFolder), QByteArray("x"));
}

void SettingsFileTest::unreadableFileChangesNothing()
{
    Configuration config;
    config.edit([](ModuleConfig &v) {
        v.simPin = QStringLiteral("4321");
        v.subscriber(5).phoneNumber = QStringLiteral("+48500");
        v.reaction(3) = {QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("x")};
        v.special.out2Time = QStringLiteral("99");
    });
    // Renders row 3 first, so its grid cells are part of the state compared after the failed
    // loads.
    config.renderReactionRow(3);
    const QString before = stateText(config);

    // A missing file and a folder both fail to load, and neither may change any value or cell.
    QVERIFY(!loadSettingsFile(config, m_folder.filePath(QStringLiteral("brak.ust"))));
    QVERIFY(!loadSettingsFile(config, m_folder.path()));
    QCOMPARE(stateText(config), before);
}

void SettingsFileTest::missingLinesKeepDefaults()
{
    QStringList lines = defaultLines().mid(0, 31);
    lines[1] = QStringLiteral("1234");
    lines[26] = QStringLiteral("+48600100200");
    Configuration config;
    // Set before the load to show that lines absent from the file reset to defaults rather than
    // keep earlier values: the event code ends up "0".
    config.edit([](ModuleConfig &v) { v.reaction(1).eventCode = QStringLiteral("21"); });
    // The last line lacks its line end.
    applySettings(config, fileBytes(lines).chopped(2));

    QCOMPARE(config.values().simPin, QStringLiteral("1234"));
    QCOMPARE(config.values().subscriber(1).phoneNumber, QStringLiteral("+48600100200"));
    QCOMPARE(config.values().subscriber(1).repeatCount, QStringLiteral("3"));
    // Subscriber 2 lies past the cut, so it gets the default prefix.
    QCOMPARE(config.values().subscriber(2).phoneNumber, QStringLiteral("+48"));
    QCOMPARE(config.values().reaction(1).eventCode, QStringLiteral("0"));
    QStringList expected = defaultLines();
    expected[1] = lines[1];
    expected[26] = lines[26];
    QCOMPARE(encodeSettings(config.values()), fileBytes(expected));
}

void SettingsFileTest::anyBytesAreSurvived()
{
    // The seed is fixed, so every run tries the same 200 damaged inputs and a failure can be
    // repeated.
    QRandomGenerator random(4242);
    const QByteArray valid = fileBytes(defaultLines());
    for (int round = 0; round < 200; ++round) {
        // Each round cuts the valid file to a random length shorter than the whole, then
        // overwrites up to 20 random bytes.
        QByteArray bytes = valid.left(random.bounded(int(valid.size())));
        for (int i = 0; i < 20 && !bytes.isEmpty(); ++i)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        Configuration config;
        applySettings(config, bytes);
        // Whatever was applied, encoding still writes all 322 lines of a complete file.
        QCOMPARE(encodeSettings(config.values()).count("\r\n"), 322);
    }
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settings_file.moc"
