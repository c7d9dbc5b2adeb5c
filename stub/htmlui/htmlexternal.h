// The script bridge: the object pages see as window.external. It exposes the method table under
// fixed dispatch ids (1 + the row in name order), keeps the properties scripts add to it
// (expandos, ids 0x80000000 + row), checks and dispatches calls, and carries the UI's shared
// state: the progress counters, the stop and size-probe flags of the download, the unpack
// progress sink and the last window size applied.
//
// Threads: the dispatch operations, Attach, SetWindow, GiveDefaultSize and PlaceWindow belong to
// the UI thread. The flags are atomic and the counters live in the property store, so the jobs
// may use those, and the unpack sink, from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "stub/core/unpack.h"
#include "stub/htmlui/dispatch.h"
#include "stub/htmlui/externalmethods.h"

namespace stubframework::htmlui {

class HtmlExternal : public zip::IUnpackSink {
 public:
  HtmlExternal();
  ~HtmlExternal() override;
  HtmlExternal(const HtmlExternal&) = delete;
  HtmlExternal& operator=(const HtmlExternal&) = delete;

  // Once, by the main run: copies the table's rows and sets the progress counters
  // ("downloadTotal" 1, "downloadCurrent" 0, "installTotal" 1, "installCurrent" 0).
  void Attach(ExternalMethods& table);
  ExternalMethods* table() const { return table_; }

  // --- The dispatch interface ---
  // (The page's side of the bridge reaches these through the message protocol of
  // bridgeprotocol.h.) Ids for names (exact, case-sensitive, methods only); DISP_E_UNKNOWNNAME when any is unknown
  // (that name gets -1, the others are still looked up).
  HResult GetIDsOfNames(const std::vector<std::string>& names, std::vector<std::int32_t>& ids);
  HResult Invoke(std::int32_t id, int callKind, const DispParams& args, Variant* result);
  HResult GetDispID(const std::string& name, unsigned flags, std::int32_t& id);
  // A deleted expando row answers DISP_E_UNKNOWNNAME here until GetDispID revives it.
  HResult InvokeEx(std::int32_t id, int callKind, const DispParams& args, Variant* result);
  HResult DeleteMemberByName(const std::string& name, unsigned flags);
  HResult DeleteMemberByDispID(std::int32_t id);
  // The call kind a method accepts (1 or 3), or 0 for one that accepts any; for the page's side
  // of the bridge, which calls every method the way it accepts. -1 for an id that is no method.
  int AcceptedCallKind(std::int32_t id) const;

  // --- The window ---
  void SetWindow(HtmlWindow* window);
  HtmlWindow* window() const { return window_; }
  // Places the window for a client size in logical pixels (the placement algorithm), unless the
  // outer size equals the last one applied.
  void PlaceWindow(int width, int height);
  // Gives a window whose client area is still empty the size 400 by 200.
  void GiveDefaultSize();

  // --- Shared with the jobs ---
  void SetSizeProbe(bool on) { sizeProbe_ = on; }
  bool sizeProbe() const { return sizeProbe_; }
  void SetStop(bool on) { stop_ = on; }
  bool stop() const { return stop_; }
  int lastUnpackError() const { return lastUnpackError_; }

  // The unpack sink: "installCurrent" = index / 10, "installTotal" = count; errors (errno) are
  // kept as the system status they map to (plat::StatusFromErrno), e.g. 112 for a full disk.
  void Progress(std::uint64_t index, std::uint64_t count) override;
  void Error(int systemError) override;

 private:
  struct Expando {
    std::string name;
    Variant value;  // VT_DELETED: deleted
  };
  ExternalMethods* table_ = nullptr;
  std::vector<std::pair<std::string, MethodEntry>> rows_;
  std::vector<Expando> expandos_;
  HtmlWindow* window_ = nullptr;
  int lastOuterWidth_ = 0;
  int lastOuterHeight_ = 0;
  std::atomic<bool> sizeProbe_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> lastUnpackError_{0};
};

}  // namespace stubframework::htmlui
