#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "PortModeTable.h"
#include "frame/CFDTDObject.h"
#include "frame/ExpressionValue.h"

class CFDTDDomain;
class CFDTDFrequency;
class CFDTDModel;
class CFDTDModelList;
class QDomDocument;
class QDomElement;
namespace PortModeGrid {
struct AnalyticMode;
struct Sampler;
} // namespace PortModeGrid

// One mode chosen for a port: its kind (PortModeKind) and its position in
// that kind's mode list.
struct SelectedMode {
    int32_t kind = 0;
    int32_t index = 0;
};

// The waveguide-port part of a port excitation or a port output: what the
// project says about the port (analytic or tabulated modes, the analytic
// kinds wanted, terminator, sense, normal axis, side conditions, band,
// tabulated modes and their placement, selected modes), and, once the case
// writer places it on the grid, its cross-section, its guide and its
// computed modes.
//
// The in-plane axes follow the normal axis: normal x -> (y, z), normal y ->
// (z, x), normal z -> (x, y). The first in-plane axis (h) runs along the
// rows of every table, the second (v) along the columns.
//
// CFDTDObject is a virtual base: inside its owner the port shares the one
// object part (name, id) of the owner's other base; the owner names it.
class CFDTDPort : public virtual CFDTDObject {
public:
    // Defaults of a port read from nothing; the band is Min = Max = 0 GHz,
    // so an analytic port without a "Frequency" child admits no mode.
    explicit CFDTDPort(const QString& name = QString());
    ~CFDTDPort() override;

    // Reads the port's attributes and children from its owner's element.
    void readXml(const QDomElement& element) override;
    // Adds the port's attributes and children to its owner's element, in
    // the form readXml reads ("positive" last, so that it is the port's).
    using CFDTDObject::writeXml;
    void writeXml(QDomDocument& document, QDomElement& element) const;
    // Copies every project setting of the other port (band, side codes,
    // placement, tables, selection); nothing of the grid placement.
    void copyFrom(const CFDTDPort& other);

    void setModel(CFDTDModel* model) { m_model = model; }
    CFDTDModel* model() const { return m_model; }

    bool isAnalytic() const { return m_analytic; }
    // The port's band (its Frequency element's Min and Max) in hertz: its
    // TE and TM modes are those whose cut-off lies in it.
    void bandInHertz(double& fmin, double& fmax) const;
    int32_t enabledMode() const { return m_enabledMode; }
    void setEnabledMode(int32_t mask) { m_enabledMode = mask; }
    bool hasTerminator() const { return m_terminator; }
    int32_t shape() const { return m_shape; }
    bool isPositive() const { return m_positive; }
    void setPositive(bool positive) { m_positive = positive; }
    bool isVc() const { return m_vc; }
    int32_t direction() const { return m_direction; }
    void boundaries(int32_t& bc1N, int32_t& bc1P, int32_t& bc2N, int32_t& bc2P) const;
    void setBoundaries(int32_t bc1N, int32_t bc1P, int32_t bc2N, int32_t bc2P);
    void crossSectionIndices(int32_t& crossIdx, int32_t& starth, int32_t& startv, int32_t& hlength,
                             int32_t& vlength) const;
    // The guide: reference point (corner or centre) as floats, the two
    // widths (project unit) and the circle's symmetry code.
    void guideGeometry(float origin[3], double& width1, double& width2, int32_t& symmetry) const;
    const CFDTDFrequency& frequency() const { return *m_frequency; }
    CFDTDFrequency& frequency() { return *m_frequency; }
    std::vector<SelectedMode> selectedModes() const { return m_selection; }

    // Mode lists: the cut-offs (Hz) and indices of the TE ("TEE1") and TM
    // ("TMH1") entries in order, and the number of TEM modes ("TEME1").
    void teCutoffs(int& count, std::vector<double>& cutoffs) const;
    void teModes(int& count, std::vector<double>& cutoffs, std::vector<int32_t>& indices) const;
    void tmCutoffs(int& count, std::vector<double>& cutoffs) const;
    void tmModes(int& count, std::vector<double>& cutoffs, std::vector<int32_t>& indices) const;
    int distributionCount(int* count = nullptr) const;

    // A component table by its XML name ("TEE1" ... "TEMPHI"); null for
    // another name.
    PortModeTable* table(const QString& name);
    const PortModeTable* table(const QString& name) const;
    const TTEMode& teMode() const { return *m_teMode; }
    const TTMMode& tmMode() const { return *m_tmMode; }
    const TTEMMode& temMode() const { return *m_temMode; }

    // --- The cross-section on the grid ---------------------------------

    // Keeps a copy of the body (when one is given) and each other argument
    // that is given, drops a stale outer region, then moves the copy off its
    // mesh line by 1 % of the neighbouring cell, which also sets direction
    // and crossIdx.
    void setGeometry(const Modeller::Body* body, CFDTDModelList* models, const CFDTDDomain* domain,
                     const std::vector<double>* x, const std::vector<double>* y,
                     const std::vector<double>* z);
    // The nearest mesh line of the axis (a coordinate midway between two
    // lines gets the higher one); -1 for another axis or no lines.
    int nearestLineIndex(int axis, double coordinate) const;
    // The material or PEC body at the point, the later model winning;
    // none (and outside set) when the point touches the outer region.
    CFDTDModel* findModelAt(const Modeller::Vec3& point, bool& outside) const;
    // positive, inverted when the carrying body's face normal points along
    // a negative axis.
    bool effectivePositive() const;
    // The cross-section of the entity on the grid and the medium at its
    // centre (absolute eps and mu); false when the entity is no face
    // perpendicular to an axis.
    bool findCrossSection(const Modeller::Entity* entity, int& starth, int& startv, int& hlength,
                          int& vlength, int& direction, double& area, double& eps, double& mu);
    // The face window with its outer region, then the two edge tables.
    void locateTabulatedCells();
    // The two edge tables: hEdge (hlength - 1) x vlength and vEdge hlength
    // x (vlength - 1), row-major in the h index.
    void edgeTables(const std::vector<int32_t>*& hEdge, const std::vector<int32_t>*& vEdge) const;
    void allocateTables();
    void freeTables();

    // --- The conductor map and the voltage and current paths ------------

    // The face window, the PEC test and, when it passes, the outer region;
    // then every node and edge flagged free (0) or conductor (1), the side
    // codes applied and the conductor regions numbered in scan order.
    void locateCells();
    // True when every window line (h lines hs .. he, then v lines vs .. ve,
    // each reaching 1.0 beyond the window) enters and leaves the face only
    // at PEC walls, and at least one line crosses the face. The point gives
    // the face's plane on the normal axis.
    bool faceBoundedByPec(int direction, const Modeller::Vec3& planePoint, int hs, int vs, int he, int ve) const;
    // The side codes: 0 and 1 make a side conductor, 4 makes its free
    // entries open (-1), other codes leave it.
    void applySideBoundaries();
    // Numbers the connected conductor regions 1, 2, ... in scan order.
    void labelConductors();
    // Gives label to every unlabelled conductor node reachable from (i, j)
    // across edges that are not free; an explicit stack, no recursion.
    void fillConductorLabel(int i, int j, int32_t label);
    // The voltage path: the conductor-1 end (start) and the conductor-2 end
    // (end) as window-relative (x, y, z) triples; all zero when there is no
    // path.
    void vcWindow(int& sx, int& sy, int& sz, int& ex, int& ey, int& ez) const;
    // The current loop: the cell-centre points around conductor region 2,
    // counter-clockwise in the (h, v) plane, as window-relative (x, y, z)
    // triples; empty when there is none.
    void vcPathCells(std::vector<std::array<int32_t, 3>>& cells) const;
    // The fill of the current loop's outside, from (r, c), on a rows x cols
    // grid row-major; an explicit stack.
    static void fillOutside(std::vector<int32_t>& grid, int rows, int cols, int r, int c);
    // How many of the eight neighbours of point (p, q) of the rows x cols
    // point grid count as outside.
    static int outsideNeighbourCount(const std::vector<int32_t>& points, int rows, int cols, int p, int q);

    const std::vector<int32_t>& nodeFlags() const { return m_nodeFlags; }
    const std::vector<int32_t>& conductorLabels() const { return m_conductorLabels; }
    int32_t conductorCount() const { return m_conductorCount; }
    // The sense of the instance last placed by setGeometry: positive,
    // inverted when that instance's face normal points along a negative
    // axis; the port's setting before any instance is placed.
    bool instancePositive() const { return m_instancePlaced ? m_instancePositive : m_positive; }

    const Modeller::Body& portBody() const { return m_portBody; }
    const Modeller::Body& outerRegion() const { return m_outerRegion; }
    int tableRows() const { return m_tableRows; }
    int tableCols() const { return m_tableCols; }

    // --- Modes ---------------------------------------------------------

    // Recomputes the analytic TE and TM tables and the guide; clears the
    // TEM tables.
    void computeModes();
    // Why the last computeModes() built no analytic tables although the
    // band admits modes (a table larger than a case can hold), or empty.
    const QString& modeRefusal() const { return m_modeRefusal; }
    void computeRectTeModes(double o1, double o2, double eps, double mu);
    void computeRectTmModes(double o1, double o2, double eps, double mu);
    static void sortModesByCutoff(PortModeTable& key, PortModeTable& t2, PortModeTable& t3, PortModeTable* t4,
                                  PortModeTable* t5);
    // One component of one mode: the table's sizes, its sample positions
    // along the two in-plane axes (project unit) and its samples as floats,
    // row-major. False (and no arrays) for an unknown code, a mode index
    // outside the kind's list, or a port without normal axis or lines.
    bool teModeField(int modeIndex, int code, int& rows, int& cols, std::vector<double>& c1,
                     std::vector<double>& c2, std::vector<float>& values) const;
    bool tmModeField(int modeIndex, int code, int& rows, int& cols, std::vector<double>& c1,
                     std::vector<double>& c2, std::vector<float>& values) const;
    bool temModeField(int modeIndex, int code, int& rows, int& cols, std::vector<double>& c1,
                      std::vector<double>& c2, std::vector<float>& values) const;
    // The normalisation integral of one mode (m^2); 0 for another kind.
    // False through ok for a mode index outside the kind's list.
    double modeNormalization(int kind, int modeIndex, bool* ok = nullptr) const;

    // The circle recognition and the circular modes.
    void recognizeCircle();
    void computeCircTeModes(double c1, double c2, double eps, double mu);
    void computeCircTmModes(double c1, double c2, double eps, double mu);
    int32_t circleSymmetry() const { return m_circleSymmetry; }
    const ExpressionPoint& guideOrigin() const { return m_guideOrigin; }
    double guideWidth1() const { return m_guideWidth1; }
    double guideWidth2() const { return m_guideWidth2; }

private:
    const std::vector<double>* lines(int axis) const;
    // Normal axis of the entity's first face (carried by the body's
    // placement), its normal and first vertex; -1 for no axis-aligned face,
    // -2 for no face at all.
    static int faceAxis(const Modeller::Entity& entity, Modeller::Vec3& normal, Modeller::Vec3& vertex);
    void shiftOffMeshLine();
    // When the face window builds its outer region.
    enum class OuterRule { Never, Always, WhenPecBounded };
    // The clipped face window and (by the rule) its outer region; false
    // when the face is not axis-aligned.
    bool faceWindow(OuterRule rule);
    // The flag of one window point: conductor (1) or free (0), the medium
    // judged on the axis.
    int32_t classifyPoint(const Modeller::Vec3& point, int axis) const;
    // Sample positions along an in-plane axis of the window.
    bool axisLines(int& a1, int& a2, const std::vector<double>*& l1, const std::vector<double>*& l2) const;
    std::vector<double> positions(int inPlaneAxis, bool centres) const;
    bool modeField(const PortModeTable* tables[7], const bool centres[7][2], int modeIndex, int code,
                   int& rows, int& cols, std::vector<double>& c1, std::vector<double>& c2,
                   std::vector<float>& values) const;
    // Absolute eps and mu; false when the cross-section is not found.
    bool modelCrossSection(double& eps, double& mu);
    // The start of an analytic TE (kModeTE) or TM (kModeTM) build: the
    // kind's five tables are emptied; when the kind is enabled and the port
    // has its lines, modesFor (given the metres per project unit and the
    // band in Hz) lists the modes, the five tables are allocated for them on
    // their staggered positions, every entry takes its mode's cut-off and
    // indices, and the sampler gets the window's positions. False when the
    // kind is not built.
    using AnalyticModeList =
        std::function<std::vector<PortModeGrid::AnalyticMode>(double sigma, double fmin, double fmax)>;
    bool setUpAnalyticTables(int32_t kind, const AnalyticModeList& modesFor,
                             std::vector<PortModeGrid::AnalyticMode>& modes, PortModeGrid::Sampler& sampler,
                             double& sigma);
    // The end of the build: every mode of the kind's tables divided by its
    // electric or its magnetic maximum (by table), then the modes sorted by
    // cut-off.
    void scaleAnalyticTables(int32_t kind, const std::vector<double>& eMax, const std::vector<double>& hMax);

    // Settings read from the project.
    bool m_analytic = false;
    int32_t m_enabledMode = 7;
    bool m_terminator = true;
    int32_t m_shape = 0;
    bool m_positive = true;
    int32_t m_direction = -1;
    bool m_vc = true;
    int32_t m_bc1N = 0, m_bc1P = 0, m_bc2N = 0, m_bc2P = 0;
    std::unique_ptr<CFDTDFrequency> m_frequency;
    int32_t m_crossIdx = 0, m_starth = 0, m_startv = 0, m_hlength = 0, m_vlength = 0;
    PortModeTable m_tables[15];
    QString m_modeRefusal;
    std::unique_ptr<TTEMode> m_teMode;
    std::unique_ptr<TTMMode> m_tmMode;
    std::unique_ptr<TTEMMode> m_temMode;
    std::vector<SelectedMode> m_selection;
    CFDTDModel* m_model = nullptr;

    // The placement on the grid.
    Modeller::Body m_portBody;
    Modeller::Body m_outerRegion;
    CFDTDModelList* m_modelList = nullptr;
    const CFDTDDomain* m_domain = nullptr;
    const std::vector<double>* m_lines[3] = {nullptr, nullptr, nullptr};
    std::vector<int32_t> m_nodeFlags, m_hEdgeFlags, m_vEdgeFlags, m_conductorLabels;
    int m_tableRows = 0, m_tableCols = 0;
    int32_t m_conductorCount = 0;
    bool m_instancePositive = true;
    bool m_instancePlaced = false;

    // The guide.
    ExpressionPoint m_guideOrigin;
    double m_guideWidth1 = 0.0, m_guideWidth2 = 0.0;
    int32_t m_circleSymmetry = 0;
};
