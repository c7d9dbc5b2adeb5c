// What a plain download keeps beside its unfinished file so that a later run may ask for the rest:
// the URL, the resource's size and its validator (a strong entity tag or a Last-Modified date).
//
// The record lives in FILE + ".resume", a small text file:
//   stubfetch resume 1
//   url <url>
//   size <bytes>
//   validator <value>
// It is written beside and renamed, so it is there whole or not at all, and only while the run
// holds FILE (whose write open shares with nobody), so two runs never write it at once. The bytes
// already in FILE are the part that arrived: the file grows as data comes and is never sized
// ahead, so its length is the offset to go on from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace downloader::tools {

struct ResumeRecord {
  std::string url;
  std::int64_t size = 0;
  std::string validator;

  bool operator==(const ResumeRecord&) const = default;
};

std::string ResumeRecordPath(const std::string& target);

// The record beside `target`; nothing when there is none or it is not one of ours.
std::optional<ResumeRecord> ReadResumeRecord(const std::string& target);
// False when it could not be written (nothing is left half-written).
bool WriteResumeRecord(const std::string& target, const ResumeRecord& record);
void RemoveResumeRecord(const std::string& target);

}  // namespace downloader::tools
