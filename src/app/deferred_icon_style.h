#pragma once

#include <QProxyStyle>

namespace velmaro {

// The application's style, but the menu bar's overflow icon is read from its
// file only when it is first drawn. Reading it while the window is built
// makes Qt look through every image-format plugin for one small PNG, and the
// window is wide enough for its menus, so the icon is seldom drawn at all.
class DeferredIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace velmaro
