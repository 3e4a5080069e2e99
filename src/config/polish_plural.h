#pragma once

#include <QString>

namespace velmaro {

// The three forms a Polish noun takes after a number: "1 znak", "2 znaki",
// "5 znaków" (and "12 znaków", "22 znaki").
struct NounForms {
    QString one;
    QString few;   // 2–4, 22–24, ... but not 12–14
    QString many;  // 0, 5–21, 25–31, ...
};

// The form of the noun that follows count.
QString nounAfter(qint64 count, const NounForms &forms);
// The count and its noun: "92 znaki".
QString counted(qint64 count, const NounForms &forms);

// The nouns counted in more than one place.
NounForms characterForms();
NounForms dayForms();

} // namespace velmaro
