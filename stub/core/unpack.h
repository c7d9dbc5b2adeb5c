// Unpacking a ZIP archive that ends a file (an ordinary ZIP, or one appended to an executable)
// into a folder. Used for the UI package and for downloaded packages. Everything runs on the
// calling thread, and the sink is called on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string_view>

namespace stubframework::zip {

// Why an entry was refused (system errors are reported on their own).
enum class EntryProblem {
  kUnsafeName,          // absolute, with a drive, or with a ".." component
  kNameTooLong,         // longer than kMaxEntryNameBytes
  kLink,                // a symbolic link
  kLinkOnPath,          // an existing symbolic link lies on the way to it
  kOverlappingData,     // its data is also another entry's or the directory's (a "zip bomb")
  kLargerThanDeclared,  // its data unpacks to more than its declared size
  kDamagedData,         // its data is cut short, fails to inflate or to match its CRC
};

// The problem in words, for a user: "its name is longer than 259 bytes".
std::string_view DescribeProblem(EntryProblem problem);

class IUnpackSink {
 public:
  virtual ~IUnpackSink() = default;
  virtual void Progress(std::uint64_t index, std::uint64_t count) = 0;
  // A system error (errno) while reading the archive or writing a file.
  virtual void Error(int systemError) = 0;
  // The entry `index` (in central-directory order), named `name`, is refused; the unpacking
  // stops. An archive whose entries overlap is refused as a whole, naming one of them.
  virtual void Refused(std::uint64_t index, std::string_view name, EntryProblem problem) {}
};

// Entries whose compressed and uncompressed sizes are both at most this many bytes are read and
// inflated in one piece in memory; larger ones stream through the ZIP reader in pieces.
inline constexpr std::uint64_t kWholeEntryLimit = std::uint64_t{32} << 20;

// Unpacks every entry, in central-directory order, below `destination` (created with its
// parents). Stops at the first entry that fails; a file whose data fails to inflate or to match
// its CRC is deleted, and so is one whose data runs past its declared size, which is stopped
// before it writes more than that. Nothing is ever written outside `destination`: names that
// are absolute, carry a drive or a ".." component, names over the length limit, link entries
// and existing links on the way are refused. An archive in which two entries share data, or an
// entry's data runs into the directory, is refused before anything is created.
// True only when every entry was unpacked.
bool Unpack(std::istream& file, const std::filesystem::path& destination,
            IUnpackSink* sink = nullptr, std::uint64_t wholeEntryLimit = kWholeEntryLimit);

// The same for the file at `archive`.
bool UnpackFile(const std::filesystem::path& archive, const std::filesystem::path& destination,
                IUnpackSink* sink = nullptr, std::uint64_t wholeEntryLimit = kWholeEntryLimit);

}  // namespace stubframework::zip
