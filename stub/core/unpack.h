// Unpacking a ZIP archive that ends a file (an ordinary ZIP, or one appended to an executable)
// into a folder. Used for the UI package and for downloaded packages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>

namespace stubframework::zip {

class IUnpackSink {
 public:
  virtual ~IUnpackSink() = default;
  virtual void Progress(std::uint64_t index, std::uint64_t count) = 0;
  // A system error (errno) while reading the archive or writing a file.
  virtual void Error(int systemError) = 0;
};

// Unpacks every entry, in central-directory order, below `destination` (created with its
// parents). Stops at the first entry that fails; a file whose data fails to inflate or to match
// its CRC is deleted. Nothing is ever written outside `destination`: names that are absolute,
// carry a drive or a ".." component, link entries and existing links on the way are refused.
// True only when every entry was unpacked.
bool Unpack(std::istream& file, const std::filesystem::path& destination,
            IUnpackSink* sink = nullptr);

// The same for the file at `archive`.
bool UnpackFile(const std::filesystem::path& archive, const std::filesystem::path& destination,
                IUnpackSink* sink = nullptr);

}  // namespace stubframework::zip
