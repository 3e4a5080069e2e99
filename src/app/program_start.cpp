/*
 * Runs the start-up steps that follow the window showing. Each copy of unsaved settings left by
 * runs that did not end cleanly is claimed from the recovery store and offered in a box that does
 * not block. Only when no copy is left, or one is restored, does the continuation open the named
 * file. Restoring or discarding drops the claimed copy, but a copy that could be neither restored
 * nor kept in the history stays for the next start. The window is also shifted by the number of
 * other running programs before it shows.
 */
#include "program_start.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <functional>

#include "main_window.h"
#include "window_files.h"

namespace velmaro {

namespace {

QString leftChangesQuestion(const RecoveryCopy &copy)
{
    // A copy without a file path is called "bez nazwy"; otherwise only the file name is shown, not
    // its folder.
    const QString file = copy.filePath.isEmpty() ? QStringLiteral("bez nazwy") : QFileInfo(copy.filePath).fileName();
    return QStringLiteral("Znaleziono niezapisane zmiany z %1 (plik %2). Przywrócić?")
        .arg(copy.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")), file);
}

// Odrzuć keeps the settings in the history, so even a wrong answer loses nothing.
void offerLeftChanges(MainWindow &window, const std::function<void()> &then)
{
    // Once no left copy remains, this yields nothing, which ends the chain of questions and runs
    // then.
    const std::optional<RecoveryCopy> copy = window.recoveryStore().claimLeftCopy();
    if (!copy) {
        then();
        return;
    }
    // The box is opened with open() and deletes itself on close, so the answer arrives through
    // finished rather than as a return value.
    auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmaro"), leftChangesQuestion(*copy),
                                     QMessageBox::NoButton, &window);
    question->setObjectName(QStringLiteral("odzyskiwanie"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *restore = question->addButton(QStringLiteral("Przywróć"), QMessageBox::AcceptRole);
    question->addButton(QStringLiteral("Odrzuć"), QMessageBox::RejectRole);
    question->setDefaultButton(restore);
    // The copy is captured by value because the optional lives only as long as this call.
    QObject::connect(question, &QMessageBox::finished, &window, [&window, question, restore, copy = *copy, then] {
        RecoveryStore &store = window.recoveryStore();
        if (question->clickedButton() == restore) {
            // Until its settings are in this program's own copy, the left one stays.
            if (window.restoreUnsaved(copy))
                store.dropClaimedCopy(copy);
            // After Przywróć no further left copies are offered, whether or not the restore
            // worked; then runs either way.
            then();
            return;
        }
        // For Odrzuć the settings go to the history first. Only when that succeeds is the copy
        // dropped and the next left copy offered by calling this function again.
        if (!window.history().keepDiscarded(copy.settings, copy.filePath, copy.time)) {
            window.showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"),
                               QStringLiteral("Nie można zachować odrzuconych zmian w historii!\n"
                                              "Zostaną zaproponowane przy następnym uruchomieniu."));
            then();
            return;
        }
        store.dropClaimedCopy(copy);
        offerLeftChanges(window, then);
    });
    question->open();
}

} // namespace

void startProgram(MainWindow &window, const QString &file)
{
    // Absolute, so the title, a later save and the history name the same file.
    const QString path = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    // The file opens through files().open, so its save question comes before the file replaces
    // settings that count as changed.
    offerLeftChanges(window, [&window, path] {
        if (!path.isEmpty())
            window.files().open(path);
    });
}

void cascadeOverRunningWindows(MainWindow &window)
{
    const int step = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // With three programs running, others is 2 and the window moves two title-bar heights right
    // and down; a lone program gives 0 and no move.
    const int others = window.recoveryStore().runningPrograms() - 1;
    window.move(window.pos() + QPoint(step, step) * others);
}

} // namespace velmaro
