// Words for people about how a transfer ended.
#pragma once

#include <string>

#include "stub/downloader/hresult.h"

namespace downloader::tools {

// A short account of a result: the HTTP client's own words for its error numbers, ours for the
// transfer library's verdicts.
std::string Describe(HResult result);

// Whether the failure is the file system's (writing the target), not the transfer's.
bool FileSystemFailure(HResult result);

// Whether running the same command again may get past the failure: an interruption or a failure
// of the connection, as opposed to an answer or a target that would be the same next time.
bool TransientFailure(HResult result);

}  // namespace downloader::tools
