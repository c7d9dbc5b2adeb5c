/*
 * Sets up one run's log, product info, command line and application with the product's method
 * table over them. Tests call the table's rows by name and read back only the log text written
 * since the last read.
 */
#include "methodtable.h"

#include <fstream>
#include <sstream>

namespace stubframework::testing {

MethodTable::MethodTable(const std::string& commandLine)
    : commandLine_(commandLine), app_{log_, product_, commandLine_} {
  table_ = std::make_unique<myexternalmethods::MyExternalMethods>(app_);
}

CallOutcome MethodTable::Call(const std::string& name, int callKind,
                              std::vector<htmlui::Variant> scriptArgs) {
  CallOutcome outcome;
  const auto& methods = table_->methods();
  const auto row = methods.find(name);
  if (row == methods.end()) {
    outcome.hr = htmlui::DISP_E_UNKNOWNNAME;
    return outcome;
  }
  const htmlui::DispParams params = htmlui::FromScriptOrder(std::move(scriptArgs));
  outcome.hr = row->second.function(*table_, callKind, params, &outcome.result);
  return outcome;
}

std::string MethodTable::NewRecords() {
  std::ifstream in(log_.path());
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // With 120 bytes read before and 150 now, the last 30 come back. A shorter or unreadable log
  // returns nothing and resets the mark to its size.
  const std::string fresh = text.size() > recordsRead_ ? text.substr(recordsRead_) : "";
  recordsRead_ = text.size();
  return fresh;
}

std::string Messages(const std::string& records) {
  std::istringstream lines(records);
  std::string line, out;
  while (std::getline(lines, line)) {
    const std::size_t end = line.find("] ");
    out += (line.rfind("[", 0) == 0 && end != std::string::npos ? line.substr(end + 2) : line) + "\n";
  }
  return out;
}

}  // namespace stubframework::testing
