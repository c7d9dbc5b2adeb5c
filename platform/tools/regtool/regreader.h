// The .reg reader: the changes that a .reg file asks for, checked as a whole before any of them
// is made.
#pragma once

#include <string>
#include <vector>

#include "commandline.h"
#include "plat/registry.h"

namespace regtool {

struct ImportStep {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
  KeyName key;
  std::string valueName;
  plat::reg::Value value;
};

// The steps of the file whose bytes are given (UTF-16LE with a byte-order mark, UTF-8 with or
// without one), in the file's order. Fails with the line of the first error.
std::vector<ImportStep> ParseRegFile(const std::string& bytes);

}  // namespace regtool
