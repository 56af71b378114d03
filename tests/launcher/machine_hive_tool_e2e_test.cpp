// The administrator's hive tool run as built: asked for help, refusing what would write a dead
// or unreadable command, naming a malformed hive's line, and registering a launcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

using qortest::ReadFileBytes;
using qortest::RunProgram;
using qortest::RunResult;

TEST(MachineHiveTool, EachRoadEndsWithItsCodeAndSaysWhy) {
  qortest::Sandbox box;
  const std::string bindir = box.root + "/bin";
  std::filesystem::create_directory(bindir);
  const std::string hive = box.registry + "/machine.reg";
  const std::string malformed =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"A\"=1\n";
  struct Road {
    std::string name;
    std::vector<std::string> args;
    std::string launcher;  // the content of BINDIR/qorlauncher; none when empty
    std::string hiveBefore;
    int exitCode;
    std::string out;  // what standard output starts with
    std::string err;  // what standard error holds
  };
  const std::string usage = "usage: qorlauncher-machine-hive BINDIR\n";
  const Road roads[] = {
      {"--help", {"--help"}, "", "", 0, usage, ""},
      {"-h", {"-h"}, "", "", 0, usage, ""},
      {"-help", {"-help"}, "", "", 0, usage, ""},
      {"no folder",
       {},
       "",
       "",
       87,
       "",
       "BINDIR must be an absolute folder without quotes: error 87"},
      {"relative folder", {"bin"}, "", "", 87, "", "absolute folder"},
      {"folder without the launcher",
       {bindir},
       "",
       "",
       2,
       "",
       bindir + "/qorlauncher is no program: error 2"},
      {"launcher not executable", {bindir}, "#!/bin/sh\n", "", 2, "", "is no program"},
      {"malformed hive",
       {bindir},
       "#!/bin/sh\n",
       malformed,
       1009 & 0xFF,
       "",
       "line 4 is malformed"},
      {"registered",
       {bindir},
       "#!/bin/sh\n",
       "",
       0,
       hive + ": qor12 and qorsr12 links open " + bindir + "/qorlauncher\n",
       ""},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove(bindir + "/qorlauncher");
    std::filesystem::remove(hive);
    if (!road.launcher.empty()) {
      std::ofstream(bindir + "/qorlauncher") << road.launcher;
      if (road.name != "launcher not executable") chmod((bindir + "/qorlauncher").c_str(), 0755);
    }
    if (!road.hiveBefore.empty()) std::ofstream(hive) << road.hiveBefore;
    const RunResult run = RunProgram(box, QOR_MACHINE_HIVE_TOOL, road.args);
    EXPECT_EQ(run.exitCode, road.exitCode) << run.err;
    EXPECT_TRUE(run.out.starts_with(road.out)) << run.out;
    if (road.out.empty()) {
      EXPECT_EQ(run.out, "");
    }
    if (road.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(run.err.find(road.err), std::string::npos) << run.err;
    // Only the registering road writes the hive; a refused one leaves it as it was.
    if (road.exitCode != 0 || road.args.size() != 1 || road.args[0][0] == '-') {
      EXPECT_EQ(ReadFileBytes(hive), road.hiveBefore);
    }
  }
  EXPECT_NE(ReadFileBytes(hive).find("@=\"\\\"" + bindir + "/qorlauncher\\\" \\\"%1\\\"\""),
            std::string::npos)
      << ReadFileBytes(hive);
}

}  // namespace
