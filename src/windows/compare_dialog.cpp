/*
 * Builds a dialog with two lists, A and B, over the same sources, a compare button, a read-only
 * three-column table and a summary label, and deletes itself when closed. Compare loads side A and
 * only inside A's callback loads side B, so either load may finish at once or later, always A
 * first. A QPointer lets each callback notice that the dialog was closed in the meantime. Any
 * change of either list clears the table, the summary and both origin labels; only when both sides
 * give settings does show fill the table and summary.
 */
#include "compare_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>


namespace velmaro {

namespace {

constexpr int WidthPixels = 760;
constexpr int HeightPixels = 480;

QComboBox *sourceList(QWidget *parent, const char *name, const QList<CompareDialog::Source> &sources, int chosen)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    for (const CompareDialog::Source &source : sources)
        list->addItem(source.name);
    // An index past the end leaves the list with no choice.
    list->setCurrentIndex(chosen);
    return list;
}

QLabel *originLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The file's name; its whole path as the tip.
void showOrigin(QLabel *label, const QString &origin)
{
    // Only the name shows; the tip gives the full path in the system's separators.
    label->setText(QFileInfo(origin).fileName());
    label->setToolTip(QDir::toNativeSeparators(origin));
}

} // namespace

CompareDialog::CompareDialog(QWidget *parent, QList<Source> sources) : QDialog(parent), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("compareDialog"));
    setWindowTitle(QStringLiteral("Porównaj ustawienia"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(WidthPixels, HeightPixels);

    m_before = sourceList(this, "before", m_sources, 0);
    // With one source both lists start on it; with two or more, B starts on the second, so A and B
    // differ at first. No sources gives -1, no choice.
    m_after = sourceList(this, "after", m_sources, std::min<int>(1, int(m_sources.size()) - 1));
    m_beforeOrigin = originLabel(this, "beforeOrigin");
    m_afterOrigin = originLabel(this, "afterOrigin");
    auto *compareButton = new QPushButton(QStringLiteral("Porównaj"), this);
    compareButton->setObjectName(QStringLiteral("compare"));
    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("differences"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Pole"), QStringLiteral("A"), QStringLiteral("B")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay one line high; show widens the columns instead.
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    auto *close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setObjectName(QStringLiteral("close"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A:"), this), 0, 0);
    layout->addWidget(m_before, 0, 1);
    layout->addWidget(m_beforeOrigin, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("B:"), this), 1, 0);
    layout->addWidget(m_after, 1, 1);
    layout->addWidget(m_afterOrigin, 1, 2);
    layout->addWidget(compareButton, 0, 3, 2, 1);
    layout->addWidget(m_table, 2, 0, 1, 4);
    layout->addWidget(m_count, 3, 0, 1, 3);
    layout->addWidget(close, 3, 3);
    layout->setColumnStretch(2, 1);

    connect(compareButton, &QPushButton::clicked, this, &CompareDialog::compare);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Results never stand beside a choice they were not made from.
    for (QComboBox *list : {m_before, m_after})
        connect(list, &QComboBox::currentIndexChanged, this, &CompareDialog::clearResults);
}

void CompareDialog::clearResults()
{
    m_table->setRowCount(0);
    m_count->clear();
    m_beforeOrigin->clear();
    m_afterOrigin->clear();
}

void CompareDialog::compare()
{
    // A failed load thus leaves no earlier table behind.
    clearResults();
    m_count->setText(QStringLiteral("Wczytywanie..."));
    const QPointer<CompareDialog> self(this);
    // B's source is taken at the press, so a list change while A loads does not switch it.
    const Source after = m_sources.value(m_after->currentIndex());
    m_sources.value(m_before->currentIndex()).load([self, after](std::optional<ComparedSettings> before, const QString &origin) {
        // Shown even when A failed, so the user sees which file gave nothing.
        if (self)
            showOrigin(self->m_beforeOrigin, origin);
        // A missing A stops here and B is never loaded.
        if (!self || !before) {
            if (self)
                self->m_count->setText(QStringLiteral("Nie porównano: brak ustawień A."));
            return;
        }
        // before is copied into B's callback, which may run after A's callback has returned.
        after.load([self, before](std::optional<ComparedSettings> loaded, const QString &origin) {
            // A closed dialog gets nothing written to it.
            if (!self)
                return;
            showOrigin(self->m_afterOrigin, origin);
            // A's origin stays shown beside B's failure.
            if (!loaded)
                self->m_count->setText(QStringLiteral("Nie porównano: brak ustawień B."));
            else
                self->show(*before, *loaded);
        });
    });
}

void CompareDialog::show(const ComparedSettings &before, const ComparedSettings &after)
{
    const Comparison comparison = compareSettings(before, after);
    const QList<Difference> &found = comparison.differences;
    // Rows are made once before filling, one per difference; no differences leaves the table
    // empty.
    m_table->setRowCount(int(found.size()));
    for (int row = 0; row < found.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(found[row].field));
        m_table->setItem(row, 1, new QTableWidgetItem(found[row].before));
        m_table->setItem(row, 2, new QTableWidgetItem(found[row].after));
    }
    // Every value whole, a telephone number above all; the last column takes what is left.
    m_table->resizeColumnsToContents();
    // The summary comes first, then one line for each part that could not be compared, in the
    // label under the table.
    QStringList lines{comparisonSummary(comparison)};
    for (const NotCompared &left : comparison.notCompared)
        lines << notComparedLine(left);
    m_count->setText(lines.join(u'\n'));
}

} // namespace velmaro
