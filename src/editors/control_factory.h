#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace velmaro {

// The window's controls stand at fixed places; each carries its own name so
// tests and accessibility tools find it.
QLabel *addLabel(QWidget *parent, const QString &text, QPoint topLeft, const char *name = nullptr);
QLineEdit *addField(QWidget *parent, const char *name, const QRect &geometry);
// A field for free text that must stay on one line.
QLineEdit *addFreeTextField(QWidget *parent, const char *name, const QRect &geometry);
// Arrow buttons only: the value is shown in the field beside it.
QSpinBox *addUpDown(QWidget *parent, const char *name, const QRect &geometry);
QCheckBox *addCheckBox(QWidget *parent, const char *name, const QString &text, QPoint topLeft);
QPushButton *addButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
// A drop-down list without typing.
QComboBox *addList(QWidget *parent, const char *name, const QStringList &items, const QRect &geometry);

} // namespace velmaro
