#include "GenerateCase.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamReader>
#include <cstdio>
#include <memory>

#include "CFDTDUtility.h"
#include "CFDTDValidationReport.h"
#include "ProjectObjects.h"
#include "mesh/CFDTDPreCalThread.h"
#include "ports/PortFreqSettings.h"

QString g_projectFolder;
uint8_t g_emptyFlag = 0;

namespace {

void printLine(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// A console text exactly as given (no line end added).
void printText(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// validation.html in the working folder, and a console line saying where it
// is; a console line when it cannot be written.
void writeReportFile(const QStringList& texts)
{
    const QString name = QStringLiteral("validation.html");
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        printLine(QStringLiteral("Cannot write validation.html: %1.").arg(file.errorString()));
        return;
    }
    const QString content = QStringLiteral("<html>\n<head><title>Validation Log</title></head>\n<body>\n")
        + texts.join(QStringLiteral("\r\n")) + QStringLiteral("</body>\n</html>\n");
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        printLine(QStringLiteral("Cannot write validation.html: %1.").arg(file.errorString()));
        file.close();
        return;
    }
    file.close();
    printLine(QStringLiteral("The validation report is %1.").arg(QFileInfo(name).absoluteFilePath()));
}

// Whether no element of the XML text lies deeper than limit; else the
// position of the first that does. A text that is not well-formed passes:
// the document reader names its fault.
bool nestingWithin(const QByteArray& text, int limit, qint64& line, qint64& column)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > limit) {
                line = reader.lineNumber();
                column = reader.columnNumber();
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return true;
}

// The pre-calculation thread, set up in its fixed order; true when it wrote
// the case file.
bool runPreCalculation(ProjectObjects& run, const QStringList& texts, const QString& pmdPath)
{
    auto thread = std::make_unique<CFDTDPreCalThreadV2>();
    thread->setReportText(texts.join(QStringLiteral("\r\n")));
    thread->setStamp(run.stamp);
    thread->setParameterTable(run.parameters.get());
    thread->setMeshDataOnly(false);
    thread->setPmdPath(pmdPath);
    thread->setPcfSetting(new CFDTDPCFSetting(*run.pcfSetting));
    thread->setUnitScale(g_lengthUnitScale[g_projectLengthUnit] / g_lengthUnitScale[7]);
    thread->setModelList(run.models.get());
    thread->setDomain(run.domain.get());
    thread->setFrequency(run.frequency.get());
    thread->setHuygensBox(run.huygensBox.get());
    thread->setPbcRtBox(run.pbcRtBox.get());
    thread->setPlaneWave(run.planeWave.get());
    thread->setPbcPlaneWave(run.pbcPlaneWave.get());
    thread->setParallel(run.parallel.get());
    thread->setKeyPointLists(run.keyPoints[0].get(), run.keyPoints[1].get(), run.keyPoints[2].get());
    thread->setMeshLines(&run.meshLines[0], &run.meshLines[1], &run.meshLines[2]);
    thread->setEmpty(g_emptyFlag != 0);
    thread->start(QThread::InheritPriority);
    thread->wait();
    if (thread->succeeded())
        return true;
    if (!thread->failureReason().isEmpty())
        printLine(thread->failureReason());
    const QString path = thread->casePath().isEmpty() ? run.pcfSetting->pcfName() : thread->casePath();
    printLine(QStringLiteral("The case file %1 could not be written.").arg(path));
    return false;
}

// The case form after the project is read and built.
GenerationResult caseForm(ProjectObjects& run, const QString& casePath, int32_t timeSteps, const QString& pmdPath)
{
    completeCaseSettings(run, casePath, timeSteps);
    QStringList texts;
    QStringList warnings;
    QStringList notes;
    QString timing;
    const bool invalid = validateProject(run, texts, &warnings, &notes, &timing);
    // Each error of the report on the console too, so that a refused
    // project says why where it was run.
    if (invalid)
        for (const QString& error : CFDTDValidationReport::errorLines(texts))
            printLine(QStringLiteral("Error: %1%2").arg(error, error.endsWith(QLatin1Char('.')) ? QString()
                                                                                              : QStringLiteral(".")));
    for (const QString& warning : warnings)
        printLine(QStringLiteral("Warning: %1.").arg(warning));
    for (const QString& note : notes)
        printLine(QStringLiteral("Note: %1.").arg(note));
    if (invalid) {
        printText("Validation ERROR.\nPlease check the validation.html.\n\n");
        writeReportFile(texts);
        return GenerationResult::NoOutput;
    }
    // A valid project writes no report: the time step and the pulse's
    // length are said here.
    printText("Validation OK.\n");
    if (!timing.isEmpty())
        printLine(timing + QStringLiteral("."));
    printText("\n");
    return runPreCalculation(run, texts, pmdPath) ? GenerationResult::OutputWritten : GenerationResult::NoOutput;
}

// The FSS form after the project is read and built: the checks, then the
// FSS files in the folder "FSS" beside the FSS file.
GenerationResult fssFormRun(ProjectObjects& run)
{
    QStringList texts;
    if (!run.fss->validate(texts)) {
        printText("Validation ERROR.\n\n");
        for (const QString& text : texts)
            printLine(text);
        return GenerationResult::NoOutput;
    }
    printText("Validation OK.\n\n");
    if (!run.fss->generate(g_projectFolder + QStringLiteral("/FSS"))) {
        printText("Generation failed.\n\n");
        return GenerationResult::NoOutput;
    }
    return GenerationResult::OutputWritten;
}

} // namespace

GenerationResult generateCase(bool fssForm, const QString& projectPath, const QString& casePath,
                              int32_t timeSteps, const QString& pmdPath)
{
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
    const QByteArray content = file.readAll();
    file.close();
    // The document tree is built by recursion, and its building slows down
    // with the square of the depth: a scene nested deeper than any project
    // needs is refused before it is built.
    qint64 deepLine = 0;
    qint64 deepColumn = 0;
    if (!nestingWithin(content, kMaxElementDepth, deepLine, deepColumn)) {
        printLine(QStringLiteral("The project file %1 nests its elements deeper than %2 levels (line %3, column %4).")
                      .arg(projectPath)
                      .arg(kMaxElementDepth)
                      .arg(deepLine)
                      .arg(deepColumn));
        return GenerationResult::ProjectUnreadable;
    }
    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    const bool parsed = document.setContent(content, &errorMessage, &errorLine, &errorColumn);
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

    resetProjectRecords();
    GenerationResult result = GenerationResult::NoOutput;
    {
        ProjectObjects run;
        if (loadProject(run, root, projectPath)) {
            if (fssForm)
                result = fssFormRun(run);
            else
                result = caseForm(run, casePath, timeSteps, pmdPath);
        }
    }
    // The port frequencies do not outlive the run.
    portFreqSettings.resetAfterRun();
    return result;
}
