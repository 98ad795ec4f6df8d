#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The command line of caseforge, checked.
struct CaseforgeArguments {
    enum class Action {
        Usage,   // wrong number of arguments: print the usage text, status 0
        Help,    // "--help" or "-h" anywhere: print the help text, status 0
        Invalid, // empty path, wrong suffix or a step count that is no whole
                 // number from 0 to 2147483647: status -1, reason says why
        Run,     // hand the paths to the driver
    };
    Action action = Action::Usage;
    bool fssForm = false;
    bool empty = false;       // "--empty" was given
    QString projectPath;      // absolute when action is Run
    QString casePath;         // absolute when action is Run (case form)
    int32_t timeSteps = -1;   // -1: none given
    QString pmdPath;          // absolute when given
    QString reason;           // why the action is Invalid, one line
};

// Examines the argument list (program name first). Relative paths are made
// absolute against the current directory; no file is opened.
CaseforgeArguments parseCaseforgeArguments(const QStringList& arguments);

// Why caseforge cannot write the case file at the absolute path, one line;
// empty when it can: the folder exists and may be written, and the path is
// not a folder, nor an existing file that may not be written or is no
// regular file (a FIFO would block the writer). Nothing is created.
QString casePathProblem(const QString& casePath);

// Why caseforge cannot read the PMD file at the absolute path, one line;
// empty when it can: it exists, is a regular file and may be read. A PMD
// file that cannot be opened would otherwise be passed over without a word.
QString pmdPathProblem(const QString& pmdPath);

// The usage text, printed in pieces exactly as given.
extern const char* const kCaseforgeUsage[5];

// What --help prints: the usage and what every argument does.
extern const char* const kCaseforgeHelp;
