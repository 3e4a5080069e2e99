/*
 * Builds a self-deleting open or save QFileDialog whose file list runs through an identity proxy.
 * The proxy rewrites only the display text of the size and date columns with a Polish locale;
 * every other cell and role comes straight from the source model. When the dialog has a child tree
 * view named "treeView", its header is set so size, kind and date fit their contents and the name
 * column takes the remaining width.
 */
#include "file_dialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace velmaro {

namespace {

// The columns of QFileSystemModel.
constexpr int NameColumn = 0;
constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;

// Asks the QFileSystemModel behind it for raw sizes and modification times and formats them
// itself, instead of using the source's already formatted text.
class PolishFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        const bool reworded = role == Qt::DisplayRole && (index.column() == SizeColumn || index.column() == DateColumn);
        // A source that is not a QFileSystemModel falls back to plain pass-through, so the cast
        // result is never used when null.
        if (!files || !reworded)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == DateColumn)
            return m_polish.toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no size to show.
        return files->isDir(source) ? QString() : m_polish.formattedDataSize(files->size(source));
    }

private:
    const QLocale m_polish{QLocale::Polish, QLocale::Poland};
};

} // namespace

QFileDialog *createFileDialog(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                              bool forSaving)
{
    auto *dialog = new QFileDialog(parent, title, folder, filter);
    // The dialog deletes itself once closed, so a caller must not use the returned pointer after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setProxyModel(new PolishFileList(dialog));
    // Kind and date whole ("Zwykły plik", "13.12.2026 15:50"); the name takes what is left.
    if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        // Without this the date column, being last, would stretch and the name column could not
        // take the spare width.
        header->setStretchLastSection(false);
        for (int column = SizeColumn; column <= DateColumn; ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    }
    return dialog;
}

} // namespace velmaro
