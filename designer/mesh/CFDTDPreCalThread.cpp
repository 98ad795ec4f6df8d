#include "CFDTDPreCalThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "frame/CFDTDModel.h"
#include "frame/CFDTDModelList.h"
#include "frame/CFDTDSingle.h"
#include "frame/CFDTDUtility.h"
#include "frame/ParameterTable.h"
#include "CFDTDKeyPointList.h"
#include "CFDTDMeshAccessory.h"
#include "CaseBoxRecords.h"
#include "CaseGlobalRecords.h"
#include "CaseStream.h"
#include "EngineConfigFile.h"
#include "MeshOptions.h"
#include "ports/CFDTDOutputPort.h"
#include "ports/CFDTDPort.h"
#include "ports/CFDTDSimulationAccessory.h"
#include "ports/PortFreqSettings.h"
#include "settings/domain/CFDTDDomain.h"
#include "settings/domain/CFDTDParallel.h"
#include "settings/gridboxes/CFDTDPBCPlaneWave.h"
#include "settings/gridboxes/CFDTDPBCRTBox.h"
#include "settings/gridboxes/CFDTDPlaneWave.h"
#include "settings/lumped/CFDTDTerminator.h"
#include "settings/run/CFDTDFrequency.h"
#include "settings/run/CFDTDPCFSetting.h"
#include "settings/sources/CFDTDExcitation.h"
#include "format/Case_Records.h"
#include "solver/base/Data_Stream.h"


namespace {

const char* const kAxisName[3] = {"x", "y", "z"};

// The faces of an axis as the domain indexes them (low, high).
int lowFace(int axis) { return axis; }
int highFace(int axis) { return axis + 3; }

} // namespace

// The solver numbers the cells of its grid in 32 bits.
const int64_t CFDTDPreCalThread::kMaxCaseCells = 2147483647;

// The sampled waveform (4 bytes a sample in the case, 8 while it is made)
// is held whole by the builder and by every solver process: above 2^26
// samples (256 MiB of the case) the time step is far too small for the
// pulse, a mistake rather than a case.
const int64_t CFDTDPreCalThread::kMaxWaveformSamples = int64_t(1) << 26;

CFDTDPreCalThread::CFDTDPreCalThread() = default;

CFDTDPreCalThread::~CFDTDPreCalThread() = default;

void CFDTDPreCalThread::setPcfSetting(CFDTDPCFSetting* setting) { m_pcfSetting.reset(setting); }

void CFDTDPreCalThread::setKeyPointLists(const CFDTDKeyPointList* x, const CFDTDKeyPointList* y,
                                         const CFDTDKeyPointList* z)
{
    m_keyPoints[0] = x;
    m_keyPoints[1] = y;
    m_keyPoints[2] = z;
}

void CFDTDPreCalThread::setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                                     const std::vector<double>* z)
{
    m_meshLines[0] = x;
    m_meshLines[1] = y;
    m_meshLines[2] = z;
}

const std::vector<double>* CFDTDPreCalThread::lines(int axis) const
{
    return axis >= 0 && axis < 3 ? m_meshLines[axis] : nullptr;
}

const std::vector<double>& CFDTDPreCalThread::cellCentres(int axis) const
{
    static const std::vector<double> none;
    return axis >= 0 && axis < 3 ? m_cellCentres[axis] : none;
}

int CFDTDPreCalThread::nearestLineIndex(const std::vector<double>& L, double coordinate)
{
    if (L.empty())
        return -1;
    double a = std::fabs(coordinate - L[0]);
    for (std::size_t i = 1; i < L.size(); ++i) {
        const double b = std::fabs(coordinate - L[i]);
        if (b > a)
            return static_cast<int>(i) - 1;
        a = b;
    }
    return static_cast<int>(L.size()) - 1;
}

int CFDTDPreCalThread::nearestLineIndex(int axis, double coordinate) const
{
    const std::vector<double>* L = lines(axis);
    return L ? nearestLineIndex(*L, coordinate) : -1;
}

void CFDTDPreCalThread::writeMeshLines(int axis, float& smallest, CaseStream& out)
{
    const std::vector<double>& L = *m_meshLines[axis];
    const std::size_t n = L.size();
    std::vector<double> low, high;
    // The domain shapes the padding cells for its padded extent and the
    // division with the same rule: one rule for every user.
    m_domain->paddingWidths(axis, &L, m_keyPoints[axis], low, high);

    double start = L[0];
    for (double w : low)
        start -= w;
    out.f32(start);
    for (auto it = low.rbegin(); it != low.rend(); ++it)
        out.f32(*it);

    std::vector<double>& centres = m_cellCentres[axis];
    centres.push_back(low.empty() ? L[0] - (L[1] - L[0]) / 2.0 : L[0] - low.front() / 2.0);
    for (std::size_t i = 1; i < n; ++i) {
        const double d = L[i] - L[i - 1];
        if (smallest < 0.0f || smallest > static_cast<float>(d))
            smallest = static_cast<float>(d);
        centres.push_back((L[i - 1] + L[i]) / 2.0);
        out.f32(d);
    }
    for (double w : high)
        out.f32(w);
    centres.push_back(high.empty() ? L[n - 1] + (L[n - 1] - L[n - 2]) / 2.0
                                   : L[n - 1] + high.front() / 2.0);
}

void CFDTDPreCalThread::fail(const QString& reason)
{
    if (m_failure.isEmpty())
        m_failure = reason;
}

// Every case file holds the records of the four boxes, enabled or not: a
// driver that hands over no domain, setting or box has a fault of its own.
bool CFDTDPreCalThread::checkObjects()
{
    const char* missing = !m_domain ? "domain"
        : !m_pcfSetting             ? "PCF setting"
        : !m_frequency              ? "frequency"
        : !m_huygensBox             ? "Huygens box"
        : !m_pbcRtBox               ? "periodic reflection/transmission box"
        : !m_planeWave              ? "plane wave"
        : !m_pbcPlaneWave           ? "periodic plane wave"
                                    : nullptr;
    if (missing)
        fail(QStringLiteral("The project has no %1.").arg(QLatin1String(missing)));
    return !missing;
}

// What this builder cannot write yet, and grids whose lines every index
// lookup would misread: refused before the case file is opened.
bool CFDTDPreCalThread::checkProject()
{
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<double>* L = lines(axis);
        if (!L || L->empty()) {
            fail(QStringLiteral("The %1 axis has no mesh line.").arg(QLatin1String(kAxisName[axis])));
            return false;
        }
        for (std::size_t i = 1; i < L->size(); ++i) {
            if (!((*L)[i] > (*L)[i - 1])) {
                fail(QStringLiteral("The %1 mesh lines are not strictly ascending: %2 follows %3.")
                         .arg(QLatin1String(kAxisName[axis]))
                         .arg((*L)[i], 0, 'g', 17)
                         .arg((*L)[i - 1], 0, 'g', 17));
                return false;
            }
        }
    }
    // The cells with the padding (a collapsed axis, one line, has none).
    int64_t cells = 1;
    int64_t perAxis[3];
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t n = static_cast<int64_t>(lines(axis)->size());
        perAxis[axis] = n == 1 ? 1 : n - 1 + std::max(0, m_domain->distance(lowFace(axis)))
                + std::max(0, m_domain->distance(highFace(axis)));
        // No overflow: an axis of the scene has at most 2^31 lines.
        cells = std::min<int64_t>(cells * perAxis[axis], int64_t(1) << 62);
    }
    if (cells > kMaxCaseCells) {
        fail(QStringLiteral("The mesh has %1 cells (%2 x %3 x %4 with the padding); a case holds at most %5 cells.")
                 .arg(cells)
                 .arg(perAxis[0])
                 .arg(perAxis[1])
                 .arg(perAxis[2])
                 .arg(kMaxCaseCells));
        return false;
    }
    if (m_modelList) {
        if (m_pcfSetting && m_pcfSetting->isFineMesh() && !checkFineMeshRegions())
            return false;
        for (int i = 0; i < m_modelList->count(); ++i) {
            const auto* model = dynamic_cast<const CFDTDModel*>(m_modelList->at(i));
            if (!model)
                continue;
            const char* kind = nullptr;
            if (model->accessory() && !isWrittenAccessory(model) &&
                     !dynamic_cast<const CFDTDTerminator*>(model->accessory()))
                kind = "an accessory";
            if (kind) {
                fail(QStringLiteral("Model \"%1\": %2 is not supported yet.")
                         .arg(model->name(), QLatin1String(kind)));
                return false;
            }
        }
    }
    return true;
}

// The solver refines only by odd counts, and its sub-grids take no magnetic
// material: both are refused here, before any byte is written.
bool CFDTDPreCalThread::checkFineMeshRegions()
{
    for (int i = 0; i < m_modelList->count(); ++i) {
        const auto* model = dynamic_cast<const CFDTDModel*>(m_modelList->at(i));
        const auto* fine = model ? dynamic_cast<const CFDTDFineMesh*>(model->meshAccessory()) : nullptr;
        const auto* single = dynamic_cast<const CFDTDSingle*>(model);
        if (!fine || !fine->isEnabled() || !single || !single->hasBody())
            continue;
        if (m_pcfSetting->isMagneticMaterial()) {
            fail(QStringLiteral("Model \"%1\": a fine-mesh region cannot be combined with magnetic materials.")
                     .arg(model->name()));
            return false;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const int32_t d = fine->division()[static_cast<std::size_t>(axis)];
            if (d <= 0 || d % 2 == 0) {
                fail(QStringLiteral("Model \"%1\": the fine-mesh division %2 along %3 is not a positive odd "
                                    "number.")
                         .arg(model->name())
                         .arg(d)
                         .arg(QLatin1String(kAxisName[axis])));
                return false;
            }
        }
    }
    return true;
}

bool CFDTDPreCalThread::writeCase(QIODevice& device)
{
    if (!checkObjects())
        return false;
    if (!checkProject())
        return false;
    int32_t saved[6];
    for (int face = 0; face < 6; ++face)
        saved[face] = m_domain->distance(face);

    Data_Stream stream(&device);
    CaseStream out(stream);
    const bool written = writeRecords(out);
    for (int face = 0; face < 6; ++face)
        m_domain->setDistance(face, saved[face]);
    if (!written) {
        fail(out.error().isEmpty() ? QStringLiteral("the case could not be written") : out.error());
        return false;
    }
    return true;
}

bool CFDTDPreCalThread::writeRecords(CaseStream& out)
{
    using namespace CaseGlobalRecords;
    const CFDTDPCFSetting& pcf = *m_pcfSetting;
    CFDTDDomain& domain = *m_domain;

    if (m_modelList)
        m_modelList->numberItems();

    // The mesh-data file, when one is named and opens; each of its first
    // records is matched right after the case's own record of its kind.
    Data_Stream pmd;
    const bool pmdOpened = openMeshData(pmd);
    struct ForgetMeshData {
        CFDTDPreCalThread& thread;
        ~ForgetMeshData() { thread.m_pmd = nullptr; thread.m_pmdMatch = false; }
    } forget{*this};

    writeHeader(out);
    matchMeshDataHeader();
    writeReportText(out, m_reportText);
    writeStamp(out, m_stamp);
    matchMeshDataStamp();

    RunControl run;
    run.magnetic = pcf.isMagneticMaterial();
    run.reservedFlag = pcf.reservedFlag();
    run.fineMesh = pcf.isFineMesh();
    run.stepCountGiven = pcf.isTimeStepEnabled();
    run.stepCount = pcf.timeStepCount();
    run.convergence = pcf.isConvergenceEnabled();
    run.checkInterval = pcf.checkInterval();
    run.accuracyDb = pcf.checkAccuracy();
    const double fu = CFDTDUtility::isFrequencyUnit(pcf.freqListUnit())
        ? g_frequencyUnitScale[pcf.freqListUnit()] : std::nan("");
    for (double f : pcf.freqList())
        run.frequenciesHz.push_back(f * fu);
    run.windowFunction = pcf.isWindowFunction();
    run.maxPeriod = optMaxPeriod;
    run.powerCheck = pcf.isPowerCheck();
    run.majorCheck = pcf.isMajorCheck();
    writeRunControl(out, run);
    writeLengthUnit(out, m_unitScale);
    if (!out.ok())
        return false;

    // A collapsed axis (one line) has no padding for the rest of the run.
    int64_t n[3];
    for (int axis = 0; axis < 3; ++axis) {
        n[axis] = static_cast<int64_t>(m_meshLines[axis]->size());
        if (n[axis] == 1) {
            domain.setDistance(lowFace(axis), 0);
            domain.setDistance(highFace(axis), 0);
        }
    }
    std::array<int64_t, 3> cells{};
    for (int axis = 0; axis < 3; ++axis)
        cells[static_cast<std::size_t>(axis)] =
            int64_t(domain.distance(lowFace(axis))) + domain.distance(highFace(axis)) + n[axis] - 1;
    writeCellCounts(out, cells);
    matchMeshDataCounts(n);

    Boundaries faces;
    for (int axis = 0; axis < 3; ++axis) {
        faces.conditions[static_cast<std::size_t>(2 * axis)] = domain.condition(lowFace(axis));
        faces.conditions[static_cast<std::size_t>(2 * axis + 1)] = domain.condition(highFace(axis));
    }
    domain.pmlParameters(faces.pmlLayers, faces.kappa, faces.alpha);
    faces.kValue = domain.kValue();
    writeBoundaries(out, faces);
    if (!out.ok())
        return false;

    // Record 32: the division over the padded lines.
    CFDTDParallel own;
    CFDTDParallel& parallel = m_parallel ? *m_parallel : own;
    if (!m_parallel) {
        own.setDomain(m_domain);
        own.setKeyPointLists(m_keyPoints[0], m_keyPoints[1], m_keyPoints[2]);
    }
    parallel.setMeshLines(m_meshLines[0], m_meshLines[1], m_meshLines[2]);
    parallel.prepareMeshLines();
    if (parallel.needsDivision())
        parallel.divide(true);
    std::vector<std::array<int32_t, 6>> areas;
    for (const CFDTDParallel::Area& a : parallel.areas())
        areas.push_back({a.x0, a.x1, a.y0, a.y1, a.z0, a.z1});
    writeDivision(out, areas);
    if (!out.ok())
        return false;

    // Records 65-67 and the cell centres.
    float smallest[3] = {-1.0f, -1.0f, -1.0f};
    for (int axis = 0; axis < 3; ++axis) {
        m_cellCentres[axis].clear();
        out.begin(CaseRecord::kGridAxisX + axis);
        if (n[axis] == 1) {
            out.f32((*m_meshLines[axis])[0]);
            m_cellCentres[axis].push_back((*m_meshLines[axis])[0]);
        } else {
            writeMeshLines(axis, smallest[axis], out);
        }
        out.end();
        matchMeshDataLines(axis, n[axis]);
    }
    if (!out.ok())
        return false;

    // The time step and the waveform.
    m_timeStep = CaseGlobalRecords::timeStep(smallest[0], smallest[1], smallest[2], pcf.timeStepFactor(), m_unitScale,
                          domain.kValue());
    CFDTDFrequency& frequency = *m_frequency;
    ExpressionValue period(1, g_timeUnitScale);
    double raise = 0.0, fall = 0.0, hold = 0.0;
    int32_t cycle = 0;
    bool cycleForever = false;
    frequency.squareWave(period, raise, fall, hold, cycle, cycleForever);
    if (cycleForever)
        cycle = -1;
    QString reason;
    if (!frequency.computePulse(&reason)) {
        out.fail(QStringLiteral("record 5: the waveform gives no pulse (%1)").arg(reason));
        return false;
    }
    const double bandMaximum = frequency.maximumIn(0);
    const double highest = frequency.highestFrequency();
    const int32_t kind = frequency.kind();
    if ((kind == CFDTDFrequency::SpecialSquare || kind == CFDTDFrequency::SpecialSine) && cycle < 0) {
        PeriodicWave wave;
        wave.kind = kind;
        wave.periodSeconds =
            CFDTDUtility::convertUnit(period.storedValue(), g_timeUnitScale, period.unit(), 4);
        wave.raise = raise;
        wave.hold = hold;
        wave.fall = fall;
        wave.cycles = cycle;
        writeAnalyticWaveform(out, m_timeStep, bandMaximum, highest, wave, pcf.isWindowFunction());
    } else {
        int32_t count = -1;
        std::vector<double> samples;
        // Counted without the 32-bit bound, so that a count past it is
        // named as too long rather than as a waveform that cannot be sampled.
        const double steps = frequency.pulseSampleCount(m_timeStep);
        if (steps > static_cast<double>(kMaxWaveformSamples)) {
            out.fail(QStringLiteral("record 5: the waveform takes %1 samples at the time step %2 s; a case holds at "
                                    "most %3 (256 MiB)")
                         .arg(steps, 0, 'f', 0)
                         .arg(m_timeStep, 0, 'g', 10)
                         .arg(kMaxWaveformSamples));
            return false;
        }
        if (!frequency.sampleWaveform(m_timeStep, count, samples)) {
            out.fail(QStringLiteral("record 5: the waveform cannot be sampled at the time step %1 s")
                         .arg(m_timeStep, 0, 'g', 10));
            return false;
        }
        writeSampledWaveform(out, m_timeStep, bandMaximum, highest, samples, pcf.isWindowFunction());
    }
    if (!out.ok())
        return false;

    // Records 50-53.
    CaseBoxRecordsInput boxes;
    boxes.domain = m_domain;
    boxes.huygensBox = m_huygensBox;
    boxes.pbcRtBox = m_pbcRtBox;
    boxes.planeWave = m_planeWave;
    boxes.pbcPlaneWave = m_pbcPlaneWave;
    boxes.padX0 = domain.distanceX0();
    boxes.padX1 = domain.distanceX1();
    boxes.padY0 = domain.distanceY0();
    boxes.padY1 = domain.distanceY1();
    boxes.padZ0 = domain.distanceZ0();
    boxes.padZ1 = domain.distanceZ1();
    boxes.nx = static_cast<int>(n[0]);
    boxes.ny = static_cast<int>(n[1]);
    boxes.nz = static_cast<int>(n[2]);
    if (!writeBoxRecords(out, boxes))
        return false;

    // The rest of the mesh-data file is walked through once before anything
    // is copied: a file cut short or with a broken line record does not
    // match, and every section is cut afresh.
    if (m_pmdMatch) {
        const int64_t start = pmd.pos();
        const bool material = pmd.peek() == CaseRecord::kDispersiveEMaterials;
        m_pmdMatch = (!material || copyMaterialSection(pmd, nullptr)) && copyMeshDataSections(pmd, nullptr) &&
            pmd.seek(start);
    }
    if (pmdOpened && !m_pmdMatch) {
        std::printf("The provided PMD file cannot match this project.\n");
        std::fflush(stdout);
    }

    // The transformed copies of the bodies for the run's domain, used by
    // the conformal sections and the per-object records.
    std::vector<CFDTDSingle*> singles;
    if (m_modelList)
        for (int i = 0; i < m_modelList->count(); ++i)
            if (auto* single = dynamic_cast<CFDTDSingle*>(m_modelList->at(i))) {
                single->prepareCopies(m_domain->minCorner(), m_domain->maxCorner());
                singles.push_back(single);
            }
    struct ReleaseCopies {
        std::vector<CFDTDSingle*>& list;
        ~ReleaseCopies()
        {
            for (CFDTDSingle* single : list)
                single->clearCopies();
        }
    } release{singles};

    // Dispersive materials and the conformal sections, cut or copied from
    // the mesh-data file. With a copy, record 80 stands where the copy
    // would, after the voxel section, and holds this run's coefficients.
    writeDispersiveMaterials(m_timeStep, out, !m_pmdMatch);
    writeBiologyModels(out);
    if (!out.ok())
        return false;
    if (m_pmdMatch) {
        copyMaterialSection(pmd, &out);
        writeDispersiveMaterials(m_timeStep, out, true);
        if (!copyMeshDataSections(pmd, &out) && out.ok())
            out.fail(QStringLiteral("the mesh-data file %1 changed while it was copied").arg(m_pmdPath));
    } else {
        writeConformalGeometry(out);
        if (pcf.isMagneticMaterial())
            writeMagneticConformalGeometry(out);
    }
    m_cut.classifiers.clear();
    if (!out.check())
        return false;

    if (pcf.isFineMesh()) {
        writeFineMeshSection(static_cast<int>(areas.size()), out);
        if (!out.check())
            return false;
        // A region's sub-thread prepared the copies of the models it
        // touched for its own box and deleted them: the records below need
        // them for the run's domain again.
        for (CFDTDSingle* single : singles)
            single->prepareCopies(m_domain->minCorner(), m_domain->maxCorner());
    }
    QStringList optimised;
    if (m_parameterTable && m_parameterTable->optimizationEnabled())
        optimised = m_parameterTable->optimizedParameters(m_parameterTable->names());
    if (!optimised.isEmpty()) {
        out.begin(CaseRecord::kSweepMarker);
        out.u16(variantCount(optimised), "the optimisation variant count");
        if (!out.ok())
            return false;
    }
    bool groupsOn = false;
    if (m_modelList) {
        const std::vector<int32_t> groups = m_modelList->excitationGroups();
        groupsOn = groups.size() >= 2;
        if (groupsOn)
            writeExcitationGroups(out, static_cast<int64_t>(groups.size()));
    }
    bool portFlag = m_pbcRtBox && m_pbcRtBox->isEnabled();
    if (m_modelList && !writeModelRecords(out, groupsOn, portFlag))
        return false;
    if (portFlag)
        writePortFrequencies(out, portFreqSettings);
    if (!optimised.isEmpty())
        writeOptVariants(optimised, out);
    if (!out.ok())
        return false;
    writeEnd(out);
    return out.check();
}

// The records of every model's accessory, then the lumped elements and
// (without optimisation) the surface currents, for the body and the
// transformed copies prepared for the run's domain. A plane-wave case writes
// no other excitation. A port (lumped, wave or waveguide) or a terminator
// sets the port flag.
bool CFDTDPreCalThread::writeModelRecords(CaseStream& out, bool groupsOn, bool& portFlag)
{
    const bool planeWave = (m_planeWave && m_planeWave->isEnabled()) ||
        (m_domain->isPeriodicXY() && m_pbcPlaneWave && m_pbcPlaneWave->isEnabled());
    for (int i = 0; i < m_modelList->count() && out.ok(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
        if (!model || !model->accessory())
            continue;
        if (planeWave && dynamic_cast<const CFDTDExcitation*>(model->accessory()))
            continue;
        // Lumped and wave ports, terminators and the waveguide ports (port
        // sources and port outputs) are evaluated at the port frequencies.
        if (dynamic_cast<const CFDTDSimulationAccessory*>(model->accessory()) ||
            dynamic_cast<const CFDTDPort*>(model->accessory()))
            portFlag = true;
        writeObjectRecords(model, out, groupsOn);
    }
    for (int i = 0; i < m_modelList->count() && out.ok(); ++i) {
        auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
        if (model && model->lumpedElement())
            writeLumpedElements(model, out);
    }
    if (!(m_parameterTable && m_parameterTable->optimizationEnabled())) {
        for (int i = 0; i < m_modelList->count() && out.ok(); ++i) {
            auto* model = dynamic_cast<CFDTDModel*>(m_modelList->at(i));
            if (model && model->surfaceCurrentSetting().enabled)
                writeSurfaceCurrent(model, out);
        }
    }
    return out.ok();
}

void CFDTDPreCalThread::run()
{
    m_lastPercent = -1;
    m_progress.restart();
    m_succeeded = false;
    m_failure.clear();
    m_casePath.clear();
    if (!checkObjects())
        return;
    m_domain->normalizePadding();
    m_domain->placeBoxes();

    // The case file: the PCF name's folder, its file name up to the first
    // dot, ".pcf".
    const QFileInfo pcfName(m_pcfSetting->pcfName());
    const QString folder = pcfName.absolutePath();
    m_casePath = folder + QLatin1Char('/') + pcfName.fileName().section(QLatin1Char('.'), 0, 0)
        + QStringLiteral(".pcf");
    if (!checkProject())
        return;
    if (!QFileInfo(folder).isDir()) {
        fail(QStringLiteral("The case folder %1 does not exist.").arg(folder));
        return;
    }
    // The records go to a temporary file beside the case file, which takes
    // its name only when every record is written: a run that stops half
    // way leaves no case file that looks complete.
    QSaveFile file(m_casePath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("The case file %1 cannot be opened for writing: %2")
                 .arg(m_casePath, file.errorString()));
        return;
    }
    bool written = writeCase(file);
    if (!written)
        m_progress.finish();
    if (written && (!file.flush() || file.error() != QFileDevice::NoError)) {
        fail(QStringLiteral("The case file %1 could not be written completely: %2")
                 .arg(m_casePath, file.errorString()));
        written = false;
    }
    // The commit writes what is still buffered, closes the temporary file
    // and renames it; its failure leaves no case file either.
    if (written && !file.commit()) {
        fail(QStringLiteral("The case file %1 could not be completed: %2").arg(m_casePath, file.errorString()));
        written = false;
    }
    if (!written) {
        file.cancelWriting();
        if (!m_failure.startsWith(QStringLiteral("The case file")))
            m_failure = QStringLiteral("The case file %1: %2").arg(m_casePath, m_failure);
        // An older case file of that name is not this run's result.
        QFile::remove(m_casePath);
        return;
    }
    if (m_lastPercent < 100) {
        m_progress.show(100);
        m_lastPercent = 100;
    }
    if (m_frequency) {
        EngineConfig engine;
        m_frequency->engineConfig(engine);
        writeEngineConfigFile(folder, engine);
    }
    m_succeeded = true;
}
