#include "ProjectObjects.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "CFDTDGroup.h"
#include "CFDTDSingle.h"
#include "CFDTDUtility.h"
#include "CFDTDValidationReport.h"
#include "ExpressionFaults.h"
#include "ProjectRefusal.h"
#include "SceneNumbers.h"
#include "SceneReading.h"
#include "mesh/MeshOptions.h"
#include "Modeller_Query.h"
#include "operations/CFDTDOperation.h"
#include "operations/CFDTDOperationCreate.h"
#include "operations/CFDTDRelativeCS.h"
#include "primitives/CFDTDCreateBiology.h"
#include "primitives/CFDTDCreateCustom.h"
#include "ports/PortFreqSettings.h"
#include "settings/run/FieldFreqSettings.h"
#include "settings/run/FieldTimeSettings.h"

ProjectObjects::ProjectObjects() = default;

ProjectObjects::~ProjectObjects()
{
    operations->clear(true);
    models->clear(true);
    systems->clear(true);
    materials->clear(true);
}

namespace {

void printLine(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

} // namespace

void resetProjectRecords()
{
    g_projectLengthUnit = 3;
    g_parameterValues.clear();
    fieldTimeSettings.reset();
    fieldFreqSettings.reset();
    portFreqSettings = PortFreqSettings();
    resetMeshOptions();
    ProjectRefusal::takeLines();
    SceneNumbers::takeErrors();
    SceneNumbers::takeDefaults();
    ExpressionFaults::take();
    SceneReading::reset();
}

namespace {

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

int axisOfDirection(const QString& direction)
{
    if (direction == QLatin1String("X"))
        return 0;
    if (direction == QLatin1String("Y"))
        return 1;
    if (direction == QLatin1String("Z"))
        return 2;
    return -1;
}

// A MeshPoints or KeyPoints element of no axis: its lines (or cell sizes)
// would be left out, and the axis then blamed for having none. The element
// is named here, so the unread ones are not named again.
void noteWithoutAxis(ProjectObjects& run, const QDomElement& element, const QString& item)
{
    SceneReading::takeAll(element);
    const QString direction = SceneReading::hasAttribute(element, QStringLiteral("direction"))
        ? QStringLiteral(", attribute \"direction\": %1 is not X, Y or Z")
              .arg(SceneNumbers::quoted(SceneReading::attribute(element, QStringLiteral("direction"))))
        : QStringLiteral(" gives no \"direction\" (X, Y or Z)");
    run.meshLineErrors.append(QStringLiteral("element %1 (line %2)%3: no axis reads its %4 %5 element(s)")
                                  .arg(element.tagName(), QString::number(element.lineNumber()), direction,
                                       QString::number(element.elementsByTagName(item).count()), item));
}

void readTopLevel(ProjectObjects& run, const QDomElement& root, const QString& projectPath)
{
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Stamp")) {
            run.stamp = SceneReading::attribute(child, QStringLiteral("value"));
        } else if (tag == QLatin1String("Environment")) {
            readEnvironment(run, child, projectPath);
        } else if (tag == QLatin1String("Arguments")) {
            readArguments(run, child);
        } else if (tag == QLatin1String("Frequency")) {
            run.frequency->readXml(child);
        } else if (tag == QLatin1String("PCFSetting")) {
            run.pcfSetting->readXml(child);
        } else if (tag == QLatin1String("Domain")) {
            run.domain->readXml(child);
        } else if (tag == QLatin1String("HuygensBox")) {
            run.huygensBox->readXml(child);
        } else if (tag == QLatin1String("PlaneWave")) {
            run.planeWave->readXml(child);
        } else if (tag == QLatin1String("PBCRTBox")) {
            run.pbcRtBox->readXml(child);
        } else if (tag == QLatin1String("PBCPlaneWave")) {
            run.pbcPlaneWave->readXml(child);
        } else if (tag == QLatin1String("Parallel")) {
            run.parallel->readXml(child);
        } else if (tag == QLatin1String("Materials")) {
            run.materials->readXml(child, true);
        } else if (tag == QLatin1String("Coordinates")) {
            run.coordinates = child;
        } else if (tag == QLatin1String("Models")) {
            run.modelsElement = child;
        } else if (tag == QLatin1String("Operations")) {
            run.operationsElement = child;
        } else if (tag == QLatin1String("KeyPoints")) {
            const int axis = axisOfDirection(SceneReading::attribute(child, QStringLiteral("direction")));
            if (axis < 0) {
                noteWithoutAxis(run, child, QStringLiteral("KeyPoint"));
                continue;
            }
            run.keyPoints[axis]->readXml(child);
        } else if (tag == QLatin1String("MeshPoints")) {
            const int axis = axisOfDirection(SceneReading::attribute(child, QStringLiteral("direction")));
            if (axis < 0) {
                noteWithoutAxis(run, child, QStringLiteral("MeshPoint"));
                continue;
            }
            // Any other element here (a misspelt MeshPoint) would silently
            // leave its line out of the mesh.
            for (QDomElement point = child.firstChildElement(); !point.isNull(); point = point.nextSiblingElement()) {
                if (point.tagName() == QLatin1String("MeshPoint")) {
                    SceneReading::take(point);
                    const QString text = SceneReading::attribute(point, QStringLiteral("value"));
                    bool number = false;
                    const double value = text.toDouble(&number);
                    run.meshLines[axis].push_back(value);
                    // The case holds the grid in single precision: a line
                    // beyond its range has no cell width there.
                    const double largest = std::numeric_limits<float>::max();
                    if (!number || !std::isfinite(value) || std::fabs(value) > largest)
                        run.meshLineErrors.append(
                            QStringLiteral("element MeshPoint (line %1) in MeshPoints direction=\"%2\" (line %3), "
                                           "attribute \"value\": %4 is %5")
                                .arg(QString::number(point.lineNumber()),
                                     SceneReading::attribute(child, QStringLiteral("direction")),
                                     QString::number(child.lineNumber()), SceneNumbers::quoted(text),
                                     !number ? QStringLiteral("not a number")
                                     : std::isfinite(value)
                                         ? QStringLiteral("beyond %1, the largest number of the case's single-"
                                                          "precision grid").arg(largest)
                                         : QStringLiteral("not a finite number")));
                    continue;
                }
                // Named here as what it is not.
                SceneReading::takeAll(point);
                const QString value = SceneReading::attribute(point, QStringLiteral("value"));
                run.meshLineErrors.append(
                    QStringLiteral("element %1 (line %2) in MeshPoints direction=\"%3\" (line %4) is not a MeshPoint%5")
                        .arg(point.tagName())
                        .arg(point.lineNumber())
                        .arg(SceneReading::attribute(child, QStringLiteral("direction")))
                        .arg(child.lineNumber())
                        .arg(SceneReading::hasAttribute(point, QStringLiteral("value"))
                                 ? QStringLiteral(": its value %1 would be no mesh line").arg(SceneNumbers::quoted(value))
                                 : QStringLiteral(" and gives no mesh line")));
            }
        } else if (tag == QLatin1String("PortFreqs")) {
            readPortFreqs(portFreqSettings, child);
        } else if (tag == QLatin1String("FieldFreqs")) {
            readFieldFreqs(fieldFreqSettings, child);
        } else if (tag == QLatin1String("FieldTimes")) {
            readFieldTimes(fieldTimeSettings, child);
        } else if (tag == QLatin1String("Options")) {
            readMeshOptions(child);
        } else if (tag == QLatin1String("FSS")) {
            run.fss->readXml(child);
        } else {
            continue;
        }
        SceneReading::take(child);
    }
}

// Links the objects to one another before the walk (step 5).
void linkObjects(ProjectObjects& run)
{
    run.models->setMaterialList(run.materials.get());
    run.models->setParameterTable(run.parameters.get());
    CFDTDDomain& domain = *run.domain;
    domain.setModelList(run.models.get());
    domain.setKeyPointLists(run.keyPoints[0].get(), run.keyPoints[1].get(), run.keyPoints[2].get());
    domain.setMeshLines(&run.meshLines[0], &run.meshLines[1], &run.meshLines[2]);
    domain.setBoxes(run.huygensBox.get(), run.planeWave.get(), run.pbcRtBox.get(), run.pbcPlaneWave.get());
    run.fss->setModelList(run.models.get());
}

// Reads the remembered elements and links the model tree; the root
// coordinate system, null when the project has none.
CFDTDRelativeCS* readModelTree(ProjectObjects& run)
{
    CFDTDRelativeCS* root = run.systems->readXml(run.coordinates);
    run.models->setMaterialIdPairs(run.materials->duplicateIds());
    run.models->readXml(run.modelsElement);
    run.operations->readXml(run.operationsElement);
    // Two materials or two operations of one id, or two named records of
    // one name: the project does not say which is meant.
    run.modelErrors.append(run.materials->idFaults());
    run.modelErrors.append(run.operations->idFaults());
    run.modelErrors.append(run.models->nameFaults());
    run.operations->resolveLinks(run.operationsElement, run.systems.get(), run.models.get());
    run.models->readModelLinks(run.modelsElement, run.operations.get());
    return root;
}

// Steps 8 and 9: the boxes get the mesh lines and the domain, and are fitted.
void attachBoxes(ProjectObjects& run)
{
    std::vector<double>* x = &run.meshLines[0];
    std::vector<double>* y = &run.meshLines[1];
    std::vector<double>* z = &run.meshLines[2];
    CFDTDGridBox* boxes[4] = {run.huygensBox.get(), run.planeWave.get(), run.pbcPlaneWave.get(),
                              run.pbcRtBox.get()};
    for (CFDTDGridBox* box : boxes) {
        box->setMeshLines(x, y, z);
        box->setDomain(run.domain.get());
    }
    run.parallel->setKeyPointLists(run.keyPoints[0].get(), run.keyPoints[1].get(), run.keyPoints[2].get());
    run.parallel->setMeshLines(x, y, z);
    run.parallel->setDomain(run.domain.get());

    run.domain->buildBody();
    run.huygensBox->fitToMesh();
    run.pbcRtBox->fitToDomain();
    run.planeWave->fitToMesh();
    run.pbcPlaneWave->fitToDomain();
}

// Without a root system every model is built once in the global frame, as
// operations without a system are.
void buildEveryModel(CFDTDModelList& models)
{
    for (int i = 0; i < models.count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(models.at(i));
        if (!model)
            continue;
        if (auto* single = dynamic_cast<CFDTDSingle*>(model))
            single->releaseBody();
        else if (auto* group = dynamic_cast<CFDTDGroup*>(model))
            group->releaseBodies();
        model->build();
    }
}

// Whether a model is in the targets (or, with targets false, the sources)
// of some operation. A target is used up by another model's operation (a
// Boolean's second body): it loses its body on purpose.
bool listedInOperation(const ProjectObjects& run, const CFDTDModel* model, bool targets)
{
    for (int i = 0; i < run.operations->count(); ++i) {
        auto* operation = dynamic_cast<CFDTDOperation*>(run.operations->at(i));
        if (!operation)
            continue;
        CFDTDObjectList& list = targets ? operation->targets() : operation->sources();
        if (list.indexOf(const_cast<CFDTDModel*>(model)) >= 0)
            return true;
    }
    return false;
}

// What would leave a body out of the case, or put it where the project does
// not mean it, without a word: a material that does not exist, a coordinate
// system that does not exist, a value whose expression gives no number.
// Each is an error naming the model, the element and the value.
void noteModelFaults(ProjectObjects& run, bool hasRootSystem)
{
    for (const auto& fault : run.models->materialFaults()) {
        if (!listedInOperation(run, fault.first, true))
            run.modelErrors.append(fault.second + QStringLiteral("; the body would be left out of the case"));
    }
    // Without any system every model is built in the global frame.
    for (int i = 0; hasRootSystem && i < run.models->count(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(run.models->at(i));
        if (!model)
            continue;
        CFDTDObjectList& history = model->operations();
        for (int k = 0; k < history.count(); ++k) {
            const auto* operation = dynamic_cast<const CFDTDOperation*>(history.at(k));
            if (!operation || !operation->hasUnknownSystem())
                continue;
            run.modelErrors.append(QStringLiteral("model \"%1\": element Operation %2 \"%3\" (line %4), attribute "
                                                  "\"relativeCS\": %5 names no coordinate system of the project; "
                                                  "nothing builds the operation")
                                       .arg(model->name())
                                       .arg(operation->id())
                                       .arg(operation->name())
                                       .arg(operation->unknownSystemLine())
                                       .arg(operation->unknownSystemId()));
        }
    }
    for (const QString& fault : ExpressionFaults::take())
        run.modelErrors.append(fault);
}

// The grid's extent along each axis (its first and last mesh line) and its
// largest extent; false when an axis has no line.
bool gridWindow(const ProjectObjects& run, double low[3], double high[3], double& size)
{
    size = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<double>& lines = run.meshLines[axis];
        if (lines.empty())
            return false;
        low[axis] = *std::min_element(lines.begin(), lines.end());
        high[axis] = *std::max_element(lines.begin(), lines.end());
        if (!std::isfinite(low[axis]) || !std::isfinite(high[axis]))
            return false;
        size = std::max(size, high[axis] - low[axis]);
    }
    return size > 0.0;
}

QString windowText(const double low[3], const double high[3])
{
    QStringList axes;
    for (int axis = 0; axis < 3; ++axis)
        axes.append(QStringLiteral("%1 from %2 to %3")
                        .arg(QLatin1Char("xyz"[axis]))
                        .arg(SceneNumbers::numberText(low[axis]), SceneNumbers::numberText(high[axis])));
    return axes.join(QStringLiteral(", "));
}

// Where the history puts a body, judged once it is built: beyond the
// modeller's bound (a primitive's own lengths are refused before it is
// built, but a scaling or a coordinate system may carry a body there) the
// case writer's sections could run without end, so it is an error; a body
// that runs far out of the grid (farther than this many times the grid's
// largest extent) is most likely a slip of the pen (a vertex in the wrong
// unit, a move forgotten), so it is named.
constexpr double kFarOut = 100.0;

void noteFarBodies(ProjectObjects& run)
{
    double low[3], high[3], size = 0.0;
    const bool grid = gridWindow(run, low, high, size);
    const QString unit = CFDTDUtility::isLengthUnit(g_projectLengthUnit)
        ? QString::fromLatin1(g_lengthUnitText[g_projectLengthUnit])
        : QString();
    for (int i = 0; i < run.models->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(run.models->at(i));
        if (!single || !single->hasBody())
            continue;
        Modeller::Box3 box;
        if (!Modeller::tightBox(single->body(), box).ok() || box.empty)
            continue;
        auto extent = [&](int axis) {
            return QStringLiteral("%1 from %2 to %3")
                .arg(QLatin1Char("xyz"[axis]))
                .arg(SceneNumbers::numberText(box.low[axis]), SceneNumbers::numberText(box.high[axis]));
        };
        // A body wholly outside the grid is named as such.
        bool outside = false;
        for (int axis = 0; axis < 3 && grid; ++axis)
            outside = outside || box.high[axis] < low[axis] || box.low[axis] > high[axis];
        int beyond = -1, far = -1;
        for (int axis = 0; axis < 3; ++axis) {
            const double reach = std::max(std::fabs(box.low[axis]), std::fabs(box.high[axis]));
            if (beyond < 0 && !(reach <= CFDTDOperationCreate::kLargestLength))
                beyond = axis;
            if (far < 0 && grid && !outside
                && !(std::max(low[axis] - box.low[axis], box.high[axis] - high[axis]) <= kFarOut * size))
                far = axis;
        }
        if (beyond >= 0) {
            run.modelErrors.append(QStringLiteral("model \"%1\": its history puts the body (%2) beyond %3%4, the "
                                                  "largest coordinate the solid modeller builds and cuts true; the "
                                                  "case could not hold it")
                                       .arg(single->name(), extent(beyond),
                                            SceneNumbers::numberText(CFDTDOperationCreate::kLargestLength), unit));
        } else if (far >= 0) {
            run.warnings.append(QStringLiteral("model \"%1\": its body (%2) runs far outside the grid (%3): more "
                                               "than %4 times its largest extent beyond it along %5; the case "
                                               "holds only the part inside")
                                    .arg(single->name(), extent(far), windowText(low, high), QString::number(kFarOut),
                                         QString(QLatin1Char("xyz"[far]))));
        }
    }
}

// A body wholly outside the grid gives the case nothing of itself; the
// project most likely means it inside. (Sources, outputs, ports and
// fine-mesh regions outside it are judged with their own settings.)
void noteBodiesOutsideGrid(ProjectObjects& run)
{
    double low[3], high[3], size = 0.0;
    if (!gridWindow(run, low, high, size))
        return;
    const double tolerance = 1e-9 * size;
    for (int i = 0; i < run.models->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(run.models->at(i));
        if (!single || !single->hasBody() || single->accessory() || single->lumpedElement()
            || single->meshAccessory() || single->cloneCount() > 0 || listedInOperation(run, single, true))
            continue;
        Modeller::Box3 box;
        if (!Modeller::tightBox(single->body(), box).ok() || box.empty)
            continue;
        // A body beyond the modeller's bound is an error already.
        bool beyond = false;
        for (int axis = 0; axis < 3; ++axis)
            beyond = beyond
                || !(std::max(std::fabs(box.low[axis]), std::fabs(box.high[axis]))
                     <= CFDTDOperationCreate::kLargestLength);
        if (beyond)
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            if (box.high[axis] >= low[axis] - tolerance && box.low[axis] <= high[axis] + tolerance)
                continue;
            run.warnings.append(QStringLiteral("model \"%1\": its body (%2 from %3 to %4) lies wholly outside "
                                               "the grid (%5): the case holds nothing of it")
                                    .arg(single->name(), QString(QLatin1Char("xyz"[axis])),
                                         SceneNumbers::numberText(box.low[axis]),
                                         SceneNumbers::numberText(box.high[axis]), windowText(low, high)));
            break;
        }
    }
}

// A model that got no body from its history is left out of the case. Tools
// of another model's operation (a Boolean's second body) lose their bodies
// on purpose; any other model without one is named with the reason.
void noteModelsWithoutBody(ProjectObjects& run)
{
    // A model already named with the reason it has no body.
    auto hasError = [&](const QString& name) {
        const QString head = QStringLiteral("model \"%1\":").arg(name);
        for (const QString& error : run.modelErrors)
            if (error.startsWith(head))
                return true;
        return false;
    };
    // An imported or voxel body that could not be read is an error whatever
    // the model's role: the case would silently lack the body.
    QList<const CFDTDObject*> named;
    for (int i = 0; i < run.models->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(run.models->at(i));
        if (!single)
            continue;
        CFDTDObjectList& history = single->operations();
        for (int k = 0; k < history.count(); ++k) {
            const CFDTDObject* operation = history.at(k);
            QString why;
            if (const auto* custom = dynamic_cast<const CFDTDCreateCustom*>(operation)) {
                if (!custom->hasBody())
                    why = custom->readError();
            } else if (const auto* voxels = dynamic_cast<const CFDTDCreateBiology*>(operation)) {
                why = voxels->buildError();
            }
            if (why.isEmpty() || named.contains(operation))
                continue;
            named.append(operation);
            run.modelErrors.append(QStringLiteral("model \"%1\": %2; the model has no body").arg(single->name(), why));
        }
    }
    for (int i = 0; i < run.models->count(); ++i) {
        auto* single = dynamic_cast<CFDTDSingle*>(run.models->at(i));
        if (!single || single->hasBody() || listedInOperation(run, single, true))
            continue;
        if (!listedInOperation(run, single, false))
            run.warnings.append(QStringLiteral("model \"%1\" is in no operation's sources, so nothing builds it: "
                                               "it has no body and is left out of the case")
                                    .arg(single->name()));
        else if (single->operations().count() == 0)
            run.warnings.append(QStringLiteral("model \"%1\" lists no operation, so nothing builds it: it has no "
                                               "body and is left out of the case")
                                    .arg(single->name()));
        else if (!hasError(single->name()))
            run.modelErrors.append(QStringLiteral("model \"%1\": its history (first operation %2 \"%3\") gives no "
                                                  "body from its values (a size of 0, points that make no curve or "
                                                  "face, an operation that leaves nothing); the body would be left "
                                                  "out of the case")
                                       .arg(single->name())
                                       .arg(single->operations().at(0)->id())
                                       .arg(single->operations().at(0)->name()));
    }
}

} // namespace

double autoTimeStepFactor(const ProjectObjects& run)
{
    const CFDTDDomain& d = *run.domain;
    double periodic = 1.0;
    const bool periodicFace = d.conditionX0() == CFDTDDomain::Periodic || d.conditionY0() == CFDTDDomain::Periodic
        || d.conditionX1() == CFDTDDomain::Periodic || d.conditionY1() == CFDTDDomain::Periodic;
    if (periodicFace && run.pbcPlaneWave->isEnabled()) {
        bool given = false;
        const double factor = run.pbcPlaneWave->pbcFactor(given);
        periodic = given ? factor : run.pbcPlaneWave->angleFactor();
    }
    return 0.995 * periodic * run.models->minimumRefractiveIndex(true);
}

bool loadProject(ProjectObjects& run, const QDomElement& root, const QString& projectPath)
{
    linkObjects(run);
    // The driver has checked what the root is.
    SceneReading::takeAttribute(root, QStringLiteral("type"));
    SceneReading::takeAttribute(root, QStringLiteral("version"));
    readTopLevel(run, root, projectPath);
    CFDTDRelativeCS* rootSystem = nullptr;
    if (!run.failed)
        rootSystem = readModelTree(run);
    // A number attribute that holds no number stops the run: its value
    // would otherwise be a silent default.
    for (const QString& error : SceneNumbers::takeErrors()) {
        printLine(QStringLiteral("The project file %1: %2.").arg(projectPath, error));
        run.failed = true;
    }
    // A part of the project that this builder cannot build yet (the reader
    // printed its line) stops the run before validation.
    if (ProjectRefusal::isRefused()) {
        ProjectRefusal::takeLines();
        run.failed = true;
    }
    run.warnings.append(SceneNumbers::takeDefaults());
    if (run.failed)
        return false;
    // Every reader has had its elements: what none took is named.
    SceneReading::noteUnread(root, run.warnings, run.modelErrors);
    run.modelErrors.append(SceneReading::takeErrors());
    attachBoxes(run);
    if (rootSystem) {
        rootSystem->rebuildAffectedModels();
    } else {
        printLine(QStringLiteral("The project has no root coordinate system; every model is built in the global frame."));
        buildEveryModel(*run.models);
    }
    noteModelFaults(run, rootSystem != nullptr);
    noteModelsWithoutBody(run);
    noteFarBodies(run);
    noteBodiesOutsideGrid(run);
    return true;
}

void completeCaseSettings(ProjectObjects& run, const QString& casePath, int32_t timeSteps)
{
    CFDTDPCFSetting& pcf = *run.pcfSetting;
    if (timeSteps >= 0)
        pcf.setCommandLineTimeStepCount(timeSteps);
    if (!casePath.isEmpty())
        pcf.setPcfName(casePath);
    ExpressionValue minimum(3, g_frequencyUnitScale), maximum(3, g_frequencyUnitScale);
    pcf.bandWidth(minimum, maximum);
    const double fmin = CFDTDUtility::convertUnit(minimum.storedValue(), minimum.unitScale(), minimum.unit(), 0);
    const double fmax = CFDTDUtility::convertUnit(maximum.storedValue(), maximum.unitScale(), maximum.unit(), 0);
    int32_t failed = 0;
    double fitError = 0.0;
    run.models->convertFrequencyMaterials(fmin, fmax, failed, fitError);
    if (!pcf.isTimeStepFactorEnabled())
        pcf.setTimeStepFactor(autoTimeStepFactor(run));
}

bool validateProject(ProjectObjects& run, QStringList& texts, QStringList* warnings, QStringList* notes,
                     QString* timing)
{
    CFDTDValidationReport report;
    report.setParameterTable(run.parameters.get());
    report.setModelList(run.models.get());
    report.setDomain(run.domain.get());
    report.setFrequency(run.frequency.get());
    report.setHuygensBox(run.huygensBox.get());
    report.setPbcRtBox(run.pbcRtBox.get());
    report.setPlaneWave(run.planeWave.get());
    report.setPbcPlaneWave(run.pbcPlaneWave.get());
    report.setParallel(run.parallel.get());
    report.setPcfSetting(new CFDTDPCFSetting(*run.pcfSetting));
    report.setMeshLines(&run.meshLines[0], &run.meshLines[1], &run.meshLines[2]);
    report.setWarnings(run.warnings);
    report.setModelErrors(run.modelErrors);
    report.setMeshLineErrors(run.meshLineErrors);
    const bool error = report.validate(texts);
    if (warnings)
        *warnings = report.warnings();
    if (notes)
        *notes = report.notes();
    if (timing)
        *timing = report.timingLine();
    return error;
}
