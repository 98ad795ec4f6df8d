#pragma once

#include "CFDTDOperationSelf.h"
#include "CFDTDSourceFaces.h"
#include "Modeller_Outcome.h"

// Common part of "RemoveFace" and "UncoverFace": each "Source" names a
// model and, with "face", one face of its body (by position in the body's
// face list). apply() takes the model's faces once, acts on each chosen face
// in range once, and turns the body into a sheet body; only single models
// change.
class CFDTDOperationFaceChoice : public CFDTDOperationSelf {
public:
    explicit CFDTDOperationFaceChoice(const QString& name) : CFDTDOperationSelf(name, nullptr) {}

    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    void resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                      CFDTDObjectList* models) override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const CFDTDSourceFaces& faces() const { return m_faces; }

protected:
    // Removes or uncovers one face of the body.
    virtual Modeller::Outcome changeFace(Modeller::Body& body, const Modeller::Face& face) const = 0;

private:
    CFDTDSourceFaces m_faces;
};
