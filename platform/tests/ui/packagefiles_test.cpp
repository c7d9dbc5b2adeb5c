// Where package addresses lead, which navigations are allowed, what types files get, and which
// context menus appear: the window's decisions as plain functions.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "contextmenu.h"
#include "packagefiles.h"

namespace plat::ui::detail {
namespace {

// Only the stubui scheme with host package is accepted, matched regardless of case. Percent
// escapes are decoded, empty and "." segments are dropped, and query and fragment are cut before
// any check.
TEST(PackageRelativePath, KeepsInsideTheFolderOrRefuses) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // Any ".." segment is refused, even "a/../b", which would stay inside the folder. Refusal also
  // covers an encoded dot-dot, an encoded slash or backslash, NUL, a malformed or cut-off escape,
  // and a path that ends up empty.
  const Case cases[] = {
      {"stubui://package/Load.html", "Load.html"},
      {"STUBUI://PACKAGE/Load.html", "Load.html"},
      {"stubui://package/img/logo%20big.png", "img/logo big.png"},
      {"stubui://package//img//./a.css", "img/a.css"},
      {"stubui://package/a.html?x=../../y#../z", "a.html"},
      {"stubui://package/%e4%b8%ad.html", "\xe4\xb8\xad.html"},
      {"stubui://package/../secret", std::nullopt},
      {"stubui://package/a/../b", std::nullopt},
      {"stubui://package/%2e%2e/secret", std::nullopt},
      {"stubui://package/..%2fsecret", std::nullopt},
      {"stubui://package/a%2Fb", std::nullopt},
      {"stubui://package/..%5csecret", std::nullopt},
      {"stubui://package/a%00.html", std::nullopt},
      {"stubui://package/bad%zzescape", std::nullopt},
      {"stubui://package/cut%4", std::nullopt},
      {"stubui://package/", std::nullopt},
      {"stubui://package/./", std::nullopt},
      {"stubui://other/Load.html", std::nullopt},
      {"http://package/Load.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  // Decoded non-ASCII bytes pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(PackageRelativePath(c.uri), c.path) << c.uri;
}

// Only package pages, about:blank and about:srcdoc may be loaded.
TEST(IsAllowedNavigation, OnlyThePackageAndEmptyFrames) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  // Other about: pages are refused, and so is a blob address whose origin is the package. An empty
  // address is refused too.
  const Case cases[] = {
      {"stubui://package/Next.html", true}, {"about:blank", true},
      {"about:srcdoc", true},               {"stubui://elsewhere/x.html", false},
      {"http://127.0.0.1/", false},         {"https://example.invalid/", false},
      {"file:///etc/passwd", false},        {"data:text/html,x", false},
      {"blob:stubui://package/1234", false}, {"javascript:alert(1)", false},
      {"about:config", false},              {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAllowedNavigation(c.uri), c.allowed) << c.uri;
}

// The extension is matched regardless of case and only in the last path segment, so
// "dir.html/file" is octet-stream.
TEST(MimeTypeForName, ByExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Text types carry a UTF-8 charset, and unknown or missing extensions give
  // application/octet-stream.
  const Case cases[] = {
      {"Load.html", "text/html; charset=utf-8"},   {"a/b/app.JS", "text/javascript; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},    {"data.json", "application/json; charset=utf-8"},
      {"logo.png", "image/png"},                   {"photo.jpg", "image/jpeg"},
      {"anim.gif", "image/gif"},                   {"icon.svg", "image/svg+xml"},
      {"font.woff", "font/woff"},                  {"font.woff2", "font/woff2"},
      {"favicon.ico", "image/x-icon"},             {"setup.exe", "application/octet-stream"},
      {"README", "application/octet-stream"},      {"dir.html/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeForName(c.name), c.type) << c.name;
}

// HitFlags holds editable, selection and scrollbar, in that order.
TEST(ShouldShowContextMenu, OnlyOverEditableSelectionOrScrollbar) {
  struct Case {
    HitFlags hit;
    bool shown;
  };
  // Any single flag shows the menu; only all three false hides it.
  const Case cases[] = {
      {{false, false, false}, false}, {{true, false, false}, true}, {{false, true, false}, true},
      {{false, false, true}, true},   {{true, true, false}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShouldShowContextMenu(c.hit), c.shown)
        << "editable " << c.hit.editable << " selection " << c.hit.selection << " scrollbar " << c.hit.scrollbar;
}

// Editing, clipboard, spelling and emoji entries are kept. Navigation, inspection, link and image
// entries, and custom items are dropped.
TEST(KeepContextMenuAction, EditingStaysNavigationGoes) {
  struct Case {
    WebKitContextMenuAction action;
    bool kept;
  };
  const Case cases[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, true},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, true},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true},
      {WEBKIT_CONTEXT_MENU_ACTION_DELETE, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, true},
      {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, true},
      {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false},
      {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_STOP, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, false},
  };
  // The action is streamed as its enum number to name the failing case.
  for (const auto& c : cases) EXPECT_EQ(KeepContextMenuAction(c.action), c.kept) << c.action;
}

}  // namespace
}  // namespace plat::ui::detail
