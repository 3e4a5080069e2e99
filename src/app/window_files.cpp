/*
 * Carries out the file commands over one SettingsDocument and its Configuration, each step driven
 * by callbacks from dialogs that do not block. Commands that would replace settings pass through
 * askToSaveChanges first, which may itself run a save. Opening reads the file and sniffs it for
 * signs that it is not a settings file, asking before doubtful content is loaded. Loading a file
 * and starting an untitled one go through recordFileStep, so the edit history can restore the
 * document's whole state. Saving asks for a name when the document needs one, and lets the user
 * overrule a failed backup into the history.
 */
#include "window_files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "config/configuration.h"
#include "config/file_locations.h"
#include "config/module_history.h"
#include "config/settings_file.h"
#include "config/text_files.h"
#include "edit_history.h"
#include "windows/file_dialog.h"
#include "windows/message_box.h"

namespace velmaro {

WindowFiles::WindowFiles(QWidget &window, SettingsDocument &document, Configuration &configuration,
                         std::function<void()> loaded, const FileLocations &locations)
    : QObject(&window), m_window(window), m_document(document), m_configuration(configuration), m_loaded(std::move(loaded)),
      m_locations(locations)
{
    // By default these show real file dialogs; replacing the members changes how every command
    // gets its path.
    chooseOpenPath = [this](const PathChosen &chosen) { chooseFile(false, chosen); };
    chooseSavePath = [this](const PathChosen &chosen) { chooseFile(true, chosen); };
    // Any path the document takes, through open or save as, becomes the starting folder of the
    // next dialog. An empty path, as after new settings, leaves the folder as it was.
    connect(&m_document, &SettingsDocument::pathChanged, this, [this] {
        if (!m_document.path().isEmpty())
            m_lastFolder = QFileInfo(m_document.path()).absolutePath();
    });
}

void WindowFiles::askToSaveChanges(const std::function<void()> &proceed)
{
    if (!m_configuration.isModified()) {
        proceed();
        return;
    }
    auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmaro"), QStringLiteral("Zapisać zmiany?"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &m_window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->button(QMessageBox::Yes)->setText(YesCaption);
    question->button(QMessageBox::No)->setText(NoCaption);
    question->button(QMessageBox::Cancel)->setText(QStringLiteral("Anuluj"));
    question->setDefaultButton(QMessageBox::Yes);
    question->setEscapeButton(QMessageBox::Cancel);
    // Anuluj or Escape matches neither answer, so proceed never runs and nothing is replaced.
    connect(question, &QMessageBox::finished, this, [this, question, proceed] {
        const QMessageBox::StandardButton answer = question->standardButton(question->clickedButton());
        // Tak holds proceed back until the save succeeds; a cancelled name dialog or a failed
        // write leaves it unrun.
        if (answer == QMessageBox::Yes)
            saveThen(proceed);
        else if (answer == QMessageBox::No)
            proceed();
    });
    question->open();
}

void WindowFiles::newSettings()
{
    askToSaveChanges([this] { recordFileStep([this] { m_document.startUntitled(); }); });
}

void WindowFiles::open()
{
    askToSaveChanges([this] { chooseOpenPath([this](const QString &path) { openChosen(path); }); });
}

void WindowFiles::open(const QString &path)
{
    askToSaveChanges([this, path] { openChosen(path); });
}

void WindowFiles::openChosen(const QString &path)
{
    // A file that cannot be read stops here with its path and the reason, and the document is left
    // unchanged.
    const auto content = readSettingsFile(path);
    if (!content) {
        openFileWarning(&m_window, QStringLiteral("Błąd przy otwieraniu pliku!"), readFailure(path, whyNotReadable(path)));
        return;
    }
    // The content is copied into the lambda so that it outlives this call while the question is
    // open.
    const QList<Finding> doubts = sniffSettingsFile(*content);
    const auto open = [this, path, content = *content, doubts] { openContent(path, content, doubts); };
    if (doubts.isEmpty())
        open();
    else
        askToOpenAnyway(doubts, open);
}

void WindowFiles::openHistoryEntry(const HistoryEntry &entry)
{
    askToSaveChanges([this, entry] {
        // A history entry is loaded into the configuration directly, not through the document or
        // recordFileStep.
        if (!ModuleHistory::load(entry, m_configuration)) {
            openFileWarning(&m_window, QStringLiteral("Błąd przy otwieraniu pliku!"),
                            readFailure(entry.filePath, whyNotReadable(entry.filePath)));
            return;
        }
        m_loaded();
    });
}

void WindowFiles::saveThen(const std::function<void()> &saved)
{
    // An untitled document goes through the name dialog first.
    if (m_document.needsName())
        saveAsThen(saved);
    else
        write(saved);
}

void WindowFiles::saveAsThen(const std::function<void()> &saved)
{
    // Cancelling the dialog calls nothing back, so the path and the file stay as they were.
    chooseSavePath([this, saved](const QString &path) {
        // The path is set before writing, so write saves into the chosen file.
        m_document.setPath(path);
        write(saved);
    });
}

// When the file a save replaces cannot be kept in the history, the user decides.
void WindowFiles::write(const std::function<void()> &saved, bool withoutBackup)
{
    // withoutBackup is true only on the retry after the user agreed to save without keeping the
    // replaced file.
    const SaveOutcome outcome = m_document.save(withoutBackup);
    switch (outcome.result) {
    case SaveResult::Saved:
        if (saved)
            saved();
        break;
    case SaveResult::BackupFailed:
        // Tak repeats the save and skips the backup; Nie leaves the file unwritten and saved
        // unrun.
        openYesNoQuestion(&m_window, QStringLiteral("Velmaro"),
                          QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii!\nZapisać mimo to?"),
                          [this, saved] { write(saved, true); });
        break;
    case SaveResult::WriteFailed:
        openFileWarning(&m_window, QStringLiteral("Błąd zapisu pliku!"),
                        writeFailure(settingsFilePath(m_document.path()), outcome.failure));
        break;
    }
}

void WindowFiles::openContent(const QString &path, const QByteArray &content, const QList<Finding> &doubts)
{
    recordFileStep([this, path, content, doubts] {
        m_document.open(path, content, doubts);
        m_loaded();
    });
}

void WindowFiles::recordFileStep(const std::function<void()> &step)
{
    // The state is taken both before and after the step; undo restores the first and redo the
    // second.
    const SettingsDocument::State before = m_document.state();
    step();
    // Without an edit history the step still runs, only unrecorded.
    if (m_editHistory)
        m_editHistory->recordStepWith([this, before] { m_document.restore(before); },
                                      [this, after = m_document.state()] { m_document.restore(after); });
}

void WindowFiles::askToOpenAnyway(const QList<Finding> &doubts, const std::function<void()> &open)
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmaro"),
                                QStringLiteral("Plik nie wygląda na plik ustawień. Otworzyć mimo to?"),
                                QMessageBox::NoButton, &m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QStringList reasons;
    for (const Finding &doubt : doubts)
        reasons << doubt.explanation;
    // Each doubt's explanation goes on its own line below the question.
    box->setInformativeText(reasons.join(u'\n'));
    QPushButton *yes = box->addButton(YesCaption, QMessageBox::YesRole);
    // Nie is the default button, so Enter does not open a doubtful file.
    box->setDefaultButton(box->addButton(NoCaption, QMessageBox::NoRole));
    connect(box, &QMessageBox::finished, this, [box, yes, open] {
        if (box->clickedButton() == yes)
            open();
    });
    box->open();
}

void WindowFiles::chooseFile(bool forSaving, const PathChosen &chosen)
{
    auto *dialog = createFileDialog(
        &m_window, forSaving ? QStringLiteral("Zapisz ustawienia jako") : QStringLiteral("Odczytaj ustawienia"),
        lastFolder(), QStringLiteral("Plik ustawień (*.ust)"), forSaving);
    // Qt asks before replacing a file, and checks the name with the extension a save adds.
    if (forSaving)
        dialog->setDefaultSuffix(QStringLiteral("ust"));
    connect(dialog, &QFileDialog::fileSelected, this, [this, chosen](const QString &path) {
        // The folder is remembered across restarts as soon as a file is picked, before chosen
        // runs.
        m_locations.rememberFolder(QFileInfo(path).absolutePath());
        chosen(path);
    });
    dialog->open();
}

// The folder of the file last loaded or saved; else the one last chosen, also
// before a restart.
QString WindowFiles::lastFolder() const
{
    return m_lastFolder.isEmpty() ? m_locations.lastFolder() : m_lastFolder;
}

} // namespace velmaro
