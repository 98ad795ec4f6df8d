#include "CFDTDOperationSweepPath.h"

#include <vector>

#include "frame/CFDTDSingle.h"
#include "Modeller_Make.h"
#include "Modeller_Ops.h"
#include "Modeller_Query.h"

CFDTDOperationSweepPath::CFDTDOperationSweepPath() : CFDTDOperationSweep(QStringLiteral("SweepPath")) {}

Modeller::Body CFDTDOperationSweepPath::apply(CFDTDModel* model, int faceIndex)
{
    if (sources().indexOf(model) < 0 || targets().count() != 1)
        return Modeller::Body();
    auto* path = dynamic_cast<CFDTDSingle*>(targets().at(0));
    auto* single = dynamic_cast<CFDTDSingle*>(model);
    if (!path || !path->hasBody() || !single || !single->hasBody())
        return Modeller::Body();
    const Modeller::SweepOptions options = sweepOptions(faceIndex >= 0);
    Modeller::Body body = single->body();
    Modeller::Body swept;
    Modeller::Outcome outcome = Modeller::Outcome::success();
    if (faceIndex < 0) {
        outcome = Modeller::sweepAlongPath(body, path->body(), options, swept);
        if (outcome.ok()) {
            (void)Modeller::bodyTo2d(swept);
            body = swept;
        }
    } else {
        std::vector<Modeller::Face> faces;
        if (!Modeller::getFaces(body, faces).ok() || faceIndex >= static_cast<int>(faces.size()))
            return Modeller::Body();
        outcome = Modeller::sweepAlongPath(faces[faceIndex], path->body(), options, swept);
        if (outcome.ok()) {
            double volume = 0.0;
            // A body that is just the profile face gives the swept solid;
            // any other body is united with it.
            const bool onlyTheFace = faces.size() == 1 && Modeller::volumeOf(body, volume).ok() &&
                                     volume == 0.0;
            if (onlyTheFace) {
                body = swept;
            } else {
                Modeller::Body tool = swept;
                outcome = Modeller::unite(tool, body);
            }
        }
    }
    if (!outcome.ok()) {
        consoleLine(QStringLiteral("Warning: sweeping model %1 along model %2 failed: %3; the body is left "
                                   "unchanged.")
                        .arg(single->name(), path->name(), QString::fromStdString(outcome.message())));
        return Modeller::Body();
    }
    single->setBody(body);
    return Modeller::Body();
}
