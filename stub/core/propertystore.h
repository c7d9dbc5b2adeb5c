// The property store through which the pages and the jobs exchange values: name → value, both
// UTF-8 text, in ordinal name order.
//
// Threads: every operation may be called from any thread; one lock guards the map, and values
// are copied out while it is held.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace stubframework::core {

class PropertyStore {
 public:
  void Set(const std::string& name, const std::string& value);
  // The value; a name that is absent is inserted with an empty value.
  std::string Get(const std::string& name);
  // A copy of the whole map, for the property dump of a failed run.
  std::map<std::string, std::string> Snapshot() const;
  // The progress counters: decimal text ("%lu"); text that is not a number reads as 0.
  void SetNumber(const std::string& name, std::uint64_t value);
  std::uint64_t GetNumber(const std::string& name);

 private:
  mutable std::mutex mutex_;                       // guards properties_
  std::map<std::string, std::string> properties_;  // guarded by mutex_
};

}  // namespace stubframework::core
