#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "config/module_history.h"

class QPushButton;
class QTreeWidget;

namespace velmaro {

// "Historia": the kept reads, programmings and replaced files, newest
// first. Not modal; opening it again brings the same window forward.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(ModuleHistory &history, QWidget *parent = nullptr);

    void bringForward();

signals:
    // "Otwórz" or a double click: the entry is to go into the editor.
    void openRequested(const velmaro::HistoryEntry &entry);

private:
    void refill();
    std::optional<HistoryEntry> selectedEntry() const;
    void updateButtons();
    void openSelected();
    // Asks first when a file stands where the kept one was.
    void restoreSelected();
    void restore(const HistoryEntry &entry);
    void askToRemoveSelected();

    ModuleHistory &m_history;
    QList<HistoryEntry> m_entries;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_remove = nullptr;
};

} // namespace velmaro
