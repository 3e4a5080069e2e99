#pragma once

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

#include "config/history_search.h"
#include "config/module_history.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace velmaro {

// "Historia": the kept reads, programmings and replaced files, newest
// first, narrowed as the user types in the search field. Not modal; opening
// it again brings the same window forward.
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
    void showFound();
    void showAgeLimit();
    // Asks first when the limit removes entries now.
    void applyAgeLimit();
    void setAgeLimit(std::optional<int> days);
    std::optional<HistoryEntry> selectedEntry() const;
    void updateButtons();
    void openSelected();
    // Asks first when a file stands where the kept one was.
    void restoreSelected();
    void restore(const HistoryEntry &entry);
    void askToRemoveSelected();

    ModuleHistory &m_history;
    std::unique_ptr<HistorySearch> m_search;
    QList<HistoryEntry> m_entries;  // as listed
    QLineEdit *m_find = nullptr;
    QTreeWidget *m_list = nullptr;
    QCheckBox *m_limited = nullptr;
    QSpinBox *m_limitDays = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_remove = nullptr;
};

} // namespace velmaro
