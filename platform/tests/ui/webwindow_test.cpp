// The web window with the real engine on a display of its own.
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "loopback.h"
#include "plat/msgbox.h"
#include "webfixture.h"

namespace plat::ui::testing {
namespace {

// Test names of parameterised cases: the case's name.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  // Google Test turns each returned name into part of the test's name, so the names in a case
  // table must be unique and made of letters, digits and underscores only.
  return param.param.name;
}

bool TitleIs(WebWindow& window, std::string_view expected) {
  // gtk_window_get_title gives null while no title is set, and the check treats that as no match
  // rather than comparing against it.
  const char* title = gtk_window_get_title(GTK_WINDOW(window.NativeWindow()));
  return title && std::string_view(title) == expected;
}

TEST_F(WebWindowTest, PageCallsTheChannelAndGetsTheReply) {
  // Only "ping" gets an answer; any other request gets the empty string. The answer holds a
  // non-ASCII letter, a line break and double quotes, so it arrives intact only if the channel
  // carries such text both ways.
  events_.reply = [](std::string_view request) {
    return request == "ping" ? std::string("pong \u00e9\n\"2\"") : std::string();
  };
  WritePage("index.html", R"(<!DOCTYPE html><meta charset="utf-8"><title>start</title>
<script>
  var reply = window.test("ping");
  window.test("got:" + reply);
  document.title = "replied";
</script>)");
  auto window = Open();
  ASSERT_TRUE(window);
  // The inline script runs while the page is parsed, so by the time the load is reported both
  // channel calls have been made and the next check need not wait.
  EXPECT_TRUE(RunUntil(*window, [&] { return events_.loads > 0; }));
  EXPECT_TRUE(events_.Called("got:pong \u00e9\n\"2\""));
  // The title reaches the window later than the load report, so this waits instead of checking
  // once.
  EXPECT_TRUE(RunUntil(*window, [&] { return TitleIs(*window, "replied"); }))
      << "the page's title did not become the window's";
  EXPECT_TRUE(events_.refused.empty());
}

// The channel's token stays in the injected script's closure: a page that replaces prompt and
// the functions a channel might call through neither sees it nor breaks the channel, and a
// prompt of its own never reaches the program.
TEST_F(WebWindowTest, PageCannotHijackOrForgeTheChannel) {
  // The "real:" prefix tells a reply that came through the program apart from the spy's
  // "hijacked".
  events_.reply = [](std::string_view request) { return "real:" + std::string(request); };
  // The page replaces prompt, Reflect.apply, Function.prototype.call and Function.prototype.apply
  // with a spy that records every use. It then deletes call and apply before its second call.
  // "seen=0" therefore shows the spy was never used, and the second call's arrival shows the
  // channel still works without call and apply.
  WritePage("index.html", R"(<!DOCTYPE html><script>
  var seen = [];
  var spy = function () { seen.push(Array.prototype.join.call(arguments, "|")); return "hijacked"; };
  window.prompt = spy;
  Reflect.apply = spy;
  Function.prototype.call = spy;
  Function.prototype.apply = spy;
  var reply = window.test("x");
  delete Function.prototype.call;
  delete Function.prototype.apply;
  window.test("reply=" + reply + " seen=" + seen.length);
</script>
<iframe src="forge.html"></iframe>)");
  // The frame calls prompt itself with a guessed prefix. The swallowed prompt answers null, and
  // "forged" must never reach the program.
  WritePage("forge.html", R"(<!DOCTYPE html><script>
  // Guesses at the token reach nothing.
  var answer = prompt("stubui-channel-", "forged");
  window.test("forge answered " + answer);
</script>)");
  auto window = Open();
  ASSERT_TRUE(window);
  EXPECT_TRUE(RunUntilCalled(*window, "reply=real:x seen=0"));
  EXPECT_TRUE(RunUntilCalled(*window, "forge answered null"));
  EXPECT_FALSE(events_.Called("forged"));
}

// Empty frames of a package page are the package's too; a missing page leaves the current one.
TEST_F(WebWindowTest, FramesOfThePackageHaveTheChannel) {
  // The frames cover three cases: a srcdoc frame, an empty frame with no source, and a frame
  // loaded from the package. The srcdoc frame reports through parent.test, so its answer arrives
  // even when it has no channel of its own. The empty frame is checked from the top page's script.
  WritePage("index.html", R"(<!DOCTYPE html>
<iframe srcdoc="<script>parent.test(window.test ? 'srcdoc has it' : 'srcdoc has none');</script>"></iframe>
<iframe id=blank></iframe>
<iframe src="frame.html"></iframe>
<script>
  test(document.getElementById("blank").contentWindow.test ? "blank has it" : "blank has none");
</script>)");
  WritePage("frame.html", "<!DOCTYPE html><script>test(window.test ? 'frame has it' : 'frame has none');</script>");
  auto window = Open();
  ASSERT_TRUE(window);
  EXPECT_TRUE(RunUntilCalled(*window, "srcdoc has it"));
  EXPECT_TRUE(RunUntilCalled(*window, "blank has it"));
  EXPECT_TRUE(RunUntilCalled(*window, "frame has it"));
}

TEST_F(WebWindowTest, MissingPageLeavesTheCurrentOne) {
  WritePage("index.html", "<!DOCTYPE html><p>first</p>");
  auto window = Open();
  ASSERT_TRUE(window);
  // Exactly one load, that of index.html, is counted before the navigation is tried.
  ASSERT_TRUE(RunUntil(*window, [&] { return events_.loads == 1; }));
  window->RunScript("location.href = 'missing.html'");
  // The refusal is reported with the full package address of the page that is not there.
  ASSERT_TRUE(RunUntil(*window, [&] { return events_.RefusedStartingWith("stubui://package/missing.html"); }));
  // Both the address and the body text are read back, so the page must still be index.html with
  // its content "first".
  window->RunScript("test('at ' + location.href + ' ' + document.body.innerText)");
  EXPECT_TRUE(RunUntilCalled(*window, "at stubui://package/index.html first"));
  // The failed navigation adds no load report and exactly one refusal.
  EXPECT_EQ(events_.loads, 1);
  EXPECT_EQ(events_.refused.size(), 1u);
}

TEST_F(WebWindowTest, ScriptDialogsAreSwallowedAndTheScriptGoesOn) {
  WritePage("index.html", R"(<!DOCTYPE html><script>
  alert("an alert");
  var confirmed = confirm("a question");
  var typed = prompt("a prompt", "default text");
  window.test("confirm=" + confirmed + " prompt=" + typed);
</script>)");
  auto window = Open();
  ASSERT_TRUE(window);
  // The page's script keeps running after each dialog is swallowed. confirm answers false and
  // prompt answers null, as when a user cancels.
  EXPECT_TRUE(RunUntilCalled(*window, "confirm=false prompt=null"));
}

TEST_F(WebWindowTest, RunScriptRunsInTheTopLevelDocument) {
  WritePage("index.html", "<!DOCTYPE html><script>var secret = 'from page';</script>");
  auto window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(RunUntil(*window, [&] { return events_.loads > 0; }));
  // "secret" is a global of the page's own script, so the reply shows the script ran in the
  // top-level document's scope.
  window->RunScript("window.test('run: ' + secret)");
  EXPECT_TRUE(RunUntilCalled(*window, "run: from page"));
}

// Everything that would bring content from outside the package is refused and reported, and
// the page itself stays.
struct ForeignLoad {
  // The case's name becomes part of the test's name through CaseName.
  const char* name;
  const char* html;            // PORT stands for a loopback port where nothing listens
  const char* refusedPrefix;   // what OnRefused names
};

// The fixture gets the window helpers from WebWindowTest and the case from the parameter.
class ForeignLoadTest : public WebWindowTest, public ::testing::WithParamInterface<ForeignLoad> {};

TEST_P(ForeignLoadTest, IsRefusedAndReported) {
  std::string html = GetParam().html;
  std::string prefix = GetParam().refusedPrefix;
  // One port is drawn per case and used both in the page and in the prefix that is expected back.
  const std::string port = std::to_string(plat::testing::UnusedPort());
  for (std::string* text : {&html, &prefix})
    for (std::size_t at; (at = text->find("PORT")) != std::string::npos;) text->replace(at, 4, port);
  // The page's own script comes first, so "page ran" shows the page itself loaded before the
  // foreign content was tried.
  WritePage("index.html", "<!DOCTYPE html><body><script>window.test('page ran');</script>" + html + "</body>");
  WritePage("frame.html", "<!DOCTYPE html><script>window.test('package frame');</script>");
  // This is a file the package does hold but that is not a page; the DownloadFromThePackage case
  // navigates to it.
  WritePage("data.bin", "\x01\x02\x03");
  auto window = Open();
  ASSERT_TRUE(window);
  // Any refused address that starts with the prefix is enough. Subresources are expected only up
  // to their origin, while navigations are expected with their full address.
  EXPECT_TRUE(RunUntil(*window, [&] { return events_.RefusedStartingWith(prefix); }))
      << "nothing refused starting with " << prefix;
  EXPECT_TRUE(events_.Called("page ran"));
  // The page is still there and still has its channel.
  window->RunScript("window.test('still here ' + location.href)");
  EXPECT_TRUE(RunUntilCalled(*window, "still here stubui://package/index.html"));
  // "foreign" is what the data: pages would send, so it shows none of their scripts ran.
  EXPECT_FALSE(events_.Called("foreign"));
}

// In DataNavigation the closing script tag is split in two so that the HTML parser does not end
// the page's own script element early. Inside the DataFrame attribute no split is needed.
const ForeignLoad kForeignLoads[] = {
    {"HttpNavigation", "<script>location.href = 'http://127.0.0.1:PORT/page';</script>", "http://127.0.0.1:PORT/page"},
    {"DataNavigation", "<script>location.href = 'data:text/html,<script>test(\"foreign\")</scr' + 'ipt>';</script>",
     "data:text/html"},
    {"DownloadFromThePackage", "<script>location.href = 'stubui://package/data.bin';</script>",
     "stubui://package/data.bin"},
    {"ForeignFrame", "<iframe src='http://127.0.0.1:PORT/frame'></iframe>", "http://127.0.0.1:PORT"},
    {"DataFrame", "<iframe src='data:text/html,<script>test(\"foreign\")</script>'></iframe>", "data:text/html"},
    {"ForeignImage", "<img src='http://127.0.0.1:PORT/image.png'>", "http://127.0.0.1:PORT"},
    {"ForeignScript", "<script src='http://127.0.0.1:PORT/script.js'></script>", "http://127.0.0.1:PORT"},
    {"ForeignFetch", "<script>fetch('http://127.0.0.1:PORT/data').catch(function () {});</script>",
     "http://127.0.0.1:PORT"},
    {"ForeignFormPost",
     "<form id=f method=post action='http://127.0.0.1:PORT/form'></form><script>document.getElementById('f').submit();</script>",
     "http://127.0.0.1:PORT"},
};
// Each entry of kForeignLoads becomes one test named Loads/ForeignLoadTest.IsRefusedAndReported/
// plus the entry's name.
INSTANTIATE_TEST_SUITE_P(Loads, ForeignLoadTest, ::testing::ValuesIn(kForeignLoads), CaseName<ForeignLoad>);

// Package addresses reach the files of the content folder and nothing else.
TEST_F(WebWindowTest, PackageServesItsFolderOnly) {
  // This file lies in the sandbox but outside the content folder. That is the target every
  // escaping path aims at.
  std::ofstream(outsidePath("outside.txt")) << "OUTSIDE";
  WritePage("inside.txt", "INSIDE");
  WritePage("sub/deeper.txt", "DEEPER");
  // There are three links: one inside the folder pointing out to a file, one pointing to a file
  // inside the folder, and a folder link pointing out to the whole sandbox. Only the inward one
  // may serve.
  std::filesystem::create_symlink(outsidePath("outside.txt"), contentFolder() + "/link-out.txt");
  std::filesystem::create_symlink(contentFolder() + "/inside.txt", contentFolder() + "/link-in.txt");
  std::filesystem::create_symlink(outsidePath(""), contentFolder() + "/dir-out");
  // Each fetch reports either the file's text or "refused". The paths cover plain and nested
  // files, a ".." that stays inside, a query and fragment, encoded ".." in several spellings, both
  // outward links, a missing file and a bare folder.
  WritePage("index.html", R"(<!DOCTYPE html><script>
  var paths = ["inside.txt", "sub/deeper.txt", "sub/../inside.txt", "link-in.txt", "inside.txt?x=1#y",
               "..%2Foutside.txt", "%2e%2e/outside.txt", "sub/%2e%2e%2f..%2foutside.txt", "link-out.txt",
               "dir-out/outside.txt", "missing.txt", "sub"];
  paths.forEach(function (path) {
    fetch("stubui://package/" + path).then(function (r) { return r.text(); })
      .then(function (text) { window.test(path + " -> " + text); },
            function () { window.test(path + " -> refused"); });
  });
</script>)");
  auto window = Open();
  ASSERT_TRUE(window);
  const char* expected[] = {
      "inside.txt -> INSIDE",           "sub/deeper.txt -> DEEPER",        "sub/../inside.txt -> INSIDE",
      "link-in.txt -> INSIDE",          "inside.txt?x=1#y -> INSIDE",      "..%2Foutside.txt -> refused",
      "%2e%2e/outside.txt -> refused",  "sub/%2e%2e%2f..%2foutside.txt -> refused",
      "link-out.txt -> refused",        "dir-out/outside.txt -> refused",  "missing.txt -> refused",
      "sub -> refused",
  };
  // The fetches may finish in any order. Each wait ends once its call is among those the page has
  // made, so the expected list need not follow the order of completion.
  for (const char* call : expected) EXPECT_TRUE(RunUntilCalled(*window, call)) << call;
}

// A click on a link that opens a new window (a real click: script alone may not open windows).
TEST_F(WebWindowTest, NewWindowIsRefusedAndReported) {
  const std::string port = std::to_string(plat::testing::UnusedPort());
  // The link fills the whole viewport with no margin, so a click at any point of the window lands
  // on it.
  WritePage("index.html", "<!DOCTYPE html><body style='margin:0'><a href='http://127.0.0.1:" + port +
                              "/new' target=_blank style='display:block;width:100%;height:100vh'>open</a></body>");
  // The window must really be on screen, because the click below is a real X pointer event.
  auto window = OpenShown("index.html", 300, 200);
  ASSERT_TRUE(window);
  // This counts visible X windows as a line count of xdotool's output, and compares the counts as
  // text before and after the click.
  const auto visibleWindows = [] {
    return CommandOutput("xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l");
  };
  const std::string before = visibleWindows();
  // Button 1 at (100, 100) relative to the window falls inside the 300×200 link.
  CommandOutput("xdotool mousemove --window " + std::to_string(XWindowId(*window)) + " 100 100 click 1");
  // The new window's address is what gets reported as refused.
  EXPECT_TRUE(RunUntil(*window, [&] { return events_.RefusedStartingWith("http://127.0.0.1:" + port + "/new"); }));
  // Once the page has answered again, any new window would have been made.
  window->RunScript("window.test('after click')");
  ASSERT_TRUE(RunUntilCalled(*window, "after click"));
  // Without an extra window the count matches the one taken before the click.
  EXPECT_EQ(visibleWindows(), before) << "a second window was opened";
}

// One start page that must not open, named for the test.
struct MissingStart {
  const char* name;
  const char* startPage;
};
class MissingStartTest : public WebWindowTest, public ::testing::WithParamInterface<MissingStart> {};

TEST_P(MissingStartTest, CreateGivesNothing) {
  // The outside page exists, so the Escaping and LinkOutside cases fail because they leave the
  // folder, not because a file is missing.
  std::ofstream(outsidePath("outside.html")) << "<!DOCTYPE html>";
  // The link sits inside the folder but resolves to the file outside it.
  std::filesystem::create_symlink(outsidePath("outside.html"), contentFolder() + "/link-out.html");
  // A folder with a page's name must not count as a page.
  std::filesystem::create_directories(contentFolder() + "/folder.html");
  // Nothing writes index.html here, so the Missing case names a file that does not exist. An empty
  // start page must fail as well.
  EXPECT_FALSE(WebWindow::Create({"StubTestWindow", contentFolder(), GetParam().startPage, kTestBridge}, events_));
}

const MissingStart kMissingStarts[] = {
    {"Missing", "index.html"},          {"Escaping", "../outside.html"}, {"LinkOutside", "link-out.html"},
    {"Folder", "folder.html"},          {"Empty", ""},
};
INSTANTIATE_TEST_SUITE_P(Pages, MissingStartTest, ::testing::ValuesIn(kMissingStarts), CaseName<MissingStart>);

TEST_F(WebWindowTest, WindowClassIsTheOneAsked) {
  WritePage("index.html", "<!DOCTYPE html>");
  auto window = Open();
  ASSERT_TRUE(window);
  // WM_CLASS carries the class name given to Create as both its instance and its class part.
  const std::string xprop = CommandOutput("xprop -id " + std::to_string(XWindowId(*window)) + " WM_CLASS");
  EXPECT_NE(xprop.find("\"StubTestWindow\", \"StubTestWindow\""), std::string::npos) << xprop;
  // The window is created without decorations.
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(window->NativeWindow())));
}

TEST_F(WebWindowTest, HiddenUntilSizedThenWhereAsked) {
  WritePage("index.html", R"(<!DOCTYPE html><body style='margin:0'><script>
  window.onresize = function () { window.test("viewport " + innerWidth + "x" + innerHeight); };
</script></body>)");
  auto window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(RunUntil(*window, [&] { return events_.loads > 0; }));
  auto* widget = GTK_WIDGET(window->NativeWindow());
  // Before any size is given, the window is neither visible to GTK nor to the X server, and its
  // rectangle is zero by zero.
  EXPECT_FALSE(gtk_widget_get_visible(widget));
  EXPECT_EQ(window->ClientRect().width(), 0);
  EXPECT_EQ(window->ClientRect().height(), 0);
  EXPECT_EQ(CommandOutput("xdotool search --onlyvisible --classname StubTestWindow"), "");

  // MoveResize both places and shows the window. The rectangle reads the new size at once, before
  // the loop has run.
  window->MoveResize(30, 40, 320, 210);
  EXPECT_EQ(window->ClientRect().width(), 320);
  EXPECT_EQ(window->ClientRect().height(), 210);
  ASSERT_TRUE(RunUntilViewable(*window));
  const std::string id = std::to_string(XWindowId(*window));
  // Exactly one visible window of that class exists, and it is this one.
  EXPECT_EQ(CommandOutput("xdotool search --onlyvisible --classname StubTestWindow"), id + "\n");
  // Without a window manager the server applies the rectangle as asked.
  const std::string geometry = CommandOutput("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Position: 30,40"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 320x210"), std::string::npos) << geometry;
  // The window's single child, the page's view, holds the keyboard focus once the window is shown.
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(widget)), gtk_bin_get_child(GTK_BIN(widget))) << "the page has no focus";

  // A second MoveResize on a window that is already shown must reach the page as a resize.
  window->MoveResize(50, 60, 400, 300);
  EXPECT_EQ(window->ClientRect().width(), 400);
  EXPECT_EQ(window->ClientRect().height(), 300);
  // The page sees the size as its viewport.
  EXPECT_TRUE(RunUntilCalled(*window, "viewport 400x300"));
  // After the loop has handled the resize, the rectangle still reads the last size asked for.
  EXPECT_EQ(window->ClientRect().width(), 400);
}

TEST_F(WebWindowTest, HideAndShowAgain) {
  WritePage("index.html", "<!DOCTYPE html>");
  auto window = OpenShown("index.html", 200, 100);
  ASSERT_TRUE(window);
  const std::string query = "xwininfo -id " + std::to_string(XWindowId(*window));
  window->Hide();
  // xwininfo reports the X server's map state. Hide counts as done only when that state reads
  // IsUnMapped.
  EXPECT_TRUE(RunUntil(*window, [&] { return CommandOutput(query).find("IsUnMapped") != std::string::npos; }));
  window->Show();
  EXPECT_TRUE(RunUntilViewable(*window));
  // Showing the window again keeps the size that OpenShown gave it.
  EXPECT_EQ(window->ClientRect().width(), 200);
}

// Keys typed after the window was left and activated again reach the field that had them.
TEST_F(WebWindowTest, KeyboardFocusComesBackAfterDeactivation) {
  // The field has focus from the start and reports its whole value on each input, so "typed ab"
  // shows the two keys landed in the same field.
  WritePage("index.html", R"(<!DOCTYPE html><input id=field autofocus>
<script>document.getElementById("field").oninput = function () { test("typed " + this.value); };</script>)");
  auto window = OpenShown("index.html", 300, 100);
  ASSERT_TRUE(window);
  const std::string id = std::to_string(XWindowId(*window));
  // --sync waits until the window has the focus before the key is typed.
  CommandOutput("xdotool windowfocus --sync " + id + " type a");
  ASSERT_TRUE(RunUntilCalled(*window, "typed a"));

  // The other window is placed at (400, 400), clear of the 300×100 web window at (0, 0), so it can
  // take the focus without covering it.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(other), 400, 400);
  gtk_widget_show_all(other);
  const std::string otherId = std::to_string(XWindowId(other));
  // X refuses to give the focus to a window that is not viewable, so this waits for the mapping
  // first.
  EXPECT_TRUE(RunUntil(*window, [&] {
    return CommandOutput("xwininfo -id " + otherId).find("IsViewable") != std::string::npos;
  }));
  CommandOutput("xdotool windowfocus --sync " + otherId);
  // Typing goes on only after GTK has seen the web window lose activation, so the test covers a
  // real deactivation.
  EXPECT_TRUE(RunUntil(*window, [&] { return !gtk_window_is_active(GTK_WINDOW(window->NativeWindow())); }));
  CommandOutput("xdotool windowfocus --sync " + id + " type b");
  EXPECT_TRUE(RunUntilCalled(*window, "typed ab"));
  // The extra toplevel is removed so it does not show up in later window searches.
  gtk_widget_destroy(other);
}

// The labels of the context menu that is open now, one a line; "" while none is.
std::string OpenMenuLabels() {
  // The labels of every visible menu are collected, one per line.
  std::string labels;
  // The list must be freed by the caller. Its widgets are not referenced, so only the list itself
  // is freed.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* node = toplevels; node; node = node->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(node->data));
    // A popped-up menu lives in a toplevel whose child is the GtkMenu itself. Hidden toplevels and
    // those without a menu child are skipped.
    if (!gtk_widget_get_visible(GTK_WIDGET(node->data)) || !child || !GTK_IS_MENU(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* item = items; item; item = item->next) {
      // Separators carry no label and are left out. The labels keep their mnemonic underscores, as
      // the expected texts show.
      if (!GTK_IS_MENU_ITEM(item->data) || GTK_IS_SEPARATOR_MENU_ITEM(item->data)) continue;
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
      // An item without a label is listed as "?".
      labels += std::string(label ? label : "?") + "\n";
    }
    g_list_free(items);
  }
  g_list_free(toplevels);
  return labels;
}

// The engine's own menu appears over fields and selections, with the editing items only.
struct MenuCase {
  const char* name;
  // With margin 0, a 40px font and the window at 300×100, (50, 30) falls inside the field or the
  // selected text.
  const char* body;    // the point (50, 30) lies on what is clicked
  const char* labels;  // the items shown, one a line
};

// Each MenuCase becomes one test of this fixture.
class ContextMenuTest : public WebWindowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenuTest, HasEditingItemsOnly) {
  setenv("LANGUAGE", "en", 1);  // the labels below are the untranslated ones, whatever the locale
  WritePage("index.html", std::string("<!DOCTYPE html><body style='margin:0;font-size:40px'>") + GetParam().body +
                              "</body>");
  // The page is loaded, sized and shown, so a real right click can reach it.
  auto window = OpenShown("index.html", 300, 100);
  ASSERT_TRUE(window);
  // Button 3 opens the engine's context menu at the point where the case's body lies.
  CommandOutput("xdotool mousemove --window " + std::to_string(XWindowId(*window)) + " 50 30 click 3");
  std::string labels;
  // This waits until some menu is visible, and keeps the labels read on that same pass.
  ASSERT_TRUE(RunUntil(*window, [&] { return !(labels = OpenMenuLabels()).empty(); }));
  EXPECT_EQ(labels, GetParam().labels);
  // Escape closes the menu so it does not remain as a visible toplevel.
  CommandOutput("xdotool key Escape");
}

// The field gets the engine's editing items and GTK's input items, while selected text gets Copy
// alone. Neither case lists any item outside editing.
const MenuCase kMenuCases[] = {
    {"TextField", "<input value='some text' style='width:300px;height:60px'>",
     "Cu_t\n_Copy\n_Paste\n_Delete\nSelect _All\nInsert _Emoji\n_Insert Unicode Control Character\n"},
    {"SelectedText", "<p id=text style='margin:0'>some text</p><script>getSelection().selectAllChildren(text);</script>",
     "_Copy\n"},
};
INSTANTIATE_TEST_SUITE_P(Menus, ContextMenuTest, ::testing::ValuesIn(kMenuCases), CaseName<MenuCase>);

TEST_F(WebWindowTest, AltF4AsksToCloseAndTheWindowStays) {
  WritePage("index.html", "<!DOCTYPE html>");
  auto window = OpenShown("index.html", 200, 100);
  ASSERT_TRUE(window);
  const std::string id = std::to_string(XWindowId(*window));
  // --clearmodifiers releases any held modifiers so only Alt+F4 is sent to the focused window.
  CommandOutput("xdotool windowfocus --sync " + id + " key --clearmodifiers alt+F4");
  // Alt+F4 reaches the program as a close request.
  EXPECT_TRUE(RunUntil(*window, [&] { return events_.closeRequests > 0; }));
  // The window stays visible, so closing it is left to the program.
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->NativeWindow())));
}

TEST_F(WebWindowTest, PostedTasksRunInOrderAndWakeTheLoop) {
  WritePage("index.html", "<!DOCTYPE html>");
  auto window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(RunUntil(*window, [&] { return events_.loads > 0; }));
  constexpr int kTasks = 500;
  // Only the posted tasks touch this vector, and they run on the UI thread, so it needs no lock.
  std::vector<int> ran;  // UI thread only
  // A second thread posts all 500 tasks while the UI loop runs. Each task records its own index.
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) PostToUi([&ran, i] { ran.push_back(i); });
  });
  // Only the posted tasks can end this wait: the page is idle.
  window->RunUntil([&] { return ran.size() == kTasks; });
  // The thread is joined only after every task has run. The vector is then compared in posting
  // order, 0 to 499.
  poster.join();
  std::vector<int> expected(kTasks);
  for (int i = 0; i < kTasks; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
}

// Presses `answer` on the message dialog that is open now; what it saw: its caption, whether
// the web window owns it and whether it is modal.
std::string AnswerOpenDialog(WebWindow& owner, MsgResult answer) {
  // This is what is returned when no visible message dialog is open.
  std::string seen = "no dialog";
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* node = toplevels; node; node = node->next) {
    // Only visible GtkMessageDialogs count. Should several be open, each is answered and the last
    // one's description is kept.
    if (!GTK_IS_MESSAGE_DIALOG(node->data) || !gtk_widget_get_visible(GTK_WIDGET(node->data))) continue;
    GtkWindow* dialog = GTK_WINDOW(node->data);
    seen = std::string(gtk_window_get_title(dialog)) +
           (gtk_window_get_transient_for(dialog) == owner.NativeWindow() ? " owned" : " not owned") +
           (gtk_window_get_modal(dialog) ? " modal" : "");
    // The response id is the MsgResult's integer value, and emitting it ends the dialog with that
    // answer.
    gtk_dialog_response(GTK_DIALOG(dialog), static_cast<int>(answer));
  }
  g_list_free(toplevels);
  return seen;
}

class MessageDialogTest : public WebWindowTest {
 protected:
  void SetUp() override {
    WebWindowTest::SetUp();
    // Both variables are cleared so the result does not depend on the environment the tests run
    // in.
    unsetenv("PLAT_MSGBOX_ANSWERS");
    unsetenv("PLAT_MSGBOX_ANSWERS_FILE");
    WritePage("index.html", "<!DOCTYPE html>");
    window_ = Open();
    ASSERT_TRUE(window_);
    // Message boxes shown from here on are placed over this window.
    UseWindowForMessages(window_.get());
  }
  // TearDown runs before the fixture's members are destroyed, so the presenter is cleared while
  // the window still exists.
  void TearDown() override { SetMessagePresenter(nullptr); }

  std::unique_ptr<WebWindow> window_;
};

TEST_F(MessageDialogTest, IsOwnedByTheWindowAndAnswersWithTheButton) {
  std::string seen;
  // Runs inside the dialog's own loop.
  PostToUi([&] { seen = AnswerOpenDialog(*window_, MsgResult::Retry); });
  // The caption "Copy" and Retry/Cancel buttons let the answer and the caption be checked against
  // what the dialog showed.
  const MsgResult answer = ShowMessage({"The file is busy.", "Copy", MsgButtons::RetryCancel, MsgIcon::Warning});
  EXPECT_EQ(answer, MsgResult::Retry);
  // The dialog showed the caption it was given, was transient for the web window and was modal.
  EXPECT_EQ(seen, "Copy owned modal");
}

// A posted task that shows a box does not hold up the tasks posted after it: the box's loop
// runs them.
TEST_F(MessageDialogTest, TaskWithABoxLetsLaterTasksRun) {
  std::optional<MsgResult> answer;
  std::string seen;
  // The first task blocks inside ShowMessage until the box closes.
  PostToUi([&] { answer = ShowMessage({"Stop the download?", "Figure", MsgButtons::YesNo, MsgIcon::Question}); });
  // This task is queued behind the first and can only run inside the box's loop, where it answers
  // No.
  PostToUi([&] { seen = AnswerOpenDialog(*window_, MsgResult::No); });
  // The answer is set only once the box has closed, which needs the second task to have run.
  ASSERT_TRUE(RunUntil(*window_, [&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, MsgResult::No);
  EXPECT_EQ(seen, "Figure owned modal");
}

TEST_F(WebWindowTest, WorkAreaIsTheScreenUnderThePointer) {
  // The pointer is moved first, so the work area is the one under it.
  CommandOutput("xdotool mousemove 100 100");
  auto area = WorkAreaUnderPointer();
  ASSERT_TRUE(area);
  EXPECT_EQ(area->left, 0);
  EXPECT_EQ(area->top, 0);
  // The test display is expected to be one 1280×1024 screen with no space reserved by panels, so
  // the work area equals the whole screen.
  EXPECT_EQ(area->width(), 1280);
  EXPECT_EQ(area->height(), 1024);
}

}  // namespace
}  // namespace plat::ui::testing
