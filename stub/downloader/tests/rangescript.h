// Scripted answers of a server that serves one resource and honours ranges.
#pragma once

#include <cstdio>
#include <string>

#include "servers.h"

namespace downloader::testing {

struct RangeAnswer {
  const std::string* content = nullptr;
  std::string entityTag;
  bool ignoreRange = false;          // answer 200 with everything
  std::size_t cutAfter = std::string::npos;  // close after this many body bytes
  std::string lastModified = {};
};

// Whether a range may be answered: a request without "If-Range", or one whose validator still
// names the version the server has.
inline bool IfRangeHolds(const SeenRequest& request, const std::string& validator) {
  return !request.Has("if-range") || request.Header("if-range") == validator;
}

// The first and last byte asked for, or false when the request has no range.
inline bool RequestedRange(const SeenRequest& request, long long& first, long long& last) {
  return std::sscanf(request.Header("range").c_str(), "bytes=%lld-%lld", &first, &last) == 2;
}

inline void AnswerRange(ServerConnection& connection, const SeenRequest& request,
                        const RangeAnswer& answer) {
  const std::string& content = *answer.content;
  std::vector<std::string> headers;
  if (!answer.entityTag.empty()) headers.push_back("ETag: " + answer.entityTag);
  if (!answer.lastModified.empty()) headers.push_back("Last-Modified: " + answer.lastModified);
  long long first = 0, last = 0;
  std::string body;
  int status = 200;
  if (!answer.ignoreRange && RequestedRange(request, first, last) &&
      first < static_cast<long long>(content.size())) {
    last = std::min<long long>(last, static_cast<long long>(content.size()) - 1);
    status = 206;
    body = content.substr(first, last - first + 1);
    headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                      "/" + std::to_string(content.size()));
  } else {
    body = content;
  }
  headers.push_back("Content-Length: " + std::to_string(body.size()));
  connection.Send(Response(status, headers, body.substr(0, answer.cutAfter)));
}

}  // namespace downloader::testing
