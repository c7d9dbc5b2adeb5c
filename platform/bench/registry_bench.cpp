// Registry speed as the configuration store uses it: every operation opens its key afresh,
// reads or writes one value and closes the key again. Prints figures only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "plat/registry.h"

namespace {

using namespace plat::reg;
using Clock = std::chrono::steady_clock;

// Runs `op` `count` times; returns the mean in microseconds, or a negative figure on failure.
double MeanMicros(int count, const std::function<Status(int)>& op) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (op(i) != kSuccess) return -1;
  }
  const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
  return spent.count() / count;
}

Status ReadOnce(Root root, const char* path, const char* name) {
  Key key;
  if (Status s = Key::Open(root, path, Access::Read, View::Default, key); s != kSuccess) return s;
  Value v;
  return key.QueryValue(name, v);
}

Status WriteOnce(Root root, const char* path, int i) {
  Key key;
  if (Status s = Key::Create(root, path, Access::Write, View::Default, key); s != kSuccess) return s;
  return key.SetValue("LastAskedCheckForUpdate", Value::String(std::to_string(i)));
}

void Report(const char* what, int count, double micros) {
  if (micros < 0) std::printf("%-46s failed\n", what);
  else std::printf("%-46s %8.1f us mean over %d\n", what, micros, count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::printf("usage: %s\n  Times registry reads and writes in a temporary sandbox.\n", argv[0]);
    return std::string(argv[1]) == "--help" ? 0 : 1;
  }
  // A throw-away sandbox: the user's own registry stays untouched.
  std::string dir = (std::filesystem::temp_directory_path() / "registry-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("MACHINE_ROOT", dir.c_str(), 1);

  constexpr int kReads = 10000;
  constexpr int kWrites = 1000;
  const char* path = "Software\\Quillmark\\Common";
  {
    Key key;
    Key::Create(Root::CurrentUser, path, Access::Write, View::Default, key);
    key.SetValue("Language", Value::String("zh_CN"));
  }
  std::printf("registry benchmark (%s)\n", dir.c_str());
  Report("user hive: open, read one value, close", kReads,
          MeanMicros(kReads, [&](int) { return ReadOnce(Root::CurrentUser, path, "Language"); }));
  Report("user hive: create/open, write one value, close", kWrites,
          MeanMicros(kWrites, [&](int i) { return WriteOnce(Root::CurrentUser, path, i); }));
  Report("machine hive: open, read one value, close", kReads, MeanMicros(kReads, [&](int) {
            return ReadOnce(Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                            "ProgramFilesDir");
          }));
  Report("machine hive: create/open, write one value, close", kWrites,
          MeanMicros(kWrites, [&](int i) {
            return WriteOnce(Root::LocalMachine, "SOFTWARE\\Quillmark\\Common", i);
          }));
  Report("missing key: open fails", kReads, MeanMicros(kReads, [&](int) {
            Key key;
            const Status s = Key::Open(Root::CurrentUser, "Software\\Nobody\\Here", Access::Read,
                                       View::Default, key);
            return s == kFileNotFound ? kSuccess : s;
          }));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
