// Synchronous helpers on the transfer library: they block the calling thread until the task
// has completed (the transfer's own time-outs bound the wait).
#pragma once

#include <string>

#include "stub/downloader/buffer.h"

namespace stubframework::utils {

// The whole resource into `out`; false when the transfer or the copy failed.
bool DownloadToMemory(const std::string& url, downloader::Buffer& out);

// True only when the file has exactly the blocks that the meta lists, each with its digest.
bool VerifyFileWithMeta(const std::string& path, const downloader::Buffer& meta);

}  // namespace stubframework::utils
