// regtool export: a key with everything below it into a .reg file.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "display.h"
#include "failure.h"
#include "regwriter.h"

namespace regtool {

using namespace plat::reg;
namespace fs = std::filesystem;

int Export(const Options& o) {
  if (o.positional.size() != 2) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  const std::string file = o.positional[1];
  Key key;
  Check(Key::Open(name.root, name.sub, Access::Read, o.view, key));
  const std::string text = RegFileText(key, ShownName(key, name));

  std::error_code ec;
  if (fs::exists(file, ec) && !o.force &&
      !Confirm("File " + file + " already exists. Overwrite (Yes/No)?",
               "File " + file + " already exists; add /y to overwrite it."))
    return 1;
  // Written beside the target and renamed, so a failed export leaves an old file whole.
  const std::string temp = file + ".regtool-tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << Utf16File(text);
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      Fail("Cannot write " + file + ".");
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    Fail("Cannot write " + file + ".");
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

}  // namespace regtool
