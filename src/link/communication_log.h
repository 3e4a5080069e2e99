#pragma once

#include <QObject>
#include <QStringList>

namespace velmaro {

// Every line received from the module, newest last. Bounded, so a module
// that floods the line cannot exhaust memory; the oldest lines go first.
class CommunicationLog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaximumLines = 5000;

    explicit CommunicationLog(QObject *parent = nullptr);

    void append(const QString &line);
    void clear();
    const QStringList &lines() const { return m_lines; }
    // The lines, each followed by CR LF, as the log window shows them.
    QString text() const;

signals:
    void appended(const QString &line);
    void cleared();

private:
    QStringList m_lines;
};

} // namespace velmaro
