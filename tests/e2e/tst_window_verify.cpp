#include "window_faults.h"

using namespace velmaro;
using namespace velmaro::faults;

namespace {

constexpr int RunMs = 30000;

// The message box with the verification's result, once it shows.
QMessageBox *resultBox(const WindowFixture &f)
{
    for (QMessageBox *box : f.messageBoxes()) {
        if (box->text().startsWith(QStringLiteral("Moduł zawiera")))
            return box;
    }
    return nullptr;
}

} // namespace

// "Programuj i sprawdź" (Ctrl+Shift+W) against velmaro-emu: the module is read
// back after it confirms, with the new password the programming gave it.
class WindowVerifyTest : public QObject {
    Q_OBJECT

private slots:
    void readBackTellsWhatTheModuleHolds_data();
    void readBackTellsWhatTheModuleHolds();
};

void WindowVerifyTest::readBackTellsWhatTheModuleHolds_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QMessageBox::Icon>("icon");

    QTest::newRow("sound module") << QStringList{} << "Moduł zawiera dokładnie te ustawienia"
                                  << QMessageBox::Information;
    QTest::newRow("one record stored wrongly")
        << QStringList{"--garble-record", "A08"}
        << "Moduł zawiera inne ustawienia niż wysłane – różnice: 1\n\n"
           "Abonent 8 – Ilość razy: wysłano „3”, moduł zawiera „4”"
        << QMessageBox::Warning;
    QTest::newRow("one record lost")
        << QStringList{"--forget-record", "T05"}
        << "Moduł zawiera inne ustawienia niż wysłane – różnice: 1\n\n"
           "Czasy testów – [E]: wysłano „23:05”, moduł zawiera „00:60”"
        << QMessageBox::Warning;
}

void WindowVerifyTest::readBackTellsWhatTheModuleHolds()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, result);
    QFETCH(QMessageBox::Icon, icon);
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port, emulatorArguments);
    QVERIFY(emulator.start());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    f.passTheChecksBeforeProgramming();
    PasswordDialog *dialog = f.window->findChild<PasswordDialog *>();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("Text1")), AccessPassword);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(resultBox(f), RunMs);
    QCOMPARE(resultBox(f)->text(), result);
    QCOMPARE(resultBox(f)->icon(), icon);
    QVERIFY(!f.window->session().isBusy());
    emulator.stop();
    // Programmed with the access password, read back with the new one.
    const Commands received = emulator.receivedCommands();
    QCOMPARE(received.first(), QByteArray("pass 1234"));
    QCOMPARE(received.count("pass 9876"), 1);
    QCOMPARE(received.last(), QByteArray("GET"));
}

FAULTS_TEST_MAIN(WindowVerifyTest)
#include "tst_window_verify.moc"
