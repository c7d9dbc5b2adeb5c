// The web window: a GTK window holding one WebKit view on a web context of its own (ephemeral:
// nothing is stored on disk), whose only source of content is the package scheme.
//
// Threads: the UI thread only (see plat/webwindow.h).
#include "plat/webwindow.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "contextmenu.h"
#include "packagefiles.h"
#include "packagescheme.h"
#include "pagescript.h"
#include "uiloop.h"

namespace plat::ui {

namespace {

using detail::ChannelTokens;

// Escapes every reserved character except "/", so path segments stay separate while spaces and the
// like are encoded: "docs/a b.html" becomes detail::kPackagePrefix followed by "docs/a%20b.html".
// Create checks the start page through this same conversion that Build loads, so the path checked
// is the path loaded.
std::string PackageUriFor(const std::string& relativePath) {
  char* escaped = g_uri_escape_string(relativePath.c_str(), "/", FALSE);
  std::string uri = std::string(detail::kPackagePrefix) + escaped;
  g_free(escaped);
  return uri;
}

// Every signal handler receives `this` as user data, so the object must stay at one address while
// the GTK objects live. Create hands out only windows whose Build succeeded. No other member may
// be called before that.
class GtkWebWindow final : public WebWindow {
 public:
  // The events object is held by reference and must outlive the window, because handlers call into
  // it until the destructor disconnects them.
  GtkWebWindow(WebWindowEvents& events, ChannelTokens tokens) : events_(events), tokens_(std::move(tokens)) {}
  ~GtkWebWindow() override;

  bool Build(const WebWindowOptions& options);

  void RunUntil(const std::function<bool()>& done) override;
  // The origin is always 0,0. The size is whatever MoveResize last asked for or a configure event
  // last reported, whichever came later.
  Rect ClientRect() const override { return Rect{0, 0, width_, height_}; }
  void MoveResize(int x, int y, int width, int height) override;
  void Minimize() override { gtk_window_iconify(window_); }
  void Hide() override { gtk_widget_hide(GTK_WIDGET(window_)); }
  void Show() override { gtk_widget_show_all(GTK_WIDGET(window_)); }
  void Present() override;
  void BeginMoveDrag() override;
  void RunScript(const std::string& script) override;
  void* NativeWindow() const override { return window_; }

 private:
  // Signal handlers; `self` is the window.
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                gpointer);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  static void OnTitleChanged(GObject*, GParamSpec*, gpointer self);
  static GtkWidget* OnCreateWebView(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer self);

  // Ignores the decision first, then reports the URI. A null URI is reported as an empty string,
  // never as null.
  void Refuse(WebKitPolicyDecision* decision, const char* uri);

  WebWindowEvents& events_;
  // These are the two strings a page prompt's message must equal exactly for OnScriptDialog to
  // treat it as a call or as a refusal report. They are built into the page script in Build.
  const ChannelTokens tokens_;
  WebKitWebContext* context_ = nullptr;  // owned
  GtkWindow* window_ = nullptr;          // owned (destroyed with the window)
  WebKitWebView* view_ = nullptr;        // a child of window_
  bool sized_ = false;                   // MoveResize has been called
  bool loadFailed_ = false;              // the current load failed: the old document stays
  int width_ = 0;                        // client size: the last one asked for or reported
  int height_ = 0;
};

// Handlers are disconnected from all three objects before anything is destroyed, so signals
// emitted while the widget tree is torn down never reach this half-destroyed object. The context
// is released last, after the view that runs on it is gone. This also cleans up whatever a Build
// that failed part-way left behind.
GtkWebWindow::~GtkWebWindow() {
  if (context_) g_signal_handlers_disconnect_by_data(context_, this);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (context_) g_object_unref(context_);
}

// The order matters. The context comes first, because the package scheme must be registered on it
// before the view exists or loads. The start page is loaded last, after every handler is
// connected, so its policy decisions and load events already go through them. A false return
// leaves the partly built objects to the destructor.
bool GtkWebWindow::Build(const WebWindowOptions& options) {
  context_ = webkit_web_context_new_ephemeral();
  if (!context_) return false;
  detail::RegisterPackageScheme(context_, options.contentFolder);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Downloads are caught on the context rather than on the view, since the context is where the
  // engine reports them.
  g_signal_connect(context_, "download-started", G_CALLBACK(OnDownloadStarted), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The script is injected at document start into every frame, so the bridge exists before any
  // page script runs, in iframes too.
  const std::string pageScript = detail::BuildPageScript(options.bridgeScript, tokens_);
  WebKitUserScript* script = webkit_user_script_new(pageScript.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager keeps its own reference to the script, so this local one is dropped.
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                       "user-content-manager", content, nullptr));
  // The view holds the settings and the content manager from here on. The local references are
  // dropped even when the view failed, so nothing leaks on that path.
  g_object_unref(settings);
  g_object_unref(content);
  if (!view_) return false;

  // Where the session names applications by the program (Wayland's application id), the
  // class is the name, unless the program named itself already.
  if (!g_get_prgname()) g_set_prgname(options.className.c_str());
  // The window has no frame from the window manager. The page moves it through BeginMoveDrag
  // instead.
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NORMAL);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // Both parts of WM_CLASS, before the window is realised; the session finds the window by it.
  gtk_window_set_wmclass(window_, options.className.c_str(), options.className.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleChanged), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreateWebView), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(OnFocusIn), this);

  webkit_web_view_load_uri(view_, PackageUriFor(options.startPage).c_str());
  return true;
}

// The condition is tested before each round, so an already satisfied condition returns at once.
// Each round may block until an event or a posted task arrives.
void GtkWebWindow::RunUntil(const std::function<bool()>& done) {
  while (!done()) detail::IterateUiLoop();
}

// GTK needs a size of at least 1, so the request is clamped, but the fields keep the asked values.
// For example, MoveResize(0, 0, 0, 300) resizes to 1x300, yet ClientRect says 0x300 until a
// configure event reports the real size.
void GtkWebWindow::MoveResize(int x, int y, int width, int height) {
  gtk_window_move(window_, x, y);
  gtk_window_resize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
  width_ = width;
  height_ = height;
  // The window is first shown here, not in Build, so it appears at the asked place and size. It is
  // shown only once; later calls just move and resize.
  if (!sized_) {
    sized_ = true;
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
}

void GtkWebWindow::Present() {
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

// Starts a window-manager drag with button 1 from the pointer's current root position. If there is
// no display, seat or pointer, it does nothing.
void GtkWebWindow::BeginMoveDrag() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

// Fire and forget: there is no cancellable and no callback, so the result and any script error are
// dropped. The length is passed explicitly.
void GtkWebWindow::RunScript(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkWebWindow::Refuse(WebKitPolicyDecision* decision, const char* uri) {
  webkit_policy_decision_ignore(decision);
  events_.OnRefused(uri ? uri : "");
}

// Prompts double as the channel from the page script. A message equal to the call token sends the
// default text to OnScriptCall and sets the reply as the prompt's answer. A message equal to the
// refused token reports the text. The handler always returns TRUE, so the engine never shows a
// dialog of its own, and confirms are answered false.
gboolean GtkWebWindow::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      const char* message = webkit_script_dialog_get_message(dialog);
      const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
      // A prompt without default text gives an empty argument, not null.
      const std::string_view argument = text ? text : "";
      if (message && window->tokens_.call == message) {
        const std::string reply = window->events_.OnScriptCall(argument);
        webkit_script_dialog_prompt_set_text(dialog, reply.c_str());
      } else if (message && window->tokens_.refused == message) {
        window->events_.OnRefused(argument);
      }
      // Any other prompt is swallowed and answers null (no text set).
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // Confirming before-unload means the page can never block a navigation or a close.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);  // the page may go
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  return TRUE;
}

// Every branch returns TRUE, meaning the decision is made here. Navigations need
// detail::IsAllowedNavigation. New-window requests are always refused and reported. Responses also
// need a MIME type the engine can show.
gboolean GtkWebWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitURIRequest* request =
          webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
      const char* uri = webkit_uri_request_get_uri(request);
      if (uri && detail::IsAllowedNavigation(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        window->Refuse(decision, uri);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitURIRequest* request =
          webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
      window->Refuse(decision, webkit_uri_request_get_uri(request));
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      // A response the engine cannot show would become a download.
      if (uri && detail::IsAllowedNavigation(uri) && webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_use(decision);
      } else {
        window->Refuse(decision, uri);
      }
      return TRUE;
    }
  }
  // Any other decision type is ignored without a report.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A TRUE return suppresses the menu. That happens when ShouldShowContextMenu rejects the hit, or
// when filtering leaves nothing.
gboolean GtkWebWindow::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                     gpointer) {
  const detail::HitFlags flags{webkit_hit_test_result_context_is_editable(hit) != FALSE,
                               webkit_hit_test_result_context_is_selection(hit) != FALSE,
                               webkit_hit_test_result_context_is_scrollbar(hit) != FALSE};
  if (!detail::ShouldShowContextMenu(flags)) return TRUE;
  // Keep the editing items; drop the rest and the separators that no longer separate anything.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  // A separator is kept only right after a kept non-separator, so leading separators and runs of
  // them vanish. Example, if only Copy and Paste are kept: [Sep, Copy, Back, Sep, Sep, Paste, Sep]
  // becomes [Copy, Sep, Paste, Sep], and the trailing separator is removed below.
  bool lastKeptIsSeparator = true;  // no separator at the top
  for (GList* node = items; node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    const bool keep = separator ? !lastKeptIsSeparator
                                : detail::KeepContextMenuAction(webkit_context_menu_item_get_stock_action(item));
    if (keep) {
      lastKeptIsSeparator = separator;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  const guint count = webkit_context_menu_get_n_items(menu);
  if (count > 0) {
    WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
    if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
  }
  // A menu left empty returns TRUE, so no empty menu pops up.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The flag is cleared when a load starts, and a failed load still reaches FINISHED. So
// OnLoadComplete fires only for loads that finished without a load-failed in between.
void GtkWebWindow::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->loadFailed_ = false;
  if (event == WEBKIT_LOAD_FINISHED && !window->loadFailed_) window->events_.OnLoadComplete();
}

gboolean GtkWebWindow::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  // A page that is missing from the package leaves the current document as it is: no engine
  // error page, and no second "loaded" for a document that did not change. Refusals by policy
  // and cancelled loads were reported, or need no report.
  auto* window = static_cast<GtkWebWindow*>(self);
  // This is set before the FINISHED event that follows a failure, which keeps that load from being
  // announced as complete.
  window->loadFailed_ = true;
  // Policy errors come from decisions that Refuse already reported. Cancelled loads need no
  // report. Anything else, such as a page missing from the package, is reported here. Returning
  // TRUE stops the engine's error page.
  const bool reported = error && (error->domain == WEBKIT_POLICY_ERROR ||
                                  g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
  if (!reported) window->events_.OnRefused(uri ? uri : "");
  return TRUE;
}

void GtkWebWindow::OnTitleChanged(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  const char* title = webkit_web_view_get_title(window->view_);
  // A page without a title gives an empty window title.
  gtk_window_set_title(window->window_, title ? title : "");
}

// A null return refuses the new view. The request's URI, or an empty string, is reported instead.
GtkWidget* GtkWebWindow::OnCreateWebView(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  static_cast<GtkWebWindow*>(self)->events_.OnRefused(uri ? uri : "");
  return nullptr;  // never a second window
}

void GtkWebWindow::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // The download is cancelled before the report, so the owner never sees a running download.
  webkit_download_cancel(download);
  static_cast<GtkWebWindow*>(self)->events_.OnRefused(uri ? uri : "");
}

gboolean GtkWebWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->events_.OnCloseRequest();
  return TRUE;  // the owner decides; the window stays
}

// Only the default accelerator modifiers are compared, so lock keys such as Caps Lock don't block
// the match, while Alt+Shift+F4 does not match. A TRUE return keeps the key from the page; every
// other key goes on with FALSE.
gboolean GtkWebWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Without a window manager nobody else turns Alt+F4 into a close request.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F4 && modifiers == GDK_MOD1_MASK) {
    static_cast<GtkWebWindow*>(self)->events_.OnCloseRequest();
    return TRUE;
  }
  return FALSE;
}

// Records the size reported by the window system over the last size asked for. FALSE lets GTK's
// own handling continue.
gboolean GtkWebWindow::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->width_ = event->width;
  window->height_ = event->height;
  return FALSE;
}

gboolean GtkWebWindow::OnFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // GTK remembers the focused widget across deactivation; give the page the focus when nothing
  // inside the window has it.
  if (!gtk_window_get_focus(window->window_)) gtk_widget_grab_focus(GTK_WIDGET(window->view_));
  return FALSE;
}

}  // namespace

// Returns null off the UI thread, when the start page does not map to a file inside the content
// folder, or when Build fails. In that last case the unique_ptr's destructor cleans up the part
// that was built. Each window gets two fresh channel tokens.
std::unique_ptr<WebWindow> WebWindow::Create(const WebWindowOptions& options, WebWindowEvents& events) {
  if (!detail::OnUiThread()) return nullptr;
  auto relative = detail::PackageRelativePath(PackageUriFor(options.startPage));
  if (!relative || !detail::FileInsideFolder(options.contentFolder, *relative)) return nullptr;
  ChannelTokens tokens{detail::NewChannelToken(), detail::NewChannelToken()};
  auto window = std::make_unique<GtkWebWindow>(events, std::move(tokens));
  if (!window->Build(options)) return nullptr;
  return window;
}

}  // namespace plat::ui
