#pragma once

#include <QHBoxLayout>
#include <QPushButton>

namespace velmaro {

// A push button added to a row of buttons, named for the tests and the help texts.
inline QPushButton *addButton(QHBoxLayout *buttons, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    buttons->addWidget(button);
    return button;
}

} // namespace velmaro
