#include "frame/Parallel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/Master_Run.h"

namespace {

struct Argv {
  std::vector<std::string> text;
  std::vector<char*> ptr;
  explicit Argv(std::vector<std::string> t) : text(std::move(t)) {
    for (auto& s : text) ptr.push_back(s.data());
    ptr.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return ptr.data(); }
};

TEST(ParallelStartup, RequestedProcessCount) {
  struct Case {
    std::vector<std::string> args;
    int n;
  };
  const Case cases[] = {
      {{"s", "a.pcf"}, 0},
      {{"s", "a.pcf", "-np", "2"}, 2},
      {{"s", "-np", "2", "a.pcf", "-np", "5"}, 5},  // the last one wins
      {{"s", "-np", "x", "a.pcf"}, 0},              // unparsable: unchanged
      {{"s", "-np", "3", "-np", "y"}, 3},
      {{"s", "a.pcf", "-np"}, 0},                   // no value after it
      {{"s", "-npx", "4"}, 4},                      // first three characters
      {{"s", "-NP", "4"}, 0},
  };
  for (const auto& c : cases) {
    Argv a(c.args);
    EXPECT_EQ(Parallel_RequestedCount(a.argc(), a.argv()), c.n) << c.args.back();
  }
}

TEST(ParallelStartup, HostLocalIndices) {
  struct Case {
    std::vector<std::string> names;
    std::vector<int> local;
    int hosts;
    std::vector<int> workers;  // workers on each entry's host
  };
  const Case cases[] = {
      // process 0 is not counted: the first worker on its host also gets 0
      {{"a", "a", "a"}, {0, 0, 1}, 1, {2, 2, 2}},
      {{"a", "b", "a", "b", "a"}, {0, 0, 0, 1, 1}, 2, {2, 2, 2, 2, 2}},
      {{"m", "n1", "n2", "n1", "n2", "n1"}, {0, 0, 0, 1, 1, 2}, 3, {0, 3, 2, 3, 2, 3}},
      {{"a"}, {0}, 1, {0}},
  };
  for (const auto& c : cases) {
    int hosts = -1;
    EXPECT_EQ(Parallel_HostLocalIndices(c.names, &hosts), c.local);
    EXPECT_EQ(hosts, c.hosts);
    EXPECT_EQ(Parallel_HostWorkerCounts(c.names), c.workers);
  }
}

TEST(ParallelStartup, HostKeyGroupsByKernelAndCpus) {
  const std::string boot = "6f1c0f0e-93b1-4a6e-9d2e-1c3b5a7d9e01";
  const std::string other = "0a9b8c7d-1111-2222-3333-444455556666";
  struct Case {
    std::string boot, name;
    std::vector<int> cpus;
    std::string key;
  };
  const Case cases[] = {
      {boot, "node1", {0, 1, 2, 3, 4, 5, 6, 7}, "boot " + boot + " cpus 0-7"},
      // another host name on the same kernel and CPUs: the same host
      {boot, "container-b", {0, 1, 2, 3, 4, 5, 6, 7}, "boot " + boot + " cpus 0-7"},
      // unsorted and repeated CPUs, runs and single CPUs
      {boot, "x", {12, 0, 1, 2, 2, 5, 7, 6}, "boot " + boot + " cpus 0-2,5-7,12"},
      {boot, "x", {3}, "boot " + boot + " cpus 3"},
      // another kernel with the same name and CPUs: another host
      {other, "node1", {0, 1, 2, 3, 4, 5, 6, 7}, "boot " + other + " cpus 0-7"},
      // no boot id: the processor name
      {"", "node1", {0, 1}, "node1"},
      {"", std::string(200, 'n'), {0}, std::string(Host_NameFieldSize - 1, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(Parallel_HostKey(c.boot, c.name, c.cpus), c.key) << c.name;

  // A CPU list too long for the field is replaced by its hash: still below
  // the field, still different for different sets.
  std::vector<int> even, odd;
  for (int c = 0; c < 256; c += 2) even.push_back(c);
  for (int c = 1; c < 256; c += 2) odd.push_back(c);
  const std::string a = Parallel_HostKey(boot, "n", even), b = Parallel_HostKey(boot, "n", odd);
  EXPECT_LT(a.size(), std::size_t(Host_NameFieldSize));
  EXPECT_EQ(a.rfind("boot " + boot + " cpus #", 0), 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, Parallel_HostKey(boot, "other-name", even));

  // Keys of two containers on one machine and of a second machine: two hosts,
  // the containers' workers counted together.
  const std::string k1 = Parallel_HostKey(boot, "c1", {0, 1, 2, 3});
  const std::string k2 = Parallel_HostKey(boot, "c2", {0, 1, 2, 3});
  const std::string k3 = Parallel_HostKey(other, "c1", {0, 1, 2, 3});
  int hosts = 0;
  EXPECT_EQ(Parallel_HostLocalIndices({k1, k1, k2, k3}, &hosts), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(hosts, 2);
  EXPECT_EQ(Parallel_HostWorkerCounts({k1, k1, k2, k3}), (std::vector<int>{2, 2, 2, 1}));
}

TEST(ParallelStartup, BootIdIsReadAndChecked) {
  struct Case {
    const char* content;
    std::string id;
  };
  const Case cases[] = {
      {"6f1c0f0e-93b1-4a6e-9d2e-1c3b5a7d9e01\n", "6f1c0f0e-93b1-4a6e-9d2e-1c3b5a7d9e01"},
      {"", ""},
      {"not a uuid\n", ""},
      {"abc\n", ""},
  };
  const std::string path = testing::TempDir() + "/boot_id_test";
  for (const Case& c : cases) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.content, f);
    std::fclose(f);
    EXPECT_EQ(Parallel_ReadBootId(path.c_str()), c.id) << c.content;
  }
  std::remove(path.c_str());
  EXPECT_EQ(Parallel_ReadBootId((path + "-missing").c_str()), "");
}

TEST(ParallelStartup, FirstCpuMask) {
  EXPECT_EQ(Parallel_FirstCpuMask(0xF0u), 0x10u);
  EXPECT_EQ(Parallel_FirstCpuMask(0xFFFF0000FFFFull), 0x000100000001ull);
  EXPECT_EQ(Parallel_FirstCpuMask(0x5u), 0x5u);
  EXPECT_EQ(Parallel_FirstCpuMask(0u), 0u);
}

TEST(ParallelStartup, FixedFieldsAreBoundedAndTerminated) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  EXPECT_TRUE(Parallel_CopyToField(field, 8, "abc"));
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(field[7], '\0');
  EXPECT_TRUE(Parallel_CopyToField(field, 8, "1234567"));
  EXPECT_STREQ(field, "1234567");
  std::memset(field, 'x', sizeof field);
  EXPECT_FALSE(Parallel_CopyToField(field, 8, "12345678"));  // no room for the terminator
  EXPECT_STREQ(field, "");
  EXPECT_FALSE(Parallel_CopyToField(field, 0, "a"));
}

TEST(ParallelStartup, PinThreadWithoutNodeDoesNothing) {
  Host_NumaNode = -1;
  Host_CpuShare.clear();
  EXPECT_FALSE(Parallel_PinThread(0));
}

TEST(MasterRun, FindsTheCaseArgument) {
  struct Case {
    std::vector<std::string> args;
    bool found;
    std::string casePath, project;
  };
  const Case cases[] = {
      {{"s", "box.pcf"}, true, "box.pcf", "box"},
      {{"s", "-c", "1", "dir/a.pcf", "b.pcf"}, true, "b.pcf", "b"},  // the last one wins
      {{"s", ".pcf"}, false, "", ""},                                // fewer than 5 characters
      {{"s", "x.pcf"}, true, "x.pcf", "x"},
      {{"s", "box.PCF"}, false, "", ""},                             // case-sensitive
      {{"s", "no-such"}, false, "", ""},
      {{"s", "a.pcf.bak"}, true, "a.pcf.bak", "a.pcf"},              // cut by four characters
      {{"s"}, false, "", ""},
  };
  for (const auto& c : cases) {
    Argv a(c.args);
    std::string casePath, project;
    EXPECT_EQ(Master_FindCaseArgument(a.argc(), a.argv(), casePath, project), c.found)
        << c.args.back();
    EXPECT_EQ(casePath, c.casePath);
    EXPECT_EQ(project, c.project);
  }
}

}  // namespace
