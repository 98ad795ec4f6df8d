#include "CFDTDOperationSolidify.h"

#include <vector>

#include "frame/CFDTDSingle.h"
#include "Modeller_Advanced.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"
#include "Modeller_Topology.h"

CFDTDOperationSolidify::CFDTDOperationSolidify() : CFDTDOperationMulti(QStringLiteral("Solidify"), nullptr) {}

Modeller::Body CFDTDOperationSolidify::apply(CFDTDModel* model, int)
{
    if (sources().indexOf(model) < 0 || targets().count() == 0)
        return Modeller::Body();
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!single)
        return Modeller::Body();
    Modeller::Body body = single->body();
    if (body.isNull())
        (void)Modeller::makeEmptyBody(body);
    CFDTDObjectList& list = targets();
    for (int t = 0; t < list.count(); ++t) {
        auto* target = dynamic_cast<CFDTDSingle*>(list.at(t));
        if (!target || !target->hasBody())
            continue;
        std::vector<Modeller::Face> faces;
        if (!Modeller::getFaces(target->body(), faces).ok() || faces.empty())
            continue;
        Modeller::Body copy;
        if (Modeller::copyBody(target->body(), copy).ok())
            (void)Modeller::combineBody(copy, body);
    }
    const Modeller::Outcome sewn = Modeller::sewAndSolidify(body);
    if (!sewn.ok())
        consoleLine(QStringLiteral("Warning: solidifying model %1: %2.")
                        .arg(single->name(), QString::fromStdString(sewn.message())));
    (void)Modeller::mergeCoplanarFaces(body);

    // Faces that border a free edge (an edge used once) go.
    std::vector<Modeller::Face> faces;
    (void)Modeller::getFaces(body, faces);
    for (const Modeller::Face& face : faces) {
        std::vector<Modeller::Edge> edges;
        (void)Modeller::getEdges(face, edges);
        for (const Modeller::Edge& edge : edges) {
            std::vector<Modeller::Edge> uses;
            if (Modeller::getCoedges(body, edge, uses).ok() && uses.size() < 2) {
                (void)Modeller::removeFace(body, face);
                break;
            }
        }
    }

    faces.clear();
    (void)Modeller::getFaces(body, faces);
    int32_t kind = 3;
    for (const Modeller::Face& face : faces) {
        bool sheet = false;
        if (Modeller::isSheetFace(body, face, sheet).ok() && sheet) {
            kind = 2;
            break;
        }
    }
    single->setBody(body);
    single->setGeometryKind(kind);
    return Modeller::Body();
}
