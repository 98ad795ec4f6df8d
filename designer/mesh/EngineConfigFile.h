#pragma once

#include <QString>

struct EngineConfig;

// The engine configuration text file beside the case file: both names
// ("QWELConfig.txt", "PELORAConfig.txt") are removed from the folder, then,
// when the settings are enabled, the one of the engine code (2 the second,
// any other the first) is written: the engine code, the band in hertz, the
// sample count and the frequencies, one per line. A file that cannot be
// removed or written is passed over.
void writeEngineConfigFile(const QString& folder, const EngineConfig& config);
