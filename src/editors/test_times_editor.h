#pragma once

#include <QGroupBox>
#include <array>

#include "config/module_config.h"

class QCheckBox;
class QTimeEdit;

namespace velmaro {

class Configuration;

// Frame "Czasy testów": the eight daily test times A..H, each a check box
// that switches it on and a time-of-day picker that is usable only then.
class TestTimesEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit TestTimesEditor(Configuration &configuration, QWidget *parent = nullptr);

private:
    void createSlot(int slot);
    void refresh();

    Configuration &m_configuration;
    std::array<QCheckBox *, TestTimeCount> m_enabled{};
    std::array<QTimeEdit *, TestTimeCount> m_times{};
};

} // namespace velmaro
