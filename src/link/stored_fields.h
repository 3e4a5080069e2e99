#pragma once

#include "config/settings_fields.h"

namespace velmaro {

// Every setting that programming gives the module, as its record carries it
// (the fields of "T01".."T08", "O01", "O02", "E01".."E64", "A01".."A08"),
// under the window's names. A reaction row that programming skips holds
// nothing, whatever its fields say. Comparing these for what was sent and
// what a read brought back tells whether the module holds the settings.
QList<FieldValue> storedFields(const ModuleConfig &config);

// "Moduł zawiera dokładnie te ustawienia", or the count of differences.
QString verificationSummary(const QList<Difference> &differences);

} // namespace velmaro
