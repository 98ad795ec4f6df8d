#pragma once

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "CFDTDEnvironment.h"
#include "CFDTDFSS.h"
#include "CFDTDModelList.h"
#include "ParameterTable.h"
#include "materials/CFDTDMaterialList.h"
#include "mesh/CFDTDKeyPointList.h"
#include "operations/CFDTDOperationList.h"
#include "operations/CFDTDRelativeCSList.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/domain/CFDTDParallel.h"
#include "settings/gridboxes/CFDTDHuygensBox.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/run/CFDTDFrequency.h"
#include "settings/run/CFDTDPCFSetting.h"

// The objects of one run, created in this order; every one is deleted when
// the run ends.
struct ProjectObjects {
    std::unique_ptr<ParameterTable> parameters = std::make_unique<ParameterTable>();
    std::unique_ptr<CFDTDEnvironment> environment =
        std::make_unique<CFDTDEnvironment>(QStringLiteral("designer.env"));
    std::unique_ptr<CFDTDFrequency> frequency = std::make_unique<CFDTDFrequency>();
    std::unique_ptr<CFDTDPCFSetting> pcfSetting = std::make_unique<CFDTDPCFSetting>();
    std::unique_ptr<CFDTDDomain> domain = std::make_unique<CFDTDDomain>();
    std::unique_ptr<CFDTDMaterialList> materials = std::make_unique<CFDTDMaterialList>();
    std::unique_ptr<CFDTDRelativeCSList> systems = std::make_unique<CFDTDRelativeCSList>();
    std::unique_ptr<CFDTDOperationList> operations = std::make_unique<CFDTDOperationList>();
    std::unique_ptr<CFDTDModelList> models = std::make_unique<CFDTDModelList>();
    std::unique_ptr<CFDTDPlaneWave> planeWave = std::make_unique<CFDTDPlaneWave>();
    std::unique_ptr<CFDTDPBCPlaneWave> pbcPlaneWave = std::make_unique<CFDTDPBCPlaneWave>();
    std::unique_ptr<CFDTDHuygensBox> huygensBox = std::make_unique<CFDTDHuygensBox>();
    std::unique_ptr<CFDTDPBCRTBox> pbcRtBox = std::make_unique<CFDTDPBCRTBox>();
    std::unique_ptr<CFDTDParallel> parallel = std::make_unique<CFDTDParallel>();
    std::unique_ptr<CFDTDKeyPointList> keyPoints[3] = {std::make_unique<CFDTDKeyPointList>(true),
                                                       std::make_unique<CFDTDKeyPointList>(true),
                                                       std::make_unique<CFDTDKeyPointList>(true)};
    std::unique_ptr<CFDTDFSS> fss = std::make_unique<CFDTDFSS>();
    std::vector<double> meshLines[3];
    QString stamp;
    QDomElement coordinates;
    QDomElement modelsElement;
    QDomElement operationsElement;
    bool failed = false; // something made the project unusable; reported already
    // What the builder dropped or assumed while loading (a unit not given, a
    // model that nothing builds), one text each; validation reports them.
    QStringList warnings;
    // Models whose body could not be made from what the project gives (an
    // imported body file that is missing, not a regular file, empty or not a
    // body), and materials, operations or named records that share an id or
    // a name, one text each; validation refuses the project on any.
    QStringList modelErrors;
    // Elements of a MeshPoints element that are no MeshPoint, one text each
    // naming the element and its line; validation refuses the project on
    // any.
    QStringList meshLineErrors;

    ProjectObjects();
    // The lists are emptied with their items deleted, operations first,
    // since operations and models refer to one another.
    ~ProjectObjects();
    ProjectObjects(const ProjectObjects&) = delete;
    ProjectObjects& operator=(const ProjectObjects&) = delete;
};

// Every project-wide record (length unit, parameter values, field, time and
// port settings, mesh options, refusals) back at its initial value, so that
// nothing of an earlier run in the same process takes part in the next.
void resetProjectRecords();

// Reads a parsed scene document into the objects, links them, attaches and
// fits the boxes and builds the models. False, with the reasons printed,
// when a reader refused the project; nothing is built then.
bool loadProject(ProjectObjects& run, const QDomElement& root, const QString& projectPath);

// The case settings completed before validation: the command line's step
// count and case path, the loss-tangent materials converted for the band,
// and the automatic time-step factor when the project gives none.
void completeCaseSettings(ProjectObjects& run, const QString& casePath, int32_t timeSteps);

// The time-step factor of a project that gives none.
double autoTimeStepFactor(const ProjectObjects& run);

// Runs the validation report over the project; true when it found an
// error. texts receives the report's sections; warnings, when given, the
// loading warnings and what validation switched off, one text each;
// notes, when given, the settings read as given that need no change;
// timing, when given, the time step, the pulse's length and the run's
// step count as one line (CFDTDValidationReport::timingLine).
bool validateProject(ProjectObjects& run, QStringList& texts, QStringList* warnings = nullptr,
                     QStringList* notes = nullptr, QString* timing = nullptr);
