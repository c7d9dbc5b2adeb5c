#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& commandLine) {
  ProgramRun run;
  std::FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool IsEmptyFolder(const std::string& folder) {
  return fs::is_directory(folder) && fs::is_empty(folder);
}

class Webstub : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox_;
};

TEST_F(Webstub, UnpacksItsPagesAndCleansUp) {
  const ProgramRun run = RunProgram(WEBSTUB_PATH);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Unpacked the installer's pages into " + sandbox_.path("tmp/")),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("  Load.html\n"), std::string::npos) << run.output;
  EXPECT_TRUE(IsEmptyFolder(sandbox_.path("tmp"))) << "pages or log left behind";
}

TEST_F(Webstub, WithoutItsPackageItSaysSo) {
  const std::string copy = sandbox_.path("webstub-cut");
  fs::copy_file(WEBSTUB_PATH, copy);
  fs::resize_file(copy, fs::file_size(copy) - 64);  // the package's end record is gone
  const ProgramRun run = RunProgram("'" + copy + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("could not be unpacked"), std::string::npos) << run.output;
  EXPECT_TRUE(IsEmptyFolder(sandbox_.path("tmp")));
}

TEST_F(Webstub, Help) {
  const ProgramRun run = RunProgram(std::string(WEBSTUB_PATH) + " --help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Usage: webstub"), std::string::npos);
}

}  // namespace
