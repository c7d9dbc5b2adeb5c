/*
 * Reads, writes and removes the resume record kept beside a target. Parse accepts only the
 * signature line followed by key-value lines, and it needs url, size and a non-empty validator.
 * ReadResumeRecord checks the file size before it parses. WriteResumeRecord refuses values with
 * line breaks, writes into a new file under a random name that it creates exclusively, and renames
 * that file into place.
 */
#include "resumerecord.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "stub/downloader/decimal.h"

namespace downloader::tools {

namespace {

// Must be matched exactly by the first line; a record with any other first line reads as none.
constexpr const char* kSignature = "stubfetch resume 1";
// A record is a few hundred bytes; anything much larger is not one of ours.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024;
constexpr int kMaxNameAttempts = 16;

// Each line after the signature is "<key> <value>"; the value runs to the end of the line.
std::optional<ResumeRecord> Parse(std::istream& in) {
  std::string line;
  // A repeated key keeps its last value. An empty line, or a line without a space, rejects the
  // whole record.
  if (!std::getline(in, line) || line != kSignature) return std::nullopt;
  ResumeRecord record;
  bool hasUrl = false, hasSize = false;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    if (key == "url") {
      record.url = value;
      hasUrl = true;
    } else if (key == "size") {
      // A size that ParseDecimal refuses rejects the record instead of leaving it at 0.
      if (!ParseDecimal(value, record.size)) return std::nullopt;
      hasSize = true;
    } else if (key == "validator") {
      record.validator = value;
    } else {
      return std::nullopt;
    }
  }
  // Matches WriteResumeRecord, which never writes an empty validator.
  if (!hasUrl || !hasSize || record.validator.empty()) return std::nullopt;
  return record;
}

bool OneLine(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

// A new file beside `path`, created exclusively under a name nobody has; null when none could be.
std::FILE* CreateBeside(const std::string& path, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    char suffix[16];
    // Eight hex digits, such as ".0000002a". The "x" mode fails when the name exists, so a clash
    // only costs another attempt.
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    name = path + suffix;
    if (std::FILE* file = std::fopen(name.c_str(), "wbx")) return file;
  }
  return nullptr;
}

}  // namespace

std::string ResumeRecordPath(const std::string& target) { return target + ".resume"; }

std::optional<ResumeRecord> ReadResumeRecord(const std::string& target) {
  const std::string path = ResumeRecordPath(target);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // A missing record, or one larger than kMaxRecordBytes, gives nothing without being read.
  if (error || size > kMaxRecordBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Parse(in);
}

bool WriteResumeRecord(const std::string& target, const ResumeRecord& record) {
  // A line break would make a value spill onto its own line, which Parse then rejects or misreads.
  if (!OneLine(record.url) || !OneLine(record.validator) || record.validator.empty()) return false;
  std::ostringstream text;
  text << kSignature << "\nurl " << record.url << "\nsize " << record.size << "\nvalidator "
       << record.validator << "\n";
  const std::string bytes = text.str();

  const std::string path = ResumeRecordPath(target);
  std::string partial;
  std::FILE* file = CreateBeside(path, partial);
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  // The rename runs only after a full write and a clean close, so error stays clear otherwise.
  if (written && closed) std::filesystem::rename(partial, path, error);
  if (!written || !closed || error) {
    // Reuses error, so remove's outcome replaces the rename's; the result is false either way.
    std::filesystem::remove(partial, error);
    return false;
  }
  return true;
}

void RemoveResumeRecord(const std::string& target) {
  std::error_code ignored;
  // A missing record is not a failure.
  std::filesystem::remove(ResumeRecordPath(target), ignored);
}

}  // namespace downloader::tools
