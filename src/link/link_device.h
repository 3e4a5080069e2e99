#pragma once

#include <QObject>
#include <QSerialPort>

class QIODevice;

namespace velmaro {

// Opens port number's device at the module's line settings, 2400 baud 8N1;
// flow control and the modem lines are left as the port has them.
bool openAtModuleLineSettings(QSerialPort &port, int portNumber);

// The line to the module as the link sees it: a QIODevice that opens by
// port number and tells when it fails while open.
class LinkDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QIODevice &io() = 0;
    // Opens at the module's line settings with pending input discarded.
    virtual bool open(int portNumber) = 0;
    virtual void close() = 0;
    // Hands what was written to the line now.
    virtual void flush() = 0;
    // Input the port holds but nobody has read yet.
    virtual void discardInput() = 0;
    // Why the last open failed, naming the port; empty when not known.
    virtual QString openProblem() const { return {}; }

signals:
    // The open device stopped working (adapter unplugged...).
    void failed();
};

// The program's line: a real serial port.
class SerialPortDevice : public LinkDevice {
    Q_OBJECT
public:
    explicit SerialPortDevice(QObject *parent = nullptr);

    QIODevice &io() override { return m_port; }
    bool open(int portNumber) override;
    void close() override;
    void flush() override { m_port.flush(); }
    void discardInput() override;
    QString openProblem() const override { return m_openProblem; }

private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QString m_openProblem;
};

} // namespace velmaro
