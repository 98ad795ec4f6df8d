#include "frame/Memory_Report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double MB = 1024.0 * 1024.0;

Memory_HostRow hostRow(double available, double total, int workers) {
  Memory_HostRow r;
  r.available = available;
  r.total = total;
  r.workers = workers;
  r.environment = Memory_ProcessAllowance * workers;
  return r;
}

std::string summaryText(int mode, const std::vector<Memory_HostRow>& rows, bool farField, bool sar) {
  std::FILE* f = std::tmpfile();
  Memory_WriteSummary(f, mode, rows, 12.5, 22.0, farField, sar);
  std::rewind(f);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
  std::fclose(f);
  return text;
}

}  // namespace

TEST(MemoryReport, HostRowsInNameOrderWithMeansAndSums) {
  std::vector<Memory_WorkerValues> workers(3);
  workers[0] = {"nodeB", 1 * MB, 1000 * MB, 10 * MB, 0, 2 * MB};
  workers[1] = {"nodeA", 0, 3000 * MB, 5 * MB, 1 * MB, 0};
  workers[2] = {"nodeB", 3 * MB, 2000 * MB, 20 * MB, 0, 0};
  const std::vector<Memory_HostRow> rows = Memory_HostTable(workers);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "nodeA");  // by name, not by rank
  EXPECT_EQ(rows[1].name, "nodeB");
  EXPECT_DOUBLE_EQ(rows[1].available, 1500.0);  // the mean
  EXPECT_DOUBLE_EQ(rows[1].total, 36.0);
  EXPECT_DOUBLE_EQ(rows[1].fieldUpdate, 30.0);
  EXPECT_DOUBLE_EQ(rows[1].farField, 4.0);
  EXPECT_DOUBLE_EQ(rows[1].output, 2.0);
  EXPECT_DOUBLE_EQ(rows[1].environment, 22.0);
  EXPECT_EQ(rows[1].workers, 2);
  EXPECT_DOUBLE_EQ(rows[0].sar, 1.0);
  EXPECT_DOUBLE_EQ(rows[0].environment, 11.0);
}

TEST(MemoryReport, StopRules) {
  struct Row {
    double available, total;
    int workers, verdict;
  };
  const Row rows[] = {
      {3000, 2400, 1, 0},    // 589 MB stay free
      {3000, 2500, 1, 1},    // 489 MB: below 500
      {2000.0, 1690, 1, 2},  // 2000 MB is judged by the share: 1701 > 1700
      {2000.0, 1689, 1, 0},
      {1000, 839, 1, 0},     // 850 exactly is allowed
      {1000, 840, 1, 2},
      {1000, 828, 2, 0},     // two workers: 22 MB of environment
      {1000, 829, 2, 2},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Memory_HostVerdict(hostRow(r.available, r.total, r.workers)), r.verdict)
        << r.available << " " << r.total;
  EXPECT_NE(Memory_StopMessage(1).find("the memory needed is less than 500MB. Program exit"),
            std::string::npos);
  EXPECT_NE(Memory_StopMessage(2).find("the memory needed is larger than 85 % of free memory."),
            std::string::npos);
  EXPECT_EQ(Memory_StopMessage(2).rfind("\nThere is not enough memory to run VEXO Solver", 0), 0u);
  // With the row, the message gives the estimate that was compared.
  const Memory_HostRow failing = hostRow(3000, 2500, 1);
  const std::string said = Memory_StopMessage(1, failing);
  EXPECT_NE(said.find("host " + failing.name + " needs " ), std::string::npos) << said;
  char need[64];
  std::snprintf(need, sizeof need, "needs %.3fMB (%.3fMB for the simulation", 2500.0 + failing.environment,
                2500.0);
  EXPECT_NE(said.find(need), std::string::npos) << said;
  EXPECT_NE(said.find("has 3000.000MB available, which would leave less than 500MB free"),
            std::string::npos)
      << said;
  EXPECT_NE(Memory_StopMessage(2, failing).find("more than the share of free memory"), std::string::npos);
}

TEST(MemoryReport, SummarySection) {
  Memory_HostRow a = hostRow(4096, 100, 1);
  a.name = "n1";
  a.fieldUpdate = 60;
  a.output = 5;
  a.farField = 30;
  a.sar = 5;
  const std::string mode1 = summaryText(1, {a}, true, true);
  EXPECT_EQ(mode1,
            "VEXO Solver memory usage summary : \n"
            "Available memory in compute nodes:\n"
            "Host name : n1 , available memory  4096.000MB\n"
            "\tHost summary: Memory needed for Field Update = 60.000MB, Output = 5.000MB\n"
            "Total environment memory: 22.000MB \n\n"
            "Total simulation memory : 12.500MB \n");
  const std::string mode2 = summaryText(2, {a}, true, false);
  EXPECT_NE(mode2.find("Output = 5.000MB, Far Field = 30.000MB , Total = 100.000MB\n "),
            std::string::npos);
  EXPECT_EQ(mode2.find("SAR"), std::string::npos);
  const std::string sar = summaryText(2, {a}, false, true);
  EXPECT_NE(sar.find("Output = 5.000MB, SAR = 5.000MB , Total = 100.000MB"), std::string::npos);
}

TEST(MemoryReport, AvailableMemoryOfThisHost) {
  const double bytes = Memory_AvailablePhysical();
  EXPECT_GT(bytes, 16.0 * MB);
  EXPECT_LT(bytes, 1e15);
}

// Process 0's own tables join its host's totals without counting as a
// worker; a process whose terms exceed what its address-space limit leaves
// is named, by rank.
TEST(MemoryReport, ProcessZeroTermsAndAddressLimit) {
  std::vector<Memory_WorkerValues> v(3);
  v[0].host = "a";
  v[0].available = 1000.0 * 1048576.0;
  v[0].estimate = 100.0 * 1048576.0;
  v[0].addressRoom = -1.0;
  v[1].host = "a";
  v[1].available = 1000.0 * 1048576.0;
  v[1].estimate = 300.0 * 1048576.0;
  v[1].addressRoom = 305.0 * 1048576.0;  // 300 MB and the 11 MB share do not fit
  v[2].host = "a";
  v[2].master = true;
  v[2].available = 4000.0 * 1048576.0;
  v[2].estimate = 50.0 * 1048576.0;
  v[2].addressRoom = 60.0 * 1048576.0;
  const std::vector<Memory_HostRow> rows = Memory_HostTable(v);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].workers, 2);
  EXPECT_DOUBLE_EQ(rows[0].available, 1000.0);
  EXPECT_DOUBLE_EQ(rows[0].total, 450.0);
  EXPECT_DOUBLE_EQ(rows[0].environment, 2 * Memory_ProcessAllowance);
  EXPECT_EQ(Memory_AddressVerdict(v), 1);
  v[1].addressRoom = 400.0 * 1048576.0;
  EXPECT_EQ(Memory_AddressVerdict(v), -1);
  v[2].estimate = 61.0 * 1048576.0;
  EXPECT_EQ(Memory_AddressVerdict(v), 2);
  EXPECT_NE(Memory_AddressStopMessage(0, 61.0 * 1048576.0, 60.0 * 1048576.0)
                .find("process 0 needs 61.000MB, more than the 60.000MB its address-space limit"),
            std::string::npos);
  // A host with process 0 alone takes process 0's available memory.
  v[2].host = "b";
  const std::vector<Memory_HostRow> two = Memory_HostTable(v);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].workers, 0);
  EXPECT_DOUBLE_EQ(two[1].available, 4000.0);
}
