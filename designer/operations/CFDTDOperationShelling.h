#pragma once

#include <map>

#include "CFDTDOperationSelf.h"
#include "frame/ExpressionValue.h"

// "Shelling": gives a body a wall thickness t (child "Thickness"). A sheet
// body is thickened by |t| along its face normals (against them for
// t < 0); a solid body is hollowed: t > 0 keeps its outer surface and puts
// walls of thickness t inside it, t < 0 puts walls of thickness |t| outside
// it; the faces named under "IgnoreFaces" ("Face" with the model "id" and
// the face index "fid") are left open. |t| below 1e-5 turns the body into a
// sheet body. Group members are shelled with every face closed.
class CFDTDOperationShelling : public CFDTDOperationSelf {
public:
    CFDTDOperationShelling();
    ~CFDTDOperationShelling() override;

    QStringList referencedParameters() const override;
    void substituteParameters(const QMap<QString, QString>& replacements) override;
    void readXml(const QDomElement& element) override;
    QDomElement writeXml(QDomDocument& document) const override;
    void resolveLinks(const QDomElement& element, CFDTDObjectList* coordinateSystems,
                      CFDTDObjectList* models) override;
    Modeller::Body apply(CFDTDModel* model, int index = -1) override;

    const ExpressionValue& thickness() const { return m_thickness; }
    // The faces to leave open, by model (in model identity order), each
    // model's entries in reading order.
    const std::multimap<const CFDTDModel*, int32_t>& ignoreFaces() const { return m_ignoreFaces; }
    // The distinct face indices recorded for the model, in order.
    QVector<int32_t> openFaceIndices(const CFDTDModel* model) const;

private:
    ExpressionValue m_thickness;
    std::multimap<const CFDTDModel*, int32_t> m_ignoreFaces;
};
