#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "CFDTDObject.h"
#include "ExpressionValue.h"

class CFDTDModel;
class CFDTDModelList;
class CFDTDSingle;
class QDomElement;

// One layer body of an FSS stack: its z range (project length unit), its
// layer number and whether it is a sheet, and its model (not owned).
struct FSSLayer {
    double bottom = 0.0;
    double top = 0.0;
    int32_t index = 0;
    int32_t isSheet = 0;
    CFDTDSingle* model = nullptr;
};

// The settings of a frequency-selective-surface analysis: a stack of
// dielectric slabs and thin perfectly conducting sheets over a rectangular
// unit cell, taken from the project's plain single bodies along z. It
// checks the stack and writes the input files of the external analysis.
class CFDTDFSS : public CFDTDObject {
public:
    // Largest sampling per axis of the sheet rasters.
    static constexpr int32_t kMaxSampling = 1024;

    CFDTDFSS();
    ~CFDTDFSS() override;

    // The project's model list (not owned).
    void setModelList(CFDTDModelList* models) { m_models = models; }

    // The "FSS" element: the children "Excited" (mode), "Scan" (mode,
    // fix1, fix2; "Vary" with start, end, step), "GND" (enabled) and
    // "Dimemsion" (skewAngle, truncated toward zero; "X" and "Y" with
    // sampling and "Min" and "Max" with value and unit), in document order;
    // a later element overwrites an earlier one; a missing attribute reads
    // as 0.
    void readXml(const QDomElement& element) override;

    // Refills the layers from the plain single bodies of the model list
    // (no accessory or lumped element, a material or PEC, a body), sorted by
    // bottom, then top.
    void collectLayers();
    // The checks of the stack; true when it is valid. The messages are
    // appended to texts.
    bool validate(QStringList& texts);
    // Writes the project-name files, the parameter file N.ip1 and the sheet
    // rasters into folder (N its last component); false, with a console
    // line naming the file, when something could not be written.
    bool generate(const QString& folder);
    // One raster file of the given sheet models; false when it cannot be
    // written.
    bool writeLayerFile(const QString& path, const std::vector<CFDTDSingle*>& sheets) const;

    const std::vector<FSSLayer>& layers() const { return m_layers; }
    int32_t excitedMode() const { return m_excitedMode; }
    int32_t scanMode() const { return m_scanMode; }
    int32_t groundEnabled() const { return m_groundEnabled; }
    int32_t skewAngle() const { return m_skewAngle; }
    int32_t xSampling() const { return m_xSampling; }
    int32_t ySampling() const { return m_ySampling; }
    double fix1() const { return m_fix1; }
    double fix2() const { return m_fix2; }
    void vary(double& start, double& end, double& step) const;
    const ExpressionValue& xMin() const { return m_xMin; }
    const ExpressionValue& xMax() const { return m_xMax; }
    const ExpressionValue& yMin() const { return m_yMin; }
    const ExpressionValue& yMax() const { return m_yMax; }

private:
    bool writeIp1(const QString& path);

    int32_t m_excitedMode = 1;
    int32_t m_scanMode = 1;
    double m_fix1 = 1.0;
    double m_fix2 = 0.0;
    double m_varyStart = 1.0;
    double m_varyEnd = 10.0;
    double m_varyStep = 1.0;
    int32_t m_groundEnabled = 0;
    int32_t m_skewAngle = 90;
    ExpressionValue m_xMin, m_xMax, m_yMin, m_yMax;
    int32_t m_xSampling = 64;
    int32_t m_ySampling = 64;
    CFDTDModelList* m_models = nullptr;
    std::vector<FSSLayer> m_layers;
};
