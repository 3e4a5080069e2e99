#pragma once

#include <QObject>
#include <QSerialPort>
#include <memory>

class QIODevice;

namespace velmaro {

enum class PortState;

// Opens port number's device at the module's line settings, 2400 baud 8N1;
// flow control and the modem lines are left as the port has them.
bool openAtModuleLineSettings(QSerialPort &port, int portNumber);
// What a failed open of port number says about the port, from the error
// the serial port gave (the port is not opened again to find out).
PortState stateAfterFailedOpen(int portNumber, QSerialPort::SerialPortError error);

// The line to the module as the link sees it: a QIODevice that opens by
// port number and tells when it fails while open.
class LinkDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QIODevice &io() = 0;
    // Opens at the module's line settings with pending input discarded;
    // opened() tells how it went, during this call or later. An open that
    // has not ended yet is given up by close(): no opened() comes for it.
    virtual void beginOpen(int portNumber) = 0;
    // What was written goes to the line before the port closes.
    virtual void close() = 0;
    // Hands one character to the line once pauseMs have passed since the
    // previous byte went out (at once if longer ago), without holding up the
    // caller; characterHandedOver() follows. A write() puts the characters
    // still waiting out at once, ahead of its own bytes.
    virtual void writePaced(char character, int pauseMs) = 0;
    // Drops the paced characters that have not gone out; how many it dropped.
    virtual int dropWaitingCharacters() = 0;
    // Input the port holds but nobody has read yet.
    virtual void discardInput() = 0;
    // Why the last open failed, naming the port; empty when not known.
    virtual QString openProblem() const { return {}; }
    // The last open failed because an earlier open of the port still hangs.
    virtual bool openBlocked() const { return false; }

signals:
    void opened(bool ok);
    // A paced character is on the line.
    void characterHandedOver();
    // The open device stopped working (adapter unplugged...).
    void failed();
};

// The program's line: a real serial port. Its every call that may block
// (the open, the wait the system starts in it, writes, closing) runs on a
// thread of the port's own (port_thread.h), so that a port that hangs holds
// up nothing, and nothing waits for it: closing hands the close over to
// that thread. Paced characters wait on that thread too, for a wake-up to
// the microsecond where the system has one, so that the pause between two
// characters is hardly longer than asked.
class SerialPortDevice : public LinkDevice {
    Q_OBJECT
public:
    explicit SerialPortDevice(QObject *parent = nullptr);
    ~SerialPortDevice() override;

    QIODevice &io() override;
    void beginOpen(int portNumber) override;
    void close() override;
    void writePaced(char character, int pauseMs) override;
    int dropWaitingCharacters() override;
    void discardInput() override;
    QString openProblem() const override { return m_openProblem; }
    bool openBlocked() const override { return m_openBlocked; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_openProblem;
    bool m_openBlocked = false;
};

} // namespace velmaro
