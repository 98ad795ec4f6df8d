#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CFDTDDomain;
class CFDTDFrequency;
class CFDTDHuygensBox;
class CFDTDModel;
class CFDTDModelList;
class CFDTDOutputField;
class CFDTDPBCPlaneWave;
class CFDTDPBCRTBox;
class CFDTDPCFSetting;
class CFDTDParallel;
class CFDTDPlaneWave;
class CFDTDPreCalThread;
class CFDTDGridBox;
class ParameterTable;
class CFDTDSingle;
namespace Modeller {
class Body;
class Edge;
struct Vec3;
} // namespace Modeller

// Checks a loaded project before its case file is written and describes the
// result as HTML, in eight sections: Excitation Source, Domain, Cell,
// Parallel, Material, Fine Mesh, Source and Output; a ninth, Warnings, lists
// what was dropped, switched off or assumed, when anything was.
//
// Validation also completes the settings that the case writer reads next:
// it normalises the domain padding, places the boxes, divides the grid for
// the workers, converts loss-tangent materials, computes the time step,
// gives the field outputs that lie in the domain the project's field times
// and frequencies, refreshes the Huygens box's frequencies and reference
// point, and switches off boxes and far-field requests that cannot work.
//
// Numbers are written in format 'g' with optSavingPrecision digits; model
// names are HTML-escaped. Every referenced object belongs to the caller and
// must outlive the report; the case-file settings copy is the report's.
class CFDTDValidationReport {
public:
    CFDTDValidationReport();
    ~CFDTDValidationReport();
    CFDTDValidationReport(const CFDTDValidationReport&) = delete;
    CFDTDValidationReport& operator=(const CFDTDValidationReport&) = delete;

    void setParameterTable(ParameterTable* table) { m_parameterTable = table; }
    void setModelList(CFDTDModelList* models) { m_modelList = models; }
    void setDomain(CFDTDDomain* domain) { m_domain = domain; }
    void setFrequency(CFDTDFrequency* frequency) { m_frequency = frequency; }
    void setHuygensBox(CFDTDHuygensBox* box) { m_huygensBox = box; }
    void setPbcRtBox(CFDTDPBCRTBox* box) { m_pbcRtBox = box; }
    void setPlaneWave(CFDTDPlaneWave* box) { m_planeWave = box; }
    void setPbcPlaneWave(CFDTDPBCPlaneWave* box) { m_pbcPlaneWave = box; }
    void setParallel(CFDTDParallel* parallel) { m_parallel = parallel; }
    // Takes ownership.
    void setPcfSetting(CFDTDPCFSetting* setting);
    void setMeshLines(std::vector<double>* x, std::vector<double>* y, std::vector<double>* z);

    // Warnings found before validation (while the project was loaded); they
    // come first in the report's warnings.
    void setWarnings(const QStringList& warnings) { m_warnings = warnings; }
    // Models found without a body they should have (an imported body that
    // could not be read), or objects of the model tree that share an id or a
    // name, one plain text each; any is an error, listed in a section
    // "Models" after the sources and outputs.
    void setModelErrors(const QStringList& errors) { m_modelErrors = errors; }
    // Elements of the mesh lines that give no line (no MeshPoint), one plain
    // text each; any is an error of the Cell section.
    void setMeshLineErrors(const QStringList& errors) { m_meshLineErrors = errors; }
    // Replaces texts by the eight sections, then "Models" when a model
    // lacks its body, "Warnings" when anything was dropped, switched off
    // or assumed, and "Notes" when a setting needs no change but does less
    // than it may seem to; true when an error was found. Every setter must have been
    // called.
    bool validate(QStringList& texts);
    // The warnings of the last validation, one plain text each (no HTML),
    // naming the object and why.
    const QStringList& warnings() const { return m_warnings; }
    // The notes of the last validation, one plain text each: settings read
    // as given that do less than they may seem to and need no change.
    const QStringList& notes() const { return m_notes; }
    // The time step of the last validation, the pulse's length and the
    // run's step count, as one plain line of the report's values ("DeltaT",
    // "40dB Step", "Time Step"); empty when the section found no time step.
    const QString& timingLine() const { return m_timingLine; }
    // The ninth section for the warnings; empty for none.
    static QString warningSection(const QStringList& warnings);
    // A section of plain-text lines under its heading (HTML), each line
    // escaped; empty for no lines.  The warnings and the notes use it.
    static QString listSection(const QString& heading, const QStringList& lines);
    // Every error line of the sections (a line that shows its finding in
    // bold red), as plain text: the HTML tags dropped and the entities
    // turned back into characters, one text per line of the report.
    static QStringList errorLines(const QStringList& texts);

    // The sections; each sets error on the findings that make the project
    // unusable and never clears it.
    QString excitationSourceSection(bool& error);
    QString domainSection(bool& error);
    QString cellSection(bool& error);
    QString parallelSection(bool& error);
    QString materialSection(bool& error);
    QString fineMeshSection(bool& error);
    QString sourceSection(bool& error);
    QString outputSection(bool& error);
    // The text of the enabled plane-wave box or periodic plane-wave box.
    QString planeWaveSection(CFDTDPlaneWave* box, bool& error);
    QString huygensBoxSection(bool& error);
    QString pbcRtBoxSection();
    // The Material section's error lines of the tabulated materials of the
    // bodies whose permittivity has a positive imaginary part (a gain),
    // naming the material, the direction and the frequencies.
    QString gainMaterialLines(bool& error) const;
    // The Source section's error lines of the wave ports that the case
    // writer cannot place or that the solver would refuse, each naming the
    // port and the reason.
    QString wavePortLines(bool& error);
    // The Fine Mesh section's lines of the enabled fine-mesh regions that
    // the case writer would leave out or the solver refuse (not a body, a
    // box with its overlap layers beyond the mesh lines, outside the grid
    // or less than 2 cells thick, a division that is not odd or would make
    // more lines or cells than a case holds, a negative overlap count, a
    // box shared with another region), each naming the model, the element
    // and the value.
    QString fineMeshRegionProblems(bool& error);
    // A warning for every conductor without faces (a zero-thickness PEC
    // wire) that does not wholly run along mesh lines, naming the model and
    // how much of its length (with the copies the writer takes) becomes
    // cell edges.
    void noteOffGridWires();
    // A warning for every conductor without thickness (a PEC sheet or wire)
    // that a later model with a material covers in part or whole, naming
    // both models and the share of the sheet's area (the length of the
    // wire) that is no metal, since the later model gives the material
    // there.
    void noteCoveredConductors();
    // A warning for every two separate conductors without thickness (wires
    // and sheets) that lie one cell apart where the solver's node rule
    // makes the edge between them metal (two wires on neighbouring lines, a
    // wire one cell from a strip narrower than a cell or from a sheet's
    // edge on the wire's own line, two sheets whose outlines run one above
    // the other or side by side in one plane, any such pair inside a
    // fine-mesh region), naming both models and the first such edge.  An
    // edge in a third such conductor that touches both is where they meet.
    // The bodies are those the writer cuts, each copy on its own; within
    // one body, or between two that touch, an edge counts where its own
    // line crosses them at both nodes and runs through free space between
    // (a slot one cell wide in one sheet, two wires that meet at one end
    // and run one cell apart).
    void noteJoinedConductors();
    // A warning for every point monitor that lies midway between two mesh
    // lines of an axis (within the drawing tolerance), naming the monitor,
    // the axis, the two lines and the line the writer's nearest-line walk
    // reads it at (the upper one).
    void noteTiedPointMonitors();
    // A warning for every lumped port with edges in a PEC model, as the
    // writer judges them (CFDTDPreCalThread::lumpedPortMetal), naming the
    // port and the model: every edge in a body with faces (the metal shorts
    // the port), every edge on a conductor without faces (the port's load
    // cuts the wire), or edges at its ends in a body with faces, which the
    // writer leaves out (with their length and the port as written).
    void noteLumpedPortsInMetal();

    // One face row of the Domain section.
    QString boundaryFaceText(int32_t condition, int32_t padding, bool periodic, bool& error) const;
    // The four lines of one axis in the Cell section.
    QString axisCellText(int axis) const;
    // Names the narrowest cell of the grid (axis, index, its two lines), as
    // the one that sets a time step dt at which the waveform takes samples,
    // more than a case holds.
    QString narrowestCellText(double dt, double samples) const;

    // The index of the mesh line nearest to the coordinate on axis 0, 1 or
    // 2, equal distances going to the higher line; -1 for another axis or
    // an axis without lines.
    int nearestMeshLine(int axis, double coordinate) const;
    // The smallest and largest width between neighbouring lines of each
    // axis; both -1 for an axis with fewer than two lines.
    void cellSizeRange(double smallest[3], double largest[3]) const;

    // The time step in seconds found by the Excitation Source section; 0
    // before.
    double timeStep() const { return m_timeStep; }

    // A number as the report writes it.
    static QString number(double value);
    // & < > as HTML entities; other characters unchanged.
    static QString escapeHtml(const QString& text);
    // How far a point monitor may lie from the middle of the cell between
    // two lines and still count as midway (the point is a float).
    static double midwayTolerance(double low, double high);

private:
    const std::vector<double>& lines(int axis) const;
    // Sets a placer up as the case-file writer does: this project's models,
    // domain, plane wave and mesh lines.
    void setUpPlacer(CFDTDPreCalThread& placer) const;
    int32_t padLow(int axis) const;
    int32_t padHigh(int axis) const;
    // Absolute cell indices of a grid box in the padded grid; false when
    // the box is collapsed on an axis.
    bool absoluteCellRange(const CFDTDGridBox& box, int32_t range[6]) const;
    QString cellRangeLines(const int32_t range[6]) const;
    // Whether a model is a single body with a body, and then its box.
    bool modelBox(const CFDTDModel* model, double low[3], double high[3]) const;
    bool insideDomain(const double low[3], double high[3]) const;
    // Red lines for the unit indices of a model's accessory or lumped
    // element that lie outside their tables; error is set for each.
    QString sourceUnitProblems(const CFDTDModel* model, bool& error) const;
    QString outputProblems(const CFDTDModel* model, bool& error) const;
    // A note for an enabled field output whose FrequencyDomain gives no
    // unit, saying what it records in the frequency domain instead.
    void noteFrequencyDomainWithoutUnit(const CFDTDModel& model, const CFDTDOutputField& field);
    // Calls visit for the model's body and for each copy the case writer
    // takes (those that reach into the domain); returns how many copies it
    // has. Copies made here are dropped again.
    int visitBodies(CFDTDSingle* single, const std::function<void(const Modeller::Body&)>& visit) const;
    // The ends and length of an edge, and the one axis along which it runs
    // straight (within the tolerance), -1 for a curved or slanted edge;
    // false when the edge cannot be measured.
    static bool measureEdge(const Modeller::Edge& edge, double tolerance, Modeller::Vec3& a, Modeller::Vec3& b,
                            double& length, int& axis);

    ParameterTable* m_parameterTable = nullptr;
    CFDTDModelList* m_modelList = nullptr;
    CFDTDDomain* m_domain = nullptr;
    CFDTDFrequency* m_frequency = nullptr;
    CFDTDHuygensBox* m_huygensBox = nullptr;
    CFDTDPBCRTBox* m_pbcRtBox = nullptr;
    CFDTDPlaneWave* m_planeWave = nullptr;
    CFDTDPBCPlaneWave* m_pbcPlaneWave = nullptr;
    CFDTDParallel* m_parallel = nullptr;
    std::vector<double>* m_meshLines[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<CFDTDPCFSetting> m_pcfSetting;
    double m_timeStep = 0.0;
    QString m_timingLine;
    QStringList m_warnings;
    QStringList m_notes;
    QStringList m_modelErrors;
    QStringList m_meshLineErrors;
};
