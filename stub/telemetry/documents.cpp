/*
 * Builds the two XML report bodies by plain string appends and maps the numeric run status to the
 * word the analytics document carries. AnalyticsDocument and UserActivityDocument both go through
 * AppendElement, so each value lands between its tags unchanged, with no escaping and no
 * whitespace, and element order follows the order of the calls here. Everything works on the
 * caller's inputs only and keeps no state.
 */
#include "stub/telemetry/documents.h"

#include <array>

#include "stub/core/languages.h"

namespace stubframework::core {
namespace {

// Indexed by status: 0 gives "started", 2 gives "error occurred", 6 gives "stub failed";
// StatusWord guards the range before indexing.
constexpr std::array<std::string_view, 7> kStatusWords = {
    "started", "completed", "error occurred", "canceled", "environment not supported",
    "downloaded", "stub failed"};
// The index of "canceled" in kStatusWords, used for a status of 0 in reports other than the start
// report.
constexpr int kCanceled = 3;

// Writes <name>value</name>; a value holding "<" or "&" goes in as it is, so the service sees the
// caller's text verbatim.
void AppendElement(std::string& document, std::string_view name, std::string_view value) {
  document.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
}

}  // namespace

std::string_view StatusWord(int status) {
  // Out of range, such as -1 or 7, gives an empty view, and the status element then comes out as
  // <status></status>.
  if (status < 0 || status >= static_cast<int>(kStatusWords.size())) return {};
  return kStatusWords[static_cast<std::size_t>(status)];
}

std::string_view ReportStatusWord(int status, bool started) {
  // The start report reads "started" whatever the status is, so every run's start report carries
  // the same word.
  if (started) return kStatusWords[0];
  return StatusWord(status == 0 ? kCanceled : status);
}

std::string AnalyticsDocument(const TelemetryInputs& inputs, bool started) {
  std::string document = "<ZOPRAAnalytics>";
  AppendElement(document, "requestToken", inputs.requestToken);
  AppendElement(document, "country", inputs.country);
  document += "<mainApp>";
  AppendElement(document, "productId", inputs.productId);
  AppendElement(document, "productVersion", inputs.productVersion);
  AppendElement(document, "channelId", inputs.channel);
  AppendElement(document, "installLanguage", inputs.installLanguage);
  // Example: in the end report a status of 2 gives "error occurred" and a status of 0 gives
  // "canceled".
  AppendElement(document, "status", ReportStatusWord(inputs.status, started));
  // The whole externalProperties element is left out when there are no properties; it is never
  // written empty.
  if (!inputs.externalProperties.empty()) {
    document += "<externalProperties>";
    for (const auto& [name, value] : inputs.externalProperties) {
      document += "<property>";
      AppendElement(document, "name", name);
      AppendElement(document, "value", value);
      document += "</property>";
    }
    document += "</externalProperties>";
  }
  document += "</mainApp>";
  // Always written as an empty <error></error>; no error text is carried here.
  AppendElement(document, "error", "");
  document += "<userEnvironment>";
  AppendElement(document, "OS", inputs.osName);
  // The UI language is sent by its name from the stub's language table, not as the row number.
  AppendElement(document, "language", utils::LanguageAt(inputs.uiLanguageRow).name);
  AppendElement(document, "architecture", inputs.architecture);
  AppendElement(document, "defaultBrowser", inputs.defaultBrowser);
  document += "</userEnvironment>";
  AppendElement(document, "ZOPRAVersion", inputs.clientVersion);
  AppendElement(document, "machineId", inputs.machineId);
  document += "</ZOPRAAnalytics>";
  return document;
}

std::string UserActivityDocument(const TelemetryInputs& inputs, std::string_view activity) {
  std::string document = "<UserActivity>";
  AppendElement(document, "token", inputs.requestToken);
  AppendElement(document, "productId", inputs.productId);
  AppendElement(document, "productVersion", inputs.productVersion);
  AppendElement(document, "activity", activity);
  document += "</UserActivity>";
  return document;
}

}  // namespace stubframework::core
