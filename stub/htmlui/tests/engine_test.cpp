// The bridge in the real engine: pages that use window.external as pages do.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "loopback.h"
#include "stub/htmlui/htmlwindow.h"
#include "testtable.h"

namespace stubframework::htmlui::testing {
namespace {

using nlohmann::json;

// The test table with what the pages need: reporting, window sizes, closing, a job.
class EngineTable : public TestTable {
 public:
  // Adds to the TestTable's methods the ones the pages below call.
  explicit EngineTable(Application& app) : TestTable(app) {
    Register("report", &Report, kMethodCall);
    Register("setWindowSize", &SetWindowSize, kMethodCall);
    Register("shrinkWindow", &ShrinkWindow, kMethodCall);
    Register("closeWindow", &CloseWindow, kMethodCall);
    Register("startJob", &StartJob, kMethodCall);
    Register("windowIsSet", &WindowIsSet, kMethodOrGetCall);
    Register("logHasRefusal", &LogHasRefusal, kMethodOrGetCall);
  }
  // Job threads may outlive the window; at the latest they are joined here, together with the
  // table.
  ~EngineTable() override {
    for (std::thread& job : jobs) job.join();
  }

  std::vector<std::string> reports;
  std::vector<std::thread> jobs;

 private:
  // These methods are registered only on an EngineTable, so the table passed back is one.
  static EngineTable& Self(ExternalMethods& table) { return static_cast<EngineTable&>(table); }

  static HResult Report(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_BSTR}); hr != S_OK) return hr;
    Self(table).reports.push_back(args.args[0].str);
    return S_OK;
  }
  static HResult SetWindowSize(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_I4, VT_I4}); hr != S_OK) return hr;
    // Arguments arrive reversed: args[1] is the page's first argument, the width, as the size
    // test's waitSize shows.
    table.bridge()->PlaceWindow(args.args[1].i4, args.args[0].i4);
    return S_OK;
  }
  // Changes the window's size behind the bridge's back.
  static HResult ShrinkWindow(ExternalMethods& table, int, const DispParams&, Variant*) {
    // Sets a 300x150 client size at the origin. The size test then asks again for the size placed
    // before this.
    table.window()->web().MoveResize(0, 0, 300, 150);
    return S_OK;
  }
  static HResult CloseWindow(ExternalMethods& table, int, const DispParams&, Variant*) {
    table.window()->SetCloseFlag();
    return S_OK;
  }
  static HResult WindowIsSet(ExternalMethods& table, int, const DispParams&, Variant* result) {
    // Answers true while the table has a window attached; it accepts a method or a get call.
    if (result) *result = Variant::Bool(table.window() != nullptr);
    return S_OK;
  }
  // Whether the run's log has a refusal record of the address.
  static HResult LogHasRefusal(ExternalMethods& table, int, const DispParams& args, Variant* result) {
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_BSTR}); hr != S_OK) return hr;
    // Reads the whole log file on each call; the refusal test polls it once per frame.
    const std::string log = plat::testing::ReadFile(table.app().log.path());
    if (result) *result = Variant::Bool(log.find("ERROR] Refused: " + args.args[0].str + "\n") != std::string::npos);
    return S_OK;
  }
  // A job on a thread of its own: 200 progress reports, then the final one (status 0).
  static HResult StartJob(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_DISPATCH}); hr != S_OK) return hr;
    Self(table).kept = args.args[0].function;  // held on, as a table may, beyond the window
    // The thread holds its own reference to the callback, so the job keeps calling after the
    // window and kept let go.
    Self(table).jobs.emplace_back([callback = args.args[0].function] {
      for (int i = 1; i <= 200; ++i) {
        callback->Call(10, 200, i);
        // At half a millisecond apart the 200 reports take about 100 ms, many per 16 ms frame, so
        // queued progress gets replaced.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      callback->Call(0, 200, 200);
    });
    return S_OK;
  }
};

// The test fails on this only when a page never closes its window.
constexpr int kWatchdogSeconds = 60;

// Closes a window whose page never finishes, so that a hung engine fails the test instead of
// holding the run. The wait ends early when the test is done.
class Watchdog {
 public:
  explicit Watchdog(HtmlWindow& window)
      : thread_([this, &window] {
          std::unique_lock lock(mutex_);
          // The predicate covers spurious wakes, and also a destructor that sets finished_ before
          // the wait starts.
          if (!done_.wait_for(lock, std::chrono::seconds(kWatchdogSeconds), [this] { return finished_; })) {
            expired = true;
            // The flag is set on the UI thread, where the window runs. window is a reference, so
            // the watchdog must end before the window does.
            plat::ui::PostToUi([&window] { window.SetCloseFlag(); });
          }
        }) {}
  ~Watchdog() {
    {
      // Set under the lock, so the waiting thread either sees it before it waits or is woken by
      // the notify.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  std::atomic<bool> expired{false};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;  // guarded by mutex_
  std::thread thread_;
};

// waitSize resolves once the page's inner size matches, checking on each resize and once right
// away. animationFrames resolves after n animation frames.
constexpr const char* kHelpers = R"JS(
function report(text) { window.external.report(String(text)); }
function waitSize(w, h) {
  return new Promise(function (resolve) {
    function check() {
      if (innerWidth === w && innerHeight === h) { removeEventListener('resize', check); resolve(); }
    }
    addEventListener('resize', check);
    check();
  });
}
function animationFrames(n) {
  return new Promise(function (resolve) {
    function next() { if (n-- <= 0) resolve(); else requestAnimationFrame(next); }
    next();
  });
}
)JS";

class BridgeInEngine : public BridgeFixtureOf<EngineTable> {
 protected:
  void SetUp() override {
    // The engine needs a display; without one the tests are skipped, not failed.
    if (!plat::ui::InitUi()) GTEST_SKIP() << "no display and no xvfb-run: the engine tests need one of them";
    BridgeFixtureOf<EngineTable>::SetUp();
    std::filesystem::create_directories(folder());
  }

  // The page folder inside the sandbox, where pages and frames are written.
  std::string folder() const { return sandbox_.path("package"); }

  void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream(folder() + "/" + name) << content;
  }

  // Shows a page whose body script is `script` until it closes the window.
  void RunPage(const std::string& script, const std::string& body = "") {
    // kHelpers goes in the head, so the body script can call report, waitSize and animationFrames.
    std::ofstream(folder() + "/index.html")
        << "<!DOCTYPE html><html><head><meta charset='utf-8'><script>" << kHelpers << "</script></head><body>"
        << body << "<script>" << script << "</script></body></html>";
    // Creating the window attaches it to the table; resetting it below must detach it from both
    // the table and the bridge.
    std::unique_ptr<HtmlWindow> window = HtmlWindow::Create(folder(), "index.html", bridge_);
    ASSERT_TRUE(window) << "the window could not be made";
    EXPECT_EQ(table_.window(), window.get());
    {
      // Scoped so the watchdog thread ends before the window is destroyed.
      Watchdog watchdog(*window);
      window->Run();
      EXPECT_FALSE(watchdog.expired) << "the page did not finish";
    }
    window.reset();
    EXPECT_EQ(table_.window(), nullptr);
    EXPECT_EQ(bridge_.window(), nullptr);
  }
};

TEST_F(BridgeInEngine, MethodsExpandosAndErrorsAsThePageSeesThem) {
  // attempt turns a throw into 'threw <message> <number>'. The results are joined into one report,
  // which must match expected line by line.
  RunPage(R"JS(
const ext = window.external;
function attempt(f) {
  try { return String(f()); } catch (e) { return 'threw ' + e.message + ' ' + e.number; }
}
const cases = [
  () => ext.setProperty('k', 5),
  () => ext.setProperty('k', 'v'),
  () => ext.getProperty('k'),
  () => ext.CheckMinSys(),
  () => ext.getProperty(),
  () => ext.windowIsSet(),
  () => { ext.answer = 1; return ext.answer; },
  () => { delete ext.answer; return ext.answer; },
  () => 'answer' in ext,
  () => { ext.answer = 'again'; return 'answer' in ext; },
  () => { ext.cb = function (a) { return a + 1; }; return ext.cb(1); },
  () => typeof ext.nothing,
  () => { ext.obj = {a: 5}; return ext.obj.a; },
  () => { ext.getProperty = 1; },
  () => ext.echo(2.5),
  () => { window.external = 1; return typeof window.external; },
  () => delete window.external,
];
const out = cases.map(attempt);
alert('a dialog nobody answers');
out.push('after alert');
report(out.join('\n'));
ext.closeWindow();
)JS");
  ASSERT_EQ(table_.reports.size(), 1u);
  // A refused call shows the bridge's hr in hex and decimal. A deleted expando is undefined and
  // not 'in' until set again. A function stored as an expando is called in the page. Assigning to
  // a method name throws. window.external cannot be replaced or deleted, and the alert does not
  // stop the script.
  const std::vector<std::string> expected = {
      "threw window.external.setProperty: 0x80020005 -2147352571",
      "undefined",
      "v",
      "true",
      "threw window.external.getProperty: 0x8002000E -2147352562",
      "true",
      "1",
      "undefined",
      "false",
      "true",
      "2",
      "undefined",
      "5",
      "threw window.external.getProperty: 0x80020003 -2147352573",
      "2.5",
      "object",
      "false",
      "after alert",
  };
  std::vector<std::string> lines;
  std::istringstream text(table_.reports[0]);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
  // The first case's refusal left the same record as in the direct bridge tests.
  EXPECT_NE(LogText().find("CheckParamTypes -- DISP_E_TYPEMISMATCH 0: 3 (expected 8)"), std::string::npos);
}

TEST_F(BridgeInEngine, RefusedRequestsAndNavigationsAreLogged) {
  // A loopback port where nothing listens (the engine itself blocks well-known ports).
  const std::string origin = "http://127.0.0.1:" + std::to_string(plat::testing::UnusedPort());
  // A refusal may come after the page has loaded: the page waits for its record.
  RunPage(R"JS(
const origin = ')JS" + origin + R"JS(';
window.onload = async function () {
  report('loaded');
  while (!window.external.logHasRefusal(origin + '/none.png')) await animationFrames(1);
  location.href = origin + '/away.html';
  while (!window.external.logHasRefusal(origin + '/away.html')) await animationFrames(1);
  report('still here');
  window.external.closeWindow();
};
)JS", "<img src='" + origin + "/none.png'>");
  // 'still here' comes after the second wait, so the navigation away did not happen. The log is
  // printed on failure to show which record was missing.
  EXPECT_EQ(table_.reports, (std::vector<std::string>{"loaded", "still here"})) << LogText();
}

TEST_F(BridgeInEngine, TenMegabyteStringsPassThroughTheEngine) {
  RunPage(R"JS(
const big = 'x'.repeat(10 << 20) + '€';
window.external.setProperty('big', big);
const back = window.external.getProperty('big');
report(String(back === big));
window.external.closeWindow();
)JS");
  EXPECT_EQ(table_.reports, std::vector<std::string>{"true"});
  // '€' is three bytes in UTF-8, so the stored string is 10 << 20 plus 3 bytes long.
  EXPECT_EQ(store().Get("big").size(), (10u << 20) + 3);
}

TEST_F(BridgeInEngine, DefaultSizeThenPlacementSkipsASizeAlreadyApplied) {
  // The page starts at 400x200. After shrinkWindow, asking again for 500x300, the size last
  // placed, changes nothing, as five frames confirm. A new size, 600x320, is placed again.
  RunPage(R"JS(
(async function () {
  await waitSize(400, 200); report('default');
  window.external.setWindowSize(500, 300); await waitSize(500, 300); report('placed');
  window.external.shrinkWindow(); await waitSize(300, 150); report('shrunk');
  window.external.setWindowSize(500, 300); await animationFrames(5);
  report('after the same size ' + innerWidth + 'x' + innerHeight);
  window.external.setWindowSize(600, 320); await waitSize(600, 320); report('placed again');
  window.external.closeWindow();
})();
)JS");
  EXPECT_EQ(table_.reports, (std::vector<std::string>{"default", "placed", "shrunk", "after the same size 300x150",
                                                      "placed again"}));
}

TEST_F(BridgeInEngine, AJobsCallbacksArriveInOrderWithTheFinalOneLast) {
  RunPage(R"JS(
const got = [];
window.external.startJob(function (status, total, current) {
  got.push([status, total, current]);
  if (status !== 10) { report(JSON.stringify(got)); window.external.closeWindow(); }
});
)JS");
  ASSERT_EQ(table_.reports.size(), 1u);
  const json got = json::parse(table_.reports[0]);
  // At least one progress report and the final one.
  ASSERT_GE(got.size(), 2u);
  // Queued progress may have been replaced, so each current only has to rise, not be consecutive;
  // the final call is never dropped and comes last.
  int last = 0;
  for (std::size_t i = 0; i + 1 < got.size(); ++i) {
    EXPECT_EQ(got[i][0], 10);
    EXPECT_EQ(got[i][1], 200);
    EXPECT_GT(got[i][2].get<int>(), last);
    last = got[i][2];
  }
  EXPECT_EQ(got.back(), json::parse("[0,200,200]"));
}

TEST_F(BridgeInEngine, AJobOutlivingTheWindowReachesNothing) {
  RunPage(R"JS(
let closing = false;
window.external.startJob(function () {
  if (!closing) { closing = true; window.external.closeWindow(); }
});
)JS");
  // The job goes on reporting into the closed channel until it ends; the UI loop then runs
  // what was posted meanwhile, with another window.
  for (std::thread& job : table_.jobs) job.join();
  // Cleared so the table's destructor does not join them again.
  table_.jobs.clear();
  RunPage("window.external.report('second'); window.external.closeWindow();");
  // Only 'second': nothing the first job sent after its window closed reached the new page.
  EXPECT_EQ(table_.reports, std::vector<std::string>{"second"});
}

TEST_F(BridgeInEngine, AFramesCallbacksReachTheFrame) {
  WriteFile("frame.html", R"(<!DOCTYPE html><html><body><script>
window.external.startJob(function (status, total, current) {
  if (status !== 10) { window.external.report('frame ' + status + ' ' + current); window.external.closeWindow(); }
});
</script></body></html>)");
  // The page itself has no script. The frame starts the job and gets the final call, so callbacks
  // reach the frame that passed the function.
  RunPage("", "<iframe src='frame.html'></iframe>");
  EXPECT_EQ(table_.reports, std::vector<std::string>{"frame 0 200"});
}

TEST_F(BridgeInEngine, ACallbackThatThrowsDoesNotStopTheNext) {
  RunPage(R"JS(
let thrown = 0;
window.external.startJob(function (status) {
  if (status === 10) { thrown++; throw new Error('progress refused'); }
  report('final after ' + (thrown > 0 ? 'throws' : 'none'));
  window.external.closeWindow();
});
)JS");
  // The final call still arrives after the progress callbacks threw, and the throw is logged.
  EXPECT_EQ(table_.reports, std::vector<std::string>{"final after throws"});
  EXPECT_NE(LogText().find("Page callback failed: Error: progress refused"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace stubframework::htmlui::testing
