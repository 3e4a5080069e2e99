/*
 * Gives tool windows an Escape shortcut that closes them, and shows them raised and active,
 * centred over the parent's top-level window unless the window was already moved.
 */
#include "tool_window.h"

#include <QShortcut>
#include <QWidget>

namespace velmaro {

void closeOnEscape(QWidget &window)
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

void bringToolWindowForward(QWidget &window)
{
    if (!window.testAttribute(Qt::WA_Moved) && window.parentWidget())
        window.move(window.parentWidget()->window()->frameGeometry().center() - window.rect().center());
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace velmaro
