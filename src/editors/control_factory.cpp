/*
 * Helpers that each create one widget as a child of parent, so the parent deletes it, and place it
 * at an absolute position with no layout. Most of them also set an object name from name, by which
 * the widget can be found later. Labels and check boxes take a top-left point and are sized to
 * their text with adjustSize, while fields, spinners, buttons and lists get a full rectangle.
 * Free-text fields also get a SingleLineValidator.
 */
#include "control_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "single_line_validator.h"

namespace velmaro {

QLabel *addLabel(QWidget *parent, const QString &text, QPoint topLeft, const char *name)
{
    auto *label = new QLabel(text, parent);
    // Labels alone may have no name; every other helper sets the name it is given.
    if (name)
        label->setObjectName(QLatin1String(name));
    label->move(topLeft);
    label->adjustSize();
    return label;
}

QLineEdit *addField(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    return field;
}

QLineEdit *addFreeTextField(QWidget *parent, const char *name, const QRect &geometry)
{
    QLineEdit *field = addField(parent, name, geometry);
    // The validator is a child of the field, so it is deleted together with the field.
    field->setValidator(new SingleLineValidator(field));
    return field;
}

QSpinBox *addUpDown(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *spinner = new QSpinBox(parent);
    spinner->setObjectName(QLatin1String(name));
    spinner->setGeometry(geometry);
    // Too narrow to show its number; typing goes to the field beside it.
    spinner->setFocusPolicy(Qt::NoFocus);
    return spinner;
}

QCheckBox *addCheckBox(QWidget *parent, const char *name, const QString &text, QPoint topLeft)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->move(topLeft);
    box->adjustSize();
    return box;
}

QPushButton *addButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

QComboBox *addList(QWidget *parent, const char *name, const QStringList &items, const QRect &geometry)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    // The items are added before the geometry is set, and the list keeps the rectangle it is
    // given.
    list->addItems(items);
    list->setGeometry(geometry);
    return list;
}

} // namespace velmaro
