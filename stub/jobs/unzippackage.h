// Unpacking a downloaded ".zip" package into a fresh temporary folder and finding the folder
// that holds its "setup.exe". Runs on the calling thread (a job's); the bridge's unpack sink is
// told the progress.
#pragma once

#include <string>

#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobstatus.h"

namespace stubframework::jobs {

inline constexpr const char* kSetupProgramName = "setup.exe";
// How deep below the unpack folder "setup.exe" is looked for.
inline constexpr int kMaxSetupSearchDepth = 16;

// The folder (without a trailing separator) at or below `folder` that holds "setup.exe": the
// folder itself, else its subfolders in name order, depth first, the first hit winning. Links
// are not followed. Empty when there is none within kMaxSetupSearchDepth levels.
std::string FindSetupFolder(const std::string& folder, int depth = 0);

// Unpacks `packagePath` (it must end in ".zip", in any case) into a new temporary folder and
// finds "setup.exe" in it. Gives kJobSuccess with both folders set, kJobNotFound (unpacked, no
// "setup.exe"; the unpack folder is set), kJobDiskFull or kJobNetworkFailure (4: the unpacking
// failed; both outputs empty, nothing unpacked stays).
JobStatus UnzipPackage(JobContext& context, const std::string& packagePath,
                       std::string& unpackFolder, std::string& setupFolder);

}  // namespace stubframework::jobs
