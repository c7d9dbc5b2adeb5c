/*
 * Packs a list of files into a new ZIP archive with libzip, one DEFLATE entry at level 9 per file.
 * WriteLogArchive reads each file whole through ReadWholeFile, names its entry through
 * UniqueEntryName and hands the bytes to AddEntry. Because libzip writes nothing until zip_close,
 * any failure before then leaves no archive on disk.
 */
#include "stub/telemetry/logarchive.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

namespace stubframework::core {
namespace {

// Deleter for the archive handle: zip_discard drops all pending changes, so an early return writes
// no file.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error partway through counts as failure, so a truncated file never goes into the
  // archive.
  if (in.bad()) return std::nullopt;
  return bytes;
}

namespace {

std::string UniqueEntryName(const std::string& name, std::set<std::string>& taken) {
  std::string candidate = name;
  // Example: with "log.txt.xml" already taken, the next file of that name gets "log.txt.xml.2",
  // the one after it ".3".
  for (int n = 2; taken.count(candidate) != 0; ++n) candidate = name + "." + std::to_string(n);
  taken.insert(candidate);
  return candidate;
}

bool AddEntry(zip_t* archive, const std::string& name, std::string bytes) {
  // libzip reads the data when the archive is closed, so it gets a copy that it frees itself.
  void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
  if (!copy) return false;
  std::memcpy(copy, bytes.data(), bytes.size());
  // The final 1 hands the copy to the source, which frees it later; when no source is made the
  // copy is still ours and is freed just below.
  zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
  if (!source) {
    std::free(copy);
    return false;
  }
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // A failed add leaves the source with the caller, so it is freed here.
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) == 0;
}

}  // namespace

bool WriteLogArchive(const std::vector<std::string>& files, const std::string& zipPath) {
  int error = 0;
  // ZIP_EXCL makes the open fail when zipPath already exists, so an existing file is never
  // overwritten.
  std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &error));
  if (!archive) return false;
  std::set<std::string> taken;
  for (const auto& file : files) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) return false;
    const std::string name = std::filesystem::path(file).filename().string();
    if (!AddEntry(archive.get(), UniqueEntryName(name, taken), std::move(*bytes))) return false;
  }
  // On failure the partly written file is removed; on success zip_close has already freed the
  // handle, so release keeps the deleter from discarding it again.
  if (zip_close(archive.get()) != 0) {
    std::remove(zipPath.c_str());
    return false;
  }
  archive.release();
  return true;
}

}  // namespace stubframework::core
