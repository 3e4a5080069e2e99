#pragma once

#include "../link/sample_configuration.h"
#include "config/configuration.h"
#include "config/settings_file.h"
#include "support/emulator.h"
#include "support/ports_folder.h"

#include <QTemporaryDir>

namespace velmaro {

// velmaro-emu on the test's own ports folder, and a folder for velmaro-cli
// with the sample settings file; sample holds what a program loads from it.
struct CliBench {
    PortsFolder ports;
    QTemporaryDir folder;
    Emulator emulator;
    Configuration sample;
    QString sampleFile;

    CliBench(int port, const QStringList &emulatorArguments) : emulator(port, emulatorArguments)
    {
        Configuration written;
        fillSample(written);
        sampleFile = folder.filePath(QStringLiteral("sample.ust"));
        saveSettingsFile(written.values(), sampleFile);
        loadSettingsFile(sample, sampleFile);
    }
};

} // namespace velmaro
