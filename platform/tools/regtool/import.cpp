// regtool import: applies a .reg file once all of it has been read and checked.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "failure.h"
#include "regreader.h"

namespace regtool {

using namespace plat::reg;
namespace fs = std::filesystem;

namespace {

void Apply(const ImportStep& step, View view) {
  switch (step.kind) {
    case ImportStep::CreateKey: {
      Key key;
      // Each step opens or creates its key anew, in the view given on the command line.
      Check(Key::Create(step.key.root, step.key.sub, Access::Write, view, key));
      return;
    }
    case ImportStep::DeleteKey: {
      Key root;
      Check(Key::Open(step.key.root, "", Access::Write, view, root));
      const Status s = root.DeleteTree(step.key.sub);
      // Deleting a key that is already gone is not an error, so importing the same file twice
      // succeeds.
      if (s != kFileNotFound) Check(s);
      return;
    }
    case ImportStep::SetValue:
    case ImportStep::DeleteValue: {
      Key key;
      // The key is created when it is missing, even for a value deletion; a missing value is then
      // ignored, like a missing key.
      Check(Key::Create(step.key.root, step.key.sub, Access::Write, view, key));
      if (step.kind == ImportStep::SetValue) {
        Check(key.SetValue(step.valueName, step.value));
      } else if (const Status s = key.DeleteValue(step.valueName); s != kFileNotFound) {
        Check(s);
      }
      return;
    }
  }
}

// Why a file cannot be read, in the system's words.
std::string OpenFailureReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "The system cannot find the file specified.";
    case EACCES:
    case EPERM:
    case EISDIR: return "Access is denied.";
    default: return "There may be a disk or file system error.";
  }
}

std::string ReadRegFile(const std::string& file) {
  std::error_code ec;
  // A directory is refused with the access-denied text before any stream is opened.
  if (fs::is_directory(file, ec)) Fail("Error opening the file " + file + ". Access is denied.");
  // errno is cleared so the reason given reflects only this open.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail("Error opening the file " + file + ". " + OpenFailureReason(errno));
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Only a hard read error counts here. An empty file reads as empty text, and the parser then
  // rejects it as not a registry script.
  if (in.bad()) Fail("Error reading the file " + file + ". There may be a disk or file system error.");
  return bytes.str();
}

}  // namespace

int Import(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  // The whole file is parsed into steps before the first change, so a syntax error leaves the
  // registry untouched.
  const auto steps = ParseRegFile(ReadRegFile(o.positional[0]));
  for (const auto& step : steps) {
    try {
      Apply(step, o.view);
    } catch (const Failure& f) {
      Fail("Error accessing the registry: " + f.message);
    }
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

}  // namespace regtool
