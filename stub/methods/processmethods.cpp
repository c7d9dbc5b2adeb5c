// The "Processes and shell" rows of the common table. Starting what the page names is their
// job; the started programs are not waited for (the platform reaps them when they end).
#include <filesystem>
#include <system_error>

#include "plat/process.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

namespace fs = std::filesystem;

const char* Outcome(bool started) { return started ? "success" : "fail"; }

bool IsExecutableFile(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  constexpr fs::perms kAnyExecute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return !ec && fs::is_regular_file(status) && (status.permissions() & kAnyExecute) != fs::perms::none;
}

// The argument text split by the Windows rule (behind a stand-in program name, which that
// rule reads differently).
std::vector<std::string> SplitArguments(const std::string& arguments) {
  std::vector<std::string> argv = plat::SplitCommandLine("program " + arguments);
  argv.erase(argv.begin());
  return argv;
}

// What the desktop does with a program, document or address: a program file is started with
// the arguments; anything else goes to the desktop's handler for it.
bool StartThroughDesktop(const std::string& program, const std::string& arguments) {
  if (!IsExecutableFile(program)) return plat::OpenDocument(program);
  std::vector<std::string> argv{program};
  for (std::string& argument : SplitArguments(arguments)) argv.push_back(std::move(argument));
  return plat::Process::Start(argv).valid();
}

HResult startProgram(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BSTR, VT_BSTR}); hr != S_OK) return hr;
  StartThroughDesktop(args.args[1].str, args.args[0].str);
  return S_OK;
}

HResult openPage(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMOpenPage");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& address = args.args[0].str;
  const bool opened = StartThroughDesktop(address, "");
  LogDebug(table, "ZSOpenPage: %s, result: %s", address.c_str(), Outcome(opened));
  return Return(result, Variant::Bool(opened));
}

HResult runApplication(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMRunApplication");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& commandLine = args.args[0].str;
  const std::vector<std::string> argv = plat::SplitCommandLine(commandLine);
  const bool started = !argv.empty() && plat::Process::Start(argv).valid();
  LogDebug(table, "EMRunApplication: %s, result: %s", commandLine.c_str(), Outcome(started));
  return Return(result, Variant::Bool(started));
}

HResult executeCommand(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMExecuteCommand");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& command = args.args[0].str;
  const bool started = plat::Process::StartWithoutStreams({"/bin/sh", "-c", command}).valid();
  LogDebug(table, "EMExecuteCommand: %s, result: %s", command.c_str(), Outcome(started));
  return Return(result, Variant::Bool(started));
}

}  // namespace

void RegisterProcessMethods(ExternalMethods& table) {
  table.Register("startProgram", startProgram, kMethodCall);
  table.Register("openPage", openPage, kMethodOrGetCall);
  table.Register("runApplication", runApplication, kMethodOrGetCall);
  table.Register("executeCommand", executeCommand, kMethodOrGetCall);
}

}  // namespace stubframework::htmlui
