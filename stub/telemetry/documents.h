// The XML documents of the analytics and user-activity reports. Values are written exactly as
// they are (the services expect them so), in a fixed order without whitespace. All text is
// UTF-8 already, which is what goes on the wire. Pure functions; any thread may call them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stubframework::core {

// What the reports read from the product record of the run.
struct TelemetryInputs {
  std::string requestToken;
  std::string country;
  std::string productId;
  std::string productVersion;
  std::string channel;
  std::string installLanguage;  // name
  int status = 4;               // 0..6, see StatusWord
  std::vector<std::pair<std::string, std::string>> externalProperties;  // in the record's order
  std::string osName;
  int uiLanguageRow = 0;  // row of the stub's language table
  std::string architecture;
  std::string defaultBrowser;
  std::string clientVersion;
  std::string machineId;
};

// "started", "completed", "error occurred", "canceled", "environment not supported",
// "downloaded", "stub failed" for 0..6; "" outside.
std::string_view StatusWord(int status);

// The status word of a report: "started" for the start report; otherwise the word of the
// status, where 0 (nothing happened yet) reads "canceled".
std::string_view ReportStatusWord(int status, bool started);

std::string AnalyticsDocument(const TelemetryInputs& inputs, bool started);
std::string UserActivityDocument(const TelemetryInputs& inputs, std::string_view activity);

}  // namespace stubframework::core
