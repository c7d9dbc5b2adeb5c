#include "stub/core/propertystore.h"

#include <charconv>

namespace stubframework::core {

void PropertyStore::Set(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  properties_[name] = value;
}

std::string PropertyStore::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return properties_[name];  // an absent name is inserted empty, so the property dump lists it
}

std::map<std::string, std::string> PropertyStore::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return properties_;
}

void PropertyStore::SetNumber(const std::string& name, std::uint64_t value) {
  Set(name, std::to_string(value));
}

std::uint64_t PropertyStore::GetNumber(const std::string& name) {
  const std::string text = Get(name);
  // The leading digits count, as the C library's conversion reads them; anything else is 0.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

}  // namespace stubframework::core
