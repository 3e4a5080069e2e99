#include "compare_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "config/settings_fields.h"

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
    list->setCurrentIndex(chosen);
    return list;
}

} // namespace

CompareDialog::CompareDialog(QWidget *parent, QList<Source> sources) : QDialog(parent), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("compareDialog"));
    setWindowTitle(QStringLiteral("Porównaj ustawienia"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(WidthPixels, HeightPixels);

    m_before = sourceList(this, "before", m_sources, 0);
    m_after = sourceList(this, "after", m_sources, std::min<int>(1, int(m_sources.size()) - 1));
    auto *compareButton = new QPushButton(QStringLiteral("Porównaj"), this);
    compareButton->setObjectName(QStringLiteral("compare"));
    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("differences"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Pole"), QStringLiteral("A"), QStringLiteral("B")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A:"), this), 0, 0);
    layout->addWidget(m_before, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("B:"), this), 1, 0);
    layout->addWidget(m_after, 1, 1);
    layout->addWidget(compareButton, 0, 2, 2, 1);
    layout->addWidget(m_table, 2, 0, 1, 3);
    layout->addWidget(m_count, 3, 0, 1, 3);
    layout->setColumnStretch(1, 1);

    connect(compareButton, &QPushButton::clicked, this, &CompareDialog::compare);
}

void CompareDialog::compare()
{
    m_count->setText(QStringLiteral("Wczytywanie..."));
    const QPointer<CompareDialog> self(this);
    const Source after = m_sources.value(m_after->currentIndex());
    m_sources.value(m_before->currentIndex()).load([self, after](std::optional<ModuleConfig> before) {
        if (!self || !before) {
            if (self)
                self->m_count->setText(QStringLiteral("Nie porównano: brak ustawień A."));
            return;
        }
        after.load([self, before](std::optional<ModuleConfig> loaded) {
            if (!self)
                return;
            if (!loaded)
                self->m_count->setText(QStringLiteral("Nie porównano: brak ustawień B."));
            else
                self->show(*before, *loaded);
        });
    });
}

void CompareDialog::show(const ModuleConfig &before, const ModuleConfig &after)
{
    const QList<Difference> found = differences(readableFields(before), readableFields(after));
    m_table->setRowCount(int(found.size()));
    for (int row = 0; row < found.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(found[row].field));
        m_table->setItem(row, 1, new QTableWidgetItem(found[row].before));
        m_table->setItem(row, 2, new QTableWidgetItem(found[row].after));
    }
    m_table->resizeColumnToContents(0);
    m_count->setText(found.isEmpty() ? QStringLiteral("Ustawienia są takie same")
                                     : QStringLiteral("Różnice: %1").arg(found.size()));
}

} // namespace velmaro
