/*
 * Tests PropertyStore, a name-to-text map that creates entries on read, orders names by their
 * bytes, keeps counters as decimal text and accepts writes from several threads.
 */
#include "stub/core/propertystore.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace stubframework::core {
namespace {

TEST(PropertyStore, ReadingAnAbsentNameInsertsItEmpty) {
  PropertyStore store;
  EXPECT_EQ(store.Get("never-set"), "");
  // Get is not read-only: an absent name gains an empty entry, which Snapshot then reports.
  EXPECT_EQ(store.Snapshot().count("never-set"), 1u) << "the property dump lists it from now on";
}

TEST(PropertyStore, NamesAreOrderedByTheirBytes) {
  PropertyStore store;
  store.Set("b", "2");
  store.Set("a", "1");
  store.Set("Z", "0");
  store.Set("a", "one");
  const auto snapshot = store.Snapshot();
  std::vector<std::pair<std::string, std::string>> rows(snapshot.begin(), snapshot.end());
  // "Z" sorts before "a" because names compare by bytes. Setting "a" twice keeps one entry with
  // the later value.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                      {"Z", "0"}, {"a", "one"}, {"b", "2"}}));
}

TEST(PropertyStore, CountersAreDecimalTextAndOtherTextReadsAsZero) {
  const struct {
    const char* text;
    std::uint64_t number;
  } cases[] = {
      {"5000000000", 5000000000u}, {"0", 0}, {"", 0}, {"abc", 0}, {"-3", 0}, {"12kB", 12},
  };
  PropertyStore store;
  for (const auto& c : cases) {
    store.Set("downloadTotal", c.text);
    // Only leading decimal digits count: "12kB" gives 12, while text with no leading digit, "-3"
    // included, gives 0.
    EXPECT_EQ(store.GetNumber("downloadTotal"), c.number) << c.text;
  }
  // The largest uint64 is written out as its full decimal text.
  store.SetNumber("installCurrent", 18446744073709551615u);
  EXPECT_EQ(store.Get("installCurrent"), "18446744073709551615");
}

TEST(PropertyStore, WritersOnManyThreadsLoseNothing) {
  PropertyStore store;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < 500; ++i) store.Set("t" + std::to_string(t) + "-" + std::to_string(i), "x");
    });
  }
  for (auto& w : writers) w.join();
  // Four threads writing 500 distinct names each give 2000 entries, so no concurrent insert was
  // lost.
  EXPECT_EQ(store.Snapshot().size(), 2000u);
}

}  // namespace
}  // namespace stubframework::core
