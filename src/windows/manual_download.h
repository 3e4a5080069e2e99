#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "manual_transfer.h"

class QNetworkReply;

namespace velmaro {

// Fetches the manual into a temporary file and puts it in place of the old
// manual only after the whole file arrived with a 2xx answer. The temporary
// file never outlives the transfer, whatever its outcome.
class ManualDownload : public QObject, public ManualTransfer {
    Q_OBJECT
public:
    // A transfer that stalls this long counts as failed.
    static constexpr int StallTimeoutMs = 30000;

    ManualDownload(const QString &manualPath, const QString &temporaryPath, QObject *parent = nullptr);
    ~ManualDownload() override;

    void start(const QUrl &url) override;
    bool isRunning() const override { return !m_reply.isNull(); }

signals:
    // replaced: the whole file arrived and took the old manual's place;
    // otherwise the old manual is as it was.
    void finished(bool replaced);

private:
    void storeArrivedData();
    void completeTransfer();
    bool transferSucceeded() const;
    bool replaceManual();
    void discardTemporary();

    QString m_manualPath;
    QNetworkAccessManager m_network;
    QFile m_temporary;
    QPointer<QNetworkReply> m_reply;
    bool m_storeFailed = false;
};

} // namespace velmaro
