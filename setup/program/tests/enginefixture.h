// Fixture for the engine's tests: a sandbox (fresh registry hives, temporary and special
// folders), an application object with the setup program's identity, a small payload and the
// product's installer program over it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/registry.h"
#include "regread.h"
#include "sandbox.h"
#include "testfiles.h"
#include "setup/program/myprogramsetup.h"
#include "setup/program/runmode.h"
#include "shared/app/tests/testapp.h"
#include "shared/ixa/payloadformat.h"

namespace engine::testing {

namespace reg = plat::reg;

inline std::vector<std::uint8_t> MakePayload(const std::vector<ixa::PayloadSource>& files) {
  std::string problem;
  auto blob = ixa::BuildPayload(files, problem);
  EXPECT_TRUE(problem.empty()) << problem;
  return blob;
}

// The product's layout in small: both builds, a common file with a help page, the licence.
inline std::vector<ixa::PayloadSource> ProductFiles() {
  auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  return {
      {"Files\\App64\\Ampliora Zovadiz 7.exe", bytes("#!/bin/sh\necho 64\n")},
      {"Files\\App32\\Ampliora Zovadiz 7.exe", bytes("#!/bin/sh\necho 32\n")},
      {"Files\\App\\example.jpg", bytes("JPEG")},
      {"Files\\App\\Help\\index.html", bytes("<html></html>")},
      {"Files\\Internal\\Eula.txt", bytes("Licence\r\nSecond line")},
  };
}

using plat::testing::ReadFile;
using plat::testing::WriteFile;

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

inline bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// The registry as the program under test sees it: its own (default) view unless asked otherwise.
inline std::optional<reg::Value> GetValue(reg::Root root, const std::string& path,
                                          const std::string& name,
                                          reg::View view = reg::View::Default) {
  return plat::testing::ReadValue(root, path, name, view);
}

inline std::optional<std::string> GetString(reg::Root root, const std::string& path,
                                            const std::string& name,
                                            reg::View view = reg::View::Default) {
  return plat::testing::ReadString(root, path, name, view);
}

inline bool KeyExists(reg::Root root, const std::string& path) {
  return plat::testing::KeyExists(root, path, reg::View::Default);
}

// The product's installer program with a test executable path.
class TestProgram : public MyProgramSetup {
 public:
  TestProgram(std::span<const unsigned char> blob, const std::string& executable)
      : MyProgramSetup(blob) {
    SetExecutablePath(wxString::FromUTF8(executable));
  }
};

// An installer program whose product adds no steps of its own.
class BareProgram : public InstallerProgramBase {
 public:
  explicit BareProgram(std::span<const unsigned char> blob) : blob_(blob) {}
  bool InitProduct() override {
    CreateDisk();
    CreatePayload(blob_.data(), blob_.size());
    SetProperty(ppProductName, "Ampliora Zovadiz 7");
    SetProperty(ppDisplayName, "Ampliora Zovadiz 7");
    SetProperty(ppInstallationName, "Ampliora Zovadiz 7");
    SetVersion("7.1.0");
    SetInstallScope(siInstallScope::CurrentUser);
    return true;
  }
  bool AddProductSteps() override { return true; }
  wxString GetLicenceText() override { return wxString(); }

 private:
  std::span<const unsigned char> blob_;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    siGetRunOptions() = siRunOptions();
    siSetEngineOperation(rmInstall);
    InstallerProgramBase::SetAbortAction([this](int code) { abortCodes.push_back(code); });
    setupPath = sandbox.path("Ampliora Zovadiz 7 Setup.exe");
    WriteFile(setupPath, "#!/bin/sh\nexit 0\n", true);
    installDir = sandbox.path("apps/Ampliora Zovadiz 7");
  }
  ~EngineTest() override { InstallerProgramBase::SetAbortAction(nullptr); }

  // A program over `files`, initialised with `args`, installing into installDir.
  std::unique_ptr<TestProgram> MakeProgram(const std::vector<ixa::PayloadSource>& files,
                                           const std::vector<wxString>& args = {},
                                           const std::string& executable = {}) {
    blobs.push_back(std::make_unique<std::vector<std::uint8_t>>(MakePayload(files)));
    auto program = std::make_unique<TestProgram>(
        std::span<const unsigned char>(blobs.back()->data(), blobs.back()->size()),
        executable.empty() ? setupPath : executable);
    program->SetProductFamilyName("Ampliora Zovadiz");  // as the application sets it
    EXPECT_TRUE(program->Init(args));
    program->SetInstallationFolder(wxString::FromUTF8(installDir));
    return program;
  }

  // Runs the steps to the end; the results of the steps that ran.
  static std::vector<int> RunAll(InstallerProgramBase& program) {
    std::vector<int> results;
    for (int result = program.ExecuteStep(); result != srFinished && result != srNotPrepared;
         result = program.ExecuteStep())
      results.push_back(result);
    return results;
  }

  // A fresh installation of the product files, closed and registered.
  void InstallProduct() {
    auto program = MakeProgram(ProductFiles());
    program->PrepareInstall();
    RunAll(*program);
    EXPECT_TRUE(program->CompleteInstallation());
  }

  // Everything in the temporary folder, relative to it and sorted (folders end in "/"), but the
  // working logs of the programs that the test still holds.
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> entries;
    const std::filesystem::path temp = sandbox.path("tmp");
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(temp, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string name = it->path().lexically_relative(temp).string();
      if (name.rfind("qminstaller", 0) == 0) continue;
      if (it->is_directory()) name += "/";
      entries.push_back(name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  plat::testing::Sandbox sandbox;
  qm::testing::TestApp app;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> blobs;
  std::vector<int> abortCodes;
  std::string setupPath;
  std::string installDir;
};

}  // namespace engine::testing
