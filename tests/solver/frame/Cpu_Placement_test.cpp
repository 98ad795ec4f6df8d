/*
 * Checks how a host's CPUs are shared out among its workers, and how the inputs to that sharing
 * are read. Most tests are tables of literal inputs and expected results, passed straight to the
 * placement functions, so they give the same answer on any machine. One test instead sweeps many
 * allowed sets and worker counts and checks general properties of the shares. The last test asks
 * the running machine for its real CPUs and can therefore check only the form of the answer. The
 * tests share nothing but constant tables, so their order does not matter.
 */
#include "frame/Cpu_Placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Cpus = std::vector<int>;

// An eight-CPU host with one NUMA node, and with two of four CPUs each.
const std::vector<int> kOneNode = {0, 0, 0, 0, 0, 0, 0, 0};
// The index is the CPU number and the value its node, so CPU 4 is the first CPU of node 1.
const std::vector<int> kTwoNodes = {0, 0, 0, 0, 1, 1, 1, 1};

// The allowed sets of the table.
const Cpus kAll = {0, 1, 2, 3, 4, 5, 6, 7};
// Without CPUs 4 and 5 the two-node host is uneven: four CPUs on node 0, two on node 1.
const Cpus kGap = {0, 1, 2, 3, 6, 7};
// Here node 1 is the larger one, with four CPUs against three, so an extra worker has to go to the
// second node.
const Cpus kNoCpu0 = {1, 2, 3, 4, 5, 6, 7};
// One CPU on each node of the two-node host; from three workers on, CPUs have to be used twice.
const Cpus kFew = {2, 5};

// The expected shares on one node follow a rounded-down split: with n CPUs and w workers, worker l
// takes positions l*n/w up to, but not including, (l+1)*n/w. Eight CPUs for three workers are cut
// at 2 and 5, giving 2, 3 and 3 CPUs. The six CPUs of kGap for four workers are cut at 1, 3 and 4,
// giving {0}, {1, 2}, {3} and {6, 7}.
struct ShareCase {
  const char* what;
  Cpus allowed;
  const std::vector<int>* nodeOf;
  bool nodePinning;           // the grouping pins one worker per node
  // Its length is also the worker count passed to the call, so a row must list a share for every
  // worker. On two unpinned nodes with more workers than nodes, the workers are first divided
  // between the nodes: three of them go 2 + 1 for kGap but 1 + 2 for kNoCpu0.
  std::vector<Cpus> shares;   // one per worker of the host, by local index
};

// The grouping pins one worker per node when no host has more workers than
// nodes; the table's hosts are alone in the job.
const ShareCase kShares[] = {
    // one node
    {"all, 1 worker", kAll, &kOneNode, true, {kAll}},
    {"all, 2 workers", kAll, &kOneNode, false, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
    {"all, 3 workers", kAll, &kOneNode, false, {{0, 1}, {2, 3, 4}, {5, 6, 7}}},
    {"all, 4 workers", kAll, &kOneNode, false, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    {"gap, 1 worker", kGap, &kOneNode, true, {kGap}},
    {"gap, 2 workers", kGap, &kOneNode, false, {{0, 1, 2}, {3, 6, 7}}},
    {"gap, 3 workers", kGap, &kOneNode, false, {{0, 1}, {2, 3}, {6, 7}}},
    {"gap, 4 workers", kGap, &kOneNode, false, {{0}, {1, 2}, {3}, {6, 7}}},
    {"no CPU 0, 1 worker", kNoCpu0, &kOneNode, true, {kNoCpu0}},
    {"no CPU 0, 2 workers", kNoCpu0, &kOneNode, false, {{1, 2, 3}, {4, 5, 6, 7}}},
    {"no CPU 0, 3 workers", kNoCpu0, &kOneNode, false, {{1, 2}, {3, 4}, {5, 6, 7}}},
    {"no CPU 0, 4 workers", kNoCpu0, &kOneNode, false, {{1}, {2, 3}, {4, 5}, {6, 7}}},
    {"few, 1 worker", kFew, &kOneNode, true, {kFew}},
    {"few, 2 workers", kFew, &kOneNode, false, {{2}, {5}}},
    {"few, 3 workers", kFew, &kOneNode, false, {{2}, {5}, {2}}},
    {"few, 4 workers", kFew, &kOneNode, false, {{2}, {5}, {2}, {5}}},
    // two nodes: one worker per node as the grouping says, more share nodes
    {"2 nodes, all, 1 worker", kAll, &kTwoNodes, true, {{0, 1, 2, 3}}},
    {"2 nodes, all, 2 workers", kAll, &kTwoNodes, true, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
    {"2 nodes, all, 3 workers", kAll, &kTwoNodes, false, {{0, 1}, {2, 3}, {4, 5, 6, 7}}},
    {"2 nodes, all, 4 workers", kAll, &kTwoNodes, false, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    {"2 nodes, gap, 1 worker", kGap, &kTwoNodes, true, {{0, 1, 2, 3}}},
    {"2 nodes, gap, 2 workers", kGap, &kTwoNodes, true, {{0, 1, 2, 3}, {6, 7}}},
    {"2 nodes, gap, 3 workers", kGap, &kTwoNodes, false, {{0, 1}, {2, 3}, {6, 7}}},
    {"2 nodes, gap, 4 workers", kGap, &kTwoNodes, false, {{0}, {1}, {2, 3}, {6, 7}}},
    {"2 nodes, no CPU 0, 1 worker", kNoCpu0, &kTwoNodes, true, {{1, 2, 3}}},
    {"2 nodes, no CPU 0, 2 workers", kNoCpu0, &kTwoNodes, true, {{1, 2, 3}, {4, 5, 6, 7}}},
    {"2 nodes, no CPU 0, 3 workers", kNoCpu0, &kTwoNodes, false, {{1, 2, 3}, {4, 5}, {6, 7}}},
    {"2 nodes, no CPU 0, 4 workers", kNoCpu0, &kTwoNodes, false, {{1}, {2, 3}, {4, 5}, {6, 7}}},
    {"2 nodes, few, 1 worker", kFew, &kTwoNodes, true, {{2}}},
    {"2 nodes, few, 2 workers", kFew, &kTwoNodes, true, {{2}, {5}}},
    {"2 nodes, few, 3 workers", kFew, &kTwoNodes, false, {{2}, {5}, {2}}},
    {"2 nodes, few, 4 workers", kFew, &kTwoNodes, false, {{2}, {5}, {2}, {5}}},
    // node 1 has no allowed CPU: the node pinning cannot hold, the host's
    // CPUs are shared out instead
    {"2 nodes, node 1 empty, 2 workers", {0, 1, 2, 3}, &kTwoNodes, true, {{0, 1}, {2, 3}}},
    // another host of the job has more workers than nodes: no node pinning,
    // and with no more workers than nodes each takes whole nodes
    {"2 nodes, not pinned, 1 worker", kAll, &kTwoNodes, false, {kAll}},
    {"2 nodes, not pinned, 2 workers", kAll, &kTwoNodes, false, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
};

TEST(CpuPlacement, SharesOfTheHostsCpus) {
  for (const ShareCase& c : kShares) {
    const int workers = static_cast<int>(c.shares.size());
    for (int l = 0; l < workers; ++l) {
      const Placement_Share s = Placement_WorkerShare(c.allowed, *c.nodeOf, workers, l, c.nodePinning, 0);
      EXPECT_EQ(s.cpus, c.shares[static_cast<std::size_t>(l)]) << c.what << ", worker " << l;
      // The last argument, 0, sets no thread limit, so the team is as large as the share.
      EXPECT_EQ(s.team, static_cast<int>(s.cpus.size())) << c.what << ", worker " << l;
    }
  }
}

// The flag reports the outcome and not the request: in the second call pinning is asked for but
// node 1 has no allowed CPU. In the third, worker 1 still gets exactly the CPUs of node 1, yet the
// flag stays false because no pinning was asked for.
TEST(CpuPlacement, NodeFlagSaysWhetherTheNodePinningHeld) {
  EXPECT_TRUE(Placement_WorkerShare(kAll, kTwoNodes, 2, 1, true, 0).onNode);
  EXPECT_FALSE(Placement_WorkerShare({0, 1, 2, 3}, kTwoNodes, 2, 1, true, 0).onNode);
  EXPECT_FALSE(Placement_WorkerShare(kAll, kTwoNodes, 2, 1, false, 0).onNode);
}

TEST(CpuPlacement, ThreadLimitBoundsTheTeamNeverRaisesIt) {
  struct Case {
    int limit, team;
  };
  // Worker 1 of 2 owns four CPUs. Limit 0 means no limit, and 16 leaves the team at 4. The share
  // itself keeps all four CPUs even when the limit is 1.
  const Case cases[] = {{0, 4}, {1, 1}, {3, 3}, {4, 4}, {16, 4}};
  for (const Case& c : cases) {
    const Placement_Share s = Placement_WorkerShare(kAll, kOneNode, 2, 1, false, c.limit);
    EXPECT_EQ(s.cpus, (Cpus{4, 5, 6, 7}));
    EXPECT_EQ(s.team, c.team) << "limit " << c.limit;
  }
  EXPECT_EQ(Placement_WorkerShare(kAll, kOneNode, 1, 0, true, 3).team, 3);
}

TEST(CpuPlacement, NoShareWithoutCpusOrForAnIndexOutsideTheHost) {
  EXPECT_TRUE(Placement_WorkerShare({}, kOneNode, 2, 0, false, 0).cpus.empty());
  EXPECT_EQ(Placement_WorkerShare({}, kOneNode, 2, 0, false, 0).team, 0);
  // With two workers the valid local indices are 0 and 1, so 2 and -1 lie just outside on either
  // side.
  EXPECT_TRUE(Placement_WorkerShare(kAll, kOneNode, 2, 2, false, 0).cpus.empty());
  EXPECT_TRUE(Placement_WorkerShare(kAll, kOneNode, 2, -1, false, 0).cpus.empty());
  // a CPU beyond the node map counts as node 0
  EXPECT_EQ(Placement_WorkerShare({8, 9}, kTwoNodes, 1, 0, true, 0).cpus, (Cpus{8, 9}));
}

// Whatever the host: with at least as many CPUs as workers the shares are
// disjoint, cover the allowed set, are contiguous in the node-by-node order,
// lie on one node each when there are at least as many workers as nodes,
// and the shares of one node differ by at most one CPU.
TEST(CpuPlacement, SharesPartitionTheAllowedCpus) {
  // The last map gives the low CPU numbers to node 1, so that node order and number order differ:
  // all eight CPUs in node order are 3 to 7, then 0 to 2.
  const std::vector<std::vector<int>> maps = {
      kOneNode, kTwoNodes, {0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 0, 0, 0, 0, 0}};
  for (const std::vector<int>& nodeOf : maps) {
    const int total = static_cast<int>(nodeOf.size());
    // An eight-CPU map is tried with all its 255 non-empty sets. The twelve-CPU map has 4095, of
    // which a step of 37 takes 111.
    const unsigned step = total <= 8 ? 1 : 37;
    for (unsigned mask = 1; mask < (1u << total); mask += step) {
      Cpus allowed;
      for (int c = 0; c < total; ++c)
        if (mask & (1u << c)) allowed.push_back(c);
      Cpus order = allowed;  // node by node
      // The sort has to be stable so that CPUs of one node keep their ascending order.
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return nodeOf[std::size_t(a)] < nodeOf[std::size_t(b)]; });
      std::set<int> nodes;
      for (int c : allowed) nodes.insert(nodeOf[std::size_t(c)]);
      // Going two past the total makes every allowed set, even the full one, also meet more
      // workers than CPUs.
      for (int workers = 1; workers <= total + 2; ++workers) {
        Cpus seen;
        // Indexed by node number, so 16 must stay above the highest node in the maps, which is 2.
        std::vector<std::vector<std::size_t>> sizesOnNode(16);
        for (int l = 0; l < workers; ++l) {
          const Placement_Share s = Placement_WorkerShare(allowed, nodeOf, workers, l, false, 0);
          const std::string where = "mask " + std::to_string(mask) + ", " + std::to_string(workers) +
                                    " workers, worker " + std::to_string(l);
          // This must be a fatal check, because the first CPU of the share is read below.
          ASSERT_FALSE(s.cpus.empty()) << where;
          if (allowed.size() < std::size_t(workers)) {
            // With too few CPUs each worker gets a single one, taken in turn: worker 2 on {2, 5}
            // is back at CPU 2.
            EXPECT_EQ(s.cpus, (Cpus{order[std::size_t(l) % order.size()]})) << where;
            continue;
          }
          const auto at = std::find(order.begin(), order.end(), s.cpus.front());
          ASSERT_NE(at, order.end()) << where;
          EXPECT_TRUE(std::equal(s.cpus.begin(), s.cpus.end(), at)) << where << ": not contiguous";
          const int node = nodeOf[std::size_t(s.cpus[0])];
          // Only nodes that hold an allowed CPU are counted. With fewer workers than such nodes a
          // share may span several, so the one-node rule is not tested then.
          if (std::size_t(workers) >= nodes.size()) {
            for (int c : s.cpus) EXPECT_EQ(nodeOf[std::size_t(c)], node) << where << ": on two nodes";
            sizesOnNode[std::size_t(node)].push_back(s.cpus.size());
          }
          seen.insert(seen.end(), s.cpus.begin(), s.cpus.end());
        }
        // Shares repeat CPUs in this case and were not collected, so the two checks below would
        // not apply.
        if (allowed.size() < std::size_t(workers)) continue;
        for (const auto& sizes : sizesOnNode) {
          if (sizes.empty()) continue;
          const auto mm = std::minmax_element(sizes.begin(), sizes.end());
          EXPECT_LE(*mm.second - *mm.first, 1u) << "mask " << mask << ", " << workers << " workers";
        }
        std::sort(seen.begin(), seen.end());
        // One comparison proves both coverage and disjointness: a missing CPU would shorten the
        // list, a CPU given twice would lengthen it.
        EXPECT_EQ(seen, allowed) << "mask " << mask << ", " << workers << " workers";
      }
    }
  }
}

TEST(CpuPlacement, ThreadLimitFromOmpNumThreads) {
  struct Case {
    const char* text;
    int limit;
  };
  // Text that is not a positive number yields 0, which means no limit. From a comma list the first
  // number counts, and blanks around a number are accepted, but trailing letters as in "3x" void
  // it.
  const Case cases[] = {{nullptr, 0}, {"", 0},   {"4", 4},  {"4,2", 4}, {" 3", 3},
                        {"0", 0},     {"-2", 0}, {"a", 0},  {"3x", 0},  {"12 ", 12}};
  for (const Case& c : cases)
    EXPECT_EQ(Placement_ThreadLimit(c.text), c.limit) << (c.text ? c.text : "(unset)");
}

TEST(CpuPlacement, SmallBoxesTakeFewerThreads) {
  struct Case {
    int team;
    long long cells;
    int fit;
  };
  const long long per = Placement_CellsPerThread;
  // The expected team is cells divided by the constant, rounded down and kept between 1 and the
  // given team; a team of 0 still gives 1. The rows written with per hold for any value of it,
  // while the fixed ones bound it: 17600 cells must give one thread and 1000000 must fill 15, so
  // it has to lie between 8801 and 66666.
  const Case cases[] = {
      {15, 0, 1},           {15, per - 1, 1},        {15, per, 1},           {15, 2 * per - 1, 1},
      {15, 2 * per, 2},     {15, 80 * 22 * 10, 1},   {15, 100LL * 100 * 100, 15}, {15, 8000000, 15},
      {4, 1000000, 4},      {1, 1, 1},               {0, 1000000, 1},        {15, 7 * per + 5, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(Placement_TeamForCells(c.team, c.cells), c.fit) << c.team << " threads, " << c.cells << " cells";
}

TEST(CpuPlacement, ParsesKernelCpuLists) {
  struct Case {
    const char* text;
    Cpus cpus;
  };
  // The result is sorted and free of repeats whatever the order of the text. One malformed item
  // empties the whole list: "1,,2" gives nothing, not {1, 2}.
  const Case cases[] = {
      {"0-7\n", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"0-1,4,6-7", {0, 1, 4, 6, 7}},
      {"5", {5}},
      {"3,1-2,2", {1, 2, 3}},
      {"", {}},
      {"\n", {}},
      {"3-1", {}},
      {"a-b", {}},
      {"1,,2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Placement_ParseCpuList(c.text), c.cpus) << c.text;
}

TEST(CpuPlacement, FindsTheCgroupsCpusetFile) {
  struct Case {
    const char* what;
    // Both are texts in the format of /proc/self/cgroup and /proc/self/mountinfo.
    std::string cgroup, mountinfo;
    std::string folder, mountPoint, file;
  };
  // A cgroup2 mount is present as well, but the cpuset controller sits on its own v1 mount, which
  // has to win.
  const std::string v1Mounts =
      "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "34 31 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
      "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  // The optional field shared:4 stands before the lone dash, so the file system type has no fixed
  // column and must be looked for after the dash.
  const std::string v2Mount =
      "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
  // The folder is the mount point plus the cgroup path below the mount's root. In the container
  // row the root /docker/abc equals the cgroup path, so nothing is left to append and the folder
  // is the mount point itself.
  const Case cases[] = {
      {"v1 beside a unified hierarchy", "9:name=systemd:/\n3:cpuset:/jobs/a\n0::/\n", v1Mounts,
       "/sys/fs/cgroup/cpuset/jobs/a", "/sys/fs/cgroup/cpuset", "cpuset.effective_cpus"},
      {"v1 at its root", "3:cpuset:/\n0::/\n", v1Mounts, "/sys/fs/cgroup/cpuset", "/sys/fs/cgroup/cpuset",
       "cpuset.effective_cpus"},
      {"v2", "0::/user.slice/job.scope\n", v2Mount, "/sys/fs/cgroup/user.slice/job.scope", "/sys/fs/cgroup",
       "cpuset.cpus.effective"},
      {"v2 in a container whose own cgroup is mounted", "0::/docker/abc\n",
       "30 23 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", "/sys/fs/cgroup", "/sys/fs/cgroup",
       "cpuset.cpus.effective"},
      {"no cgroup mounted", "0::/\n", "22 1 0:21 / /proc rw - proc proc rw\n", "", "", ""},
  };
  for (const Case& c : cases) {
    const Placement_CpusetFile f = Placement_FindCpusetFile(c.cgroup, c.mountinfo);
    EXPECT_EQ(f.folder, c.folder) << c.what;
    EXPECT_EQ(f.mountPoint, c.mountPoint) << c.what;
    EXPECT_EQ(f.file, c.file) << c.what;
  }
}

// The job's CPUs on this machine: a sorted list that is never empty, and a
// node for each.
TEST(CpuPlacement, JobCpusAreOnlineAndNotEmpty) {
  const Cpus cpus = Placement_JobCpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_TRUE(std::is_sorted(cpus.begin(), cpus.end()));
  const std::vector<int> nodes = Placement_CpuNodes(cpus);
  // The node list is indexed by CPU number, not by position in the list, so it reaches to the
  // highest CPU: {2, 5} would need six entries. Taking the last element as the highest relies on
  // the sorting checked above.
  EXPECT_EQ(nodes.size(), std::size_t(cpus.back()) + 1);
}

}  // namespace
