#pragma once

#include <cstdint>

class QDomElement;

// Process-wide mesh and output options of the case builder, read from the
// project's "Options" elements.

// Significant digits of numbers written as text ("Saving", "precision").
extern int32_t optSavingPrecision;
// Facet edges per free-space wavelength ("SurfMesh", "freqLevel").
extern int32_t optFreqLevel;
// Minimum grid lines per face direction when faceting ("SurfMesh", "edgeLevel").
extern int32_t optEdgeLevel;
// Boxing mode of the modeller's body-box queries: 0, or 5 when the project's
// "MeshSearching" "mode" is 1.
extern int32_t optBoxingOptions;

// Largest ratio between the padded extents of two axes that the domain's
// automatic padding accepts ("Domain", "maxedgeratio").
extern double optMaxEdgeRatio;

// Sets every option to its default.
void resetMeshOptions();

// Overwrites the options for which the "Options" element gives an attribute;
// absent attributes leave the option as it was.
void readMeshOptions(const QDomElement& options);
