#include "history_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "message_box.h"

namespace velmaro {

namespace {

const QString Title = QStringLiteral("Velmaro");

QPushButton *addButton(QHBoxLayout *buttons, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    buttons->addWidget(button);
    return button;
}

// The module's answer, or the file that was replaced or whose changes were discarded.
QString entryDetails(const HistoryEntry &entry)
{
    return entry.originalPath.isEmpty() ? entry.answer : QDir::toNativeSeparators(entry.originalPath);
}

} // namespace

HistoryWindow::HistoryWindow(ModuleHistory &history, QWidget *parent) : QWidget(parent, Qt::Window), m_history(history)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Historia"));
    resize(720, 400);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("entries"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Data i czas"), QStringLiteral("Operacja"), QStringLiteral("Port"),
                             QStringLiteral("Odpowiedź modułu / plik")});
    m_list->header()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    m_open = addButton(buttons, "open", QStringLiteral("Otwórz"));
    m_restore = addButton(buttons, "restore", QStringLiteral("Przywróć plik"));
    m_remove = addButton(buttons, "remove", QStringLiteral("Usuń"));
    buttons->addStretch();
    QPushButton *close = addButton(buttons, "close", QStringLiteral("Zamknij"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &HistoryWindow::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &HistoryWindow::openSelected);
    connect(m_open, &QPushButton::clicked, this, &HistoryWindow::openSelected);
    connect(m_restore, &QPushButton::clicked, this, &HistoryWindow::restoreSelected);
    connect(m_remove, &QPushButton::clicked, this, &HistoryWindow::askToRemoveSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_history, &ModuleHistory::changed, this, &HistoryWindow::refill);
    refill();
}

void HistoryWindow::bringForward()
{
    // Opened first over the main window, later where the user left it.
    if (!testAttribute(Qt::WA_Moved) && parentWidget())
        move(parentWidget()->window()->frameGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void HistoryWindow::refill()
{
    m_entries = m_history.entries();
    m_list->clear();
    for (const HistoryEntry &entry : m_entries) {
        m_list->addTopLevelItem(new QTreeWidgetItem(
            {entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), historyKindName(entry.kind), entry.port,
             entryDetails(entry)}));
    }
    for (int column = 0; column + 1 < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    m_list->setCurrentItem(m_list->topLevelItem(0));
    updateButtons();
}

std::optional<HistoryEntry> HistoryWindow::selectedEntry() const
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || row >= m_entries.size())
        return std::nullopt;
    return m_entries.at(row);
}

void HistoryWindow::updateButtons()
{
    const auto entry = selectedEntry();
    m_open->setEnabled(entry.has_value());
    m_remove->setEnabled(entry.has_value());
    m_restore->setEnabled(entry && entry->kind == HistoryKind::Replaced);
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
