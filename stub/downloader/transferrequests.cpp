#include "stub/downloader/transferrequests.h"

#include "plat/http.h"

namespace downloader {

void TransferRequests::Run(Ref<ITask> http) {
  progressed_ = false;
  running_.Set(http);
  http->Start();
}

HResult TransferRequests::AskForTheRest(ILogger& logger, const char* tag,
                                        const std::function<bool()>& startNext) {
  // A peer that keeps ending its answers before they add anything would be asked forever.
  emptyRestarts_ = progressed_ ? 0 : emptyRestarts_ + 1;
  if (emptyRestarts_ > kMaxEmptyRestarts) {
    logger.Log(tag, "No data in %d requests.", emptyRestarts_);
    return HResultFromWin32(plat::kErrorInternetConnectionAborted);
  }
  Clear();
  return startNext() ? kSOk : kEOutOfMemory;
}

}  // namespace downloader
