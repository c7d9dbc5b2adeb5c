// The stub's pages, carried as a ZIP archive appended to its own executable and unpacked at
// start into a fresh temporary folder that goes again at the end.
//
// Threads: made and destroyed by the owner of the run (the main thread) while no job runs; in
// between it does not change, so any thread may read extracted() and folder().
#pragma once

#include <string>

#include "stub/core/debuglog.h"

namespace stubframework::core {

class UiPackage {
 public:
  // Unpacks the archive appended to the running executable.
  explicit UiPackage(debug::DebugLog& log);
  // Unpacks the archive appended to `executablePath` ("" counts as a path that is not known).
  UiPackage(debug::DebugLog& log, const std::string& executablePath);
  ~UiPackage();  // deletes the folder with its content
  UiPackage(const UiPackage&) = delete;
  UiPackage& operator=(const UiPackage&) = delete;

  bool extracted() const { return extracted_; }
  // The extraction folder with a trailing separator; "" when none could be made.
  const std::string& folder() const { return folder_; }

 private:
  void Extract(const std::string& executablePath);

  debug::DebugLog& log_;
  bool extracted_ = false;
  std::string folder_;
};

}  // namespace stubframework::core
