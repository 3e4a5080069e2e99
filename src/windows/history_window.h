#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QWidget>
#include <optional>

#include "config/history_index.h"
#include "config/module_history.h"

class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace velmaro {

// "Historia": the kept reads, programmings and replaced files, newest
// first a page at a time, narrowed through the history's index as the user
// types in the search field or sets a range of days. It follows the folder:
// whoever adds or removes entries, the list shows them within moments. Not
// modal; opening it again brings the same window forward.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(ModuleHistory &history, QWidget *parent = nullptr);

    void bringForward();

signals:
    // "Otwórz" or a double click: the entry is to go into the editor.
    void openRequested(const velmaro::HistoryEntry &entry);

private:
    QDateEdit *addDateField(QHBoxLayout *row, const char *name, const QString &label);
    void watchFolder();
    HistoryQuery query() const;
    // The first page of what the fields ask for, once found.
    void showFound();
    // The next page, once found.
    void showMore();
    void listFound(quint64 tag, const QList<HistoryEntry> &entries, int total);
    // The name set in the field becomes the installer of what is kept next.
    void saveInstaller();
    void saveTeamFolder();
    void indexUpdated(bool ready, int waiting, const QString &problem);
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
    HistoryIndexUpdater m_updater;
    HistorySearch m_search;
    QFileSystemWatcher m_watcher;
    bool m_searchable = false;  // once the index was first brought up to date
    // Each list asked for anew (other fields, a changed folder) has a tag of
    // its own: pages found for an earlier one are not listed.
    quint64 m_listTag = 0;
    bool m_pageAsked = false;
    QList<HistoryEntry> m_entries;  // as listed
    int m_found = 0;
    QDateEdit *m_since = nullptr;
    QDateEdit *m_until = nullptr;
    QLabel *m_state = nullptr;
    QLineEdit *m_installer = nullptr;
    QLineEdit *m_teamFolder = nullptr;
    QLabel *m_teamState = nullptr;
    QLineEdit *m_find = nullptr;
    QTreeWidget *m_list = nullptr;
    QCheckBox *m_limited = nullptr;
    QSpinBox *m_limitDays = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_remove = nullptr;
};

} // namespace velmaro
