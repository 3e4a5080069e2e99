/*
 * Table model over the 64 reaction rows. Column 0 is computed from the row; the other columns read
 * a stored text array whose column index is one lower. A single edit signals its own cell at once.
 * Bulk changes nest through a depth counter, and the outermost end emits one dataChanged over the
 * whole table.
 */
#include "reaction_grid.h"

namespace velmaro {

ReactionGrid::ReactionGrid(QObject *parent) : QAbstractTableModel(parent) {}

int ReactionGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ReactionRowCount;
}

int ReactionGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReactionGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == NumberColumn)
            return QString::number(index.row() + 1);
        return m_cells[index.row()][index.column() - 1];
    }
    // The SMS column keeps the view's default alignment; every other column is left-aligned and
    // vertically centred.
    if (role == Qt::TextAlignmentRole && index.column() != SmsColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QString ReactionGrid::cell(int row, int column) const
{
    return m_cells.at(row - 1).at(column - 1);
}

void ReactionGrid::setCell(int row, int column, const QString &text)
{
    // std::array::at throws for a row outside 1..64 or a column outside EventColumn..SmsColumn.
    QString &stored = m_cells.at(row - 1).at(column - 1);
    if (stored == text)
        return;
    stored = text;
    if (m_bulkDepth == 0) {
        // The model row is row - 1, but the column is passed unchanged because EventColumn is
        // already model column 1.
        const QModelIndex changed = index(row - 1, column);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

void ReactionGrid::clearAll() { setCells({}); }

void ReactionGrid::setCells(const Cells &cells)
{
    beginBulkChange();
    m_cells = cells;
    endBulkChange();
}

void ReactionGrid::beginBulkChange() { ++m_bulkDepth; }

void ReactionGrid::endBulkChange()
{
    if (--m_bulkDepth == 0)
        emit dataChanged(index(0, 0), index(ReactionRowCount - 1, ColumnCount - 1), {Qt::DisplayRole});
}

} // namespace velmaro
