#pragma once

#include <QList>
#include <QObject>
#include <functional>

class QWidget;

namespace velmaro {

// The window's keys, wherever the focus is inside it. A key press is offered
// to the focused control first and then to its parents; acting on its first
// delivery acts once per press. The application's key presses are watched
// for as long as this object lives.
class WindowShortcuts : public QObject {
public:
    struct Shortcut {
        Qt::KeyboardModifiers modifiers;
        int key;
        std::function<void()> run;
        // The window's alone: the control never gets the key (a text field's
        // own undo would fight the window's), and a held key repeats it.
        bool taken = false;
    };

    WindowShortcuts(QWidget &window, QList<Shortcut> table);
    ~WindowShortcuts() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    QList<Shortcut> m_table;
};

} // namespace velmaro
