/*
 * Downloads a file with QNetworkAccessManager into a temporary QFile, writing each piece to disk
 * as it arrives. Only after the whole transfer is checked does it copy the file over the manual
 * through QSaveFile. start opens the temporary file and sends the request. storeArrivedData runs
 * on every readyRead. completeTransfer runs once on finished: it checks the outcome, replaces the
 * manual, always removes the temporary file and emits finished. A non-null m_reply is what marks a
 * transfer as running.
 */
#include "manual_download.h"

#include <QNetworkReply>
#include <QSaveFile>

namespace velmaro {

ManualDownload::ManualDownload(const QString &manualPath, const QString &temporaryPath, QObject *parent)
    : QObject(parent), m_manualPath(manualPath), m_temporary(temporaryPath)
{
}

ManualDownload::~ManualDownload()
{
    if (!m_reply)
        return;
    // The reply is disconnected first, so the finished signal that abort raises cannot run
    // completeTransfer on an object that is being destroyed.
    m_reply->disconnect(this);
    m_reply->abort();
    delete m_reply;
    discardTemporary();
}

void ManualDownload::start(const QUrl &url)
{
    if (isRunning())
        return;
    m_storeFailed = false;
    if (!m_temporary.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The signal is queued, so the caller receives finished only after start has returned,
        // even on this early failure.
        QMetaObject::invokeMethod(this, [this] { emit finished(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(StallTimeoutMs);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &ManualDownload::storeArrivedData);
    connect(m_reply, &QNetworkReply::finished, this, &ManualDownload::completeTransfer);
}

void ManualDownload::storeArrivedData()
{
    const QByteArray data = m_reply->readAll();
    // After a failed write, later data is still read off the reply but dropped.
    if (m_storeFailed || m_temporary.write(data) == data.size())
        return;
    // A full disk must not pass for a complete manual.
    m_storeFailed = true;
    m_reply->abort();
}

void ManualDownload::completeTransfer()
{
    // Data that came with the finished signal but without a readyRead of its own is stored before
    // the checks.
    storeArrivedData();
    const bool transferred = transferSucceeded() && m_temporary.flush();
    m_temporary.close();
    m_reply->deleteLater();
    m_reply = nullptr;
    const bool replaced = transferred && replaceManual();
    discardTemporary();
    emit finished(replaced);
}

bool ManualDownload::transferSucceeded() const
{
    // A reply with no HTTP status gives 0 here and fails the 200..299 range, as would a 304 or a
    // 404.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return !m_storeFailed && m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

bool ManualDownload::replaceManual()
{
    if (!m_temporary.open(QIODevice::ReadOnly))
        return false;
    QSaveFile manual(m_manualPath);
    bool copied = manual.open(QIODevice::WriteOnly);
    while (copied && !m_temporary.atEnd()) {
        const QByteArray chunk = m_temporary.read(64 * 1024);
        // An empty read before atEnd counts as a failure, so the loop cannot spin forever on a
        // file it cannot read.
        copied = !chunk.isEmpty() && manual.write(chunk) == chunk.size();
    }
    m_temporary.close();
    // commit() does not see a failure of its own last flush.
    if (!copied || !manual.flush()) {
        manual.cancelWriting();
        return false;
    }
    // Only commit replaces the manual; cancelWriting leaves the old file as it was.
    return manual.commit();
}

void ManualDownload::discardTemporary()
{
    m_temporary.close();
    m_temporary.remove();
}

} // namespace velmaro
