/*
 * Shows the pre-programming findings as a one-line-per-finding table, with a summary and buttons
 * that depend on how far programming is allowed. The dialog is made only through ask, which opens
 * it without blocking and returns. When the dialog finishes, its result code is turned into a
 * Choice and passed to the caller's callback. The "Popraw" button ends the dialog with a result
 * code of its own, so the callback can tell a fix request from acceptance and from rejection.
 */
#include "findings_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmaro {

namespace {

constexpr int WidthPixels = 760;
constexpr int HeightPixels = 360;
constexpr int RowPadding = 6;

// One line a finding, so that many fit at once; the whole text is its tip.
QTableWidget *findingsTable(QWidget *parent, const QList<Finding> &findings)
{
    // Three columns in the order severity, field, explanation, matching the header labels and the
    // cells built below.
    auto *table = new QTableWidget(int(findings.size()), 3, parent);
    table->setObjectName(QStringLiteral("findings"));
    table->setHorizontalHeaderLabels({QStringLiteral("Waga"), QStringLiteral("Pole"), QStringLiteral("Opis")});
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at one font line plus 6 pixels; with wrapping off, a long explanation is cut
    // with an ellipsis instead of growing its row, and the tooltip on each cell carries the whole
    // text.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + RowPadding);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    for (int row = 0; row < findings.size(); ++row) {
        const Finding &finding = findings[row];
        const QStringList cells{severityText(finding.severity), finding.field, finding.explanation};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            table->setItem(row, column, item);
        }
        // Only errors get a red severity cell; warnings keep the default colour.
        if (finding.severity == Finding::Severity::Error)
            table->item(row, 0)->setForeground(Qt::red);
    }
    // The first two columns fit their longest text and the explanation column stretches over the
    // rest.
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

} // namespace

FindingsDialog *FindingsDialog::ask(QWidget *parent, const QList<Finding> &findings,
                                    ProgrammingVerdict::Permission permission, std::function<void(Choice)> answer)
{
    // The constructor is private, so this is the only way to make the dialog; open() shows it
    // window-modal and returns at once, and the choice arrives later through answer.
    auto *dialog = new FindingsDialog(parent, findings, permission, std::move(answer));
    dialog->open();
    return dialog;
}

FindingsDialog::FindingsDialog(QWidget *parent, const QList<Finding> &findings,
                               ProgrammingVerdict::Permission permission, std::function<void(Choice)> answer)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("findingsDialog"));
    setWindowTitle(QStringLiteral("Sprawdzenie ustawień"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(WidthPixels, HeightPixels);

    using Permission = ProgrammingVerdict::Permission;
    const bool never = permission == Permission::Never;
    // blocked holds for every permission except Free, so Never is also blocked and gets "Popraw"
    // as its default button.
    const bool blocked = permission != Permission::Free;
    auto *summary = new QLabel(never     ? QStringLiteral("Tych ustawień nie można wysłać do modułu. Popraw je albo anuluj.")
                               : blocked ? QStringLiteral("Moduł nie dostanie tych ustawień tak, jak je widać. "
                                                          "Popraw błędy przed programowaniem.")
                                         : QStringLiteral("Ustawienia można programować; sprawdź ostrzeżenia."),
                               this);
    summary->setWordWrap(true);
    auto *count = new QLabel(findingsCount(findings), this);
    count->setObjectName(QStringLiteral("count"));

    auto *fix = new QPushButton(QStringLiteral("Popraw"), this);
    fix->setObjectName(QStringLiteral("fix"));
    // Never programmed: no button that would.
    auto *go = new QPushButton(never     ? QStringLiteral("Anuluj")
                               : blocked ? QStringLiteral("Programuj mimo to")
                                         : QStringLiteral("Programuj"),
                               this);
    // Under Never this button only rejects, so its name reflects that it cancels.
    go->setObjectName(never ? QStringLiteral("cancel") : QStringLiteral("program"));
    (blocked ? fix : go)->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(count);
    buttons->addStretch();
    buttons->addWidget(go);
    buttons->addWidget(fix);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(findingsTable(this, findings));
    layout->addLayout(buttons);

    // Escape mends where nothing is cancelled, and cancels where nothing may be programmed.
    constexpr int Fixing = Accepted + 1;
    connect(go, &QPushButton::clicked, this, never ? &QDialog::reject : &QDialog::accept);
    connect(fix, &QPushButton::clicked, this, [this] { done(Fixing); });
    // Accepted gives Program and Fixing gives Fix. Rejected comes from Escape, closing the window,
    // or "Anuluj" under Never: it gives Fix unless never is set, where it gives Cancel. answer is
    // moved into this lambda, which lives as long as the dialog.
    connect(this, &QDialog::finished, this, [never, answer = std::move(answer)](int result) {
        if (result == Accepted)
            answer(Choice::Program);
        else if (result == Fixing || !never)
            answer(Choice::Fix);
        else
            answer(Choice::Cancel);
    });
}

} // namespace velmaro
