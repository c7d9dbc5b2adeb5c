// Small helpers shared by the file layer's tests.
#pragma once

#include <string>
#include <vector>

#include "shared/ixa/ixafile.h"
#include "shared/ixa/memfile.h"
#include "shared/ixa/textconv.h"

namespace ixatest {

inline std::wstring W(const std::string& utf8) { return ixa::FromDiskPath(utf8); }

// A read-only view of `bytes` (which must outlive it).
inline IxaFilePtr ViewOf(const std::string& bytes) {
  return IxaFilePtr(new MemFile(bytes.data(), static_cast<std::int64_t>(bytes.size())));
}

inline std::string ReadAll(IxaFile& file) {
  std::string out;
  char chunk[4096];
  while (std::uint32_t got = file.Read(chunk, sizeof chunk)) out.append(chunk, got);
  return out;
}

}  // namespace ixatest
