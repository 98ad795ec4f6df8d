// One sub-grid of a box case with its system assembled and no sources, for
// the tests of the implicit step (permittivity 2 everywhere, or the
// record as a test set it up).
#pragma once

#include <gtest/gtest.h>

#include "sources/Excitation_Source.h"
#include "subgrid/Subgrid_System.h"
#include "subgrid_fixture.h"

struct AssembledSubgrid {
  Subgrid_Record r;
  Subgrid_ExchangeRecord ex;
  Subgrid_SolverState st;
};

// Builds and assembles the record b.r as it stands.
inline void assembleRecord(AssembledSubgrid& b) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(buildAll(b.r));
  testing::internal::GetCapturedStdout();
  Subgrid_VoltageLists.clear();
  Subgrid_CurrentLists.clear();
  Subgrid_AssembleSystem(b.r, b.ex, b.st, 0);
}

inline void assembleSubgrid(AssembledSubgrid& b, const BoxCase& c, double timeStep) {
  b.r = makeRecord(c, 2.0f, 0.0f);
  b.r.timeStep = timeStep;
  assembleRecord(b);
}
