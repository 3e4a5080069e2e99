#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>

#include "module_config.h"

namespace velmaro {

// The reaction grid's cell texts. Loading and decoding write cells by rules of
// their own, so a cell may differ from what its entry would render; the cells
// are state, not a projection of the entries. Table row r (1..64) is model
// row r - 1; column 0 shows the row number.
class ReactionGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NumberColumn = 0, EventColumn, ReactionColumn, AddresseeColumn, SmsColumn, ColumnCount };
    static constexpr std::array<int, ColumnCount> ColumnWidthsTwips{350, 2600, 1350, 1930, 6400};

    using Cells = std::array<std::array<QString, ColumnCount - 1>, ReactionRowCount>;

    explicit ReactionGrid(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // row 1..64, column EventColumn..SmsColumn.
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);

    const Cells &cells() const { return m_cells; }
    // Every cell at once, shown in one repaint.
    void setCells(const Cells &cells);

    // Empties every cell in one model reset, so views repaint once.
    void clearAll();

    // Bulk rewrites are wrapped so views see one reset instead of 256 changes.
    void beginBulkChange();
    void endBulkChange();

private:
    Cells m_cells;
    int m_bulkDepth = 0;
};

} // namespace velmaro
