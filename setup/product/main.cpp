// "Ampliora Zovadiz 7": shows a picture, by default the sample picture installed beside it.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>

#include "setup/product/viewer.h"

namespace {

// Printed by --help or -h before wx starts.
constexpr const char* kUsage =
    "Usage: \"Ampliora Zovadiz 7.exe\" [PICTURE]\n"
    "       \"Ampliora Zovadiz 7.exe\" --info [PICTURE]\n"
    "Shows PICTURE (JPEG, PNG, BMP or GIF) scaled to the window; without PICTURE, the sample\n"
    "picture example.jpg beside the program. --info prints the picture's size and exits\n"
    "(exit code 1 when it cannot be read); it needs no display.\n";

// The argument at index first, read as UTF-8, or else the sample picture.
wxString PictureArgument(int argc, char** argv, int first) {
  return first < argc ? wxString::FromUTF8(argv[first]) : ampliora::SamplePicturePath();
}

// Works without any window. It returns 0 and prints "path: W x H" on stdout, or returns 1 with a
// message on stderr when wx cannot start or the picture cannot be read.
int PrintInfo(int argc, char** argv) {
  // A console application object: reading a picture needs no display.
  wxApp::SetInstance(new wxAppConsole);
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    std::fprintf(stderr, "%s: cannot start\n", ampliora::kProductName);
    return 1;
  }
  wxInitAllImageHandlers();
  const wxString path = PictureArgument(argc, argv, 2);
  // Silences wx's own error messages; the stderr line stands in their place.
  wxLogNull quiet;
  wxImage image;
  if (!image.LoadFile(path)) {
    std::fprintf(stderr, "%s: cannot read the picture %s\n", ampliora::kProductName, path.utf8_str().data());
    return 1;
  }
  std::printf("%s: %d x %d\n", path.utf8_str().data(), image.GetWidth(), image.GetHeight());
  return 0;
}

class ViewerApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    // Only the first argument is used; any later ones are ignored.
    const wxString picture = argc > 1 ? argv[1] : ampliora::SamplePicturePath();
    auto* frame = new ampliora::ViewerFrame(picture);
    frame->Show();
    return true;
  }
};

}  // namespace

// Registers the app class without defining main, so the main below can answer --help and --info
// before wx starts.
wxIMPLEMENT_APP_NO_MAIN(ViewerApp);

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--info") == 0) return PrintInfo(argc, argv);
  return wxEntry(argc, argv);
}
