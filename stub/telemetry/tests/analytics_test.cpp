/*
 * Tests Analytics against a local RecordingServer: the start, end and error reports, the log
 * archive, user-activity posts and their limit, switching off, and settings read from the base
 * key. Each test builds Analytics from the fixture's fixed inputs, with settings that point at a
 * server that records requests, one that answers none (Silent), or a port where nothing listens.
 * It then compares what the server recorded with the documents built by AnalyticsDocument and
 * UserActivityDocument. The archive body of the error report is read back through libzip by
 * ReadZip.
 */
#include "stub/telemetry/analytics.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "recordingserver.h"
#include "sandbox.h"
#include "stub/core/basekey.h"
#include "stub/core/debuglog.h"
#include "stub/core/registry.h"
#include "stub/telemetry/logarchive.h"

namespace stubframework::core {
namespace {

namespace fs = std::filesystem;
using telemetrytest::Behaviour;
using telemetrytest::RecordingServer;

// method holds the entry's compression method and stays -1 until it is read.
struct ZipEntryRead {
  std::string name;
  std::string data;
  int method = -1;
};

// The entries of a ZIP archive held in memory, read back through libzip.
std::vector<ZipEntryRead> ReadZip(const std::string& bytes) {
  std::vector<ZipEntryRead> entries;
  zip_error_t error;
  zip_error_init(&error);
  // The source does not own bytes (the 0 argument), so bytes must outlive the archive; it does, as
  // it is the caller's string for the whole call.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // ZIP_CHECKCONS makes libzip check the archive's consistency, so a malformed body yields no
  // entries and the size checks fail.
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    ZipEntryRead entry{stat.name, std::string(stat.size, '\0'), stat.comp_method};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file) {
      // An entry that cannot be opened keeps zeros of its stated size, so its data comparison
      // fails.
      zip_fread(file, entry.data.data(), stat.size);
      zip_fclose(file);
    }
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  return entries;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Counts a folder's direct entries, or 0 when it does not exist; comparing counts before and after
// shows whether a report left anything in the temp folder.
std::size_t EntriesIn(const std::string& folder) {
  std::error_code error;
  return fs::exists(folder, error) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(folder),
                                                                            fs::directory_iterator()))
                                   : 0;
}

class AnalyticsTest : public ::testing::Test {
 protected:
  // Fixed token, product and machine id, so the expected documents and the error report's query
  // string are known in advance.
  AnalyticsTest() {
    inputs_.requestToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    inputs_.productId = "Figmora";
    inputs_.productVersion = "20.1.0.10";
    inputs_.machineId = "P-001A2B3C-4D5E-001A-2B3C-4D5E001A2B3C";
  }
  // Built-in settings with only the analytics address moved to the test server.
  TelemetrySettings SettingsFor(const RecordingServer& server) {
    TelemetrySettings settings = BuiltInTelemetrySettings();
    settings.analyticsBase = server.Base();
    return settings;
  }
  std::string TempFolder() const { return sandbox_.path("tmp"); }

  plat::testing::Sandbox sandbox_;
  telemetrytest::NoProxyFromTheMachine noProxy_;
  TelemetryInputs inputs_;
};

TEST_F(AnalyticsTest, StartReportPostsTheStartedDocument) {
  RecordingServer server;
  Analytics analytics(inputs_, SettingsFor(server), nullptr);
  // Report(false) is the start report: one POST to /v1/logAnalytics whose body is the document
  // built with started set to true.
  EXPECT_EQ(analytics.Report(false), kReportSent);
  const auto requests = server.Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].verb, "POST");
  EXPECT_EQ(requests[0].target, "/v1/logAnalytics");
  EXPECT_EQ(requests[0].body, AnalyticsDocument(inputs_, true));
}

// The end report, and the error report only after it and only for "error occurred".
TEST_F(AnalyticsTest, EndReportAddsTheErrorReportOnlyForAnError) {
  const std::string log = sandbox_.path("logs/installer_log_1.txt");
  WriteFile(log, "log lines");
  struct Case {
    int status;
    std::size_t requests;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {5, 1}, {6, 1}};
  for (const auto& c : cases) {
    RecordingServer server;
    inputs_.status = c.status;
    // A fresh server and Analytics for each case, so requests from one status never count for
    // another.
    Analytics analytics(inputs_, SettingsFor(server), nullptr);
    ASSERT_EQ(analytics.AddReportFile(log), kFileAdded);
    EXPECT_EQ(analytics.Report(true), kReportSent) << c.status;
    const auto requests = server.Requests(c.requests);
    ASSERT_EQ(requests.size(), c.requests) << c.status;
    // The end report goes first and carries the status word, not "started".
    EXPECT_EQ(requests[0].body, AnalyticsDocument(inputs_, false)) << c.status;
    if (c.requests == 2) {
      EXPECT_EQ(requests[1].verb, "PUT");
    }
  }
}

// A service that leaves the end report unanswered would hold the run's end a second time.
TEST_F(AnalyticsTest, NoErrorReportAfterAnUnansweredEndReport) {
  const std::string log = sandbox_.path("logs/installer_log_1.txt");
  WriteFile(log, "log lines");
  inputs_.status = 2;
  RecordingServer server(Behaviour::Silent);
  {
    Analytics analytics(inputs_, SettingsFor(server), nullptr);
    ASSERT_EQ(analytics.AddReportFile(log), kFileAdded);
    // Still kReportSent, because the request went out even though no answer came; the error PUT is
    // then not sent.
    EXPECT_EQ(analytics.Report(true), kReportSent);
  }
  // Read after the inner scope, once Analytics has been destroyed.
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/logAnalytics");
}

TEST_F(AnalyticsTest, ReportsFailWhenTheServiceRefuses) {
  TelemetrySettings settings = BuiltInTelemetrySettings();
  // Nothing listens on an unused port, so each connection is refused and both reports fail.
  settings.analyticsBase = "http://127.0.0.1:" + std::to_string(telemetrytest::UnusedPort());
  inputs_.status = 2;
  Analytics analytics(inputs_, settings, nullptr);
  EXPECT_EQ(analytics.Report(false), kReportFailed);
  EXPECT_EQ(analytics.Report(true), kReportFailed);
}

TEST_F(AnalyticsTest, ErrorReportPutsOneDeflatedEntryPerFileAndRemovesItsFolder) {
  const std::string first = sandbox_.path("logs/installer_log_1.txt");
  const std::string second = sandbox_.path("product/_log/log.txt.xml");
  const std::string sameName = sandbox_.path("other/log.txt.xml");
  WriteFile(first, std::string(100000, 'a') + "end");
  WriteFile(second, "<xml/>");
  WriteFile(sameName, "second of that name");
  RecordingServer server;
  Analytics analytics(inputs_, SettingsFor(server), nullptr);
  // second is added twice but appears once in the archive, so a repeated path is listed once;
  // sameName shares only its file name with second.
  for (const auto& file : {first, second, second, sameName}) EXPECT_EQ(analytics.AddReportFile(file), kFileAdded);
  const std::size_t tempEntries = EntriesIn(TempFolder());

  EXPECT_TRUE(analytics.SendErrorReport());
  const auto requests = server.Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].verb, "PUT");
  // The token and machine id travel in the query string of the PUT.
  EXPECT_EQ(requests[0].target, "/v1/reportError?token=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"
                                "&machineId=P-001A2B3C-4D5E-001A-2B3C-4D5E001A2B3C");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/xml");
  const auto entries = ReadZip(requests[0].body);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "installer_log_1.txt");
  EXPECT_EQ(entries[0].data, std::string(100000, 'a') + "end");
  EXPECT_EQ(entries[1].name, "log.txt.xml");
  EXPECT_EQ(entries[1].data, "<xml/>");
  // The later file of the same name gets the ".2" suffix.
  EXPECT_EQ(entries[2].name, "log.txt.xml.2");
  EXPECT_EQ(entries[2].data, "second of that name");
  for (const auto& entry : entries) EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << entry.name;
  // The first local header's flags: bits 1 and 2 say "maximum compression" (level 9).
  ASSERT_GT(requests[0].body.size(), 8u);
  EXPECT_EQ((static_cast<unsigned char>(requests[0].body[6]) >> 1) & 3, 1);
  // The temp folder holds as many entries as before, so the folder made for the archive was
  // removed.
  EXPECT_EQ(EntriesIn(TempFolder()), tempEntries);
}

TEST_F(AnalyticsTest, ErrorReportIsSkippedWhenAFileVanishedOrTheListIsEmpty) {
  RecordingServer server;
  Analytics analytics(inputs_, SettingsFor(server), nullptr);
  const std::size_t tempEntries = EntriesIn(TempFolder());
  // With no files listed, no archive is attempted and no folder is made.
  EXPECT_FALSE(analytics.SendErrorReport());
  EXPECT_EQ(EntriesIn(TempFolder()), tempEntries);  // no folder was made

  const std::string kept = sandbox_.path("logs/a.txt");
  const std::string vanishing = sandbox_.path("logs/b.txt");
  WriteFile(kept, "a");
  WriteFile(vanishing, "b");
  ASSERT_EQ(analytics.AddReportFile(kept), kFileAdded);
  ASSERT_EQ(analytics.AddReportFile(vanishing), kFileAdded);
  // Removed after it was listed, so the failure comes when the archive is built; no request goes
  // out and the kept file is left in place.
  fs::remove(vanishing);
  EXPECT_FALSE(analytics.SendErrorReport());
  EXPECT_EQ(EntriesIn(TempFolder()), tempEntries);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(AnalyticsTest, AddReportFileTellsWhyAFileIsNotListed) {
  RecordingServer server;
  Analytics analytics(inputs_, SettingsFor(server), nullptr);
  const std::string present = sandbox_.path("logs/present.txt");
  WriteFile(present, "x");
  // The free AddReportFile takes the Analytics by pointer, so a null one can be reported as
  // kNoApplication.
  EXPECT_EQ(AddReportFile(&analytics, present), kFileAdded);
  EXPECT_EQ(AddReportFile(&analytics, sandbox_.path("logs/missing.txt")), kFileMissing);
  EXPECT_EQ(AddReportFile(&analytics, sandbox_.path("logs")), kFileMissing);  // a folder
  EXPECT_EQ(AddReportFile(&analytics, ""), kNoPath);
  EXPECT_EQ(AddReportFile(nullptr, present), kNoApplication);
  // Only the file that was added is listed; each refused path leaves the list unchanged.
  EXPECT_EQ(analytics.ReportFiles(), std::vector<std::string>{present});
}

TEST_F(AnalyticsTest, TrackUserActivityPostsFromItsOwnThreadAndLogsAFailure) {
  RecordingServer server;
  {
    Analytics analytics(inputs_, SettingsFor(server), nullptr);
    // The activity text goes into the document verbatim, angle brackets included.
    analytics.TrackUserActivity("clicked <install>");
  }  // waits for the activity's thread
  const auto requests = server.Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/logUserActivity");
  EXPECT_EQ(requests[0].body, UserActivityDocument(inputs_, "clicked <install>"));

  debug::DebugLog log;
  ASSERT_FALSE(log.path().empty());
  TelemetrySettings refusing = BuiltInTelemetrySettings();
  refusing.analyticsBase = "http://127.0.0.1:" + std::to_string(telemetrytest::UnusedPort());
  {
    Analytics analytics(inputs_, refusing, &log);
    // The percent signs and %s must appear literally in the log line, which shows the text is not
    // used as a format.
    analytics.TrackUserActivity("100% %s done");
  }
  log.Close();
  const auto text = ReadWholeFile(log.path());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("ERROR] TrackUserActivityTreadFunc track activity:100% %s done failed!"), std::string::npos)
      << *text;
}

// A page that reports faster than a stalled service takes the reports cannot pile up threads.
TEST_F(AnalyticsTest, ActivitiesBeyondTheLimitUnderWayAreDroppedAndLogged) {
  RecordingServer server(Behaviour::Silent);
  debug::DebugLog log;
  ASSERT_FALSE(log.path().empty());
  // Four more than the limit, so at least one activity must be refused while the silent server
  // holds the others.
  const std::size_t posted = Analytics::kMaxActivitiesUnderWay + 4;
  {
    Analytics analytics(inputs_, SettingsFor(server), &log);
    for (std::size_t i = 0; i < posted; ++i) analytics.TrackUserActivity("step " + std::to_string(i));
  }
  log.Close();
  const auto text = ReadWholeFile(log.path());
  ASSERT_TRUE(text);
  std::size_t dropped = 0;
  for (auto at = text->find("dropped"); at != std::string::npos; at = text->find("dropped", at + 1)) ++dropped;
  // At least one drop and at most the four posted beyond the limit; the exact count depends on how
  // many earlier activities have ended by the time each new one is posted.
  EXPECT_GE(dropped, 1u) << *text;
  EXPECT_LE(dropped, posted - Analytics::kMaxActivitiesUnderWay) << *text;
}

TEST_F(AnalyticsTest, SwitchedOffSendsNothing) {
  RecordingServer server;
  TelemetrySettings settings = SettingsFor(server);
  settings.enabled = false;
  inputs_.status = 2;
  const std::string log = sandbox_.path("logs/a.txt");
  WriteFile(log, "a");
  {
    Analytics analytics(inputs_, settings, nullptr);
    analytics.AddReportFile(log);
    // Switched off, both reports return kReportFailed and send no request.
    EXPECT_EQ(analytics.Report(false), kReportFailed);
    EXPECT_EQ(analytics.Report(true), kReportFailed);
    analytics.TrackUserActivity("x");
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AnalyticsTest, BaseKeyValuesTakeThePlaceOfTheBuiltInAddresses) {
  const std::string baseKey = utils::BaseKeyPath("Figmora", "20.1.0.10");
  const TelemetrySettings builtIn = BuiltInTelemetrySettings();
  // With no base-key values set, loading gives the built-in addresses.
  EXPECT_EQ(LoadTelemetrySettings(baseKey).analyticsBase, builtIn.analyticsBase);
  EXPECT_EQ(LoadTelemetrySettings(baseKey).tokenUrl, builtIn.tokenUrl);
  EXPECT_EQ(builtIn.entropyWord.size(), 7u);

  ASSERT_TRUE(utils::WriteRegValue(baseKey, "analytics_url", "http://127.0.0.1:8080/", true));
  ASSERT_TRUE(utils::WriteRegValue(baseKey, "token_url", "http://127.0.0.1:8081/v1/token", true));
  TelemetrySettings loaded = LoadTelemetrySettings(baseKey);
  // The trailing slash is stripped from analytics_url, while token_url is kept whole.
  EXPECT_EQ(loaded.analyticsBase, "http://127.0.0.1:8080");
  EXPECT_EQ(loaded.tokenUrl, "http://127.0.0.1:8081/v1/token");
  EXPECT_TRUE(loaded.enabled);
  // LoadTelemetrySettings does not read the entropy word from the base key.
  EXPECT_EQ(loaded.entropyWord, builtIn.entropyWord);

  ASSERT_TRUE(utils::WriteRegValue(baseKey, "analytics_url", "off", true));
  EXPECT_FALSE(LoadTelemetrySettings(baseKey).enabled);
  ASSERT_TRUE(utils::WriteRegValue(baseKey, "analytics_url", "", true));
  // An empty analytics_url counts as unset, so the built-in address comes back.
  EXPECT_EQ(LoadTelemetrySettings(baseKey).analyticsBase, builtIn.analyticsBase);
}

}  // namespace
}  // namespace stubframework::core
