// install_probe PACKAGE [PROPERTY_TEXT]: installs an installer database through the installer
// service that the stub uses, without any UI, and ends with its exit code (low 8 bits).
#include <cstdio>
#include <string>

#include "plat/msiinstall.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("Usage: install_probe PACKAGE [PROPERTY_TEXT]\n", stderr);
    return 2;
  }
  plat::msi::Installer installer;
  installer.SetInternalUi(plat::msi::UiLevel::None);
  const unsigned code = installer.InstallProduct(argv[1], argc == 3 ? argv[2] : "");
  std::printf("%u\n", code);
  return code == plat::msi::kSuccess ? 0 : 1;
}
