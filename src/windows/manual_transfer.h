#pragma once

#include <QtPlugin>
#include <QUrl>
#include <functional>
#include <memory>

namespace velmaro {

// Fetching a fresh manual. It lives in a module of its own that the window
// loads on the first download, so that the network library costs a start-up
// nothing (see ManualDownload for what a transfer guarantees).
class ManualTransfer {
public:
    // replaced: the whole file arrived and took the old manual's place.
    using Finished = std::function<void(bool replaced)>;

    virtual ~ManualTransfer() = default;
    virtual void start(const QUrl &url) = 0;
    virtual bool isRunning() const = 0;
};

class ManualTransferFactory {
public:
    virtual ~ManualTransferFactory() = default;
    virtual std::unique_ptr<ManualTransfer> create(const QString &manualPath, const QString &temporaryPath,
                                                   ManualTransfer::Finished finished) = 0;
};

// The module's factory, loaded on the first call; nullptr when the module is
// missing from the program's folder and from its installed module folder.
ManualTransferFactory *manualTransferFactory();

} // namespace velmaro

#define VELMARO_MANUAL_TRANSFER_IID "velmaro.ManualTransferFactory/1"
Q_DECLARE_INTERFACE(velmaro::ManualTransferFactory, VELMARO_MANUAL_TRANSFER_IID)
