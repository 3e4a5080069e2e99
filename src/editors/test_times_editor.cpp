/*
 * Builds a check box, a letter label and a time picker for each test slot, in two columns. User
 * changes go into values.testTimes through Configuration::edit. Every changed runs refresh, which
 * writes the stored state back and enables a picker only while its slot's value is 1.
 */
#include "test_times_editor.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QTimeEdit>

#include "config/configuration.h"
#include "config/values.h"
#include "control_factory.h"
#include "control_values.h"
#include "layout_units.h"

namespace velmaro {

TestTimesEditor::TestTimesEditor(Configuration &configuration, QWidget *parent)
    : QGroupBox(QStringLiteral("Czasy testów"), parent), m_configuration(configuration)
{
    for (int slot = 0; slot < TestTimeCount; ++slot)
        createSlot(slot);
    connect(&m_configuration, &Configuration::changed, this, &TestTimesEditor::refresh);
    refresh();
}

void TestTimesEditor::createSlot(int slot)
{
    // A, C, E, G on the left, B, D, F, H on the right.
    const int columnLeft = slot % 2 == 0 ? 0 : 1800;
    const int row = slot / 2;
    const int boxTop = 480 + 480 * row;
    const QString name = QString::number(slot);

    QCheckBox *box = addCheckBox(this, qPrintable(QStringLiteral("Check6_") + name), QString(),
                                 QPoint(pixels(columnLeft + 120), pixels(boxTop)));
    addLabel(this, QStringLiteral("[%1]").arg(QChar(u'A' + slot)), QPoint(pixels(columnLeft + 360), pixels(boxTop) + 1));

    auto *picker = new QTimeEdit(this);
    picker->setObjectName(QStringLiteral("DTPicker1_") + name);
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    picker->setTimeRange(QTime(0, 0), QTime(23, 59));
    // The picker starts 120 twips (8 px) above its box and is taller, so the two stay level.
    picker->setGeometry(twipRect(columnLeft + 600, boxTop - 120, 1095, 375));

    connect(box, &QCheckBox::clicked, this, [this, slot, box] {
        m_configuration.edit([&](ModuleConfig &values) { values.testTimes.at(slot).enabled = checkValueOf(box); });
    });
    // timeChanged also fires for setTime, which is why refresh blocks this picker's signals while
    // it writes.
    connect(picker, &QTimeEdit::timeChanged, this, [this, slot](QTime time) {
        m_configuration.edit([&](ModuleConfig &values) { values.testTimes.at(slot).time = formatTimeOfDay(time); });
    });
    m_enabled.at(slot) = box;
    m_times.at(slot) = picker;
}

void TestTimesEditor::refresh()
{
    for (int slot = 0; slot < TestTimeCount; ++slot) {
        const TestTime &testTime = m_configuration.values().testTimes.at(slot);
        showCheckValue(m_enabled.at(slot), testTime.enabled);
        // A greyed slot (2) and an unchecked slot (0) both disable the picker.
        m_times.at(slot)->setEnabled(testTime.enabled == 1);
        // If the stored time cannot be parsed, the picker keeps the time it shows; an equal time
        // is not written again.
        const auto time = parseTimeOfDay(testTime.time);
        if (time && *time != m_times.at(slot)->time()) {
            const QSignalBlocker quiet(m_times.at(slot));
            m_times.at(slot)->setTime(*time);
        }
    }
}

} // namespace velmaro
