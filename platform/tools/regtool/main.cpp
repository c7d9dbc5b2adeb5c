// regtool: the registry from the command line, in the manner of the Windows console tool
// (query, add, delete, export, import; the same switches, output layout and .reg files).
#include <iostream>
#include <string>
#include <vector>

#include "commandline.h"
#include "commands.h"
#include "failure.h"
#include "plat/ascii.h"

namespace regtool {
namespace {

int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string first = args[0];
  const std::string command = plat::ascii::Lower(first);
  if (command == "--help" || command == "/?" || command == "-?" || command == "-h" ||
      command == "help") {
    std::cout << kUsage;
    return 0;
  }
  const char* help = CommandHelp(command);
  if (!help) Fail("Invalid operation " + first + ". Type \"regtool --help\" for usage.");
  const Options o = ParseOptions(command, {args.begin() + 1, args.end()});
  if (o.help) {
    std::cout << help;
    return 0;
  }
  if (command == "query") return Query(o);
  if (command == "add") return Add(o);
  if (command == "delete") return Delete(o);
  if (command == "export") return Export(o);
  return Import(o);
}

}  // namespace
}  // namespace regtool

int main(int argc, char** argv) {
  try {
    return regtool::Run({argv + 1, argv + argc});
  } catch (const regtool::Failure& f) {
    std::cout << std::flush;
    std::cerr << "ERROR: " << f.message << '\n';
    return 1;
  }
}
