#include "window_title.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace velmaro {

int widthForTitle(const QString &title)
{
    // The platform's caption font, which Qt's own message boxes measure their titles in too.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    // The icon, the close button and the gaps around them: about six lines' height.
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

void keepTitleWhole(QWidget *window)
{
    window->setMinimumWidth(std::max(window->minimumSizeHint().width(), widthForTitle(window->windowTitle())));
}

} // namespace velmaro
