/*
 * Reads the maker's services' request record, one JSON text a line, and answers the flow tests'
 * questions of it. RecordsOnce re-reads and re-parses the whole record until the test's condition
 * holds, and the other functions pick records or single values out of what it returns; nothing is
 * kept between calls.
 */
#include "servicerecords.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace stubtest {

namespace {

ServiceRecords Parse(const std::string& lines) {
  ServiceRecords records;
  std::istringstream stream(lines);
  for (std::string line; std::getline(stream, line);) {
    // A line still being written does not parse yet: it is left for a later look.
    ServiceRecord record = ServiceRecord::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!record.is_discarded()) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

ServiceRecords RecordsOnce(const MakerService& service,
                           const std::function<bool(const ServiceRecords&)>& done) {
  ServiceRecords records = Parse(service.Requests());
  // The loop makes up to 1200 looks 50 ms apart, so the wait is bounded at 60 s; done is first
  // asked of the record as it already stands.
  for (int i = 0; i < 1200 && !done(records); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    records = Parse(service.Requests());
  }
  return records;
}

ServiceRecords ForPath(const ServiceRecords& records, const std::string& path) {
  ServiceRecords found;
  for (const ServiceRecord& record : records) {
    const std::string target = record.value("path", "");
    // '/packages/a.zip?x=1' compares as '/packages/a.zip'; without a '?' find gives npos and the
    // whole path is kept, and a record without a path compares as empty.
    if (target.substr(0, target.find('?')) == path) found.push_back(record);
  }
  return found;
}

std::vector<std::string> AnalyticsStatuses(const ServiceRecords& records) {
  std::vector<std::string> statuses;
  for (const ServiceRecord& record : ForPath(records, "/v1/logAnalytics")) {
    const std::string xml = record.value("xml", "");
    const std::size_t open = xml.find("<status>");
    const std::size_t close = xml.find("</status>");
    // 8 is the length of '<status>'; only the first status of each report counts, and a report
    // without a closed status adds nothing.
    if (open != std::string::npos && close != std::string::npos && close > open)
      statuses.push_back(xml.substr(open + 8, close - open - 8));
  }
  return statuses;
}

std::size_t RangeStart(const ServiceRecord& record) {
  const std::string range = record.contains("headers") ? record["headers"].value("Range", "") : "";
  std::size_t from = 0;
  // 'bytes=1048576-' gives 1048576; a missing header, or one without a number right after
  // 'bytes=', gives 0.
  return std::sscanf(range.c_str(), "bytes=%zu-", &from) == 1 ? from : 0;
}

std::size_t RangeEnd(const ServiceRecord& record) {
  // One past the last byte sent: a range from 1048576 that sent 524288 bytes ends at 1572864.
  return RangeStart(record) + record.value("bytesSent", std::size_t{0});
}

}  // namespace stubtest
