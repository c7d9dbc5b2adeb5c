// What the maker's services recorded (MakerService::Requests): one JSON object per answered
// request, and the questions the flow tests ask of them. Use from the test's thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "makerservice.h"

namespace stubtest {

using ServiceRecord = nlohmann::json;
using ServiceRecords = std::vector<ServiceRecord>;

// The records of `service` once `done` holds for them: a request is recorded when its answer has
// gone, a moment after a client that does not read answers has moved on. Gives up after a
// minute (a bound against a run that never sends) and returns what there is then.
ServiceRecords RecordsOnce(const MakerService& service,
                           const std::function<bool(const ServiceRecords&)>& done);

// The records of requests whose path (the query left out) is `path`.
ServiceRecords ForPath(const ServiceRecords& records, const std::string& path);
// The status words of the analytics reports in order ("started", "completed", ...).
std::vector<std::string> AnalyticsStatuses(const ServiceRecords& records);
// Where the answer to a package request began: the start of its range, 0 without one.
std::size_t RangeStart(const ServiceRecord& record);
// Where it ended: its start plus the bytes sent.
std::size_t RangeEnd(const ServiceRecord& record);

}  // namespace stubtest
