/*
 * Puts the handover sheet on paper or into a PDF file. Both commands first ask through
 * SheetOptionsDialog whether secrets show, and do nothing if that question is cancelled. The
 * answer is carried into a later callback, so the sheet is built from the configuration's values
 * and the facts only once the printer or the file is confirmed. The printer is created on the
 * first print and kept, so its settings come back on the next print.
 */
#include "sheet_output.h"

#include "windows/file_dialog.h"
#include "windows/message_box.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextDocument>

#include "config/configuration.h"
#include "operations/user_interface.h"
#include "windows/sheet_options_dialog.h"

namespace velmaro {

SheetOutput::SheetOutput(QWidget &window, const Configuration &configuration, UserInterface &ui, Facts facts)
    : QObject(&window), m_window(window), m_configuration(configuration), m_ui(ui), m_facts(std::move(facts))
{
}

SheetOutput::~SheetOutput() = default;

void SheetOutput::print()
{
    SheetOptionsDialog::ask(&m_window, [this](std::optional<bool> showSecrets) {
        if (!showSecrets)
            return;
        // The printer is made lazily with the handover sheet's page layout; later prints reuse it
        // with whatever the print dialog last set.
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            m_printer->setPageLayout(handoverSheetPageLayout());
        }
        auto *dialog = new QPrintDialog(m_printer.get(), &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The sheet is built on accept, not before, so it shows the settings and facts as they are
        // at the moment of printing.
        connect(dialog, &QDialog::accepted, this, [this, secrets = *showSecrets] {
            const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(m_configuration.values(), m_facts(secrets));
            printHandoverSheet(*sheet, *m_printer);
        });
        dialog->open();
    });
}

void SheetOutput::exportPdf(const QString &settingsPath)
{
    SheetOptionsDialog::ask(&m_window, [this, settingsPath](std::optional<bool> showSecrets) {
        if (!showSecrets)
            return;
        // Else among the user's documents (the program's own folder may be read-only).
        const QFileInfo settingsFile(settingsPath);
        // For settings in alarm.ust, the suggestion is alarm.pdf in the same folder.
        // completeBaseName drops only the last suffix, so a.b.ust gives a.b.pdf.
        const QString suggested = settingsPath.isEmpty()
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                  .filePath(QStringLiteral("karta_przekazania.pdf"))
            : settingsFile.dir().filePath(settingsFile.completeBaseName() + QStringLiteral(".pdf"));
        auto *dialog = createFileDialog(&m_window, QStringLiteral("Eksportuj do PDF"), suggested,
                                        QStringLiteral("Dokument PDF (*.pdf)"), true);
        // A name typed without an extension gets .pdf.
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
        connect(dialog, &QFileDialog::fileSelected, this,
                [this, secrets = *showSecrets](const QString &path) { writePdf(path, secrets); });
        dialog->open();
    });
}

void SheetOutput::writePdf(const QString &path, bool showSecrets)
{
    const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(m_configuration.values(), m_facts(showSecrets));
    // On failure a warning gives the path and the reason; on success only the status line names
    // the file.
    if (const FileWrite written = writeHandoverSheetPdf(*sheet, path); !written)
        openFileWarning(&m_window, QStringLiteral("Błąd zapisu pliku PDF!"), writeFailure(path, written.failure));
    else
        m_ui.setStatus(QStringLiteral("Zapisano kartę przekazania: ") + QFileInfo(path).fileName());
}

} // namespace velmaro
