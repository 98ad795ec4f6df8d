// The job's CPUs on a host, the workers' shares of them, and the affinity
// calls.
#include "Cpu_Placement.h"

#include <numa.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Node of a CPU in the map; a CPU beyond the map is on node 0.
int nodeOfCpu(const std::vector<int>& nodeOf, int cpu) {
  return cpu >= 0 && static_cast<std::size_t>(cpu) < nodeOf.size() ? nodeOf[static_cast<std::size_t>(cpu)]
                                                                     : 0;
}

// byNode creates an entry only for a node that has an allowed CPU, so cpus is never empty.
struct NodeCpus {
  int node;
  std::vector<int> cpus;
};

// The allowed CPUs grouped by node, nodes ascending, CPUs ascending in each.
std::vector<NodeCpus> byNode(const std::vector<int>& allowed, const std::vector<int>& nodeOf) {
  std::vector<NodeCpus> groups;
  // Sorting and removing duplicates first keeps one CPU from being handed to two workers and
  // leaves each group ascending without a further sort.
  std::vector<int> sorted = allowed;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (int c : sorted) {
    const int n = nodeOfCpu(nodeOf, c);
    auto g = std::find_if(groups.begin(), groups.end(), [n](const NodeCpus& x) { return x.node == n; });
    if (g == groups.end()) {
      groups.push_back({n, {}});
      // push_back may move the groups, so the iterator is taken again.
      g = groups.end() - 1;
    }
    g->cpus.push_back(c);
  }
  // Groups appear in the order of their lowest CPU, which need not be node order: with CPU 0 on
  // node 1 and CPU 1 on node 0, node 1 comes first until this sort.
  std::sort(groups.begin(), groups.end(),
            [](const NodeCpus& a, const NodeCpus& b) { return a.node < b.node; });
  return groups;
}

// The result points into groups and is valid only while that vector lives unchanged.
const NodeCpus* findNode(const std::vector<NodeCpus>& groups, int node) {
  for (const NodeCpus& g : groups)
    if (g.node == node) return &g;
  return nullptr;
}

// Part p of `count` items split into `parts` contiguous parts: [lo, hi).
void evenPart(std::size_t count, std::size_t parts, std::size_t p, std::size_t* lo, std::size_t* hi) {
  *lo = p * count / parts;
  *hi = (p + 1) * count / parts;
}

// Share of the host's CPUs when they are split between the workers.
std::vector<int> splitShare(const std::vector<NodeCpus>& groups, std::size_t workers, std::size_t local) {
  std::vector<int> flat;
  for (const NodeCpus& g : groups) flat.insert(flat.end(), g.cpus.begin(), g.cpus.end());
  // With fewer CPUs than workers each worker gets one, wrapping round: of 5 workers on 3 CPUs,
  // workers 3 and 4 share those of 0 and 1. The caller has ruled out an empty list, so the modulus
  // is not zero.
  if (flat.size() < workers) return {flat[local % flat.size()]};

  const std::size_t nodes = groups.size();
  std::vector<int> share;
  if (workers <= nodes) {
    std::size_t lo, hi;
    // Whole nodes are dealt out here: 3 workers on 4 nodes get nodes 0, 1, and 2 with 3.
    evenPart(nodes, workers, local, &lo, &hi);
    for (std::size_t n = lo; n < hi; ++n)
      share.insert(share.end(), groups[n].cpus.begin(), groups[n].cpus.end());
    return share;
  }

  // Workers per node: one each, then one at a time to the node whose
  // workers would have the most CPUs each (the lowest node on a tie).  A
  // node never gets more workers than CPUs: while workers are left, some
  // node has more CPUs than workers, and it beats every node that has not.
  std::vector<std::size_t> per(nodes, 1);
  for (std::size_t left = workers - nodes; left > 0; --left) {
    std::size_t best = 0;
    // Compares CPUs / (workers + 1) by cross-multiplication, without rounding. With 8 and 4 CPUs
    // and 5 workers, the three extra workers all go to the first node, the last one on a tie,
    // giving 4 and 1.
    for (std::size_t n = 1; n < nodes; ++n)
      if (groups[n].cpus.size() * (per[best] + 1) > groups[best].cpus.size() * (per[n] + 1)) best = n;
    ++per[best];
  }
  std::size_t first = 0;
  for (std::size_t n = 0; n < nodes; ++n) {
    // Local worker numbers run through the nodes in order, first being the number of workers on
    // lower nodes. In a split of 4 and 1 over 8 and 4 CPUs, worker 3 gets the last two CPUs of the
    // first node, worker 4 the whole second node.
    if (local < first + per[n]) {
      std::size_t lo, hi;
      evenPart(groups[n].cpus.size(), per[n], local - first, &lo, &hi);
      return std::vector<int>(groups[n].cpus.begin() + static_cast<std::ptrdiff_t>(lo),
                              groups[n].cpus.begin() + static_cast<std::ptrdiff_t>(hi));
    }
    first += per[n];
  }
  return share;
}

// A file that cannot be opened reads as empty text, which the parsers below turn into an empty
// result.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both lists must be ascending, as set_intersection requires; the result is ascending too.
std::vector<int> intersect(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// A CPU set big enough for every CPU number the kernel may report.
struct CpuSet {
  int count;
  cpu_set_t* set;
  // The allocation can fail, so set must be tested before bytes() and set are passed on or list()
  // is called.
  explicit CpuSet(int n) : count(n), set(CPU_ALLOC(static_cast<std::size_t>(n))) {
    if (set) CPU_ZERO_S(bytes(), set);
  }
  ~CpuSet() {
    if (set) CPU_FREE(set);
  }
  // A copy would free the same set twice.
  CpuSet(const CpuSet&) = delete;
  CpuSet& operator=(const CpuSet&) = delete;
  std::size_t bytes() const { return CPU_ALLOC_SIZE(static_cast<std::size_t>(count)); }
  std::vector<int> list() const {
    std::vector<int> cpus;
    for (int c = 0; c < count; ++c)
      if (CPU_ISSET_S(static_cast<std::size_t>(c), bytes(), set)) cpus.push_back(c);
    return cpus;
  }
};

// Affinity of process pid (0: this one), ascending; empty on failure.
std::vector<int> affinityOf(pid_t pid) {
  // The kernel answers EINVAL when the buffer is smaller than its own CPU mask, so the size
  // doubles from 1024 up to 1048576. Another error, such as a process that has gone, ends the
  // search.
  for (int n = 1024; n <= (1 << 20); n *= 2) {
    CpuSet s(n);
    if (!s.set) return {};
    if (sched_getaffinity(pid, s.bytes(), s.set) == 0) return s.list();
    if (errno != EINVAL) return {};
  }
  return {};
}

std::vector<int> onlineCpus() {
  std::vector<int> cpus = Placement_ParseCpuList(readText("/sys/devices/system/cpu/online"));
  if (cpus.empty()) {
    // Fallback when the list cannot be read: CPUs are taken as numbered from 0, and at least CPU 0
    // is returned even if sysconf fails with -1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long c = 0; c < std::max(n, 1L); ++c) cpus.push_back(static_cast<int>(c));
  }
  return cpus;
}

// The effective cpuset of this process's cgroup; empty when none is found.
std::vector<int> cgroupCpus() {
  const Placement_CpusetFile f =
      Placement_FindCpusetFile(readText("/proc/self/cgroup"), readText("/proc/self/mountinfo"));
  if (f.folder.empty()) return {};
  std::string dir = f.folder;
  // Climbs from the process's own folder towards the mount point until a folder has the file. For
  // mount /sys/fs/cgroup and folder /sys/fs/cgroup/a/b it tries b, a and the mount point, then
  // gives up. A file that exists but is empty ends the climb with an empty list.
  for (;;) {
    std::ifstream probe(dir + "/" + f.file);
    if (probe) return Placement_ParseCpuList(readText(dir + "/" + f.file));
    if (dir.size() <= f.mountPoint.size()) return {};
    const std::size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash < f.mountPoint.size()) return {};
    dir = dir.substr(0, slash);
  }
}

bool setAffinity(const std::vector<int>& cpus, bool thread) {
  if (cpus.empty()) return false;
  // The set is sized by the highest CPU number, so numbers beyond the 1024 of a plain cpu_set_t
  // fit.
  CpuSet s(*std::max_element(cpus.begin(), cpus.end()) + 1);
  if (!s.set) return false;
  for (int c : cpus)
    if (c >= 0) CPU_SET_S(static_cast<std::size_t>(c), s.bytes(), s.set);
  return thread ? pthread_setaffinity_np(pthread_self(), s.bytes(), s.set) == 0
                : sched_setaffinity(0, s.bytes(), s.set) == 0;
}

}  // namespace

Placement_Share Placement_WorkerShare(const std::vector<int>& allowed, const std::vector<int>& nodeOf,
                                      int workers, int local, bool nodePinning, int threadLimit) {
  Placement_Share share;
  const std::vector<NodeCpus> groups = byNode(allowed, nodeOf);
  // Unusable input gives the default share, with no CPUs.
  if (groups.empty() || workers < 1 || local < 0 || local >= workers) return share;

  bool onNodes = nodePinning;
  // Worker n is tied to node n, so nodes 0 to workers - 1 must all have allowed CPUs. If one is
  // missing, every worker falls back to the split; mixing the two schemes could give a CPU to two
  // workers.
  for (int n = 0; onNodes && n < workers; ++n) onNodes = findNode(groups, n) != nullptr;
  share.onNode = onNodes;
  share.cpus = onNodes ? findNode(groups, local)->cpus
                       : splitShare(groups, std::size_t(workers), std::size_t(local));
  share.team = static_cast<int>(share.cpus.size());
  if (threadLimit > 0) share.team = std::min(share.team, threadLimit);
  return share;
}

// Takes the first entry of a comma-separated list, 0 meaning no limit: "4,2" gives 4, while "8x",
// "-3" and blank text give 0. The cap at 1048576 keeps the cast within int.
int Placement_ThreadLimit(const char* ompNumThreads) {
  if (!ompNumThreads) return 0;
  const char* p = ompNumThreads;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p || v <= 0) return 0;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' && *end != ',') return 0;
  return v > 1 << 20 ? 1 << 20 : static_cast<int>(v);
}

// Shrinks the team until each thread has at least Placement_CellsPerThread cells, but never below
// 1: with cells for three and a half threads, a team of 8 becomes 3.
int Placement_TeamForCells(int team, long long cells) {
  if (team <= 1) return team < 1 ? 1 : team;
  const long long fit = cells / Placement_CellsPerThread;
  return fit < 1 ? 1 : fit < team ? static_cast<int>(fit) : team;
}

// "0-3,8" gives 0, 1, 2, 3, 8. One malformed item empties the whole result rather than leaving a
// partial list, so callers can use their fallback.
std::vector<int> Placement_ParseCpuList(const std::string& text) {
  std::vector<int> cpus;
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\r')) t.pop_back();
  if (t.empty()) return cpus;
  std::stringstream items(t);
  std::string item;
  while (std::getline(items, item, ',')) {
    const std::size_t dash = item.find('-');
    const std::string a = item.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : item.substr(dash + 1);
    // Digits only and at most 7 of them, so stoi can neither throw nor overflow.
    if (a.empty() || b.empty() || a.find_first_not_of("0123456789") != std::string::npos ||
        b.find_first_not_of("0123456789") != std::string::npos || a.size() > 7 || b.size() > 7)
      return {};
    const int lo = std::stoi(a), hi = std::stoi(b);
    if (hi < lo) return {};
    for (int c = lo; c <= hi; ++c) cpus.push_back(c);
  }
  // Ranges may overlap or come in any order; the set operations on this list need it ascending.
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

Placement_CpusetFile Placement_FindCpusetFile(const std::string& procCgroup, const std::string& mountinfo) {
  // This process's path in the cpuset hierarchy (v1) and the unified one (v2).
  std::string v1Path, v2Path;
  bool haveV1 = false, haveV2 = false;
  std::stringstream lines(procCgroup);
  std::string line;
  while (std::getline(lines, line)) {
    // Lines read "id:controllers:path". Only the first two colons split, so a path may itself
    // contain colons.
    const std::size_t a = line.find(':');
    const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    const std::string path = line.substr(b + 1);
    // The unified hierarchy is the line with id 0 and no controllers, "0::/path".
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      v2Path = path;
      haveV2 = true;
    }
    std::stringstream names(controllers);
    std::string n;
    while (std::getline(names, n, ','))
      if (n == "cpuset") {
        v1Path = path;
        haveV1 = true;
      }
  }

  // Mounts: "id parent major:minor root mountpoint options [tags] - type source superoptions".
  Placement_CpusetFile v1, v2;
  std::stringstream mounts(mountinfo);
  while (std::getline(mounts, line)) {
    std::stringstream f(line);
    std::vector<std::string> w;
    std::string x;
    while (f >> x) w.push_back(x);
    // The number of tags before the dash varies, so the type and superoptions are found by
    // counting from the dash.
    const auto sep = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || sep == w.end() || sep + 1 == w.end()) continue;
    const std::string& root = w[3];
    const std::string& point = w[4];
    const std::string& type = *(sep + 1);
    const std::string super = sep + 3 < w.end() ? *(sep + 3) : std::string();
    // Translates a cgroup path into a folder under this mount by removing the mount's root: root
    // /box, path /box/job and point /sys/fs/cgroup give /sys/fs/cgroup/job. The slash test keeps
    // root /box from matching /boxes.
    auto folderOf = [&](const std::string& path) {
      std::string rel = path;
      if (root != "/" && rel.compare(0, root.size(), root) == 0 &&
          (rel.size() == root.size() || rel[root.size()] == '/'))
        rel = rel.substr(root.size());
      // The root path maps to the mount point itself without a trailing slash; cgroupCpus compares
      // lengths against it.
      if (rel == "/") rel.clear();
      return point + rel;
    };
    bool cpusetOption = false;
    std::stringstream opts(super);
    while (std::getline(opts, x, ','))
      if (x == "cpuset") cpusetOption = true;
    if (haveV1 && type == "cgroup" && cpusetOption && v1.folder.empty())
      v1 = {folderOf(v1Path), point, "cpuset.effective_cpus"};
    if (haveV2 && type == "cgroup2" && v2.folder.empty())
      v2 = {folderOf(v2Path), point, "cpuset.cpus.effective"};
  }
  // A controller belongs to one hierarchy at a time, so where a v1 mount carries cpuset, that one
  // holds the limits and v2 is passed over.
  return !v1.folder.empty() ? v1 : v2;
}

std::vector<int> Placement_JobCpus() {
  std::vector<int> cpus = onlineCpus();
  // Each narrowing is kept only if it leaves a CPU, so an unreadable cgroup or launcher affinity
  // does not empty the list.
  const std::vector<int> cgroup = intersect(cpus, cgroupCpus());
  if (!cgroup.empty()) cpus = cgroup;
  const pid_t launcher = getppid();
  // Process 1 adopts orphans, so as a parent it says nothing about the launcher.
  if (launcher > 1) {
    const std::vector<int> both = intersect(cpus, affinityOf(launcher));
    if (!both.empty()) cpus = both;
  }
  return cpus;
}

std::vector<int> Placement_CpuNodes(const std::vector<int>& cpus) {
  std::vector<int> nodeOf;
  if (cpus.empty()) return nodeOf;
  // Indexed by CPU number up to the highest one given; numbers not in cpus stay on node 0.
  nodeOf.assign(static_cast<std::size_t>(*std::max_element(cpus.begin(), cpus.end())) + 1, 0);
  // libnuma requires this check before its other calls.
  if (numa_available() < 0) return nodeOf;
  for (int c : cpus) {
    const int n = numa_node_of_cpu(c);
    if (c >= 0) nodeOf[static_cast<std::size_t>(c)] = n < 0 ? 0 : n;
  }
  return nodeOf;
}

void Placement_RestartOnJobCpus(char** argv) {
  // Set in the environment of the restarted program, which removes it.
  static const char kRestarted[] = "VEXO_SOLVER_RESTARTED_ON_JOB_CPUS";
  // The marker stops a second restart if the affinity is still too narrow, and is removed so that
  // child processes do not inherit it.
  if (std::getenv(kRestarted)) {
    unsetenv(kRestarted);
    return;
  }
  const std::vector<int> job = Placement_JobCpus();
  const std::vector<int> own = affinityOf(0);
  // Both lists are ascending, as includes requires. Nothing is done if the process may already run
  // on all the job's CPUs.
  if (own.empty() || std::includes(own.begin(), own.end(), job.begin(), job.end())) return;
  // Affinity survives execv, so the new program image starts with the wide set.
  if (!Placement_PinProcess(job)) return;
  // The program's own path, so that the process keeps its name.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink neither terminates the text nor reports truncation, so a full buffer counts as a cut
  // path and the restart is dropped; the new affinity stays.
  if (length <= 0 || std::size_t(length) >= sizeof self - 1) return;
  self[length] = '\0';
  setenv(kRestarted, "1", 1);
  execv(self, argv);
  // Not restarted: go on with the wider affinity.
  unsetenv(kRestarted);
}

// On Linux this sets the calling thread, and threads created later inherit it; threads already
// running keep theirs.
bool Placement_PinProcess(const std::vector<int>& cpus) { return setAffinity(cpus, false); }

bool Placement_PinThread(int cpu) { return setAffinity({cpu}, true); }
