// The workers' temporary checkpoint files that a killed job left behind:
// removed at the next start when their process no longer runs on this
// host; a running process's files, another host's and other names stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run/Resume.h"

namespace {

// A process id that surely ran and is gone: a child that has been reaped.
long deadPid() {
  const pid_t p = ::fork();
  if (p == 0) ::_exit(0);
  int status = 0;
  ::waitpid(p, &status, 0);
  return long(p);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(ResumeStaleFiles, OnlyFilesOfProcessesGoneFromThisHostAreRemoved) {
  char tmpl[] = "/tmp/resume_stale_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string host = "node-7.lab_a";  // the underscore a replaced character leaves
  const std::string dead = std::to_string(deadPid());
  const std::string live = std::to_string(long(::getppid()));
  const std::string own = std::to_string(long(::getpid()));
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"resumeData_0A1B_2C3D_4E5F_0_" + host + "_" + dead + ".dat", true},
      {"resumeData_0A1B_2C3D_4E5F_0_" + host + "_" + dead + "_in.dat", true},
      {"resumeData_FFFF_0000_9999_12_" + host + "_" + dead + ".dat", true},
      {"resumeData_0A1B_2C3D_4E5F_0_" + host + "_" + live + ".dat", false},   // a running job
      {"resumeData_0A1B_2C3D_4E5F_1_" + host + "_" + own + "_in.dat", false},  // this process
      {"resumeData_0A1B_2C3D_4E5F_0_node-8.lab_a_" + dead + ".dat", false},     // another host
      {"resumeData_0A1B_2C3D_4E5F_0_lab_a_" + dead + ".dat", false},             // a host name's tail
      {"resumeData_0A1B_2C3D_4E5F_0_x" + host + "_" + dead + ".dat", false},
      {"resumeData_0A1B_2C3D_4E5F_" + host + "_" + dead + ".dat", false},        // no worker index
      {"resumeData_0a1b_2c3d_4e5f_0_" + host + "_" + dead + ".dat", false},      // not a stamp
      {"resumeData_0A1B_2C3D_4E5F_0_" + host + "_" + dead + ".dat.bak", false},
      {"resumeData_0A1B_2C3D_4E5F_0_" + host + "_" + dead + "x.dat", false},
      {"resumeData_0A1B_2C3D_4E5F_0_" + host + "_.dat", false},
      {"keep_" + dead + ".dat", false},
  };
  for (const Case& c : cases) std::ofstream(dir + "/" + c.name) << "x";
  // A folder and a link with a stale name are not files to remove.
  const std::string folder = "resumeData_1111_2222_3333_0_" + host + "_" + dead + ".dat";
  ASSERT_EQ(::mkdir((dir + "/" + folder).c_str(), 0700), 0);
  const std::string link = "resumeData_1111_2222_3333_1_" + host + "_" + dead + ".dat";
  ASSERT_EQ(::symlink("/etc/hostname", (dir + "/" + link).c_str()), 0);

  int expected = 0;
  for (const Case& c : cases) expected += c.removed ? 1 : 0;
  EXPECT_EQ(Resume_RemoveStaleTempFiles(dir, host), expected);
  for (const Case& c : cases) EXPECT_EQ(exists(dir + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(exists(dir + "/" + folder));
  EXPECT_TRUE(exists(dir + "/" + link));
  // A second start finds nothing more; a missing folder is no error.
  EXPECT_EQ(Resume_RemoveStaleTempFiles(dir, host), 0);
  EXPECT_EQ(Resume_RemoveStaleTempFiles(dir + "/none", host), 0);

  ::rmdir((dir + "/" + folder).c_str());
  for (const Case& c : cases) std::remove((dir + "/" + c.name).c_str());
  std::remove((dir + "/" + link).c_str());
  ::rmdir(dir.c_str());
}
