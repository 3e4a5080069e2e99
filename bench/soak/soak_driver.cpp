// Programs a small configuration into the modules on the given ports and
// reads it back, cycle after cycle, all in this one process, and prints the
// resident memory after the warm-up cycles and at the end:
//   soak_driver --ports 1,2,3 --cycles 200 [--warm-up 10]
// The ports run side by side; the cycles are shared out among them. Exits
// with 1 when any cycle did not end as a sound module makes it end.
#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_file.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "operations/operation_texts.h"
#include "operations/user_interface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>
#include <memory>

using namespace velmaro;

namespace {

// Gives the access password at once and keeps the last message.
class AutomaticUi : public UserInterface {
public:
    QString lastMessage;

    void showReport(const OperationReport &report) override
    {
        const ClosingMessage message = closingMessage(report);
        if (!message.text.isEmpty())
            lastMessage = message.title + QStringLiteral(": ") + message.text;
    }
    void setStatus(const QString &) override {}
    void setPortIndicator(bool) override {}
    void setBusy(bool) override {}
    void setProgress(const OperationProgress &) override {}
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override
    {
        done(QStringLiteral("1234"));
    }
};

// Kilobytes of this process's memory that are resident now.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A test time, a subscriber and one reaction row with a Polish SMS text.
void fillSmallConfiguration(Configuration &configuration)
{
    const QString phone = QStringLiteral("+48601234567");
    configuration.edit([&](ModuleConfig &values) {
        values.testTimes[0] = {1, QStringLiteral("07:30:00")};
        values.subscriber(1).phoneNumber = phone;
        values.subscriber(1).options = QStringLiteral("00000001");
    });
    configuration.chooseEvent(3, 2);
    configuration.chooseReaction(3, 3);
    configuration.chooseAddressee(3, 0, subscriberLabel(1, phone));
    configuration.editSmsText(3, QStringLiteral("Alarm wejście źródło"));
}

// One port: programs, reads back and compares, as long as cycles are left.
class PortSoak {
public:
    PortSoak(int port, std::function<bool()> takeCycle, std::function<void(bool sound)> cycleDone)
        : m_takeCycle(std::move(takeCycle)), m_cycleDone(std::move(cycleDone))
    {
        fillSmallConfiguration(m_configuration);
        m_expected = encodeSettings(m_configuration.values());
        m_session.setPortNumber(port);
    }

    void startCycle()
    {
        if (!m_takeCycle())
            return;
        // The log keeps its last 5000 lines by design; emptied as its "Czyść"
        // does, it leaves the figures to what the operations themselves keep.
        m_session.log().clear();
        m_reading = false;
        m_workflow.program([this](const OperationReport &report) { onFinished(report.outcome); });
    }

private:
    void onFinished(Outcome outcome)
    {
        const bool confirmed = outcome == Outcome::Confirmed;
        if (!m_reading && confirmed) {
            m_reading = true;
            m_workflow.read([this](const OperationReport &report) { onFinished(report.outcome); });
            return;
        }
        const bool sound = confirmed && encodeSettings(m_configuration.values()) == m_expected;
        if (!sound) {
            std::fprintf(stderr, "port %d: %s, %s\n", m_session.portNumber(),
                         m_reading ? "reading" : "programming", qPrintable(m_ui.lastMessage));
            // Whatever the read left, the next cycle programs the same settings.
            m_configuration.resetToDefaults();
            fillSmallConfiguration(m_configuration);
        }
        m_cycleDone(sound);
        startCycle();
    }

    Configuration m_configuration;
    AutomaticUi m_ui;
    ModuleSession m_session{m_ui};
    // No folder: the cycles are kept nowhere, so the figures are the operations' own.
    ModuleHistory m_history{QString()};
    ModuleWorkflow m_workflow{m_session, m_configuration, m_history, m_ui};
    std::function<bool()> m_takeCycle;
    std::function<void(bool)> m_cycleDone;
    QByteArray m_expected;
    bool m_reading = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("ports"), QStringLiteral("Comma-separated port numbers."), QStringLiteral("LIST")},
        {QStringLiteral("cycles"), QStringLiteral("Programming and reading cycles in all."), QStringLiteral("N"),
         QStringLiteral("200")},
        {QStringLiteral("warm-up"), QStringLiteral("Cycles before the first memory figure."), QStringLiteral("N"),
         QStringLiteral("10")},
    });
    parser.process(application);
    const int cycles = parser.value(QStringLiteral("cycles")).toInt();
    const int warmUp = parser.value(QStringLiteral("warm-up")).toInt();

    int started = 0;
    int done = 0;
    int failed = 0;
    long warmKilobytes = -1;
    QElapsedTimer clock;
    clock.start();
    const auto takeCycle = [&] { return started < cycles ? (++started, true) : false; };
    const auto cycleDone = [&](bool sound) {
        failed += sound ? 0 : 1;
        if (++done == warmUp) {
            warmKilobytes = residentKilobytes();
            std::printf("rss_after_warm_up_kb=%ld cycles=%d\n", warmKilobytes, done);
        }
        if (done % 25 == 0)
            std::printf("cycles=%d rss_kb=%ld seconds=%lld\n", done, residentKilobytes(), clock.elapsed() / 1000);
        std::fflush(stdout);
        if (done == cycles)
            application.exit(failed == 0 ? 0 : 1);
    };

    std::vector<std::unique_ptr<PortSoak>> soaks;
    for (const QString &port : parser.value(QStringLiteral("ports")).split(u',', Qt::SkipEmptyParts))
        soaks.push_back(std::make_unique<PortSoak>(port.toInt(), takeCycle, cycleDone));
    if (soaks.empty() || cycles < 1) {
        std::fprintf(stderr, "soak_driver: give --ports and a positive --cycles\n");
        return 2;
    }
    for (const auto &soak : soaks)
        soak->startCycle();
    const int status = application.exec();

    const long endKilobytes = residentKilobytes();
    std::printf("rss_at_end_kb=%ld cycles=%d failed=%d seconds=%lld\n", endKilobytes, done, failed,
                clock.elapsed() / 1000);
    if (warmKilobytes > 0)
        std::printf("rss_growth_percent=%.1f\n", 100.0 * (endKilobytes - warmKilobytes) / warmKilobytes);
    return status;
}
