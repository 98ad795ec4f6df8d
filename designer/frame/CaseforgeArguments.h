#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The command line of caseforge, checked.
struct CaseforgeArguments {
    enum class Action {
        Usage,   // wrong number of arguments: print the usage text, status 0
        Invalid, // empty path or wrong suffix: status -1, no message
        Run,     // hand the paths to the driver
    };
    Action action = Action::Usage;
    bool fssForm = false;
    bool empty = false;       // "--empty" was given
    QString projectPath;      // absolute when action is Run
    QString casePath;         // absolute when action is Run (case form)
    int32_t timeSteps = -1;   // -1: none given
    QString pmdPath;          // absolute when given
};

// Examines the argument list (program name first). Relative paths are made
// absolute against the current directory; no file is opened.
CaseforgeArguments parseCaseforgeArguments(const QStringList& arguments);

// The usage text, printed in pieces exactly as given.
extern const char* const kCaseforgeUsage[5];
