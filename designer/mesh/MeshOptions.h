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

// Settings of the mesh search ("MeshSearching"): read and kept, used by
// nothing of the case builder.
extern double optMaxRatio;               // "maxratio", 10
extern double optMaxGlobalRatio;         // "maxglobalratio", 20
extern double optMaxGlobalDRatio;        // "maxglobaldratio", 10
extern double optMaxCellsPerWavelength;  // "maxncellsperwavelength", 200
extern double optMinCellsPerWavelength;  // "minncellsperwavelength", 20
extern double optCellsInFinestStructure; // "ncellsinfineststructure", 2

// Largest number of periods of the convergence check ("AutoConvergentCondition",
// "maxPeriod"), written into the run-control extension of the case file.
extern int32_t optMaxPeriod;

// Electric conductivity from which a port cross-section cell counts as a
// conductor ("Conductor", "level").
extern double optConductorLevel;

// Sets every option to its default.
void resetMeshOptions();

// Overwrites the options for which the "Options" element gives an attribute;
// absent attributes leave the option as it was.
void readMeshOptions(const QDomElement& options);
