#pragma once

#include <QString>
#include <cstdint>

// Folder that holds the project file (absolute); data files named in the
// project are looked up in it. Set by generateCase once the file is parsed.
extern QString g_projectFolder;

// 1 when the command line asked for empty conformal sections ("--empty").
extern uint8_t g_emptyFlag;

// The deepest element nesting of a project file read: far more than any
// project's coordinate systems, groups and settings need.
constexpr int kMaxElementDepth = 256;

// What a run of the driver produced.
enum class GenerationResult {
    ProjectUnreadable, // the project file could not be opened, parsed or is no scene
    NoOutput,          // the project was read, but no case file (or FSS files) was written
    OutputWritten,     // the case file, or the FSS files, were written
};

// The driver: reads the project file and, in the case form, writes the case
// file at casePath; in the FSS form it writes the FSS files. Paths are
// absolute; timeSteps is negative when none was given; pmdPath is empty for
// none. Every failure is reported on the standard output.
GenerationResult generateCase(bool fssForm, const QString& projectPath, const QString& casePath,
                              int32_t timeSteps, const QString& pmdPath);
