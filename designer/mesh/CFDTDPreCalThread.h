#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ProgressLine.h"
#include "Modeller_Geometry.h"
#include "Modeller_Section.h"
#include "frame/ExpressionValue.h"

class CaseStream;
class CFDTDDomain;
class CFDTDFrequency;
class CFDTDHuygensBox;
class CFDTDKeyPointList;
class CFDTDLumpedPort;
class CFDTDMaterialDispersive;
class CFDTDModel;
class CFDTDModelList;
class CFDTDPBCPlaneWave;
class CFDTDPort;
struct SelectedMode;
class CFDTDPBCRTBox;
class CFDTDParallel;
class CFDTDPCFSetting;
class CFDTDPlaneWave;
class CFDTDWavePort;
class CFDTDTerminator;
class ParameterTable;
class IndexMatrix;
class QIODevice;

class Data_Stream;

namespace Modeller {
class Body;
struct Vec3;
}

// The last stage of the case builder: places a validated project on the
// non-uniform grid and writes the solver's case file (.pcf), then the
// engine configuration file beside it.
//
// The driver hands the project's objects over through the setters (each
// stores its argument and nothing else; only the PCF setting passes to the
// thread), starts the thread and waits for it. Every other object belongs
// to the driver and must outlive the thread.
//
// A run either writes the whole case file or none: when the case cannot be
// written (the folder is missing, a value does not fit its field, a write
// fails, the project needs a record this builder does not write yet) the
// incomplete file is removed, the engine files are left alone, and
// succeeded() is false with one line naming the file or the value in
// failureReason(). The domain, the PCF setting, the waveform and the four
// boxes (the Huygens box, the periodic reflection/transmission box, the
// plane wave and the periodic plane wave) must be set: every case file
// holds the boxes' records, and a run without one of them fails naming it.
class CFDTDPreCalThread : public QThread {
public:
    // The largest case written: its cells, padding included, and the
    // samples of its waveform. A larger one is refused before its records
    // are made.
    static const int64_t kMaxCaseCells;
    static const int64_t kMaxWaveformSamples;

    CFDTDPreCalThread();
    ~CFDTDPreCalThread() override;

    void setReportText(const QString& text) { m_reportText = text; }
    void setStamp(const QString& stamp) { m_stamp = stamp; }
    void setParameterTable(ParameterTable* table) { m_parameterTable = table; }
    void setPmdPath(const QString& path) { m_pmdPath = path; }
    // Ownership passes to the thread.
    void setPcfSetting(CFDTDPCFSetting* setting);
    void setUnitScale(double metresPerUnit) { m_unitScale = metresPerUnit; }
    void setModelList(CFDTDModelList* models) { m_modelList = models; }
    void setDomain(CFDTDDomain* domain) { m_domain = domain; }
    void setFrequency(CFDTDFrequency* frequency) { m_frequency = frequency; }
    void setHuygensBox(const CFDTDHuygensBox* box) { m_huygensBox = box; }
    void setPbcRtBox(const CFDTDPBCRTBox* box) { m_pbcRtBox = box; }
    void setPlaneWave(const CFDTDPlaneWave* wave) { m_planeWave = wave; }
    void setPbcPlaneWave(const CFDTDPBCPlaneWave* wave) { m_pbcPlaneWave = wave; }
    void setParallel(CFDTDParallel* parallel) { m_parallel = parallel; }
    void setKeyPointLists(const CFDTDKeyPointList* x, const CFDTDKeyPointList* y,
                          const CFDTDKeyPointList* z);
    // Kept by reference: ascending lines in the project length unit.
    void setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                      const std::vector<double>* z);
    void setEmpty(bool empty) { m_empty = empty; }
    // Stored; nothing reads it.
    void setMeshDataOnly(bool meshDataOnly) { m_meshDataOnly = meshDataOnly; }

    // The index of the given line nearest to the coordinate (project length
    // unit) on axis 0, 1 or 2, ties to the higher line; -1 for another axis
    // or an axis without lines. The index counts the given lines only.
    int nearestLineIndex(int axis, double coordinate) const;
    // The same walk over any ascending list of lines.
    static int nearestLineIndex(const std::vector<double>& lines, double coordinate);

    // The body of record 65, 66 or 67 of an axis with at least two lines:
    // the start, the low padding widths (outermost first), the interior
    // widths, the high padding widths (innermost first). Lowers smallest to
    // the smallest interior width and appends the axis' cell centres.
    void writeMeshLines(int axis, float& smallest, CaseStream& out);

    // Per-object records (CaseObjectRecords.cpp). The records of the
    // model's accessory for its body and for each transformed copy that
    // lies in the domain; a source that cannot be placed on the grid fails
    // the stream naming the model, an output that cannot be placed is left
    // out with a warning line. Kinds this builder does not write are refused
    // before the case is opened.
    void writeObjectRecords(CFDTDModel* model, CaseStream& out, bool groupsOn);
    // Record 116 of a terminator on one instance body (with 126 when it
    // absorbs); nothing when it covers no grid cell.
    void writeTerminatorRecord(CFDTDModel* model, CFDTDTerminator& terminator, const Modeller::Body& body,
                               CaseStream& out);
    // The excitation's share of a port excitation record: hard flag,
    // amplitude (a plain number), differential amplitude, the two delays in
    // seconds, the excitation group and the output shift.
    struct PortExcitationValues {
        bool hard = false;
        double amplitude = 0.0;
        double diffAmplitude = 0.0;
        double delay = 0.0;
        double diffDelay = 0.0;
        int32_t group = 0;
        int32_t shiftMode = 0;
        int32_t shiftCells = 4;
        ExpressionValue shiftLength;
    };
    // Waveguide-port records (CaseWaveguideRecords.cpp). Record 115 of one
    // instance (copy < 0 for the body; a tabulated port only for the body)
    // with its first selected mode, then 126, 127, 125 with 124, 143 and
    // 123 as they apply; A and D scale the amplitudes and add to the delays
    // of a copy. A port with no selected mode gives nothing. A port that
    // cannot be placed (face normal to no axis, a selected mode beyond its
    // kind's modes, a component table whose size does not fit the located
    // window) fails the stream naming the model.
    bool writePortExcitationRecords(CFDTDModel* model, CFDTDPort& port, const PortExcitationValues& values,
                                    const Modeller::Body& body, int copy, double A, double D, CaseStream& out,
                                    bool groupsOn);
    // Record 131 of the body with every selected mode, then 125 with 124
    // and 123 as they apply; failures as above.
    bool writePortOutputRecords(CFDTDModel* model, CFDTDPort& port, const Modeller::Body& body, CaseStream& out);

    // The start and end of the body's first edge (its own direction), the
    // position of its first vertex, in the modeller's order; false, leaving
    // the outputs alone, when the body has none.
    static bool firstEdgeEnds(const Modeller::Body& body, float& sx, float& sy, float& sz, float& ex,
                              float& ey, float& ez);
    static bool firstVertex(const Modeller::Body& body, float& x, float& y, float& z);
    // A zeroed rows x columns occupancy matrix.
    static IndexMatrix newIndexMatrix(int rows, int columns);
    // i16 count, then count pairs (row + a, column + b) of the first marked
    // region's boundary loop; consumes the matrix.
    static void writeBoundaryLoop(int rows, int columns, IndexMatrix& matrix, int a, int b,
                                  CaseStream& out);
    // The footprint of a body in a grid plane: i8 direction code, i16 plane
    // index, the boundary loop. type < 0 takes the normal from the body's
    // first face, 0 .. 5 is +x, +y, +z, -x, -y, -z. False, writing nothing,
    // with the reason, when the body has no place in a grid plane (no face
    // or vertex, a normal along no axis, beyond the last mesh line, a loop
    // of fewer than four points).
    bool writePlaneIndexRecords(const Modeller::Body& body, bool flag, CaseStream& out, int type,
                                QString* reason = nullptr);

    // Port records (CasePortRecords.cpp). The conductor a wave port feeds:
    // the last model of the list (walking back from the end) that is PEC
    // or has a material, carries no accessory or lumped element, is no
    // voxel body and whose body (copyIndex -1) or copy (copyIndex its
    // number) touches the point within the tolerance (project length
    // unit; negative: the modeller's touch test). With conductorsOnly a
    // model that is not PEC needs a conductivity of at least 500 S/m on
    // some axis. Null, copyIndex unchanged, when none qualifies.
    CFDTDModel* findModelAt(const Modeller::Vec3& point, int& copyIndex, double tolerance,
                            bool conductorsOnly) const;
    // Why the wave or lumped port of the model cannot be written, or would
    // be refused by the solver (an index off the padded grid, a negative
    // resistance, a value beyond the single floats, an excitation mode other
    // than 0 to 2, a voltage source whose ends share a node, a domain with a
    // periodic face; for a lumped port a value beyond the case's bounds or
    // two ends on one node); empty when it would be
    // written or when the writer leaves it out (no body in the domain).
    // Needs the model list, the domain (padding normalised), the plane wave
    // (placed) and the mesh lines, and the copies prepared as for writing;
    // the validation asks it
    // before any case file is opened.
    QString wavePortProblem(const CFDTDModel& model);
    // The edges of a lumped port that lie in a conductor. The port runs
    // along its body's first edge between the nearest mesh lines of its
    // ends; each of its cell edges is judged at its middle by the model the
    // writer's walk from the last model back finds there first: a PEC body
    // with faces (a solid or a sheet), whose metal shorts the edge, or a PEC
    // conductor without faces (a wire drawn along the port), which the
    // port's load cuts. The edges from each end that lie in a PEC body with
    // faces are left out of the port (trimmed) unless no edge lies outside
    // every conductor; a port with metal only between two edges outside
    // keeps its length.
    struct LumpedPortMetal {
        // Mesh-line indices (without padding) of the port's ends as drawn
        // and as written (trimmed), and the port's axis.
        int from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
        int trimmedFrom[3] = {0, 0, 0}, trimmedTo[3] = {0, 0, 0};
        int axis = -1;
        int edges = 0;
        // The edges left out at the start and at the end, their length
        // (project unit) and the model that holds them (the first edge's).
        int startEdges = 0, endEdges = 0;
        double startLength = 0.0, endLength = 0.0;
        QString startModel, endModel;
        // Every edge lies in a conductor: the models (in the port's order)
        // and whether all of them are conductors without faces.
        bool allInside = false;
        bool onlyWires = false;
        QStringList insideModels;
    };
    // False when the port cannot be placed on the lines (no edge, an end
    // off the lines, a body along no axis); m.axis is then -1.
    bool lumpedPortMetal(const Modeller::Body& body, LumpedPortMetal& m) const;

    // Records 145, 146, 147 (CaseLumpedRecords.cpp): one per body and copy
    // of a model with a resistor, capacitor or inductor, the copies with
    // zero names. A direction that is no axis fails the stream naming the
    // model.
    void writeLumpedElements(CFDTDModel* model, CaseStream& out);
    // Record 142: the triangle meshes of the body and the copies of a model
    // with surface currents that lie in the domain (within 1e-5), with the
    // project's field-output frequencies; nothing when none lies in it. A
    // body that cannot be faceted fails the stream naming the model.
    void writeSurfaceCurrent(CFDTDModel* model, CaseStream& out);
    // Dispersive materials and conformal sections (CaseConformal.cpp).
    //
    // Fills the dispersive-material list from the material bodies (not PEC,
    // no accessory, lumped element or mesh accessory), computing each
    // material's coefficients for the time step (s) once and giving it its
    // place in the list as its dispersive index; writes record 80 when write
    // is set.
    void writeDispersiveMaterials(double timeStep, CaseStream& out, bool write);
    const std::vector<CFDTDMaterialDispersive*>& dispersiveMaterials() const { return m_dispersive; }
    // The voxel section: 174 FF FF, one record 161 per body and prepared
    // copy of every voxel model with a material (its file, counts, sizes
    // and reference point in the project unit, the copy's reference point
    // moved by the copy's transform, its label and its material's cell
    // values), then 175 FF FF; nothing without such a model.
    void writeBiologyModels(CaseStream& out);
    // The electric section 94 ... 95 on the mesh lines and the magnetic
    // section 110 ... 111 on the dual lines: every grid plane of constant z,
    // then of constant x, cut through every body taking part, and each grid
    // line of a plane with pieces handed to the line writer. The
    // transformed copies must be prepared for the run's domain.
    virtual void writeConformalGeometry(CaseStream& out);
    virtual void writeMagneticConformalGeometry(CaseStream& out);
    // One line record for the crossings collected (sorted here, emptied
    // afterwards); nothing for an empty list. Axis 0 has the transverse
    // indices (y, z), 1 (z, x), 2 (x, y); the offsets place the four probes
    // beside the line.
    virtual void writeLineCrossings(int axis, int first, int second, double offset1Below, double offset1Above,
                                    double offset2Below, double offset2Above, CaseStream& out);
    virtual void writeLineCrossingsMagnetic(int axis, int first, int second, double offset1Below,
                                            double offset1Above, double offset2Below, double offset2Above,
                                            CaseStream& out);
    // The first model of the plane model list after previous (from the
    // first with none; none when previous is not in the list) that takes
    // part and contains the position (inside or on its surface).
    CFDTDModel* findNextModelAt(const Modeller::Vec3& position, const CFDTDModel* previous);
    // Whether the model's body or one of its transformed copies contains
    // the position (inside or on the surface).
    bool modelContainsPoint(const CFDTDModel* model, const Modeller::Vec3& position);
    // Whether the model is thin at the crossing of the line: on both sides
    // of it, the model either misses the line or fills none of the four
    // cells beside it.
    bool classifyCellEdge(const CFDTDModel* model, int axis, double c1, double c2, double crossing,
                          double probe, double offset1Below, double offset1Above, double offset2Below,
                          double offset2Above, double t1First, double t1Last, double t2First, double t2Last,
                          double aFirst, double aLast);
    // Whether the crossing list holds a value within 1e-5 (strictly) of x.
    bool hasCrossing(double x) const;
    std::vector<double>& crossings() { return m_cut.crossings; }
    std::vector<CFDTDModel*>& planeModels() { return m_cut.planeModels; }
    // The threads that write the line records of the grid planes: 0 (the
    // default) runs one per CPU the process may use. The case bytes do not
    // depend on it.
    void setCuttingThreads(int threads) { m_cuttingThreads = threads; }
    // The positions the electric (mesh lines) or magnetic (dual lines)
    // writers use on an axis.
    const std::vector<double>& positions(int axis, bool magnetic) const;
    // Whether a model is cut in the electric or the magnetic section.
    static bool takesPart(const CFDTDModel* model, bool magnetic);
    // The bodies of a conductor without faces as the electric section cuts
    // them: each vertex drawn a rounding away from a line of the grid put
    // on it (bodies with a face stay as they are); true when one moved.
    static bool placeOnLines(std::vector<Modeller::Body>& bodies, const std::vector<double>* const grid[3]);

    // Fine-mesh regions (FineMeshRegions.cpp).
    //
    // Record 208 with the number of candidate regions (enabled fine-mesh
    // accessory on a single model with a body), then one region block per
    // model in list order; areaCount is the subdomain count of record 32.
    void writeFineMeshSection(int areaCount, CaseStream& out);
    // One region: records 224, 225, 226, the region's conformal sections
    // written by a CFDTDFineMeshPreCalThread, then 239. Nothing when the
    // model is no region, its overlap reaches beyond the grid, its box
    // yields no body, or an axis keeps a single refined line (then with a
    // warning line naming the model). counter is the processor counter.
    void writeFineMeshRegion(int areaCount, int& counter, CFDTDModel* model, CaseStream& out);
    // The processor of a region from its Processor text: a number itself,
    // "+n" areaCount + n, anything else the counter (which then advances).
    static int regionProcessor(const QString& text, int areaCount, int& counter);
    // The refined lines of the coarse lines lo .. hi in d parts each, with
    // one fine step outside on each side that has overlap cells.
    static std::vector<double> refinedLines(const std::vector<double>& L, int lo, int hi, int d, bool lowExtra,
                                            bool highExtra);
    // Every single model of the thread's list prepares its transformed
    // copies for the thread's domain box, or deletes them.
    void prepareModelBodies();
    void releaseModelBodies();
    // The sub-threads' dual lines: 2 L[0] - L[1], the mid-points, 2 L[n-1]
    // - L[n-2] (one whole cell outside); an axis with one line keeps it.
    void rebuildDualLines();

    // Optimisation variants (OptVariants.cpp).
    //
    // The number of combinations of the named (optimised) parameters'
    // values, 0 without table or names.
    int64_t variantCount(const QStringList& names) const;
    // The index range of the lines that the models reach between lower and
    // upper over all combinations, widened by one line on each side.
    static void variantBoxIndices(const std::vector<double>& L, double lower, double upper, int& lo, int& hi);
    // The variant section: the parameter list (193 kind 3, 194), one block
    // per combination (first parameter fastest) written by a
    // CFDTDOptPreCalThread, the end entry; the parameters and the affected
    // models are restored afterwards. A variant box without a body fails
    // the stream.
    void writeOptVariants(const QStringList& names, CaseStream& out);

    // Mesh-data (PMD) reuse (PmdReuse.cpp).
    //
    // What one copy step met.
    enum class PmdStep { Line, SectionEnd, NotLine, Broken };
    // Steps over the mesh-data file's record 80 (the freshly computed one
    // is written); false, consuming nothing, when the next record is not
    // 80, and false when the record is cut short.
    bool copyMaterialSection(Data_Stream& in, CaseStream* out);
    // One line record re-indexed for the padding; out null only checks.
    PmdStep copyMeshDataRecord(Data_Stream& in, CaseStream* out);
    // The sections after record 80 (electric, and magnetic when magnetic
    // materials are on); out null only checks. False when the file is cut
    // short or breaks the record framing.
    bool copyMeshDataSections(Data_Stream& in, CaseStream* out);

    // The result of the last run.
    bool succeeded() const { return m_succeeded; }
    const QString& failureReason() const { return m_failure; }
    // The case file's path as the run formed it (empty before a run).
    const QString& casePath() const { return m_casePath; }
    // The time step of the last run, seconds.
    double timeStep() const { return m_timeStep; }
    const std::vector<double>& cellCentres(int axis) const;

    // The records of the case, header to end record, into an open device;
    // false with the reason in failureReason(). The domain's padding counts
    // are as before afterwards. run() opens the file and calls it.
    bool writeCase(QIODevice& device);

protected:
    void run() override;
    // The body of both sub-thread kinds on the launcher's stream: dual
    // lines, body copies for the thread's domain, the conformal sections,
    // with objects also record 112, the per-object records and the lumped
    // elements, then the copies released.
    void runSubPass(CaseStream& out, bool objects);

private:
    bool checkObjects();
    bool checkProject();
    bool checkFineMeshRegions();
    bool writeRecords(CaseStream& out);
    bool writeModelRecords(CaseStream& out, bool groupsOn, bool& portFlag);
    // A footprint in a grid plane: direction code, plane index and the
    // boundary loop with the padding added.
    struct Footprint {
        int code = 0;
        int plane = 0;
        std::vector<std::pair<int, int>> loop;
    };
    bool isWrittenAccessory(const CFDTDModel* model) const;
    bool writeLumpedPort(const CFDTDModel& model, const CFDTDLumpedPort& port, const Modeller::Body& body,
                         CaseStream& out, bool groupsOn);
    bool writeWavePort(const CFDTDModel& model, const CFDTDWavePort& port, const Modeller::Body& body,
                       CaseStream& out, bool groupsOn);
    // Everything record 178 of a wave port holds, checked as the solver
    // checks it.
    struct WavePortPlacement {
        double ohms = 0.0, volts = 0.0, diffVolts = 0.0, amperes = 0.0, diffAmperes = 0.0;
        double delay = 0.0, diffDelay = 0.0;
        int32_t s11 = 0;
        bool shift = false;
        int32_t shiftMode = 0, shiftCells = 4;
        ExpressionValue shiftLength;
        double shiftInUnit = 0.0;
        Footprint fp;
        int S[3] = {0, 0, 0}, E[3] = {0, 0, 0};
    };
    bool placeWavePort(const CFDTDWavePort& port, const Modeller::Body& body, WavePortPlacement& w, QString& why);
    // The fields of record 177 of a lumped port that the writer and the
    // check share: the grid nodes of the ends of its body's first edge, and
    // its resistance, voltages and delays in ohm, V and s (NaN for a unit
    // outside its table).
    struct LumpedPortPlacement {
        int S[3] = {0, 0, 0}, E[3] = {0, 0, 0};
        double ohms = 0.0, volts = 0.0, diffVolts = 0.0, delay = 0.0, diffDelay = 0.0;
    };
    // False when the body has no edge.
    bool placeLumpedPort(const CFDTDLumpedPort& port, const Modeller::Body& body, LumpedPortPlacement& p) const;
    // Record 177 of a lumped port checked as the solver checks it; false
    // with the reason when the solver would refuse it.
    bool checkLumpedPort(const CFDTDLumpedPort& port, const Modeller::Body& body, QString& why) const;
    // The last node index along each axis of the padded grid.
    void lastNodes(int64_t last[3]) const;
    // One waveguide-port instance placed and located: the window of its
    // head, its sense, the terminator mask and the voltage/current path.
    struct PortInstance {
        int32_t direction = -1;
        bool positive = true;
        int32_t crossIdx = 0, starth = 0, startv = 0, hlength = 0, vlength = 0;
        bool tabulatedMask = false;
        std::vector<int32_t> hEdge, vEdge;
        bool path = false;
        int32_t pathStart[3] = {0, 0, 0}, pathEnd[3] = {0, 0, 0};
        std::vector<std::array<int32_t, 3>> loop;
    };
    bool placePort(CFDTDModel* model, CFDTDPort& port, const Modeller::Body& body, int copy,
                   const std::vector<SelectedMode>& modes, PortInstance& placed, CaseStream& out);
    void writePortHead(const PortInstance& placed, CaseStream& out);
    void writePortWindow(const CFDTDPort& port, const PortInstance& placed, CaseStream& out);
    bool writePortModeData(const CFDTDPort& port, const SelectedMode& mode, CaseStream& out);
    void writePortMask(const CFDTDPort& port, const PortInstance& placed, CaseStream& out);
    void writePortPath(const PortInstance& placed, CaseStream& out);
    bool wavePortCells(const CFDTDWavePort& port, const float s[3], const float e[3], QString& reason,
                       Footprint& fp);
    int gridIndex(int axis, double coordinate) const;
    bool footprint(const Modeller::Body& body, bool flag, int type, Footprint& fp, QString& reason);
    void writeFootprint(const Footprint& fp, CaseStream& out) const;
    void fail(const QString& reason);
    const std::vector<double>* lines(int axis) const;

    QString m_reportText;
    QString m_stamp;
    ParameterTable* m_parameterTable = nullptr;
    QString m_pmdPath;
    std::unique_ptr<CFDTDPCFSetting> m_pcfSetting;
    double m_unitScale = 1.0;
    CFDTDModelList* m_modelList = nullptr;
    CFDTDDomain* m_domain = nullptr;
    CFDTDFrequency* m_frequency = nullptr;
    const CFDTDHuygensBox* m_huygensBox = nullptr;
    const CFDTDPBCRTBox* m_pbcRtBox = nullptr;
    const CFDTDPlaneWave* m_planeWave = nullptr;
    const CFDTDPBCPlaneWave* m_pbcPlaneWave = nullptr;
    CFDTDParallel* m_parallel = nullptr;
    const CFDTDKeyPointList* m_keyPoints[3] = {nullptr, nullptr, nullptr};
    const std::vector<double>* m_meshLines[3] = {nullptr, nullptr, nullptr};
    std::vector<double> m_cellCentres[3];
    bool m_empty = false;
    bool m_meshDataOnly = false;
    // The mesh-data file while a run reads it; the match flag.
    Data_Stream* m_pmd = nullptr;
    bool m_pmdMatch = false;
    bool openMeshData(Data_Stream& pmd);
    bool matchMeshDataHeader();
    bool matchMeshDataStamp();
    bool matchMeshDataCounts(const int64_t n[3]);
    bool matchMeshDataLines(int axis, int64_t n);
    // What the line writers of one thread work with: the crossings of the
    // line, the models of the plane, one classifier per body and
    // transformed copy (built on first use, once per section). A classifier
    // answers for one thread only.
    struct CutState {
        std::vector<double> crossings;
        std::vector<CFDTDModel*> planeModels;
        std::map<const CFDTDModel*, std::vector<Modeller::PointClassifier>> classifiers;
        // The classifiers work on copies of the bodies of their own: the
        // threads then share no kernel object (whose reference counts they
        // would all touch at every query).
        bool ownCopies = false;
    };
    CutState m_cut;
    // The electric pass cuts a conductor without faces with its vertices
    // placed on the mesh lines they lie within the drawing tolerance of:
    // these bodies (the body, then its copies) stand for the model's own
    // there, in the cuts and in the containment tests alike.
    std::map<const CFDTDModel*, std::vector<Modeller::Body>> m_onGrid;
    int m_cuttingThreads = 0;
    CFDTDModel* findNextModelAt(CutState& cut, const Modeller::Vec3& position, const CFDTDModel* previous);
    bool modelContainsPoint(CutState& cut, const CFDTDModel* model, const Modeller::Vec3& position);
    bool classifyCellEdge(CutState& cut, const CFDTDModel* model, int axis, double c1, double c2,
                          double crossing, double probe, double offset1Below, double offset1Above,
                          double offset2Below, double offset2Above, double t1First, double t1Last,
                          double t2First, double t2Last, double aFirst, double aLast);
    static bool hasCrossing(const CutState& cut, double x);
    void writeLineCrossings(CutState& cut, int axis, int first, int second, double offset1Below,
                            double offset1Above, double offset2Below, double offset2Above, CaseStream& out);
    void writeLineCrossingsMagnetic(CutState& cut, int axis, int first, int second, double offset1Below,
                                    double offset1Above, double offset2Below, double offset2Above,
                                    CaseStream& out);
    std::vector<CFDTDMaterialDispersive*> m_dispersive;
    void conformalPass(CaseStream& out, bool magnetic);
    double m_timeStep = 0.0;
    int m_lastPercent = -1;
    ProgressLine m_progress;
    bool m_succeeded = false;
    QString m_failure;
    QString m_casePath;
};

// The class the driver creates; it writes exactly as its base.
class CFDTDPreCalThreadV2 : public CFDTDPreCalThread {
public:
    CFDTDPreCalThreadV2() = default;
};

// The sub-thread of one fine-mesh region: the region's conformal sections
// on the refined lines, into the launcher's stream (borrowed).
class CFDTDFineMeshPreCalThread : public CFDTDPreCalThreadV2 {
public:
    explicit CFDTDFineMeshPreCalThread(CaseStream& out) : m_out(out) {}

protected:
    void run() override;

private:
    CaseStream& m_out;
};

// The sub-thread of one optimisation combination: the conformal sections of
// the variant box and the object records, into the launcher's stream.
class CFDTDOptPreCalThread : public CFDTDPreCalThreadV2 {
public:
    explicit CFDTDOptPreCalThread(CaseStream& out) : m_out(out) {}

protected:
    void run() override;

private:
    CaseStream& m_out;
};
