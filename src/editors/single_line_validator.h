#pragma once

#include <QValidator>

namespace velmaro {

// Free-text fields end up in one line of a settings file or in one
// TAB-separated record, so CR, LF and TAB are dropped, typed or pasted.
class SingleLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override;
};

} // namespace velmaro
