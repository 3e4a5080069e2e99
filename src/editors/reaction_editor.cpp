/*
 * Builds the reactions frame: four editors in a row above a table view that is bound to the
 * configuration's grid model. A click on a table row stores its 1-based number, copies its cells
 * into the editors and enables them. Each user action in an editor then goes to a Configuration
 * method together with that row. The Configuration signals restored and restoredDefaults bring the
 * editors back in line. An event filter rebuilds the addressee list on focus and shows the SMS
 * text as a tooltip. The constructor keeps the editors disabled until a row is picked.
 */
#include "reaction_editor.h"

#include <QComboBox>
#include <array>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QToolTip>

#include "config/code_tables.h"
#include "config/configuration.h"
#include "control_factory.h"
#include "control_values.h"
#include "layout_units.h"

namespace velmaro {

namespace {

// setMaxLength cuts both typed and pasted SMS text at 56 characters.
constexpr int SmsTextLimit = 56;
// The layout values are in twips and go through pixels(). RowHeight is the exception: it is
// already in pixels and is passed to the header as it is.
constexpr int EditorTop = 600;
constexpr int EditorHeight = 315;
constexpr int LabelTop = 360;
constexpr int RowHeight = 17;

constexpr int EditorsLeft = 120;
// The right edge the SMS field is stretched to: 8895 / 15 = 593 px.
constexpr int EditorsRight = 8895;
constexpr int EditorGap = 105;
// Room beside a text so that no style cuts its last letter.
constexpr int TextRoom = 6;
// A subscriber with a telephone number as long as they come: 15 digits.
const QString LongestAddressee = QStringLiteral("Ab8:+") + QString(15, u'0');

// findText gives -1 for a cell text that is not among the items, so the list then shows no choice
// instead of the previous one.
void showChoice(QComboBox *list, const QString &cellText) { showListIndex(list, list->findText(cellText)); }

// Gives the pixel width of the widest text, or 0 for an empty list.
int widestText(const QFontMetrics &metrics, const QStringList &texts)
{
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// Wide enough to show each of the texts whole while closed, whatever the font.
void fitListTo(QComboBox *list, const QStringList &texts)
{
    // The edit-field rectangle is the part of the combo box that holds text. The rest of the width
    // (frame and arrow) is added to the widest text. Example: a list 121 px wide with a 100 px
    // field has 21 px of frame. A widest text of 130 px then needs 130 + 6 + 21 = 157 px. The list
    // only ever grows.
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    const int needed = widestText(list->fontMetrics(), texts) + TextRoom + list->width() - field.width();
    list->resize(std::max(list->width(), needed), list->height());
}

} // namespace

ReactionEditor::ReactionEditor(Configuration &configuration, QWidget *parent)
    : QGroupBox(QStringLiteral("Reakcje"), parent), m_configuration(configuration)
{
    createEditors();
    createGrid();
    connectEditors();
    setEditorsEnabled(false);
}

void ReactionEditor::createEditors()
{
    // The rectangles give only the top and size; the loop below sets each x. This list starts at
    // 2895 twips, which is 193 px, before fitting.
    m_event = addList(this, "Combo1", EventList::captions(), twipRect(EditorsLeft, EditorTop, 2895, EditorHeight));
    fitListTo(m_event, EventList::captions());
    m_reaction = addList(this, "Combo2", ReactionList::captions(), twipRect(0, EditorTop, 1215, EditorHeight));
    fitListTo(m_reaction, ReactionList::captions());
    // Created empty, since it is filled from the configuration each time it gains focus. It is
    // sized for the longest possible entry so that its width does not depend on the data.
    m_addressee = addList(this, "Combo3", {}, twipRect(0, EditorTop, 1815, EditorHeight));
    fitListTo(m_addressee, {LongestAddressee});
    // Width 0 for now; the layout loop gives this field all the width that remains.
    m_smsText = addFreeTextField(this, "Text7", twipRect(0, EditorTop, 0, EditorHeight));
    m_smsText->setMaxLength(SmsTextLimit);

    // Side by side, each under its caption; the SMS field takes what is left.
    const std::array<std::pair<QWidget *, QString>, 4> editors{{{m_event, QStringLiteral("Zdarzenie")},
                                                               {m_reaction, QStringLiteral("Reakcja")},
                                                               {m_addressee, QStringLiteral("CLIP / SMS do")},
                                                               {m_smsText, QStringLiteral("Treść SMS")}}};
    // Example: left starts at 120 / 15 = 8 px. Each editor and its caption move to left, and left
    // then advances by the editor's width plus 105 / 15 = 7 px. The SMS field ends up 593 − left
    // px wide.
    int left = pixels(EditorsLeft);
    for (const auto &[editor, caption] : editors) {
        if (editor == m_smsText)
            editor->resize(pixels(EditorsRight) - left, editor->height());
        editor->move(left, editor->y());
        addLabel(this, caption, QPoint(left, pixels(LabelTop)));
        left += editor->width() + pixels(EditorGap);
    }

    // Clearing the lists makes sure that no item appears chosen before any row has been selected.
    for (QComboBox *list : {m_event, m_reaction, m_addressee})
        list->setCurrentIndex(-1);
    // The filter catches focus on the addressee list and tooltips on the SMS field.
    m_addressee->installEventFilter(this);
    m_smsText->installEventFilter(this);
}

void ReactionEditor::createGrid()
{
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setGeometry(twipRect(120, 1080, 8895, 4815));
    // Row height and hidden headers first: the 64 rows are laid out once.
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    // The model is the configuration's own grid; the view only displays it.
    m_grid->setModel(&m_configuration.grid());
    // The view never selects by itself: only a mouse click picks the row,
    // so the highlight always shows the row the editors and Delete act on.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited in place: every change goes through the editors above the grid.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    for (int column = 0; column < ReactionGrid::ColumnCount; ++column)
        m_grid->setColumnWidth(column, pixels(ReactionGrid::ColumnWidthsTwips[column]));
    // Leaves room for the focus frame margin plus one pixel on each side of a cell. A margin of 2
    // gives 2 × (2 + 1) = 6 px.
    const int cellMargins = 2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1);
    // Like fitListTo, this only widens a column beyond its width in ColumnWidthsTwips and never
    // narrows it.
    const auto fitColumnTo = [&](int column, const QStringList &texts) {
        const int needed = widestText(m_grid->fontMetrics(), texts) + cellMargins + TextRoom;
        m_grid->setColumnWidth(column, std::max(m_grid->columnWidth(column), needed));
    };
    fitColumnTo(ReactionGrid::EventColumn, EventList::captions());
    fitColumnTo(ReactionGrid::AddresseeColumn, {LongestAddressee});

    m_deleteMenu = new QMenu(QStringLiteral("delete"), this);
    m_deleteMenu->setObjectName(QStringLiteral("dele"));
    QAction *remove = m_deleteMenu->addAction(QStringLiteral("Usuń"));
    remove->setObjectName(QStringLiteral("usun"));
    connect(remove, &QAction::triggered, this, &ReactionEditor::deleteSelectedRow);

    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { m_deleteMenu->popup(m_grid->viewport()->mapToGlobal(position)); });
    connect(m_grid, &QAbstractItemView::clicked, this, &ReactionEditor::selectRow);
    // A WidgetShortcut fires only while the grid has focus. selectRow gives the grid focus, so
    // Delete works right after a click.
    connect(new QShortcut(QKeySequence(Qt::Key_Delete), m_grid, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, &ReactionEditor::deleteSelectedRow);
}

void ReactionEditor::connectEditors()
{
    // activated is sent only for user picks, never for the quiet setCurrentIndex in showChoice.
    // Showing a row therefore writes nothing back. Since the editors stay disabled while no row is
    // selected, row 0 never reaches these calls.
    connect(m_event, &QComboBox::activated, this,
            [this](int position) { m_configuration.chooseEvent(m_selectedRow, position); });
    connect(m_reaction, &QComboBox::activated, this,
            [this](int position) { m_configuration.chooseReaction(m_selectedRow, position); });
    connect(m_addressee, &QComboBox::activated, this, [this](int index) {
        m_configuration.chooseAddressee(m_selectedRow, index, m_addressee->itemText(index));
    });
    connect(m_smsText, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_configuration.editSmsText(m_selectedRow, text); });
    // Defaults restored: the editors are cleared, but the selected row number is kept.
    connect(&m_configuration, &Configuration::restoredDefaults, this, &ReactionEditor::dropChoices);
    // A step undone or redone: the editors show the row as it now is, so the
    // next keystroke continues from the restored text.
    connect(&m_configuration, &Configuration::restored, this, &ReactionEditor::showSelectedRow);
}

void ReactionEditor::selectRow(const QModelIndex &index)
{
    // Model rows start at 0, and the stored row starts at 1. A click on the first row gives 1, so
    // 0 can keep meaning that nothing is selected.
    m_selectedRow = index.row() + 1;
    showSelectedRow();
    setEditorsEnabled(true);
    // With NoSelection the view does not highlight by itself, so the row is selected here through
    // its selection model.
    m_grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The focus goes to the grid so that the Delete shortcut applies to this row.
    m_grid->setFocus();
}

void ReactionEditor::showRow(int row)
{
    // Expects a row from 1 to 64; the model index is row − 1.
    const QModelIndex index = m_grid->model()->index(row - 1, 0);
    m_grid->scrollTo(index);
    selectRow(index);
}

void ReactionEditor::showSelectedRow()
{
    // With no row selected, the editors keep whatever they show.
    if (m_selectedRow == 0)
        return;
    const ReactionGrid &grid = m_configuration.grid();
    showChoice(m_event, grid.cell(m_selectedRow, ReactionGrid::EventColumn));
    showChoice(m_reaction, grid.cell(m_selectedRow, ReactionGrid::ReactionColumn));
    showChoice(m_addressee, grid.cell(m_selectedRow, ReactionGrid::AddresseeColumn));
    showText(m_smsText, grid.cell(m_selectedRow, ReactionGrid::SmsColumn));
}

void ReactionEditor::deleteSelectedRow()
{
    if (m_selectedRow == 0)
        return;
    m_configuration.deleteReactionRow(m_selectedRow);
    // The rows below move up after a delete. Dropping the selection keeps the editors from acting
    // on the row that has moved into its place.
    m_selectedRow = 0;
    m_grid->clearSelection();
    setEditorsEnabled(false);
}

void ReactionEditor::refreshAddresseeList()
{
    // Signals are blocked so that clearing and refilling the list reports no change. Afterwards no
    // entry is chosen, whatever the row holds.
    const QSignalBlocker quiet(m_addressee);
    m_addressee->clear();
    m_addressee->addItems(m_configuration.addresseeList());
    m_addressee->setCurrentIndex(-1);
}

void ReactionEditor::dropChoices()
{
    // showListIndex and showText write quietly, so clearing the editors stores nothing.
    for (QComboBox *list : {m_event, m_reaction, m_addressee})
        showListIndex(list, -1);
    showText(m_smsText, QString());
}

void ReactionEditor::setEditorsEnabled(bool enabled)
{
    // Lists and the SMS field are enabled and disabled together.
    for (QWidget *editor : std::initializer_list<QWidget *>{m_event, m_reaction, m_addressee, m_smsText})
        editor->setEnabled(enabled);
}

bool ReactionEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The focus coming back from the list's own drop-down is no new visit:
    // rebuilding then would lose the pick being made in it.
    if (watched == m_addressee && event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        refreshAddresseeList();
    // A long SMS text is read in full from its tooltip; an empty field
    // keeps its help text.
    if (watched == m_smsText && event->type() == QEvent::ToolTip && !m_smsText->text().isEmpty()) {
        // Returning true means the event is handled, so the field's own tooltip does not also
        // appear. All other events go to the base class.
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_smsText->text(), m_smsText);
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace velmaro
