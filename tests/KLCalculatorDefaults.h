#pragma once

// Settings of their own for a calculator test, in a temporary file, with the
// calculator's defaults registered, as at a first launch.

#include "timecode/KLTimecodeCalculator.h"
#include "platform/KLUserDefaults.h"

#include <QTemporaryDir>

struct KLCalculatorDefaults {
  KLCalculatorDefaults() : defaults(folder.filePath("settings.ini")) {
    defaults.registerDefaults(KLTimecodeCalculator::registeredDefaults());
  }
  QTemporaryDir folder;
  KLUserDefaults defaults;
};
