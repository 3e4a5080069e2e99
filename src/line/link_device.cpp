#include "link_device.h"

#include "clock/steady_alarm.h"
#include "clock/steady_clock.h"
#include "port_names.h"
#include "port_probe.h"
#include "port_thread.h"

#include <QQueue>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace {

constexpr int ModuleBaudRate = 2400;
constexpr qint64 NsPerMs = 1000000;

// The paced characters on their way to the port's thread, counted by both
// sides: the device may drop those the thread has not taken yet and know
// how many it dropped, so that it can tell what went out.
class WaitingCharacters {
public:
    void add()
    {
        const std::lock_guard lock(m_mutex);
        ++m_waiting;
    }
    int dropAll()
    {
        const std::lock_guard lock(m_mutex);
        m_toSkip += m_waiting;
        return std::exchange(m_waiting, 0);
    }
    // The port's thread takes the oldest character to send it; false: it
    // was dropped.
    bool take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_toSkip > 0) {
            --m_toSkip;
            return false;
        }
        --m_waiting;
        return true;
    }

private:
    std::mutex m_mutex;
    int m_waiting = 0;
    int m_toSkip = 0;
};

// The port on its own thread: it opens, reads, writes and closes there and
// tells the device what happened through queued signals.
class PortWorker : public QObject {
    Q_OBJECT
public:
    PortWorker(int portNumber, std::shared_ptr<WaitingCharacters> waiting)
        : m_portNumber(portNumber), m_waiting(std::move(waiting))
    {
    }

    void open()
    {
        // Made here, so that its wake-ups come to this thread.
        m_alarm = new SteadyAlarm(this);
        connect(m_alarm, &SteadyAlarm::rang, this, &PortWorker::writeDueCharacters);
        m_port = new QSerialPort(this);
        if (!openAtModuleLineSettings(*m_port, m_portNumber))
            return;
        m_port->clear(QSerialPort::Input);
        startReading();
        connect(m_port, &QSerialPort::readyRead, this, &PortWorker::readReceived);
        connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError && m_port->isOpen())
                emit failed();
        });
    }

    void tellOpened()
    {
        if (m_port->isOpen())
            emit opened(true, QSerialPort::NoError, {});
        else
            emit opened(false, m_port->error(), m_port->errorString());
    }

    // After the paced characters still waiting, at once.
    void write(const QByteArray &bytes)
    {
        if (m_alarm)
            m_alarm->cancel();
        while (!m_paced.isEmpty())
            handOverPaced(m_paced.dequeue().character);
        put(bytes);
    }

    void writePaced(char character, qint64 pauseNs)
    {
        m_paced.enqueue({character, pauseNs});
        writeDueCharacters();
    }

    // Input taken from here on belongs to the reads after discard number epoch.
    void discardInput(quint64 epoch)
    {
        m_epoch = epoch;
        if (!m_port || !m_port->isOpen())
            return;
        m_port->readAll();
#ifdef Q_OS_UNIX
        // Flushing the device here could empty it after the event loop saw
        // input and before the port reads it: the port takes that empty read
        // for a failed device (a module still talking then ended the
        // operation as unplugged). What the device holds is skipped as it is
        // read instead.
        int held = 0;
        if (::ioctl(m_port->handle(), FIONREAD, &held) == 0) {
            m_toSkip = held;
            return;
        }
#endif
        m_port->clear(QSerialPort::Input);
    }

signals:
    void opened(bool ok, QSerialPort::SerialPortError error, const QString &errorText);
    void received(const QByteArray &bytes, quint64 epoch);
    void failed();
    void characterHandedOver();

private:
    // On Windows a read is started when the wait for line events ends; where
    // that wait never reports (Wine's serial driver), reading starts here.
    void startReading() { m_port->readAll(); }

    struct PacedCharacter {
        char character;
        qint64 pauseNs;
    };

    // Each paced character waits here for a deadline on the steady clock,
    // its pause after the previous byte went out: neither a busy link
    // thread nor the millisecond timers of an event loop lengthen it.
    void writeDueCharacters()
    {
        while (!m_paced.isEmpty()) {
            const qint64 dueNs = m_lastHandOverNs + m_paced.head().pauseNs;
            if (steadyNowNs() < dueNs) {
                m_alarm->setFor(dueNs);
                return;
            }
            handOverPaced(m_paced.dequeue().character);
        }
    }

    void handOverPaced(char character)
    {
        if (!m_waiting->take())
            return;
        putCharacter(character);
        emit characterHandedOver();
    }

    // Straight to the descriptor where it can go: some 15 us sooner than
    // through QSerialPort, and each of them would add to the pause. Through
    // QSerialPort when that holds bytes still to go, or when the write
    // fails, so that it sees and reports the failure.
    void putCharacter(char character)
    {
#ifdef Q_OS_UNIX
        if (m_port && m_port->isOpen() && m_port->bytesToWrite() == 0
            && ::write(m_port->handle(), &character, 1) == 1) {
            m_lastHandOverNs = steadyNowNs();
            return;
        }
#endif
        put(QByteArray(1, character));
    }

    void put(const QByteArray &bytes)
    {
        if (!m_port || !m_port->isOpen())
            return;
        m_port->write(bytes);
        m_port->flush();
        // The pause before the next character runs from here, once the
        // system has the byte.
        m_lastHandOverNs = steadyNowNs();
    }

    void readReceived()
    {
        QByteArray bytes = m_port->readAll();
        const qsizetype skipped = std::min<qsizetype>(m_toSkip, bytes.size());
        bytes.remove(0, skipped);
        m_toSkip -= skipped;
        if (!bytes.isEmpty())
            emit received(bytes, m_epoch);
    }

    int m_portNumber;
    QSerialPort *m_port = nullptr;
    quint64 m_epoch = 0;
    qsizetype m_toSkip = 0;  // discarded input the device still holds
    std::shared_ptr<WaitingCharacters> m_waiting;
    SteadyAlarm *m_alarm = nullptr;
    QQueue<PacedCharacter> m_paced;
    // Long ago: the first character goes at once.
    qint64 m_lastHandOverNs = std::numeric_limits<qint64>::min() / 2;
};

// The device's side of the line: what the port's thread received, waiting to
// be read; what is written goes to that thread.
class LineBuffer : public QIODevice {
public:
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }

    QByteArray incoming;
    std::function<void(const QByteArray &)> writer;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, incoming.size());
        std::memcpy(data, incoming.constData(), size_t(count));
        incoming.remove(0, count);
        return count;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        writer(QByteArray(data, size));
        return size;
    }
};

} // namespace

bool openAtModuleLineSettings(QSerialPort &port, int portNumber)
{
    port.setPortName(portDevicePath(portNumber));
    return !port.portName().isEmpty()
        && port.setBaudRate(ModuleBaudRate)
        && port.setDataBits(QSerialPort::Data8)
        && port.setParity(QSerialPort::NoParity)
        && port.setStopBits(QSerialPort::OneStop)
        && port.open(QIODevice::ReadWrite);
}

PortState stateAfterFailedOpen(int portNumber, QSerialPort::SerialPortError error)
{
    const DeviceAccess access = checkDeviceAccess(portDevicePath(portNumber));
    switch (error) {
    case QSerialPort::PermissionError:
        // Root passes the kernel's exclusive open, not the serial library's
        // lock: a port another program holds is busy whatever this user may do.
        return access.denied ? PortState::Denied : PortState::Busy;
    case QSerialPort::OpenError:
        return PortState::Busy;
    case QSerialPort::DeviceNotFoundError:
        return PortState::Missing;
    default:
        return access.present ? PortState::Present : PortState::Missing;
    }
}

struct SerialPortDevice::Private {
    LineBuffer line;
    std::shared_ptr<WaitingCharacters> waiting = std::make_shared<WaitingCharacters>();
    std::unique_ptr<PortThread> thread;
    PortWorker *worker = nullptr;
    int portNumber = 0;
    quint64 attempt = 0;  // tells a late signal from a port since closed
    quint64 epoch = 0;    // discards of input so far
};

SerialPortDevice::SerialPortDevice(QObject *parent) : LinkDevice(parent), d(std::make_unique<Private>())
{
    d->line.writer = [this](const QByteArray &bytes) {
        PortWorker *worker = d->worker;
        if (worker)
            QMetaObject::invokeMethod(worker, [worker, bytes] { worker->write(bytes); });
    };
}

void SerialPortDevice::writePaced(char character, int pauseMs)
{
    PortWorker *worker = d->worker;
    if (!worker)
        return;
    d->waiting->add();
    const qint64 pauseNs = pauseMs * NsPerMs;
    QMetaObject::invokeMethod(worker, [worker, character, pauseNs] { worker->writePaced(character, pauseNs); });
}

int SerialPortDevice::dropWaitingCharacters()
{
    return d->waiting->dropAll();
}

SerialPortDevice::~SerialPortDevice()
{
    close();
}

QIODevice &SerialPortDevice::io()
{
    return d->line;
}

void SerialPortDevice::beginOpen(int portNumber)
{
    close();
    m_openProblem.clear();
    const QString device = portDevicePath(portNumber);
    m_openBlocked = PortThread::isBlocked(device);
    if (m_openBlocked) {
        m_openProblem = portBlockedText(portNumber);
        emit opened(false);
        return;
    }
    d->portNumber = portNumber;
    // A new port's worker counts its discards from 0: so does this side.
    d->epoch = 0;
    const quint64 attempt = ++d->attempt;
    d->thread = std::make_unique<PortThread>(device);
    d->waiting = std::make_shared<WaitingCharacters>();
    d->worker = new PortWorker(portNumber, d->waiting);
    d->worker->moveToThread(d->thread->thread());
    connect(d->worker, &PortWorker::opened, this,
            [this, attempt](bool ok, QSerialPort::SerialPortError error, const QString &errorText) {
                if (attempt != d->attempt)
                    return;
                if (!ok) {
                    m_openProblem = portProblemText(d->portNumber, stateAfterFailedOpen(d->portNumber, error), errorText);
                    close();
                    emit opened(false);
                    return;
                }
                d->line.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
                emit opened(true);
            });
    connect(d->worker, &PortWorker::received, this, [this, attempt](const QByteArray &bytes, quint64 epoch) {
        if (attempt != d->attempt || epoch != d->epoch || !d->line.isOpen())
            return;
        d->line.incoming += bytes;
        emit d->line.readyRead();
    });
    connect(d->worker, &PortWorker::characterHandedOver, this, [this, attempt] {
        if (attempt == d->attempt && d->line.isOpen())
            emit characterHandedOver();
    });
    connect(d->worker, &PortWorker::failed, this, [this, attempt] {
        if (attempt == d->attempt && d->line.isOpen())
            emit failed();
    });
    PortWorker *worker = d->worker;
    d->thread->beginOpen([worker] { worker->open(); }, [worker] { worker->tellOpened(); });
}

void SerialPortDevice::close()
{
    d->line.close();
    d->line.incoming.clear();
    if (!d->thread)
        return;
    ++d->attempt;
    disconnect(d->worker, nullptr, this, nullptr);
    // The port closes with its worker, after what was written has gone out
    // (paced characters a write put out ahead of it included); paced ones
    // still waiting for their pause then never go.
    d->thread->release([worker = std::exchange(d->worker, nullptr)] { delete worker; });
    d->thread.reset();
}

void SerialPortDevice::discardInput()
{
    if (!d->line.isOpen())
        return;
    d->line.incoming.clear();
    d->line.readAll();
    const quint64 epoch = ++d->epoch;
    PortWorker *worker = d->worker;
    QMetaObject::invokeMethod(worker, [worker, epoch] { worker->discardInput(epoch); });
}

} // namespace velmaro

#include "link_device.moc"
