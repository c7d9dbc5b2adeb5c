// trackUserActivity hands the page's activity to the run's telemetry.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "methodtable.h"

namespace stubframework::testing {
namespace {

using namespace htmlui;

// Keeps every activity in call order. Both members lock the same mutex, so activities() returns a
// copy taken while no push is under way.
class RecordingTelemetry : public RunTelemetry {
 public:
  void TrackUserActivity(const std::string& activity) override {
    std::lock_guard lock(mutex_);
    activities_.push_back(activity);
  }
  // Report files are not under test; 0 is returned for any path.
  int AddReportFile(const std::string&) override { return 0; }
  std::vector<std::string> activities() {
    std::lock_guard lock(mutex_);
    return activities_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> activities_;
};

TEST(ActivityMethods, TrackUserActivityReachesTheTelemetryAfterItsEntryRecord) {
  plat::testing::Sandbox sandbox;
  MethodTable table;
  RecordingTelemetry telemetry;
  table.app().telemetry = &telemetry;
  // Drains the records the table wrote while starting, so the next check sees only this call's
  // records.
  table.NewRecords();

  const CallOutcome done = table.Call("trackUserActivity", DISPATCH_METHOD, {Variant::String("clicked next")});
  EXPECT_EQ(done.hr, S_OK);
  EXPECT_EQ(Messages(table.NewRecords()), "EMTrackUserActivity\n");

  // Refused calls still leave the entry record, and report nothing.
  EXPECT_EQ(table.Call("trackUserActivity", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant::String("x")}).hr,
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(table.Call("trackUserActivity", DISPATCH_METHOD, {Variant::Int(1)}).hr, DISP_E_TYPEMISMATCH);
  // find rather than equality, because a refused call may add records after its entry record; the
  // two entry records must still be next to each other.
  EXPECT_NE(Messages(table.NewRecords()).find("EMTrackUserActivity\nEMTrackUserActivity\n"), std::string::npos);
  // Only the accepted first call reached the telemetry.
  EXPECT_EQ(telemetry.activities(), std::vector<std::string>{"clicked next"});

  // Without telemetry (switched off) the call still succeeds.
  table.app().telemetry = nullptr;
  // A null telemetry pointer is the switched-off case, and the call must still return S_OK.
  EXPECT_EQ(table.Call("trackUserActivity", DISPATCH_METHOD, {Variant::String("y")}).hr, S_OK);
}

}  // namespace
}  // namespace stubframework::testing
