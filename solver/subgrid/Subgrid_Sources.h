// The source vectors of the voltage and current excitations inside a
// sub-grid: weighted vectors over its E unknowns (voltage paths) and H
// unknowns (current loops), one pair per group of sources whose first
// delays agree within half a time step.
#pragma once

#include <vector>

#include "sources/Excitation_Source.h"

struct Subgrid_Record;
struct Subgrid_SolverState;

// Builds state.eSources from Subgrid_VoltageLists[s] and state.hSources
// from Subgrid_CurrentLists[s] (lists that do not exist count as empty).
void Subgrid_BuildSources(Subgrid_SolverState& state, const Subgrid_Record& record, int nE, int nH, int s);

// The two builders on explicit lists.  A step whose fine position lies
// outside the refined box's lattice is refused with a message naming the
// sub-grid and the position, and contributes nothing.
void Subgrid_BuildVoltageSources(const std::vector<ExcitationVoltageRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& record, int nE, int s);
void Subgrid_BuildCurrentSources(const std::vector<ExcitationCurrentRecord>& list, Subgrid_SolverState& state,
                                 const Subgrid_Record& record, int nH, int s);
