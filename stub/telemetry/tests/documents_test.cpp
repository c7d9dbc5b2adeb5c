/*
 * Checks the text that AnalyticsDocument and UserActivityDocument build from a TelemetryInputs
 * record. SampleInputs fills every field with fixed values, and each test changes only the fields
 * it is about. It then compares whole documents or searches them for one element. The expected
 * strings show that each field is placed between its tags in a fixed element order, with no
 * escaping.
 */
#include "stub/telemetry/documents.h"

#include "stub/core/languages.h"

#include <gtest/gtest.h>

namespace stubframework::core {
namespace {

// Every test starts from this record, so the exact documents below depend on these values;
// uiLanguageRow 1 is the row the byte-for-byte test expects to be written as English.
TelemetryInputs SampleInputs() {
  TelemetryInputs in;
  in.requestToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  in.country = "DE";
  in.productId = "Figmora";
  in.productVersion = "20.1.0.10";
  in.channel = "web";
  in.installLanguage = "Deutsch";
  in.status = 4;
  in.osName = "Debian GNU/Linux 12";
  in.uiLanguageRow = 1;  // English
  in.architecture = "x64";
  in.defaultBrowser = "firefox";
  in.clientVersion = "1.0.0.7";
  in.machineId = "P-001A2B3C-4D5E-001A-2B3C-4D5E001A2B3C";
  return in;
}

TEST(AnalyticsDocument, IsWrittenByteForByte) {
  TelemetryInputs in = SampleInputs();
  // With started false, status 1 is written as "completed", as the table in the next test also
  // shows.
  in.status = 1;
  // The properties come out in the order given, b before a, so the document does not sort them by
  // name.
  in.externalProperties = {{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(AnalyticsDocument(in, false),
            "<ZOPRAAnalytics><requestToken>0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0</requestToken>"
            "<country>DE</country><mainApp><productId>Figmora</productId>"
            "<productVersion>20.1.0.10</productVersion><channelId>web</channelId>"
            "<installLanguage>Deutsch</installLanguage><status>completed</status>"
            "<externalProperties><property><name>b</name><value>2</value></property>"
            "<property><name>a</name><value>1</value></property></externalProperties>"
            "</mainApp><error></error><userEnvironment><OS>Debian GNU/Linux 12</OS>"
            "<language>English</language><architecture>x64</architecture>"
            "<defaultBrowser>firefox</defaultBrowser></userEnvironment>"
            "<ZOPRAVersion>1.0.0.7</ZOPRAVersion>"
            "<machineId>P-001A2B3C-4D5E-001A-2B3C-4D5E001A2B3C</machineId></ZOPRAAnalytics>");
}

// The table traces the choice of word: with started true each status tried gives "started", and
// with started false each status from 0 to 6 has its own word, 0 and 3 both giving "canceled".
TEST(AnalyticsDocument, CarriesTheStatusWordOfTheReport) {
  struct Case {
    int status;
    bool started;
    const char* element;
  } cases[] = {
      {4, true, "<status>started</status>"},
      {2, true, "<status>started</status>"},
      {0, false, "<status>canceled</status>"},  // nothing happened before the end
      {1, false, "<status>completed</status>"},
      {2, false, "<status>error occurred</status>"},
      {3, false, "<status>canceled</status>"},
      {4, false, "<status>environment not supported</status>"},
      {5, false, "<status>downloaded</status>"},
      {6, false, "<status>stub failed</status>"},
  };
  for (const auto& c : cases) {
    TelemetryInputs in = SampleInputs();
    in.status = c.status;
    // The streamed status and phase name the failing case in the test output.
    EXPECT_NE(AnalyticsDocument(in, c.started).find(c.element), std::string::npos)
        << c.status << (c.started ? " started" : " end");
  }
}

TEST(AnalyticsDocument, LeavesOutEmptyExternalPropertiesAndWritesValuesAsTheyAre) {
  TelemetryInputs in = SampleInputs();
  // With no external properties the whole element, tags included, is left out of the document.
  EXPECT_EQ(AnalyticsDocument(in, true).find("externalProperties"), std::string::npos);

  // Angle brackets, ampersands and raw high bytes in a field or a property go into the document
  // unchanged.
  in.country = "a<b&c";
  in.externalProperties = {{"k&", "<v>\xE4\xB8\xAD"}};
  const std::string document = AnalyticsDocument(in, true);
  EXPECT_NE(document.find("<country>a<b&c</country>"), std::string::npos);
  EXPECT_NE(document.find("<name>k&</name><value><v>\xE4\xB8\xAD</value>"), std::string::npos);
}

TEST(AnalyticsDocument, NamesTheUiLanguageFromTheTableAndOtherOutsideIt) {
  TelemetryInputs in = SampleInputs();
  // A row far past the table falls back to the table's first entry, read here through
  // utils::LanguageAt(0), so the test holds whatever that entry names.
  in.uiLanguageRow = 5000;
  EXPECT_NE(AnalyticsDocument(in, true).find("<language>" + std::string(utils::LanguageAt(0).name) + "</language>"),
            std::string::npos);
}

TEST(UserActivityDocument, IsWrittenByteForByte) {
  // Only token, product id, product version and the activity text appear, and the activity keeps
  // its angle brackets and ampersand as given.
  EXPECT_EQ(UserActivityDocument(SampleInputs(), "clicked <install> & more"),
            "<UserActivity><token>0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0</token>"
            "<productId>Figmora</productId><productVersion>20.1.0.10</productVersion>"
            "<activity>clicked <install> & more</activity></UserActivity>");
}

}  // namespace
}  // namespace stubframework::core
