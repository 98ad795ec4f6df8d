#include "GenerateCase.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "CFDTDEnvironment.h"
#include "CFDTDUtility.h"
#include "mesh/MeshOptions.h"
#include "ParameterTable.h"
#include "SceneNumbers.h"

QString g_projectFolder;
uint8_t g_emptyFlag = 0;

namespace {

void printLine(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The objects of one run; every one is deleted when the run ends.
struct ProjectObjects {
    std::unique_ptr<ParameterTable> parameters = std::make_unique<ParameterTable>();
    std::unique_ptr<CFDTDEnvironment> environment =
        std::make_unique<CFDTDEnvironment>(QStringLiteral("designer.env"));
    QString stamp;
    bool failed = false; // something made the project unusable; reported already
};

void readEnvironment(ProjectObjects& run, const QDomElement& element, const QString& projectPath)
{
    run.environment->readXml(element);
    const int32_t unit = run.environment->lengthUnit();
    if (CFDTDUtility::isLengthUnit(unit)) {
        g_projectLengthUnit = unit;
        return;
    }
    printLine(QStringLiteral("Invalid length unit %1 in the Environment element of %2.")
                  .arg(unit)
                  .arg(projectPath));
    run.failed = true;
}

// Every parameter without a value stops the run: whatever used it would
// silently fall back to a stored number.
void readArguments(ProjectObjects& run, const QDomElement& element)
{
    run.parameters->readXml(element);
    QList<ParameterFault> faults;
    run.parameters->evaluateAll(g_parameterValues, &faults);
    if (faults.isEmpty())
        return;
    QStringList cyclic;
    QStringList dependents;
    for (const ParameterFault& fault : faults) {
        const QString head = QStringLiteral("Parameter %1 = %2").arg(fault.name, SceneNumbers::quoted(fault.text));
        switch (fault.kind) {
        case ParameterFault::Kind::Malformed:
            printLine(head + QStringLiteral(" does not evaluate."));
            break;
        case ParameterFault::Kind::TooDeep:
            printLine(head + QStringLiteral(" is nested too deep to evaluate (more than %1 levels).")
                                 .arg(CFDTDUtility::kMaxExpressionDepth));
            break;
        case ParameterFault::Kind::UnknownName:
            printLine(head + QStringLiteral(" uses %1, which is not a parameter.").arg(fault.detail));
            break;
        case ParameterFault::Kind::NotFinite:
            printLine(head + QStringLiteral(" gives %1.").arg(fault.detail));
            break;
        case ParameterFault::Kind::Cycle:
            cyclic.append(fault.name);
            break;
        case ParameterFault::Kind::DependsOnFault:
            dependents.append(fault.name);
            break;
        }
    }
    if (!cyclic.isEmpty())
        printLine(QStringLiteral("Parameters in a reference cycle: %1.").arg(cyclic.join(QStringLiteral(", "))));
    if (!dependents.isEmpty())
        printLine(QStringLiteral("Parameters without a value because of the errors above: %1.")
                      .arg(dependents.join(QStringLiteral(", "))));
    run.failed = true;
}

void readTopLevel(ProjectObjects& run, const QDomElement& root, const QString& projectPath)
{
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Stamp"))
            run.stamp = child.attribute(QStringLiteral("value"));
        else if (tag == QLatin1String("Environment"))
            readEnvironment(run, child, projectPath);
        else if (tag == QLatin1String("Arguments"))
            readArguments(run, child);
        else if (tag == QLatin1String("Options"))
            readMeshOptions(child);
    }
}

} // namespace

GenerationResult generateCase(bool fssForm, const QString& projectPath, const QString& casePath,
                              int32_t timeSteps, const QString& pmdPath)
{
    Q_UNUSED(fssForm);
    Q_UNUSED(casePath);
    Q_UNUSED(timeSteps);
    Q_UNUSED(pmdPath);

    // Only a regular file: opening a FIFO would wait for a writer, and a
    // device never ends.
    const QFileInfo projectInfo(projectPath);
    if (projectInfo.exists() && !projectInfo.isFile()) {
        printLine(QStringLiteral("The project file %1 is not a regular file.").arg(projectPath));
        return GenerationResult::ProjectUnreadable;
    }
    QFile file(projectPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        printLine(QStringLiteral("Cannot open the project file %1: %2.").arg(projectPath, file.errorString()));
        return GenerationResult::ProjectUnreadable;
    }
    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    const bool parsed = document.setContent(&file, &errorMessage, &errorLine, &errorColumn);
    file.close();
    if (!parsed) {
        printLine(QStringLiteral("The project file %1 is not well-formed XML: %2 (line %3, column %4).")
                      .arg(projectPath, errorMessage)
                      .arg(errorLine)
                      .arg(errorColumn));
        return GenerationResult::ProjectUnreadable;
    }
    g_projectFolder = QFileInfo(projectPath).absoluteDir().absolutePath();

    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("Document") ||
        root.attribute(QStringLiteral("type")) != QLatin1String("scene") ||
        root.attribute(QStringLiteral("version")) != QLatin1String("1.00.00")) {
        printLine(QStringLiteral("The project file %1 is not a scene document of version 1.00.00.")
                      .arg(projectPath));
        return GenerationResult::ProjectUnreadable;
    }

    ProjectObjects run;
    resetMeshOptions();
    SceneNumbers::takeErrors();
    readTopLevel(run, root, projectPath);
    // A number attribute that holds no number stops the run: its value
    // would otherwise be a silent default.
    for (const QString& error : SceneNumbers::takeErrors()) {
        printLine(QStringLiteral("The project file %1: %2.").arg(projectPath, error));
        run.failed = true;
    }
    if (run.failed)
        return GenerationResult::NoOutput;

    // The models, their bodies, the validation and the writing of the case
    // file (or of the FSS files) follow here; until they exist nothing is
    // written.
    return GenerationResult::NoOutput;
}
