/*
 * Holds the option values shared by the whole process and fills them from the children of a
 * project element. The variables start at their defaults, resetMeshOptions restores those, and
 * readMeshOptions lays the given attributes over whatever is current. Reading a second project
 * without a reset in between therefore keeps values of the first that the second does not mention.
 */
#include "MeshOptions.h"

#include <QDomElement>
#include <QString>

#include "frame/SceneNumbers.h"
#include "frame/SceneReading.h"

// These starting values are repeated in resetMeshOptions; a changed default has to be changed in
// both places.
int32_t optSavingPrecision = 7;
int32_t optFreqLevel = 4;
int32_t optEdgeLevel = 3;
int32_t optBoxingOptions = 0;
double optMaxEdgeRatio = 5.0;
double optMaxRatio = 10.0;
double optMaxGlobalRatio = 20.0;
double optMaxGlobalDRatio = 10.0;
double optMaxCellsPerWavelength = 200.0;
double optMinCellsPerWavelength = 20.0;
double optCellsInFinestStructure = 2.0;
int32_t optMaxPeriod = 250;
double optConductorLevel = 1000.0;

void resetMeshOptions()
{
    optSavingPrecision = 7;
    optFreqLevel = 4;
    optEdgeLevel = 3;
    optBoxingOptions = 0;
    optMaxEdgeRatio = 5.0;
    optMaxRatio = 10.0;
    optMaxGlobalRatio = 20.0;
    optMaxGlobalDRatio = 10.0;
    optMaxCellsPerWavelength = 200.0;
    optMinCellsPerWavelength = 20.0;
    optCellsInFinestStructure = 2.0;
    optMaxPeriod = 250;
    optConductorLevel = 1000.0;
}

void readMeshOptions(const QDomElement& options)
{
    // Children are matched by tag in document order: unknown tags are passed over, and when a tag
    // repeats, the later one wins.
    for (QDomElement child = options.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("MeshSearching")) {
            // Mode 1 becomes 5 and any other number 0. The attribute test is needed because this
            // choice would otherwise overwrite the current value even when no mode is given.
            if (SceneReading::hasAttribute(child, QStringLiteral("mode")))
                optBoxingOptions = SceneNumbers::wholeNumber(child, "mode") == 1 ? 5 : 0;
            // The current value is handed in as the fallback, here and in the reads below.
            optMaxRatio = SceneNumbers::number(child, "maxratio", optMaxRatio);
            optMaxGlobalRatio = SceneNumbers::number(child, "maxglobalratio", optMaxGlobalRatio);
            optMaxGlobalDRatio = SceneNumbers::number(child, "maxglobaldratio", optMaxGlobalDRatio);
            optMaxCellsPerWavelength =
                SceneNumbers::number(child, "maxncellsperwavelength", optMaxCellsPerWavelength);
            optMinCellsPerWavelength =
                SceneNumbers::number(child, "minncellsperwavelength", optMinCellsPerWavelength);
            optCellsInFinestStructure =
                SceneNumbers::number(child, "ncellsinfineststructure", optCellsInFinestStructure);
        } else if (tag == QLatin1String("SurfMesh")) {
            optEdgeLevel = SceneNumbers::wholeNumber(child, "edgeLevel", optEdgeLevel);
            optFreqLevel = SceneNumbers::wholeNumber(child, "freqLevel", optFreqLevel);
        } else if (tag == QLatin1String("Domain")) {
            optMaxEdgeRatio = SceneNumbers::number(child, "maxedgeratio", optMaxEdgeRatio);
        } else if (tag == QLatin1String("AutoConvergentCondition")) {
            optMaxPeriod = SceneNumbers::wholeNumber(child, "maxPeriod", optMaxPeriod);
        } else if (tag == QLatin1String("Conductor")) {
            optConductorLevel = SceneNumbers::number(child, "level", optConductorLevel);
        } else if (tag == QLatin1String("Saving")) {
            optSavingPrecision = SceneNumbers::wholeNumber(child, "precision", optSavingPrecision);
        }
    }
}
