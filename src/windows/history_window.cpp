#include "history_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "message_box.h"
#include "window_buttons.h"

namespace velmaro {

namespace {

const QString Title = QStringLiteral("Velmaro");

// The module's answer, or the file that was replaced or whose changes were discarded.
QString entryDetails(const HistoryEntry &entry)
{
    return entry.originalPath.isEmpty() ? entry.answer : QDir::toNativeSeparators(entry.originalPath);
}

// "Osiedle Zielone, nr 3, Sklep 12"; empty outside a series.
QString seriesDetails(const HistoryEntry &entry)
{
    if (entry.series.isEmpty())
        return entry.label;
    QStringList parts{entry.series, QStringLiteral("nr %1").arg(entry.seriesNumber)};
    if (!entry.label.isEmpty())
        parts << entry.label;
    return parts.join(QStringLiteral(", "));
}

constexpr int DefaultLimitDays = 3 * 365;

} // namespace

HistoryWindow::HistoryWindow(ModuleHistory &history, QWidget *parent) : QWidget(parent, Qt::Window), m_history(history)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Historia"));
    resize(860, 440);

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("find"));
    m_find->setClearButtonEnabled(true);
    m_find->setPlaceholderText(QStringLiteral("Szukaj: numer telefonu, tekst SMS, nazwa pliku, etykieta, seria"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("entries"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Data i czas"), QStringLiteral("Operacja"), QStringLiteral("Port"),
                             QStringLiteral("Seria"), QStringLiteral("Odpowiedź modułu / plik")});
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
    m_limitDays->setSuffix(QStringLiteral(" dni"));
    QPushButton *applyLimit = addButton(limit, "applyAgeLimit", QStringLiteral("Zastosuj"));
    limit->insertWidget(0, m_limitDays);
    limit->insertWidget(0, m_limited);
    limit->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_find);
    layout->addWidget(m_list);
    layout->addLayout(limit);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &HistoryWindow::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &HistoryWindow::openSelected);
    connect(m_open, &QPushButton::clicked, this, &HistoryWindow::openSelected);
    connect(m_restore, &QPushButton::clicked, this, &HistoryWindow::restoreSelected);
    connect(m_remove, &QPushButton::clicked, this, &HistoryWindow::askToRemoveSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_find, &QLineEdit::textChanged, this, &HistoryWindow::showFound);
    connect(m_limited, &QCheckBox::toggled, m_limitDays, &QWidget::setEnabled);
    connect(applyLimit, &QPushButton::clicked, this, &HistoryWindow::applyAgeLimit);
    connect(&m_history, &ModuleHistory::changed, this, &HistoryWindow::refill);
    showAgeLimit();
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

// The entries are read once per change of the history; typing only filters them.
void HistoryWindow::refill()
{
    m_search = std::make_unique<HistorySearch>(m_history);
    showFound();
}

void HistoryWindow::showFound()
{
    m_entries = m_search->find(m_find->text());
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(m_entries.size());
    for (const HistoryEntry &entry : m_entries) {
        items << new QTreeWidgetItem({entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                      historyKindName(entry.kind), entry.port, seriesDetails(entry),
                                      entryDetails(entry)});
    }
    m_list->addTopLevelItems(items);
    for (int column = 0; column + 1 < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    m_list->setCurrentItem(m_list->topLevelItem(0));
    updateButtons();
}

void HistoryWindow::showAgeLimit()
{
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
    const int removed = m_history.olderThan(days);
    if (removed == 0) {
        setAgeLimit(days);
        return;
    }
    openYesNoQuestion(this, Title,
                      QStringLiteral("Wpisy starsze niż %1 dni (%2) zostaną usunięte z historii. Kontynuować?")
                          .arg(days)
                          .arg(removed),
                      [this, days] { setAgeLimit(days); });
}

void HistoryWindow::setAgeLimit(std::optional<int> days)
{
    if (!m_history.setAgeLimitDays(days))
        openMessageBox(this, QMessageBox::Warning, Title, QStringLiteral("Nie można zapisać ustawienia historii!"));
    showAgeLimit();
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
