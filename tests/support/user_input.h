#pragma once

// Widgets driven as a person drives them: mouse clicks where the person
// would click, at the moment the widget on screen allows it.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace velmaro {

// Opens a drop-down list with a click (on its arrow when the list can be
// typed into) and clicks the item with the given text in the list that
// drops down. False, with a warning, when something on the way fails.
inline bool pickListItem(QComboBox *list, const QString &text)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    const QRect arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->isEditable() ? arrow.center() : list->rect().center());
    QAbstractItemView *view = list->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); })) {
        qWarning("the list %s did not drop down", qPrintable(list->objectName()));
        return false;
    }
    // The list may change as it opens: look the item up in what is shown.
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, list->modelColumn()), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    if (found.isEmpty()) {
        qWarning("the list %s shows no item \"%s\"", qPrintable(list->objectName()), qPrintable(text));
        return false;
    }
    view->scrollTo(found.first());
    const QPoint centre = view->visualRect(found.first()).center();
    // The pointer travels onto the item, as a hand moves it: from the list's
    // corner, since a move to where the pointer already is goes unnoticed.
    QTest::mouseMove(view->viewport(), QPoint(1, 1));
    QTest::mouseMove(view->viewport(), centre);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    if (!QTest::qWaitFor([view] { return !view->isVisible(); })) {
        qWarning("the list %s stayed open after the click", qPrintable(list->objectName()));
        return false;
    }
    return true;
}

enum class Typing { Appending, Replacing };

// A click into the field, then the keys, as a person types: after the text
// it holds, or over all of it (selected with Ctrl+A first).
inline void typeIntoField(QWidget *field, const QString &keys, Typing typing = Typing::Appending)
{
    QTest::mouseClick(field, Qt::LeftButton);
    if (typing == Typing::Replacing)
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    else
        QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, keys);
}

// Clicks the button of that caption (its underlined letter aside) in the
// message box open now; false when none is open or it has no such button.
inline bool answerOpenQuestion(const QString &caption)
{
    auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!question)
        return false;
    for (QAbstractButton *button : question->buttons()) {
        if (button->text().remove(u'&') == caption) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// Types a whole path into a file dialog's name field and presses Enter, as
// a person does after the dialog opens. False, with a warning, when the
// field does not take the keys.
inline bool typeIntoFileDialog(QFileDialog *dialog, const QString &path)
{
    // A new window is not made active by this platform on its own.
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog)) {
        qWarning("the file dialog did not become active");
        return false;
    }
    // Qt's own dialog; where it opens with the keys elsewhere, a click into the name field.
    auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameField && !nameField->hasFocus())
        QTest::mouseClick(nameField, Qt::LeftButton);
    if (!nameField || !QTest::qWaitFor([nameField] { return nameField->hasFocus(); })) {
        qWarning("the file dialog's name field takes no keys");
        return false;
    }
    QTest::keyClick(nameField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameField, path);
    QTest::keyClick(nameField, Qt::Key_Return);
    return true;
}

} // namespace velmaro
