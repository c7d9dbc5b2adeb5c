/*
 * Builds the viewer window and draws one picture scaled to fit it. The constructor sets up the
 * menus, status bar and event handlers, then loads the starting picture through OpenPicture, which
 * File > Open also uses. picture_ and path_ change only when a load succeeds. Painting clears to
 * black on every call and scales picture_ anew from the current client size, and a resize only
 * asks for a repaint.
 */
#include "setup/product/viewer.h"

#include <wx/aboutdlg.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <algorithm>

namespace ampliora {

// The sample picture's name, placed in the running program's own folder.
wxString SamplePicturePath() {
  wxFileName path(wxStandardPaths::Get().GetExecutablePath());
  path.SetFullName(kSamplePicture);
  return path.GetFullPath();
}

ViewerFrame::ViewerFrame(const wxString& picture)
    : wxFrame(nullptr, wxID_ANY, kProductName, wxDefaultPosition, wxSize(900, 680)) {
  // wxAutoBufferedPaintDC in OnPaint needs this style, because the handler paints every pixel
  // itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);

  auto* fileMenu = new wxMenu;
  fileMenu->Append(wxID_OPEN, "&Open...\tCtrl+O", "Open a picture");
  fileMenu->AppendSeparator();
  fileMenu->Append(wxID_EXIT, "E&xit\tCtrl+Q");
  auto* helpMenu = new wxMenu;
  helpMenu->Append(wxID_ABOUT, "&About " + wxString(kProductName));
  auto* menus = new wxMenuBar;
  menus->Append(fileMenu, "&File");
  menus->Append(helpMenu, "&Help");
  SetMenuBar(menus);
  CreateStatusBar();

  Bind(wxEVT_PAINT, &ViewerFrame::OnPaint, this);
  Bind(wxEVT_SIZE, &ViewerFrame::OnSize, this);
  Bind(wxEVT_MENU, &ViewerFrame::OnOpen, this, wxID_OPEN);
  Bind(wxEVT_MENU, &ViewerFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_MENU, &ViewerFrame::OnAbout, this, wxID_ABOUT);

  OpenPicture(picture);
}

// Checking that the file exists first gives a missing file its own message. A failed load leaves
// the previous picture, path and title in place.
bool ViewerFrame::OpenPicture(const wxString& path) {
  wxImage image;
  if (!wxFileName::FileExists(path)) {
    SetStatusText("Cannot find " + path);
    return false;
  }
  {
    wxLogNull quiet;  // the status bar says what went wrong
    if (!image.LoadFile(path)) {
      SetStatusText("Cannot read the picture " + path);
      return false;
    }
  }
  picture_ = image;
  path_ = path;
  SetTitle(wxFileName(path).GetFullName() + " - " + kProductName);
  SetStatusText(wxString::Format("%s  %d x %d", path, image.GetWidth(), image.GetHeight()));
  Refresh();
  return true;
}

// Example: a 1600 x 900 picture in an 800 x 600 area scales by min(0.5, 0.667) = 0.5 to 800 x 450
// and is drawn at (0, 75). Small pictures are enlarged the same way, and each side stays at least
// 1 pixel.
void ViewerFrame::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  if (!picture_.IsOk()) return;
  const wxSize area = GetClientSize();
  // A minimised or zero-sized window draws only the black background.
  if (area.x <= 0 || area.y <= 0) return;
  // Fit the whole picture, keeping its proportions.
  const double scale = std::min(static_cast<double>(area.x) / picture_.GetWidth(),
                                static_cast<double>(area.y) / picture_.GetHeight());
  const int width = std::max(1, static_cast<int>(picture_.GetWidth() * scale));
  const int height = std::max(1, static_cast<int>(picture_.GetHeight() * scale));
  wxBitmap scaled(picture_.Scale(width, height, wxIMAGE_QUALITY_HIGH));
  dc.DrawBitmap(scaled, (area.x - width) / 2, (area.y - height) / 2);
}

// The scale depends on the client size, so a resize repaints; Skip lets the default size handling
// run as well.
void ViewerFrame::OnSize(wxSizeEvent& event) {
  Refresh();
  event.Skip();
}

void ViewerFrame::OnOpen(wxCommandEvent&) {
  // The dialog opens in the current picture's folder.
  wxFileDialog dialog(this, "Open a picture", wxFileName(path_).GetPath(), wxEmptyString,
                      "Pictures (*.jpg;*.jpeg;*.png;*.bmp;*.gif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif|"
                      "All files|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  if (!OpenPicture(dialog.GetPath()))
    wxMessageBox("The file could not be opened as a picture:\n" + dialog.GetPath(), kProductName,
                 wxOK | wxICON_ERROR, this);
}

// A forced close, which cannot be vetoed.
void ViewerFrame::OnExit(wxCommandEvent&) { Close(true); }

void ViewerFrame::OnAbout(wxCommandEvent&) {
  wxAboutDialogInfo info;
  info.SetName(kProductName);
  info.SetVersion("7.0");
  info.SetDescription("A picture viewer.");
  info.SetCopyright(wxString("(C) ") + kMakerName);
  wxAboutBox(info, this);
}

}  // namespace ampliora
