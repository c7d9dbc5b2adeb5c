// The web window with the real engine on a display of its own.
#include <gtk/gtk.h>

#include "webfixture.h"

namespace plat::ui::testing {
namespace {

TEST_F(WebWindowTest, PageCallsTheChannelAndGetsTheReply) {
  events_.reply = [](std::string_view request) { return request == "ping" ? std::string("pong \u00e9\n2") : std::string(); };
  WritePage("index.html", R"(<!DOCTYPE html><meta charset="utf-8"><title>start</title>
<script>
  var reply = window.test("ping");
  window.test("got:" + reply);
  document.title = "replied";
</script>)");
  auto window = Open();
  ASSERT_TRUE(window);
  auto* gtkWindow = GTK_WINDOW(window->NativeWindow());
  EXPECT_TRUE(RunUntil(*window, [&] { return events_.loads > 0; }));
  EXPECT_TRUE(events_.Called("got:pong \u00e9\n2"));
  EXPECT_TRUE(RunUntil(*window, [&] {
    const char* title = gtk_window_get_title(gtkWindow);
    return title && std::string_view(title) == "replied";
  })) << "the page's title did not become the window's";
  EXPECT_TRUE(events_.refused.empty());
}

}  // namespace
}  // namespace plat::ui::testing
