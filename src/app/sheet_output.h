#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "sheet/handover_sheet.h"

class QPrinter;
class QWidget;

namespace velmaro {

class Configuration;
class UserInterface;

// "Drukuj" and "Eksportuj do PDF": whether to show the secrets is asked
// first, then the printer or the file; the printer's choices are kept for
// the next sheet.
class SheetOutput : public QObject {
public:
    // What the sheet says beside the settings, at the moment it is made.
    using Facts = std::function<SheetFacts(bool showSecrets)>;

    SheetOutput(QWidget &window, const Configuration &configuration, UserInterface &ui, Facts facts);
    ~SheetOutput() override;

    void print();
    // Suggested beside the settings file, named after it, when there is one.
    void exportPdf(const QString &settingsPath);

private:
    void writePdf(const QString &path, bool showSecrets);

    QWidget &m_window;
    const Configuration &m_configuration;
    UserInterface &m_ui;
    Facts m_facts;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace velmaro
