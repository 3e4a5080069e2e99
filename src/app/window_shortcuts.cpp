/*
 * Runs the window's table of keys from a filter on the whole application. The filter is installed
 * at construction and removed at destruction, so keys are seen before any control handles them.
 */
#include "window_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmaro {

WindowShortcuts::WindowShortcuts(QWidget &window, QList<Shortcut> table)
    : m_window(window), m_table(std::move(table))
{
    qApp->installEventFilter(this);
}

// No key may reach the window's commands while the window is being destroyed.
WindowShortcuts::~WindowShortcuts() { qApp->removeEventFilter(this); }

bool WindowShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QWidget *focused = QApplication::focusWidget();
    // A key press passes the filter once for each widget it is offered to. Only the first delivery
    // counts: to the focus widget, or to the window when nothing has focus, and only inside this
    // window.
    const bool firstDelivery = focused ? widget == focused : widget == &m_window;
    if (!firstDelivery || widget->window() != &m_window)
        return false;
    // Other modifiers, such as Meta or Keypad, are masked off before the comparison.
    const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    for (const Shortcut &shortcut : m_table) {
        if (shortcut.modifiers != held || shortcut.key != key->key())
            continue;
        // An entry that is not taken runs only on the first press, not on auto-repeat, and the key
        // still reaches the control. A taken entry runs on every repeat and swallows the key.
        if (shortcut.taken || !key->isAutoRepeat())
            shortcut.run();
        return shortcut.taken;
    }
    // Otherwise the focused control still gets the key.
    return false;
}

} // namespace velmaro
