// The viewer's window: one picture, scaled to fit, with File > Open and Help > About.
#pragma once

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/string.h>

namespace ampliora {

inline constexpr const char* kProductName = "Ampliora Zovadiz 7";
inline constexpr const char* kMakerName = "Quillmark";
inline constexpr const char* kSamplePicture = "example.jpg";

// The sample picture beside the program: the installation puts both into one folder.
wxString SamplePicturePath();

class ViewerFrame : public wxFrame {
 public:
  explicit ViewerFrame(const wxString& picture);

  // False (with the reason shown in the status bar) when the file is no picture we can read.
  bool OpenPicture(const wxString& path);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);

  wxImage picture_;
  wxString path_;
};

}  // namespace ampliora
