#pragma once

#include <cstdint>
#include <vector>

#include "CFDTDBox.h"
#include "frame/ExpressionValue.h"
#include "Modeller_Entity.h"

class CFDTDHuygensBox;
class CFDTDKeyPointList;
class CFDTDModelList;
class CFDTDPBCPlaneWave;
class CFDTDPBCRTBox;
class CFDTDPlaneWave;
class QDomElement;

// The computational domain: the box the grid covers, the boundary condition
// of each of its six faces, the padding cells added outside the mesh lines
// on each face and the settings of the absorbing layers.
//
// Per-face values are kept in the order X0, Y0, Z0, X1, Y1, Z1 (face index
// 0 .. 5): the low face of axis a is a, its high face a + 3.
class CFDTDDomain : public CFDTDBox {
public:
    // Boundary condition codes (the solver's face kinds).
    enum Condition {
        Pec = 0, PecMirror = 1, Pmc = 2, PmcMirror = 3, Pml = 4, Mur = 5, Periodic = 6
    };
    // The case file keeps padding counts in 16 bits.
    static constexpr int32_t kMaxPaddingCells = 32767;
    // The element tag of face 0-5: "X0", "Y0", "Z0", "X1", "Y1", "Z1".
    static const char* faceTag(int face);

    CFDTDDomain();
    ~CFDTDDomain() override;

    // Every default: automatic range and padding on, padding 6 and PML on
    // every face, automatic PML settings (type 1, 6 layers, kappa 1,
    // alpha 0), k value 0, corners 0 in the current project unit, no body.
    void reset() override;

    // The references the domain reads; none is owned. Null key-point lists
    // or mesh lines read as an axis with default settings or without lines.
    void setKeyPointLists(const CFDTDKeyPointList* x, const CFDTDKeyPointList* y,
                          const CFDTDKeyPointList* z);
    void setModelList(CFDTDModelList* models) { m_modelList = models; }
    void setMeshLines(const std::vector<double>* x, const std::vector<double>* y,
                      const std::vector<double>* z);
    void meshLines(const std::vector<double>*& x, const std::vector<double>*& y,
                   const std::vector<double>*& z) const;

    // The four boxes placed in the padding; none is owned, any may be null.
    void setBoxes(CFDTDHuygensBox* huygens, CFDTDPlaneWave* planeWave, CFDTDPBCRTBox* rtBox,
                  CFDTDPBCPlaneWave* pbcPlaneWave);
    // The automatic placement of the four boxes (CFDTDGridBox::placeBoxes).
    void placeBoxes();

    // Reads the "Domain" element over the current values: the attributes
    // autorange, autoaddspace, pmlAuto, pmlType, pmlLayer (0 or absent keeps
    // the layer count), pmlK, pmlAlpha and kvalue (absent ones read 0), and
    // the face children X0 .. Z1 with "value", "unit" (absent: nm),
    // "distance" and "condition". The box corners are then set from the
    // corner points.
    void readXml(const QDomElement& element) override;

    // Layer count, kappa and alpha of the absorbing layers. Automatic: 6
    // layers, kappa 15 (1 when the plane-wave box or the periodic plane wave
    // is enabled), alpha
    // 0 when a PML face has no padding, else 1. Otherwise the stored values.
    void pmlParameters(int32_t& layers, double& kappa, double& alpha) const;

    double kValue() const { return m_kValue; }
    bool isAutoRange() const { return m_autoRange; }
    bool isAutoAddSpace() const { return m_autoAddSpace; }
    bool isPmlAuto() const { return m_pmlAuto; }
    int32_t pmlType() const { return m_pmlType; }

    // X0, X1, Y0 and Y1 are all periodic.
    bool isPeriodicXY() const;

    // Padding count and condition of a face index 0 .. 5 (X0, Y0, Z0, X1,
    // Y1, Z1); an index outside gives 0.
    int32_t distance(int face) const;
    void setDistance(int face, int32_t cells);
    int32_t condition(int face) const;

    int32_t distanceX0() const { return distance(0); }
    int32_t distanceY0() const { return distance(1); }
    int32_t distanceZ0() const { return distance(2); }
    int32_t distanceX1() const { return distance(3); }
    int32_t distanceY1() const { return distance(4); }
    int32_t distanceZ1() const { return distance(5); }
    void setDistanceX0(int32_t cells) { setDistance(0, cells); }
    void setDistanceY0(int32_t cells) { setDistance(1, cells); }
    void setDistanceZ0(int32_t cells) { setDistance(2, cells); }
    void setDistanceX1(int32_t cells) { setDistance(3, cells); }
    void setDistanceY1(int32_t cells) { setDistance(4, cells); }
    void setDistanceZ1(int32_t cells) { setDistance(5, cells); }
    int32_t conditionX0() const { return condition(0); }
    int32_t conditionY0() const { return condition(1); }
    int32_t conditionZ0() const { return condition(2); }
    int32_t conditionX1() const { return condition(3); }
    int32_t conditionY1() const { return condition(4); }
    int32_t conditionZ1() const { return condition(5); }

    // The corners as read, each coordinate with its own unit.
    const ExpressionPoint& lowerCorner() const { return m_lower; }
    const ExpressionPoint& upperCorner() const { return m_upper; }
    // Copy the point and set the box corner to it in the project unit (an
    // index outside the unit table gives NaN).
    void setLowerCorner(const ExpressionPoint& point);
    void setUpperCorner(const ExpressionPoint& point);

    // Total length of the low and of the high padding cells of axis 0, 1 or
    // 2: each cell grows from the edge cell of the mesh by the axis's ratio,
    // up to the larger of the axis's maximum cell size and the edge cells.
    // Both are 0 when the axis has fewer than two mesh lines.
    void paddingLength(int axis, double& low, double& high) const;

    // The padding cells of axis 0, 1 or 2 one by one, shaped as for
    // paddingLength but over the given mesh lines and key-point list (null:
    // the default settings) with the padding counts the domain holds on the
    // axis's two faces: low[i] is the width of the (i+1)-th cell below the
    // first line, high[i] that of the (i+1)-th cell above the last line.
    // Both are empty when there are fewer than two lines or an axis outside.
    void paddingWidths(int axis, const std::vector<double>* lines, const CFDTDKeyPointList* keys,
                       std::vector<double>& low, std::vector<double>& high) const;

    // Adds padding cells on the padded faces of the axis until target over
    // the padded extent is no more than optMaxEdgeRatio. It always ends: it
    // stops when both counts are 0, when a new cell would not be positive,
    // when the ratio is not positive, and when a face reaches
    // kMaxPaddingCells.
    void growPadding(int axis, double target);

    // Clears the padding of faces that are not PML and negative counts;
    // with automatic padding and at least two mesh lines on every axis,
    // every padded face gets 6 cells and the axes with a PML face grow
    // until no padded axis is more than optMaxEdgeRatio times shorter than
    // the longest padded extent of the other two. Running it again changes
    // nothing.
    void normalizePadding();

    // Bounding box of the model bodies (CFDTDModelList::boundingBox with
    // the mode), over every optimisation variant of the parameters the
    // operations use when the parameter table has optimisation on. Both
    // corners are (0, 0, 0) without a model list.
    void modelBounds(Modeller::Vec3& low, Modeller::Vec3& high, int mode) const;

    // Builds the body of the box: a cuboid, a sheet when one extent is flat
    // (not above 1e-5), no body when two or three are.
    void buildBody();
    // The built body, null when there is none.
    const Modeller::Body* body() const { return m_body.isNull() ? nullptr : &m_body; }

private:
    struct PaddingWalk;
    bool paddingWalk(int axis, PaddingWalk& walk) const;
    bool paddingWalk(int axis, const std::vector<double>* lines, const CFDTDKeyPointList* keys,
                     PaddingWalk& walk, std::vector<double>* lowWidths,
                     std::vector<double>* highWidths) const;
    void updateBoxCorners();

    bool m_autoRange = true;
    bool m_autoAddSpace = true;
    int32_t m_distance[6];
    int32_t m_condition[6];
    bool m_pmlAuto = true;
    int32_t m_pmlType = 1;
    int32_t m_pmlLayer = 6;
    double m_pmlK = 1.0;
    double m_pmlAlpha = 0.0;
    double m_kValue = 0.0;
    ExpressionPoint m_lower;
    ExpressionPoint m_upper;
    Modeller::Body m_body;
    CFDTDModelList* m_modelList = nullptr;
    const std::vector<double>* m_lines[3] = {nullptr, nullptr, nullptr};
    const CFDTDKeyPointList* m_keyPoints[3] = {nullptr, nullptr, nullptr};
    CFDTDHuygensBox* m_huygensBox = nullptr;
    CFDTDPlaneWave* m_planeWave = nullptr;
    CFDTDPBCRTBox* m_rtBox = nullptr;
    CFDTDPBCPlaneWave* m_pbcPlaneWave = nullptr;
};
