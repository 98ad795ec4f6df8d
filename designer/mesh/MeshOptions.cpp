#include "MeshOptions.h"

#include <QDomElement>
#include <QString>

int32_t optSavingPrecision = 7;
int32_t optFreqLevel = 4;
int32_t optEdgeLevel = 3;
int32_t optBoxingOptions = 0;

void resetMeshOptions()
{
    optSavingPrecision = 7;
    optFreqLevel = 4;
    optEdgeLevel = 3;
    optBoxingOptions = 0;
}

void readMeshOptions(const QDomElement& options)
{
    for (QDomElement child = options.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("MeshSearching")) {
            if (child.hasAttribute(QStringLiteral("mode")))
                optBoxingOptions = child.attribute(QStringLiteral("mode")).toInt() == 1 ? 5 : 0;
        } else if (tag == QLatin1String("SurfMesh")) {
            if (child.hasAttribute(QStringLiteral("edgeLevel")))
                optEdgeLevel = child.attribute(QStringLiteral("edgeLevel")).toInt();
            if (child.hasAttribute(QStringLiteral("freqLevel")))
                optFreqLevel = child.attribute(QStringLiteral("freqLevel")).toInt();
        } else if (tag == QLatin1String("Saving")) {
            if (child.hasAttribute(QStringLiteral("precision")))
                optSavingPrecision = child.attribute(QStringLiteral("precision")).toInt();
        }
    }
}
