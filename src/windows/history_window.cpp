/*
 * Shows the module history in pages fetched from an index, kept current as the history or its
 * folders change. Every history change, watched directory change or "Synchronizuj" press asks the
 * HistoryIndexUpdater to refresh. When it reports back, the folders are watched again and, once
 * the index is ready, the list is requested anew from HistorySearch. Each fresh request carries a
 * new tag, so late pages from an earlier request are dropped, and scrolling to the bottom asks for
 * the next page. The listed entries are kept in the same order as the rows, so the current row
 * selects the entry that the open, restore and remove actions work on. The window also edits the
 * installer name, the team folder and the age limit for entries.
 */
#include "history_window.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/file_locations.h"
#include "config/polish_plural.h"
#include "config/team_folder.h"
#include "message_box.h"
#include "tool_window.h"
#include "window_buttons.h"

namespace velmaro {

namespace {

const QString Title = QStringLiteral("Velmaro");

// "Osiedle Zielone, nr 3, Sklep 12"; empty outside a series.
QString seriesDetails(const HistoryEntry &entry)
{
    // Outside a series only the label is returned, and it may be empty. In a series, "Osiedle
    // Zielone", 3 and "Sklep 12" give "Osiedle Zielone, nr 3, Sklep 12", and an empty label drops
    // the last part.
    if (entry.series.isEmpty())
        return entry.label;
    QStringList parts{entry.series, QStringLiteral("nr %1").arg(entry.seriesNumber)};
    if (!entry.label.isEmpty())
        parts << entry.label;
    return parts.join(QStringLiteral(", "));
}

// A multi-line answer would make its row, and with uniform rows every row, as tall.
QString oneLine(const QString &text)
{
    // simplified() turns each run of whitespace, newlines included, into one space and trims both
    // ends, so "OK\r\n" becomes "OK".
    return text.simplified();
}

// Must stay in the order of the header labels set in the constructor and of the cells built in
// entryItem.
enum Column { TimeColumn, KindColumn, FileColumn, SeriesColumn, InstallerColumn, PortColumn, AnswerColumn };

QTreeWidgetItem *entryItem(const HistoryEntry &entry)
{
    const QString file = QDir::toNativeSeparators(entry.originalPath);
    const QString installer =
        entry.machine.isEmpty() ? entry.installer : QStringLiteral("%1 (%2)").arg(entry.installer, entry.machine);
    // The file column shows only the file name, and the installer column shows the name without
    // the machine. The tooltips below carry the full native path, the installer with the machine
    // in parentheses, and the unflattened texts.
    auto *item = new QTreeWidgetItem({entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                      historyKindName(entry.kind), QFileInfo(file).fileName(),
                                      oneLine(seriesDetails(entry)), oneLine(entry.installer), entry.port,
                                      oneLine(entry.answer)});
    item->setToolTip(FileColumn, file);
    item->setToolTip(SeriesColumn, seriesDetails(entry));
    item->setToolTip(InstallerColumn, installer);
    item->setToolTip(AnswerColumn, entry.answer);
    return item;
}

// 1095 days, shown in the disabled spin box while no limit is set.
constexpr int DefaultLimitDays = 3 * 365;
// Rows fetched at a time: the window opens at once whatever the history's size.
constexpr int PageSize = 200;
// Set as the minimum of both date fields, where the field shows "dowolnie"; query() leaves since
// or until unset while a field holds this date.
const QDate NoDate(2000, 1, 1);

} // namespace

HistoryWindow::HistoryWindow(ModuleHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history), m_updater(history.folder(), TeamFolder::configured()),
      m_search(history.folder())
{
    // Members are built in declaration order, so m_updater has already resolved the configured
    // team folder here.
    m_search.setTeamFolder(m_updater.teamFolder());
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Historia"));
    resize(860, 440);
    closeOnEscape(*this);

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("find"));
    m_find->setClearButtonEnabled(true);
    m_find->setPlaceholderText(QStringLiteral("Szukaj: numer telefonu, tekst SMS, nazwa pliku, etykieta, seria, instalator"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("entries"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Data i czas"), QStringLiteral("Operacja"), QStringLiteral("Plik"),
                             QStringLiteral("Seria"), QStringLiteral("Instalator"), QStringLiteral("Port"),
                             QStringLiteral("Odpowiedź modułu")});
    m_list->header()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    m_open = addButton(buttons, "open", QStringLiteral("Otwórz"));
    m_restore = addButton(buttons, "restore", QStringLiteral("Przywróć plik"));
    m_remove = addButton(buttons, "remove", QStringLiteral("Usuń"));
    buttons->addStretch();
    QPushButton *close = addButton(buttons, "close", QStringLiteral("Zamknij"));

    // Nothing is removed for its age unless the user sets a limit here.
    auto *limit = new QHBoxLayout;
    m_limited = new QCheckBox(QStringLiteral("Usuwaj wpisy starsze niż"), this);
    m_limited->setObjectName(QStringLiteral("ageLimited"));
    m_limitDays = new QSpinBox(this);
    m_limitDays->setObjectName(QStringLiteral("ageLimitDays"));
    m_limitDays->setRange(1, 100 * 365);
    // Keeps the spin box's unit in the right Polish plural form for its current number of days.
    const auto nameDays = [this](int days) { m_limitDays->setSuffix(u' ' + nounAfter(days, dayForms())); };
    nameDays(m_limitDays->value());
    connect(m_limitDays, &QSpinBox::valueChanged, this, nameDays);
    QPushButton *applyLimit = addButton(limit, "applyAgeLimit", QStringLiteral("Zastosuj"));
    // addButton appended the button first; inserting each widget at 0 puts the check box first,
    // then the spin box, then the button.
    limit->insertWidget(0, m_limitDays);
    limit->insertWidget(0, m_limited);
    limit->addStretch();

    // Set once: every entry from now on says who kept it.
    auto *who = new QHBoxLayout;
    m_installer = new QLineEdit(m_history.installer(), this);
    m_installer->setObjectName(QStringLiteral("installer"));
    auto *installerLabel = new QLabel(QStringLiteral("Instalator:"), this);
    installerLabel->setBuddy(m_installer);
    who->addWidget(installerLabel);
    who->addWidget(m_installer, 1);

    // A folder the team shares: each installation publishes its entries there and reads the others'.
    auto *team = new QHBoxLayout;
    m_teamFolder = new QLineEdit(m_updater.teamFolder(), this);
    m_teamFolder->setObjectName(QStringLiteral("teamFolder"));
    m_teamFolder->setPlaceholderText(QStringLiteral("np. \\\\serwer\\historia albo folder synchronizowany"));
    m_teamFolder->setToolTip(QStringLiteral("Wpisy historii trafiają do folderu zespołu razem z hasłami i PIN-ami "
                                            "modułów, aby następny instalator mógł obsłużyć moduł."));
    auto *teamLabel = new QLabel(QStringLiteral("Folder zespołu:"), this);
    teamLabel->setBuddy(m_teamFolder);
    QPushButton *synchronize = addButton(team, "synchronize", QStringLiteral("Synchronizuj"));
    // As with the limit row, these inserts put the label and the field before the "Synchronizuj"
    // button.
    team->insertWidget(0, m_teamFolder, 1);
    team->insertWidget(0, teamLabel);
    m_teamState = new QLabel(this);
    m_teamState->setObjectName(QStringLiteral("teamState"));
    m_teamState->setWordWrap(true);

    // A range of days; the earliest date the field allows stands for none.
    auto *search = new QHBoxLayout;
    search->addWidget(m_find, 1);
    m_since = addDateField(search, "since", QStringLiteral("Od:"));
    m_until = addDateField(search, "until", QStringLiteral("Do:"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("state"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(who);
    layout->addLayout(team);
    layout->addWidget(m_teamState);
    layout->addLayout(search);
    layout->addWidget(m_list);
    layout->addWidget(m_state);
    layout->addLayout(limit);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &HistoryWindow::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &HistoryWindow::openSelected);
    connect(m_open, &QPushButton::clicked, this, &HistoryWindow::openSelected);
    connect(m_restore, &QPushButton::clicked, this, &HistoryWindow::restoreSelected);
    connect(m_remove, &QPushButton::clicked, this, &HistoryWindow::askToRemoveSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_find, &QLineEdit::textChanged, this, &HistoryWindow::showFound);
    connect(m_since, &QDateEdit::dateChanged, this, &HistoryWindow::showFound);
    connect(m_until, &QDateEdit::dateChanged, this, &HistoryWindow::showFound);
    // More rows as the list is scrolled to its end.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == m_list->verticalScrollBar()->maximum())
            showMore();
    });
    // Only the check box's signal toggles the spin box; showAgeLimit sets the initial enabled
    // state directly.
    connect(m_limited, &QCheckBox::toggled, m_limitDays, &QWidget::setEnabled);
    connect(applyLimit, &QPushButton::clicked, this, &HistoryWindow::applyAgeLimit);
    // Whoever changes the folder (velmaro-cli, another window, a copy), the list follows.
    connect(&m_history, &ModuleHistory::changed, &m_updater, &HistoryIndexUpdater::request);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_updater, &HistoryIndexUpdater::request);
    connect(&m_updater, &HistoryIndexUpdater::progress, this, [this](int done, int total) {
        m_state->setText(QStringLiteral("Indeksowanie historii: %1 z %2 wpisów...").arg(done).arg(total));
    });
    connect(&m_updater, &HistoryIndexUpdater::updated, this, &HistoryWindow::indexUpdated);
    connect(&m_search, &HistorySearch::found, this, &HistoryWindow::listFound);
    connect(m_installer, &QLineEdit::editingFinished, this, &HistoryWindow::saveInstaller);
    connect(m_teamFolder, &QLineEdit::editingFinished, this, &HistoryWindow::saveTeamFolder);
    connect(synchronize, &QPushButton::clicked, &m_updater, &HistoryIndexUpdater::request);
    showAgeLimit();
    watchFolder();
    // Until the first update arrives m_searchable is false, so typing or picking dates lists
    // nothing yet.
    m_updater.request();
}

void HistoryWindow::bringForward() { bringToolWindowForward(*this); }

QDateEdit *HistoryWindow::addDateField(QHBoxLayout *row, const char *name, const QString &label)
{
    auto *field = new QDateEdit(this);
    field->setObjectName(QLatin1String(name));
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    field->setMinimumDate(NoDate);
    field->setSpecialValueText(QStringLiteral("dowolnie"));
    field->setDate(NoDate);
    auto *caption = new QLabel(label, this);
    caption->setBuddy(field);
    row->addWidget(caption);
    row->addWidget(field);
    return field;
}

// The history folder, the team folder and each installation's subfolder there.
void HistoryWindow::watchFolder()
{
    // Only existing directories not yet watched are added, so calling this after each index update
    // picks up installation subfolders that appeared meanwhile.
    QStringList folders{m_history.folder()};
    const QString team = m_updater.teamFolder();
    if (!team.isEmpty()) {
        folders << team;
        for (const QString &installation : QDir(team).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << QDir(team).filePath(installation);
    }
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir() && !m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
    }
}

void HistoryWindow::indexUpdated(bool ready, int waiting, const QString &problem)
{
    // The team folder may have gained subfolders or changed, so the watched set is refreshed
    // first.
    watchFolder();
    if (m_updater.teamFolder().isEmpty())
        m_teamState->setText(QStringLiteral("Wpisy historii trafiają do folderu zespołu razem z hasłami i PIN-ami "
                                            "modułów, aby następny instalator mógł obsłużyć moduł."));
    else if (waiting > 0)
        m_teamState->setText(QStringLiteral("Czeka na wysłanie: %1. %2").arg(waiting).arg(problem).trimmed());
    else
        m_teamState->setText(QStringLiteral("Wszystkie wpisy są w folderze zespołu."));
    // A failed update leaves m_searchable as it was and does not request a new list.
    if (!ready) {
        m_state->setText(QStringLiteral("Nie można przeszukać historii w %1.")
                             .arg(QDir::toNativeSeparators(m_history.folder())));
        return;
    }
    m_searchable = true;
    showFound();
}

HistoryQuery HistoryWindow::query() const
{
    HistoryQuery asked;
    asked.text = m_find->text();
    if (m_since->date() != NoDate)
        asked.since = m_since->date();
    if (m_until->date() != NoDate)
        asked.until = m_until->date();
    // Every request asks for at most 200 entries.
    asked.limit = PageSize;
    return asked;
}

void HistoryWindow::showFound()
{
    if (!m_searchable)
        return;
    // A new tag makes listFound ignore pages still arriving for the previous fields; m_pageAsked
    // stops showMore from asking until this answer comes.
    ++m_listTag;
    m_pageAsked = true;
    m_search.request(query(), m_listTag);
}

void HistoryWindow::showMore()
{
    // With 450 found and 200 listed the next page starts at offset 200; after 400 the last 50
    // follow, and at 450 nothing more is asked.
    if (!m_searchable || m_pageAsked || m_entries.size() >= m_found)
        return;
    HistoryQuery page = query();
    page.offset = int(m_entries.size());
    m_pageAsked = true;
    m_search.request(page, m_listTag);
}

void HistoryWindow::listFound(quint64 tag, const QList<HistoryEntry> &entries, int total)
{
    if (tag != m_listTag)
        return;
    m_pageAsked = false;
    // A total of zero or more marks the answer to a fresh request and gives the count; a negative
    // total marks a later page appended below the listed ones.
    const bool firstPage = total >= 0;
    if (firstPage) {
        m_entries.clear();
        m_list->clear();
        m_found = total;
        m_state->setText(QStringLiteral("Wpisy: %1").arg(m_found));
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(entries.size());
    for (const HistoryEntry &entry : entries)
        items << entryItem(entry);
    // Entries and rows are appended in the same order, which keeps row numbers valid as indexes
    // into m_entries.
    m_entries << entries;
    m_list->addTopLevelItems(items);
    if (!firstPage)
        return;
    // The last column stretches, so only the ones before it are fitted to their contents.
    for (int column = 0; column + 1 < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    // An empty result has no item 0, so no row becomes current.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    updateButtons();
}

void HistoryWindow::saveInstaller()
{
    // Compares the trimmed text with the history's current name, so editing only surrounding
    // spaces saves nothing.
    if (m_installer->text().trimmed() == m_history.installer())
        return;
    if (!FileLocations::ofThisProgram().setInstallerName(m_installer->text()))
        openMessageBox(this, QMessageBox::Warning, Title, QStringLiteral("Nie można zapisać ustawienia historii!"));
    // After saving, the history takes its name again from defaultInstallerName(), and the field
    // shows what the history now holds rather than the raw text typed.
    m_history.setInstaller(defaultInstallerName());
    m_installer->setText(m_history.installer());
}

void HistoryWindow::saveTeamFolder()
{
    // Compared in forward-slash form, so typing the same folder with native separators saves
    // nothing.
    const QString folder = QDir::fromNativeSeparators(m_teamFolder->text().trimmed());
    if (folder == m_updater.teamFolder())
        return;
    if (!FileLocations::ofThisProgram().setTeamFolder(folder))
        openMessageBox(this, QMessageBox::Warning, Title, QStringLiteral("Nie można zapisać ustawienia historii!"));
    // The updater reads the folder back from the configuration, and the search and the field
    // follow the updater, so they all agree even when saving failed.
    m_updater.setTeamFolder(TeamFolder::configured());
    m_search.setTeamFolder(m_updater.teamFolder());
    m_teamFolder->setText(QDir::toNativeSeparators(m_updater.teamFolder()));
    // The other team's entries go, the new one's come: listed once the index has them.
    m_searchable = false;
    m_updater.request();
}

void HistoryWindow::showAgeLimit()
{
    // No limit unchecks the box, shows the default 1095 days and disables the spin box.
    const std::optional<int> days = m_history.ageLimitDays();
    m_limited->setChecked(days.has_value());
    m_limitDays->setValue(days.value_or(DefaultLimitDays));
    m_limitDays->setEnabled(days.has_value());
}

void HistoryWindow::applyAgeLimit()
{
    if (!m_limited->isChecked()) {
        setAgeLimit(std::nullopt);
        return;
    }
    const int days = m_limitDays->value();
    // Counts the entries the limit would remove now; with none, the limit is saved without asking.
    const int removed = m_history.olderThan(days);
    if (removed == 0) {
        setAgeLimit(days);
        return;
    }
    QMessageBox *question = openYesNoQuestion(this, Title,
                      QStringLiteral("Wpisy starsze niż %1 (%2) zostaną usunięte z historii. Kontynuować?")
                          .arg(counted(days, dayForms()))
                          .arg(removed),
                      [this, days] { setAgeLimit(days); });
    // "Nie" leaves the limit as it was, and the box says so again.
    connect(question, &QDialog::finished, this, &HistoryWindow::showAgeLimit);
}

// Whether saving succeeds or not, showAgeLimit then shows what the history holds.
void HistoryWindow::setAgeLimit(std::optional<int> days)
{
    if (!m_history.setAgeLimitDays(days))
        openMessageBox(this, QMessageBox::Warning, Title, QStringLiteral("Nie można zapisać ustawienia historii!"));
    showAgeLimit();
}

std::optional<HistoryEntry> HistoryWindow::selectedEntry() const
{
    // A missing current item gives -1, and any row outside the listed entries gives no entry.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || row >= m_entries.size())
        return std::nullopt;
    return m_entries.at(row);
}

void HistoryWindow::updateButtons()
{
    const auto entry = selectedEntry();
    // Another installation's entries are read only: they can be opened, compared and printed.
    m_open->setEnabled(entry.has_value());
    m_remove->setEnabled(entry && !entry->shared);
    // Restoring makes sense only for a replaced file, so other kinds leave this button off.
    m_restore->setEnabled(entry && !entry->shared && entry->kind == HistoryKind::Replaced);
}

void HistoryWindow::openSelected()
{
    if (const auto entry = selectedEntry())
        emit openRequested(*entry);
}

void HistoryWindow::restoreSelected()
{
    const auto entry = selectedEntry();
    if (!entry)
        return;
    // With nothing at the original path the kept copy is put back without asking.
    if (!QFileInfo::exists(entry->originalPath)) {
        restore(*entry);
        return;
    }
    // What stands there now may be newer work than the kept copy.
    openYesNoQuestion(this, Title,
                      QStringLiteral("Plik %1 istnieje. Zastąpić go wersją z historii?\n"
                                     "Obecny plik zostanie zachowany w historii.")
                          .arg(QDir::toNativeSeparators(entry->originalPath)),
                      [this, entry = *entry] { restore(entry); });
}

void HistoryWindow::restore(const HistoryEntry &entry)
{
    if (m_history.restore(entry)) {
        openMessageBox(this, QMessageBox::Information, Title,
                       QStringLiteral("Przywrócono plik ") + QDir::toNativeSeparators(entry.originalPath));
    } else {
        openMessageBox(this, QMessageBox::Warning, Title, QStringLiteral("Nie można przywrócić pliku!"));
    }
}

void HistoryWindow::askToRemoveSelected()
{
    const auto entry = selectedEntry();
    if (!entry)
        return;
    openYesNoQuestion(this, Title, QStringLiteral("Usunąć wybrany wpis z historii?"),
                      [this, entry = *entry] { m_history.remove(entry); });
}

} // namespace velmaro
