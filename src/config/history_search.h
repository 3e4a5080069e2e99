#pragma once

#include "module_history.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmaro {

// The history's entries with the text each is found by: the kept settings
// (phone numbers, SMS texts), the file names, the series, its label, the port
// and the module's answer. Loaded once, so that a search as the user types
// costs no disk access.
class HistorySearch {
public:
    explicit HistorySearch(const ModuleHistory &history);

    // Newest first; text anywhere in an entry, letter case aside (empty: any);
    // series the whole name of its series (empty: any).
    QList<HistoryEntry> find(const QString &text, const QString &series = {}) const;
    qsizetype size() const { return m_entries.size(); }

private:
    QList<HistoryEntry> m_entries;
    QStringList m_texts;  // case-folded, one per entry
};

// One entry as velmaro-cli history lists it: time, operation, file, series,
// number, label and result, tab-separated.
QString historyLine(const HistoryEntry &entry);

} // namespace velmaro
