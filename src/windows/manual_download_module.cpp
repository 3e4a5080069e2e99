/*
 * A Qt plugin that Qt finds by its interface id. It builds ManualDownload objects and wires the
 * caller's Finished callback to their finished signal.
 */
#include <QObject>

#include "manual_download.h"
#include "manual_transfer.h"

namespace velmaro {

class ManualDownloadModule : public QObject, public ManualTransferFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMARO_MANUAL_TRANSFER_IID)
    Q_INTERFACES(velmaro::ManualTransferFactory)
public:
    std::unique_ptr<ManualTransfer> create(const QString &manualPath, const QString &temporaryPath,
                                           ManualTransfer::Finished finished) override
    {
        auto download = std::make_unique<ManualDownload>(manualPath, temporaryPath);
        // The download has no parent, so whoever holds the unique_ptr decides how long it lives.
        connect(download.get(), &ManualDownload::finished, std::move(finished));
        return download;
    }
};

} // namespace velmaro

#include "manual_download_module.moc"
