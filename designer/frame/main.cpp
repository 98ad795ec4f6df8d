// caseforge: turns a project scene file into a solver case file, or an FSS
// project into FSS layer files.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "version/CFDTDVersionControl.h"
#include "CaseforgeArguments.h"
#include "GenerateCase.h"
#include "Modeller_Session.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    g_versionControl.load();
    std::printf("Caseforge Version %s\n",
                g_versionControl.moduleVersion(QStringLiteral("CASEFORGE"), true).toLatin1().constData());
    std::fflush(stdout);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CaseforgeArguments command = parseCaseforgeArguments(arguments);
    if (command.empty)
        g_emptyFlag = 1;

    if (command.action == CaseforgeArguments::Action::Help) {
        std::fputs(kCaseforgeHelp, stdout);
        return 0;
    }
    if (command.action == CaseforgeArguments::Action::Usage) {
        for (const char* piece : kCaseforgeUsage)
            std::fputs(piece, stdout);
        // A wrong number of arguments is a command line that cannot be run.
        return -1;
    }
    if (command.action == CaseforgeArguments::Action::Invalid) {
        std::printf("%s\n", command.reason.toLocal8Bit().constData());
        return -1;
    }
    // The case file is checked before any work: a run must not end by
    // finding that its result cannot be written.
    if (!command.fssForm) {
        QString problem = casePathProblem(command.casePath);
        if (problem.isEmpty() && !command.pmdPath.isEmpty())
            problem = pmdPathProblem(command.pmdPath);
        if (!problem.isEmpty()) {
            std::printf("%s\n", problem.toLocal8Bit().constData());
            return 1;
        }
    }

    Modeller::startSession();
    const GenerationResult result = generateCase(command.fssForm, command.projectPath, command.casePath,
                                                 command.fssForm ? -1 : command.timeSteps,
                                                 command.fssForm ? QString() : command.pmdPath);
    Modeller::stopSession();
    // A run that was asked for a case file (or FSS files) and wrote none
    // ends with a failure status.
    return result == GenerationResult::OutputWritten ? 0 : 1;
}
