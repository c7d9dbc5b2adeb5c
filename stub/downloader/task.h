// The task model: reference-counted asynchronous operations that report exactly one completion
// to a callback object, and the records they pass along.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "stub/downloader/buffer.h"
#include "stub/downloader/hresult.h"
#include "stub/downloader/object.h"

namespace downloader {

class ITask : public IObject {
 public:
  virtual void Start() = 0;
  virtual void Cancel() = 0;

 protected:
  ~ITask() = default;
};

template <class T>
class ITaskCallback : public IObject {
 public:
  virtual void OnComplete(T result) = 0;

 protected:
  ~ITaskCallback() = default;
};

// What one HTTP request asks for. Size 0 means the whole resource, without a range.
struct HttpRange {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::string entityTag;  // the ETag value as the server sent it, quotes included
};

// What the response header says.
struct HttpHeader {
  std::int32_t status = -1;  // -1 when it could not be read
  std::string entityTag;     // empty when absent
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::int64_t total = -1;   // -1 when unknown
  // Offset, size and total came from a Content-Range of the form "bytes first-last/total"; else
  // they are guesses from the Content-Length, which says nothing about where the bytes belong.
  bool rangeKnown = false;
  std::string lastModified;  // the Last-Modified date as sent; empty when absent
};

// What identifies the version of a resource well enough to ask for the rest of it with
// "If-Range": its entity tag when that is strong, else its Last-Modified date, else nothing (a
// weak tag must not be used there, and then the server would always answer with everything).
std::string ResumeValidator(const HttpHeader& header);

class IHttpCallback : public ITaskCallback<HResult> {
 public:
  // The request's owner judges the header; the request itself ignores the answer.
  virtual bool OnHttpHeader(HttpHeader&& header) = 0;
  virtual void OnData(const Buffer& chunk) = 0;

 protected:
  ~IHttpCallback() = default;
};

class IHttpToFileCallback : public ITaskCallback<HResult> {
 public:
  // After each write: the resource offset of the chunk and the bytes written.
  virtual void OnProgress(std::int64_t offset, std::int64_t size) = 0;
  // The transfer refused an answer for its HTTP status; OnComplete with the failure follows.
  virtual void OnStatusRefused(std::int32_t status) {}

 protected:
  ~IHttpToFileCallback() = default;
};

class IDownloadCallback : public ITaskCallback<HResult> {
 public:
  // Bytes known good or written so far, and the file's size.
  virtual void OnProgress(std::int64_t current, std::int64_t total) = 0;
  // For messages to people: the download failed on the request for `url` (the file's or the
  // meta's), whose answer had HTTP status `status` (0 when the request itself failed or the
  // answer was refused for something else). OnComplete with the failure follows.
  virtual void OnRequestFailed(const std::string& url, std::int32_t status) {}
  // The file's content in file order, each block once, as soon as it has matched its digest:
  // its offset and bytes (valid during the call only). When OnComplete reports success, every
  // byte of the file has come here exactly once, whether it was on disk already or fetched
  // (again). Lets the owner fold the content into sums of its own without reading the file
  // again. Called on the hash thread; the next block waits for the return.
  virtual void OnVerifiedData(std::int64_t offset, const std::uint8_t* data, std::uint32_t size) {}

 protected:
  ~IDownloadCallback() = default;
};

using Digest = std::array<std::uint8_t, 20>;

enum HashResult { HashDone = 0, HashCancelled = 1, HashFailed = 2 };

class IHashCallback : public ITaskCallback<HashResult> {
 public:
  // The digest of the next block and the block itself (valid during the call only).
  virtual void OnHash(const Digest& digest, const std::uint8_t* block, std::uint32_t size) = 0;

 protected:
  ~IHashCallback() = default;
};

// The outcome of a transfer into memory. The buffer belongs to the task.
struct HttpToMemResult {
  HResult result = kSOk;
  Buffer buffer;
  std::int32_t refusedStatus = 0;  // the HTTP status of an answer refused for it, else 0
};

}  // namespace downloader
