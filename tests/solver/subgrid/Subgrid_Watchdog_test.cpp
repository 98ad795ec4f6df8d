// The divergence watchdog's scan of the sub-grid unknowns: the first value
// that is not finite or above the bound, E before H, sub-grids in order,
// only the sub-grids this worker owns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "subgrid/Subgrid_Records.h"
#include "subgrid/Subgrid_Step.h"
#include "subgrid/Subgrid_System.h"
#include "update/Field_Watchdog.h"

namespace {

// Two sub-grids of 7 E and 5 H unknowns (the second 4 and 9), zero fields;
// the second owned or not.
void twoSubgrids(bool secondOwned) {
  Subgrid_Records.assign(2, Subgrid_Record{});
  Subgrid_Records[0].isOwner = 1;
  Subgrid_Records[1].isOwner = secondOwned ? 1 : 0;
  Subgrid_AllocSolverState(2);
  Subgrid_SolverStates[0].e.resize(7, 0.0f, 1);
  Subgrid_SolverStates[0].h.resize(5, 0.0f, 1);
  Subgrid_SolverStates[1].e.resize(4, 0.0f, 1);
  Subgrid_SolverStates[1].h.resize(9, 0.0f, 1);
}

struct Plant {
  const char* what;
  int region, field;
  uint32_t unknown;
  float value;
  bool secondOwned;
  bool found;
};

TEST(SubgridWatchdog, FindsAPlantedValueInTheUnknownsOfAnOwnedSubgrid) {
  const float inf = std::numeric_limits<float>::infinity();
  const Plant plants[] = {
      {"nan in E", 0, 0, 3, std::nanf(""), true, true},
      {"inf in H", 0, 1, 5, inf, true, true},
      {"-inf in H of the second", 1, 1, 9, -inf, true, true},
      {"above the bound in E of the second", 1, 0, 1, -2e30f, true, true},
      {"at the bound", 0, 1, 2, Watchdog_FieldBound, true, false},
      {"large but finite", 0, 0, 7, 1e29f, true, false},
      {"nan in a sub-grid of another worker", 1, 1, 4, std::nanf(""), false, false},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    twoSubgrids(p.secondOwned);
    Subgrid_SolverState& st = Subgrid_SolverStates[std::size_t(p.region)];
    (p.field == 0 ? st.e : st.h).at(p.unknown) = p.value;
    const Subgrid_Divergence d = Subgrid_WatchdogScan(Watchdog_FieldBound);
    if (!p.found) {
      EXPECT_EQ(d.region, -1);
      continue;
    }
    EXPECT_EQ(d.region, p.region);
    EXPECT_EQ(d.field, p.field);
    EXPECT_EQ(d.unknown, p.unknown);
    if (std::isnan(p.value))
      EXPECT_TRUE(std::isnan(d.value));
    else
      EXPECT_EQ(d.value, p.value);
  }
  Subgrid_Records.clear();
  Subgrid_AllocSolverState(0);
}

TEST(SubgridWatchdog, TheFirstSubgridAndItsEComeFirst) {
  twoSubgrids(true);
  Subgrid_SolverStates[1].e.at(1) = std::nanf("");
  Subgrid_SolverStates[0].h.at(4) = 1e31f;
  Subgrid_SolverStates[0].e.at(6) = 3e30f;
  Subgrid_Divergence d = Subgrid_WatchdogScan(Watchdog_FieldBound);
  EXPECT_EQ(d.region, 0);
  EXPECT_EQ(d.field, 0);
  EXPECT_EQ(d.unknown, 6u);
  Subgrid_SolverStates[0].e.at(6) = 0.0f;
  d = Subgrid_WatchdogScan(Watchdog_FieldBound);
  EXPECT_EQ(d.field, 1);
  EXPECT_EQ(d.unknown, 4u);
  EXPECT_EQ(std::string(Watchdog_ComponentName(6 + d.field)), "the sub-grid H");
  Subgrid_Records.clear();
  Subgrid_AllocSolverState(0);
}

}  // namespace
