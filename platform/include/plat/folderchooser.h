// The folder chooser of the web window's pages.
//
// Threads: the UI thread only (GTK belongs to it).
#pragma once

#include <optional>
#include <string>

namespace plat::ui {

class WebWindow;

// Asks for a folder in a dialog owned by `owner` (may be null), opened at `initial` when that
// folder exists. The chosen folder's absolute path; nullopt when cancelled or when no dialog
// can be shown (no display).
// Tests answer without a dialog through PLAT_FOLDER_ANSWER: a path is the choice, "cancel"
// cancels.
std::optional<std::string> ChooseFolder(WebWindow* owner, const std::string& initial);

}  // namespace plat::ui
