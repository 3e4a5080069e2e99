#pragma once

#include <QGroupBox>

class QComboBox;
class QLineEdit;
class QMenu;
class QModelIndex;
class QTableView;

namespace velmaro {

class Configuration;

// Frame "Reakcje": the grid of the 64 reaction rows and the four editors
// above it that change the row last clicked. A row is deleted by the Delete
// key or the grid's pop-up menu; the rows below move up.
class ReactionEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit ReactionEditor(Configuration &configuration, QWidget *parent = nullptr);

    // The row the editors change, 1..64; 0 when none is selected.
    int selectedRow() const { return m_selectedRow; }
    // Selects the row as a click on it does, scrolled into view.
    void showRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createEditors();
    void createGrid();
    void connectEditors();
    void selectRow(const QModelIndex &index);
    void showSelectedRow();
    void deleteSelectedRow();
    void refreshAddresseeList();
    void dropChoices();
    void setEditorsEnabled(bool enabled);

    Configuration &m_configuration;
    QComboBox *m_event = nullptr;
    QComboBox *m_reaction = nullptr;
    QComboBox *m_addressee = nullptr;
    QLineEdit *m_smsText = nullptr;
    QTableView *m_grid = nullptr;
    QMenu *m_deleteMenu = nullptr;
    int m_selectedRow = 0;
};

} // namespace velmaro
