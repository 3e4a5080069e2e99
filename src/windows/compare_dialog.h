#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "config/settings_comparison.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace velmaro {

// "Porównaj": any two of the settings on screen, a settings file, a history
// entry and the module, as a table of the fields that differ, in the
// window's words, with their count. Each side names what was loaded (the
// file chosen); a new choice clears the results of the old one.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    // Gives the settings of one side, now or later, and what they came from
    // when the choice alone does not say (the file's name); nothing when
    // they could not be had (a cancelled file dialog, a failed read).
    using Loaded = std::function<void(std::optional<ComparedSettings>, const QString &origin)>;
    struct Source {
        QString name;
        std::function<void(const Loaded &)> load;
    };

    CompareDialog(QWidget *parent, QList<Source> sources);

private:
    void compare();
    void clearResults();
    void show(const ComparedSettings &before, const ComparedSettings &after);

    QList<Source> m_sources;
    QComboBox *m_before = nullptr;
    QComboBox *m_after = nullptr;
    QLabel *m_beforeOrigin = nullptr;
    QLabel *m_afterOrigin = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace velmaro
