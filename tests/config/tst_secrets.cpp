/*
 * Table-driven checks of two free functions. secretProblem returns the message shown when a
 * password or SIM PIN may not be sent to the module, or an empty string when it may.
 * withoutPastedLineEnd strips one trailing line end from pasted text. Each _data slot lists inputs
 * and expected outputs, and its partner fetches them and compares them with QTEST.
 */
#include "config/secrets.h"

#include <QtTest>

using namespace velmaro;

// Registers Secret so it can be used as a QTest data column.
Q_DECLARE_METATYPE(velmaro::Secret)

class SecretsTest : public QObject {
    Q_OBJECT
private slots:
    void problems_data();
    void problems();
    void pastedLineEnd_data();
    void pastedLineEnd();
};

void SecretsTest::problems_data()
{
    QTest::addColumn<Secret>("secret");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");  // empty: may be sent

    const QString pin = QStringLiteral("PIN musi mieć od 4 do 8 cyfr (0-9) - nic nie wysłano do modułu.");
    // Builds the control-character message from a field name and the character's decimal code, so
    // CR gives 13.
    const auto control = [](const QString &name, int code) {
        return QStringLiteral("%1 zawiera znak sterujący (kod %2) - dozwolone są tylko znaki widoczne i odstęp; "
                              "nic nie wysłano do modułu.")
            .arg(name)
            .arg(code);
    };
    QTest::newRow("password") << Secret::AccessPassword << "1234" << "";
    QTest::newRow("password with a blank and Polish letters") << Secret::AccessPassword << "zażółć 1" << "";
    // A control character is refused even in the middle of a password that is otherwise valid.
    QTest::newRow("CR in a password") << Secret::AccessPassword << "1234\rCLEAR" << control("Hasło dostępu", 13);
    QTest::newRow("LF ending a password") << Secret::AccessPassword << "1234\n" << control("Hasło dostępu", 10);
    QTest::newRow("TAB in a new password") << Secret::NewModulePassword << "ab\tc"
                                           << control("Nowe hasło modułu", 9);
    QTest::newRow("DEL in a new password") << Secret::NewModulePassword << "ab\x7f" << control("Nowe hasło modułu", 127);
    QTest::newRow("NUL in a password") << Secret::AccessPassword << QString(QChar(0)) << control("Hasło dostępu", 0);
    QTest::newRow("four digits") << Secret::SimPin << "0000" << "";
    QTest::newRow("eight digits") << Secret::SimPin << "12345678" << "";
    // A PIN with a control character gets the control message rather than the digit-rule message,
    // so that check comes first.
    QTest::newRow("CR in a PIN") << Secret::SimPin << "1234\rCLEAR" << control("PIN", 13);
    QTest::newRow("empty PIN") << Secret::SimPin << "" << pin;
    QTest::newRow("three digits") << Secret::SimPin << "123" << pin;
    QTest::newRow("nine digits") << Secret::SimPin << "123456789" << pin;
    QTest::newRow("a letter") << Secret::SimPin << "12a4" << pin;
    QTest::newRow("Polish letters") << Secret::SimPin << "żółć" << pin;
    QTest::newRow("a blank") << Secret::SimPin << "12 34" << pin;
    // Digits from other scripts are refused; only 0 to 9 count.
    QTest::newRow("other digits") << Secret::SimPin << QStringLiteral("\u0661\u0662\u0663\u0664") << pin;
}

void SecretsTest::problems()
{
    QFETCH(Secret, secret);
    QFETCH(QString, text);
    QTEST(secretProblem(secret, text), "problem");
}

void SecretsTest::pastedLineEnd_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("meant");
    QTest::newRow("CR LF") << "1234\r\n" << "1234";
    QTest::newRow("LF") << "1234\n" << "1234";
    QTest::newRow("CR") << "1234\r" << "1234";
    // Only one line end is removed, so the second one stays.
    QTest::newRow("only one line end") << "1234\r\n\r\n" << "1234\r\n";
    // The trailing CR is stripped on its own, which leaves the LF before it.
    QTest::newRow("LF CR is no line end of one line") << "1234\n\r" << "1234\n";
    // Line-end characters inside the text are kept.
    QTest::newRow("inside stays") << "12\r34" << "12\r34";
    QTest::newRow("none") << "1234" << "1234";
}

void SecretsTest::pastedLineEnd()
{
    QFETCH(QString, line);
    QTEST(withoutPastedLineEnd(line), "meant");
}

QTEST_GUILESS_MAIN(SecretsTest)
#include "tst_secrets.moc"
