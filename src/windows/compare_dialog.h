#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "config/module_config.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace velmaro {

// "Porównaj": any two of the settings on screen, a settings file, a history
// entry and the module, as a table of the fields that differ, in the
// window's words, with their count.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    // Gives the settings of one side, now or later; nothing when they could
    // not be had (a cancelled file dialog, a failed read).
    using Loaded = std::function<void(std::optional<ModuleConfig>)>;
    struct Source {
        QString name;
        std::function<void(const Loaded &)> load;
    };

    CompareDialog(QWidget *parent, QList<Source> sources);

private:
    void compare();
    void show(const ModuleConfig &before, const ModuleConfig &after);

    QList<Source> m_sources;
    QComboBox *m_before = nullptr;
    QComboBox *m_after = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace velmaro
