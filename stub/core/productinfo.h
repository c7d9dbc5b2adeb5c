// The product record of a run: the product constants, the values the run learns and changes,
// the property store, and their persisted copies under the base key.
//
// Threads: made and destroyed on the main thread. The getters and setters of the persisted
// values run on the UI thread (the script methods) and the jobs' threads; each field is guarded
// by the record's lock. The property store has its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "stub/core/propertystore.h"

namespace stubframework::core {

inline constexpr const char* kProductName = "Figmora";
inline constexpr const char* kProductVersion = "20.1.0.10";
inline constexpr const char* kDefaultChannel = "test";
inline constexpr const char* kClientVersion = "1.0";
inline constexpr int kSelfUpdateExitCode = 956436;
inline constexpr const char* kSingleInstanceMutexName = "TessalyStubFramework";
inline constexpr std::int32_t kUnset = 2147483647;

class ProductInfo {
 public:
  ProductInfo();  // sets "osbits", runs the language setter with row 1 (English)

  std::string baseKey() const;  // from the product id and the product version getters
  std::string productId();
  std::string productVersion();
  std::string channel();
  void SetChannel(const std::string& channel);  // writes "channel"
  std::string clientVersion();
  std::string installLanguage();
  // Row of the language table: name, property "lang", "install_language". False for a row
  // outside the table (nothing changes).
  bool SetLanguage(int row);
  std::int32_t status();
  void SetStatus(std::int32_t status);  // writes "status" as decimal text
  std::int32_t selfUpdateCode();
  void SetSelfUpdateCode();  // 956436, written to "selfupdate_code"

  // Facts fixed at creation.
  const std::string& osName() const { return osName_; }
  int uiLanguageRow() const { return uiLanguageRow_; }
  const std::string& architecture() const { return architecture_; }
  const std::string& defaultBrowser() const { return defaultBrowser_; }
  const std::string& country() const { return country_; }

  // Filled by the machine-identity code.
  std::string machineId() const;
  void SetMachineId(const std::string& id);
  std::string requestToken() const;
  void SetRequestToken(const std::string& token);

  std::map<std::string, std::string> externalProperties() const;
  void SetExternalProperty(const std::string& name, const std::string& value);

  std::string passThrough() const;
  void SetPassThrough(const std::string& text);

  PropertyStore& properties() { return properties_; }

 private:
  // The getters' fallback: the field when set, else the base key's value (kept once read).
  std::string TextOrStored(std::string ProductInfo::*field, const char* valueName);
  std::int32_t NumberOrStored(std::int32_t ProductInfo::*field, const char* valueName);

  mutable std::mutex mutex_;  // guards every field below except the property store
  std::string productId_;
  std::string productVersion_;
  std::string channel_;
  std::string clientVersion_;
  std::string installLanguage_;
  std::int32_t status_ = 4;
  std::int32_t selfUpdateCode_ = kUnset;
  std::string osName_;
  int uiLanguageRow_ = 0;
  std::string architecture_;
  std::string defaultBrowser_;
  std::string country_;
  std::string machineId_;
  std::string requestToken_;
  std::map<std::string, std::string> externalProperties_;
  std::string passThrough_;
  PropertyStore properties_;
};

}  // namespace stubframework::core
