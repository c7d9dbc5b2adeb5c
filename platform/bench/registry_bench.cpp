// Registry speed as the configuration store uses it: every operation opens its key afresh,
// reads or writes one value and closes the key again. Then the cost of enumerating keys of
// 1,000 and 8,000 values and subkeys, which should grow with the count, not its square.
// Prints figures only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plat/process.h"
#include "plat/registry.h"

namespace {

using namespace plat::reg;
using Clock = std::chrono::steady_clock;

// Runs `op` `count` times; returns the mean in microseconds, or a negative figure on failure.
double MeanMicros(int count, const std::function<Status(int)>& op) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    // The first status other than kSuccess ends the run. The time covers the whole loop divided by
    // `count`.
    if (op(i) != kSuccess) return -1;
  }
  const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
  return spent.count() / count;
}

// The key lives only for this call, so each read pays for an open as well as the query.
Status ReadOnce(Root root, const char* path, const char* name) {
  Key key;
  // An open failure is returned as it is, so MeanMicros reports it as failed.
  if (Status s = Key::Open(root, path, Access::Read, View::Default, key); s != kSuccess) return s;
  Value v;
  return key.QueryValue(name, v);
}

// Create opens the key or makes it. Writing i as text makes each write differ: i = 7 writes "7".
Status WriteOnce(Root root, const char* path, int i) {
  Key key;
  if (Status s = Key::Create(root, path, Access::Write, View::Default, key); s != kSuccess) return s;
  return key.SetValue("LastAskedCheckForUpdate", Value::String(std::to_string(i)));
}

void Report(const char* what, int count, double micros) {
  if (micros < 0) std::printf("%-46s failed\n", what);
  else std::printf("%-46s %8.1f us mean over %d\n", what, micros, count);
}

// The best of a few runs of `op` in milliseconds (the machine is shared), or -1 on failure.
double Millis(const std::function<bool()>& op) {
  constexpr int kRuns = 5;
  // -1 means no run yet, so the first successful run always becomes the best.
  double best = -1;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    // One failing run fails the whole measurement.
    if (!op()) return -1;
    const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
    if (best < 0 || spent.count() < best) best = spent.count();
  }
  return best;
}

// HKCU\Software\Enum<count>: `count` values, and a subkey "Keys" with `count` subkeys.
// FillKey(0) is an empty key: its export is the cost of starting regtool.
std::string FillKey(int count) {
  const std::string path = "Software\\Enum" + std::to_string(count);
  Key key;
  Key keys;
  // Statuses of Create, CreateSub and SetValue are ignored here. A failure surfaces later as a
  // count mismatch in TimeEnumeration.
  Key::Create(Root::CurrentUser, path, Access::Write, View::Default, key);
  key.CreateSub("Keys", Access::Write, keys);
  // Each value "Value i" holds "data of Value i", and each subkey "Key i" under Keys is left
  // empty. With count 0, only the key and Keys are made.
  for (int i = 0; i < count; ++i) {
    const std::string name = "Value " + std::to_string(i);
    key.SetValue(name, Value::String("data of " + name));
    Key sub;
    keys.CreateSub("Key " + std::to_string(i), Access::Write, sub);
  }
  return path;
}

struct EnumFigures {
  // All five figures are milliseconds, the best of Millis's runs, or -1.
  double allValues, valuesByIndex, subKeyNames, subKeysByIndex, exportMs;
};

EnumFigures TimeEnumeration(const std::string& path, int count, const std::string& regtool,
                            const std::string& dir) {
  Key key;
  Key keys;
  Key::Open(Root::CurrentUser, path, Access::Read, View::Default, key);
  key.OpenSub("Keys", Access::Read, keys);
  EnumFigures f{};
  f.allValues = Millis([&] {
    std::vector<NamedValue> values;
    // Success needs exactly `count` values, so a short listing counts as a failure, not a fast
    // run.
    return key.AllValues(values) == kSuccess && values.size() == static_cast<std::size_t>(count);
  });
  f.valuesByIndex = Millis([&] {
    std::string name;
    Value v;
    // Indexing stops at the first non-success. The run passes only if that happens exactly at
    // `count`.
    std::uint32_t i = 0;
    while (key.EnumValue(i, name, &v) == kSuccess) ++i;
    return i == static_cast<std::uint32_t>(count);
  });
  f.subKeyNames = Millis([&] {
    std::vector<std::string> names;
    return keys.SubKeyNames(names) == kSuccess && names.size() == static_cast<std::size_t>(count);
  });
  f.subKeysByIndex = Millis([&] {
    std::string name;
    std::uint32_t i = 0;
    while (keys.EnumKey(i, name) == kSuccess) ++i;
    return i == static_cast<std::uint32_t>(count);
  });
  // Each count gets its own export file, so the three keys' exports do not overwrite one another.
  const std::string file = dir + "/export-" + std::to_string(count) + ".reg";
  f.exportMs = Millis([&] {
    // regtool's path and the output file are quoted for the shell, and its console output is
    // discarded.
    return plat::RunShell("'" + regtool + "' export 'HKCU\\" + path + "' '" + file +
                          "' /y >/dev/null") == 0;
  });
  return f;
}

void ReportRatio(const char* what, double small, double large) {
  if (small < 0 || large < 0) {
    std::printf("%-46s failed\n", what);
    return;
  }
  // The ratio is large over small. For 1,000 versus 8,000 entries, linear growth gives about 8x
  // and quadratic growth about 64x.
  std::printf("%-46s %9.1f ms %9.1f ms %7.1fx\n", what, small, large, large / small);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::printf("usage: %s\n  Times registry reads and writes in a temporary sandbox.\n", argv[0]);
    // Any argument prints the usage. The exit status is 0 only for --help.
    return std::string(argv[1]) == "--help" ? 0 : 1;
  }
  // A throw-away sandbox: the user's own registry stays untouched.
  std::string dir = (std::filesystem::temp_directory_path() / "registry-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place within the string's own buffer.
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // These variables relocate the user and machine hives into the sandbox. They must be set before
  // the first registry call.
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("MACHINE_ROOT", dir.c_str(), 1);

  constexpr int kReads = 10000;
  constexpr int kWrites = 1000;
  const char* path = "Software\\Quillmark\\Common";
  {
    Key key;
    Key::Create(Root::CurrentUser, path, Access::Write, View::Default, key);
    // The value is seeded so the timed reads find "Language".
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
            // The expected kFileNotFound counts as success, so the failing open itself is timed;
            // any other status still fails.
            return s == kFileNotFound ? kSuccess : s;
          }));

  constexpr int kSmall = 1000;
  constexpr int kLarge = 8000;
  // regtool is taken from the folder of this executable, found through /proc/self/exe.
  const std::string regtool =
      (std::filesystem::canonical("/proc/self/exe").parent_path() / "regtool").string();
  const std::string smallKey = FillKey(kSmall);
  const std::string largeKey = FillKey(kLarge);
  // The empty key's export measures only regtool's start-up cost.
  const EnumFigures empty = TimeEnumeration(FillKey(0), 0, regtool, dir);
  const EnumFigures small = TimeEnumeration(smallKey, kSmall, regtool, dir);
  const EnumFigures large = TimeEnumeration(largeKey, kLarge, regtool, dir);
  std::printf("\n%-46s %12s %12s %8s\n", "enumeration (values and subkeys of one key)", "1,000",
              "8,000", "ratio");
  ReportRatio("values in one read (AllValues)", small.allValues, large.allValues);
  ReportRatio("values by index (EnumValue 0..n-1)", small.valuesByIndex, large.valuesByIndex);
  ReportRatio("subkey names in one read (SubKeyNames)", small.subKeyNames, large.subKeyNames);
  ReportRatio("subkeys by index (EnumKey 0..n-1)", small.subKeysByIndex, large.subKeysByIndex);
  ReportRatio("regtool export (values and subkeys)", small.exportMs, large.exportMs);
  // The subtraction is made only when all three exports succeeded, since a -1 would distort it.
  if (empty.exportMs >= 0 && small.exportMs >= 0 && large.exportMs >= 0) {
    std::printf("%-46s %9.1f ms (starting regtool, subtracted below)\n",
                "regtool export of an empty key", empty.exportMs);
    // For example, 120 ms for 1,000 entries less 100 ms for the empty key leaves 20 ms of actual
    // export.
    ReportRatio("regtool export, less the start", small.exportMs - empty.exportMs,
                large.exportMs - empty.exportMs);
  }

  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing; the exit status stays 0 either
  // way.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
