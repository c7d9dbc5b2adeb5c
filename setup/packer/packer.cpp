/*
 * Packs the files below a disk folder into a payload blob, and checks a blob's layout. PackFolder
 * collects payload names, either from the whole tree or from the given payload folders in order,
 * in which case every file in the tree must be covered. It then checks each name for a lossless
 * UTF-8 round trip and for case-insensitive duplicates, reads the bytes with ReadWholeFile and
 * hands them to ixa::BuildPayload. Finally it runs CheckBlob on the result, so a blob that does
 * not read back is never returned. On any failure the result carries an error and an empty blob.
 */
#include "setup/packer/packer.h"

#include <algorithm>
#include <limits>
#include <set>

#include "plat/ascii.h"
#include "shared/ixa/textconv.h"
#include "shared/ixa/win32diskfilesys.h"

namespace packer {

namespace {

// Separator used when joining disk paths here; ToDiskRelative yields the same one, so joined paths
// use a single separator.
constexpr wchar_t kDiskSeparator = L'/';

// Turns a disk-relative name into a payload name: converted to narrow text by ixa::ToDiskPath,
// then each '/' replaced by ixa::kPayloadSeparator.
std::string ToPayloadName(const std::wstring& relative) {
  std::string name = ixa::ToDiskPath(relative);
  std::replace(name.begin(), name.end(), '/', ixa::kPayloadSeparator);
  return name;
}

// Inverse of ToPayloadName: each payload separator becomes '/' before conversion to wide text, so
// the result can be appended to a disk folder.
std::wstring ToDiskRelative(const std::string& payloadPath) {
  std::string path = payloadPath;
  std::replace(path.begin(), path.end(), ixa::kPayloadSeparator, '/');
  return ixa::FromDiskPath(path);
}

std::wstring WithSeparator(std::wstring folder) {
  // An empty folder stays empty, so WithSeparator(L"") + L"*" is just L"*"; a folder already
  // ending in '/' gets no second one.
  if (!folder.empty() && folder.back() != kDiskSeparator) folder.push_back(kDiskSeparator);
  return folder;
}

// Relative names ("a/b.txt") of every file below `folder`.
std::vector<std::wstring> FilesBelow(Win32DiskFileSys& disk, const std::wstring& folder) {
  std::vector<std::wstring> names;
  // The pattern '*' with kFindRecursive takes files from every depth below the folder.
  disk.Find(names, WithSeparator(folder) + L"*", FileSys::kFindRecursive);
  return names;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  Win32DiskFileSys disk;
  IxaFilePtr file(disk.OpenRead(path));
  if (!file) return false;
  const std::int64_t size = file->GetSize();
  // A negative size, or one that does not fit Read's 32-bit count, is refused before anything is
  // allocated.
  if (size < 0 || size > std::numeric_limits<std::uint32_t>::max()) return false;
  bytes.resize(static_cast<std::size_t>(size));
  // True only when Read delivered every byte; after a short read `bytes` is already resized but
  // its contents must not be used.
  return file->Read(bytes.data(), static_cast<std::uint32_t>(size)) == size;
}

bool WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  Win32DiskFileSys disk;
  bool written = false;
  {
    // The block ends the file's lifetime here, so it is closed before Delete runs on the same
    // path.
    IxaFilePtr file(disk.OpenWrite(path));
    if (!file) return false;
    // Blobs larger than the 32-bit Write count are refused without writing, and a short write
    // counts as failure.
    written = bytes.size() <= std::numeric_limits<std::uint32_t>::max() &&
              file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == bytes.size();
  }
  if (!written) disk.Delete(path);  // no half-written blob for the build to pick up
  return written;
}

PackResult PackFolder(const std::wstring& root, const std::vector<std::string>& folders) {
  PackResult result;
  Win32DiskFileSys disk;
  // A missing root is reported before any listing, with an empty blob and fileCount 0.
  if (!disk.DirExists(root)) {
    result.error = "the folder " + ixa::ToDiskPath(root) + " does not exist";
    return result;
  }

  std::vector<std::string> names;  // payload names, in packing order
  if (folders.empty()) {
    for (const auto& relative : FilesBelow(disk, root)) names.push_back(ToPayloadName(relative));
  } else {
    for (const auto& folder : folders) {
      // The payload folder is turned into a disk folder below root, with its payload separators
      // switched to '/'.
      const std::wstring diskFolder = WithSeparator(root) + ToDiskRelative(folder);
      if (!disk.DirExists(diskFolder)) {
        result.error = "the payload folder \"" + folder + "\" does not exist below " + ixa::ToDiskPath(root);
        return result;
      }
      std::string prefix = folder;
      // The trailing separator makes prefix + relative name the full payload name; an empty folder
      // name adds no prefix.
      if (!prefix.empty() && prefix.back() != ixa::kPayloadSeparator) prefix.push_back(ixa::kPayloadSeparator);
      for (const auto& relative : FilesBelow(disk, diskFolder)) names.push_back(prefix + ToPayloadName(relative));
    }
    // Nothing below the root may be left behind silently.
    std::set<std::string> packed(names.begin(), names.end());
    // Each file found in the whole tree must already have been collected from one of the folders;
    // the first uncovered one is reported.
    for (const auto& relative : FilesBelow(disk, root)) {
      const std::string name = ToPayloadName(relative);
      if (!packed.count(name)) {
        result.error = "\"" + name + "\" lies in none of the folders to pack";
        return result;
      }
    }
  }

  std::vector<ixa::PayloadSource> sources;
  std::set<std::string> seen;
  for (const auto& name : names) {
    // ReadWholeFile below reopens the file through FromDiskPath, so a name that changes on a round
    // trip through wide text is refused.
    if (ixa::ToDiskPath(ixa::FromDiskPath(name)) != name) {
      result.error = "\"" + name + "\" is not valid UTF-8";
      return result;
    }
    // Names match without regard to case: a second spelling would never be found.
    if (!seen.insert(plat::ascii::Lower(name)).second) {
      result.error = "\"" + name + "\" is packed twice (names match without regard to case)";
      return result;
    }
    ixa::PayloadSource source;
    source.name = name;
    // The file is reopened from its payload name, so the disk path is rebuilt with ToDiskRelative.
    if (!ReadWholeFile(WithSeparator(root) + ToDiskRelative(name), source.bytes)) {
      result.error = "cannot read \"" + name + "\"";
      return result;
    }
    sources.push_back(std::move(source));
  }

  std::string problem;
  // BuildPayload reports failure through `problem`; the blob is cleared, so a failed result never
  // carries bytes.
  result.blob = ixa::BuildPayload(sources, problem);
  if (!problem.empty()) {
    result.error = problem;
    result.blob.clear();
    return result;
  }
  // The freshly built blob goes through the same rules as any other blob, so a layout error
  // surfaces here and not at a later reader.
  if (std::string check = CheckBlob(result.blob); !check.empty()) {
    result.error = "the packed blob does not read back: " + check;
    result.blob.clear();
    return result;
  }
  // fileCount is set only on success; every error path leaves it at 0.
  result.fileCount = sources.size();
  return result;
}

std::string CheckBlob(const std::vector<std::uint8_t>& blob) {
  // A directory that is not sound ends the check with the parser's own problem text.
  ixa::PayloadDirectory directory = ixa::ReadPayloadDirectory(blob.data(), blob.size());
  if (!directory.sound()) return directory.problem;
  // The data must follow the directory, one file after another, up to the end.
  std::uint64_t expected = blob.size() >= ixa::kPayloadHeaderSize
                               ? static_cast<std::uint64_t>(blob[0]) | blob[1] << 8 | blob[2] << 16 |
                                     static_cast<std::uint64_t>(blob[3]) << 24
                               : 0;
  // `expected` starts at the little-endian 32-bit number in the first four bytes, or 0 for a blob
  // shorter than the header. Each entry's offset must equal that number plus the sizes of the
  // entries before it. For example, with 30 there and sizes 4 and 2, the offsets must be 30 and
  // 34.
  for (const auto& entry : directory.entries) {
    if (entry.offset != expected) return "the data of \"" + entry.name + "\" is not where the directory order puts it";
    expected += entry.size;
  }
  // The last running offset plus the header size must equal the blob's length. In the example that
  // is 36 plus kPayloadHeaderSize, so one byte too many or too few fails.
  if (expected + ixa::kPayloadHeaderSize != blob.size()) return "the blob holds bytes that no entry owns";
  return {};
}

}  // namespace packer
