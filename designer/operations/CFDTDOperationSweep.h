#pragma once

#include <QVector>

#include "CFDTDOperationMulti.h"
#include "CFDTDSourceFaces.h"
#include "Modeller_Advanced.h"

// Base of the sweeps: the sweep options ("draft_angle" and "twist_angle" in
// degrees, "rigid") and, on each "Source", the face of that model to sweep
// ("face"; -1 for the whole body). A model listed k times receives its k
// faces in document order on k successive applications, then starts again;
// the record of handed-out faces persists between builds.
class CFDTDOperationSweep : public CFDTDOperationMulti {
public:
    explicit CFDTDOperationSweep(const QString& name);

    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    void resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                      CFDTDObjectList* models) override;

    // The face to sweep for the model in this application, or -1.
    int32_t sourceFaceIndex(const CFDTDModel* model);

    // The options as the modeller takes them (angles in radians).
    Modeller::SweepOptions sweepOptions(bool solid) const;

    double draftAngle() const { return m_draftAngle; }
    double twistAngle() const { return m_twistAngle; }
    bool rigid() const { return m_rigid; }
    const CFDTDSourceFaces& faces() const { return m_faces; }

private:
    CFDTDSourceFaces m_faces;
    QVector<bool> m_faceUsed;
    double m_draftAngle = 0.0;
    double m_twistAngle = 0.0;
    bool m_rigid = false;
};
