#include "MeshOptions.h"

#include <QDomElement>
#include <QString>

#include "frame/SceneNumbers.h"

int32_t optSavingPrecision = 7;
int32_t optFreqLevel = 4;
int32_t optEdgeLevel = 3;
int32_t optBoxingOptions = 0;
double optMaxEdgeRatio = 5.0;

void resetMeshOptions()
{
    optSavingPrecision = 7;
    optFreqLevel = 4;
    optEdgeLevel = 3;
    optBoxingOptions = 0;
    optMaxEdgeRatio = 5.0;
}

void readMeshOptions(const QDomElement& options)
{
    for (QDomElement child = options.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("MeshSearching")) {
            if (child.hasAttribute(QStringLiteral("mode")))
                optBoxingOptions = SceneNumbers::wholeNumber(child, "mode") == 1 ? 5 : 0;
        } else if (tag == QLatin1String("SurfMesh")) {
            optEdgeLevel = SceneNumbers::wholeNumber(child, "edgeLevel", optEdgeLevel);
            optFreqLevel = SceneNumbers::wholeNumber(child, "freqLevel", optFreqLevel);
        } else if (tag == QLatin1String("Domain")) {
            optMaxEdgeRatio = SceneNumbers::number(child, "maxedgeratio", optMaxEdgeRatio);
        } else if (tag == QLatin1String("Saving")) {
            optSavingPrecision = SceneNumbers::wholeNumber(child, "precision", optSavingPrecision);
        }
    }
}
