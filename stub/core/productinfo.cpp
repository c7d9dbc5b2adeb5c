/*
 * Keeps one run's product record behind a single mutex; the property store has its own lock.
 * Getters return the field, or fall back to the base key's value when the field is empty or kUnset
 * and then keep that value. Setters change the field under the lock and write the base key after
 * releasing it. The constructor fills the key's inputs from the constants before its body touches
 * the registry.
 */
#include "stub/core/productinfo.h"

#include <optional>

#include "stub/core/basekey.h"
#include "stub/core/commandline.h"
#include "stub/core/languages.h"
#include "stub/core/registry.h"
#include "stub/core/systemfacts.h"

namespace stubframework::core {
namespace {

// Stored integers read as the C library's decimal conversion reads them: the leading number
// (with its sign), 0 when there is none, and 0 when it does not fit 32 bits.
}  // namespace

ProductInfo::ProductInfo()
    : productId_(kProductName),
      productVersion_(kProductVersion),
      channel_(kDefaultChannel),
      clientVersion_(kClientVersion),
      osName_(utils::OsName()),
      uiLanguageRow_(utils::UserLanguageRow()),
      architecture_(utils::Architecture()),
      defaultBrowser_(utils::DefaultBrowser()),
      country_(utils::Country()) {
  // Only an architecture of exactly "x64" gives "64"; any other text, empty included, gives "32".
  properties_.Set("osbits", architecture_ == "x64" ? "64" : "32");
  // This runs after the initializers because SetLanguage writes under baseKey(), which needs
  // productId_ and productVersion_ already set.
  SetLanguage(utils::kEnglishRow);
}

std::string ProductInfo::baseKey() const {
  // The fields are read directly rather than through the getters, so building the key never reads
  // the registry, which would itself need this key.
  std::lock_guard<std::mutex> lock(mutex_);
  return utils::BaseKeyPath(productId_, productVersion_);
}

// A text field, or when it is empty the base key's value of that name, kept once read.
std::string ProductInfo::TextOrStored(std::string ProductInfo::*field, const char* valueName) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(this->*field).empty()) return this->*field;
  }
  // The lock is released first because baseKey() takes the same non-recursive mutex, and the
  // registry read then does not block other callers.
  const std::optional<std::string> stored = utils::ReadRegValue(baseKey(), valueName);
  std::lock_guard<std::mutex> lock(mutex_);
  // The second emptiness check keeps a value that a setter stored in the meantime. When no value
  // is stored, the field stays empty, so the next call reads the registry again.
  if (stored && (this->*field).empty()) this->*field = *stored;
  return this->*field;
}

// An integer field, or when it is unset the base key's value of that name, kept once read.
std::int32_t ProductInfo::NumberOrStored(std::int32_t ProductInfo::*field, const char* valueName) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (this->*field != kUnset) return this->*field;
  }
  const std::optional<std::string> stored = utils::ReadRegValue(baseKey(), valueName);
  std::lock_guard<std::mutex> lock(mutex_);
  // This is the same re-check as in the text case. A stored value with no leading number is kept
  // as 0, which differs from kUnset, so it is not read again.
  if (stored && this->*field == kUnset) this->*field = DecimalOrZero(*stored);
  return this->*field;
}

std::string ProductInfo::productId() { return TextOrStored(&ProductInfo::productId_, "product_id"); }

std::string ProductInfo::productVersion() {
  return TextOrStored(&ProductInfo::productVersion_, "production_version");
}

std::string ProductInfo::channel() { return TextOrStored(&ProductInfo::channel_, "channel"); }

void ProductInfo::SetChannel(const std::string& channel) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel_ = channel;
  }
  // The value is written in the 32-bit view, while ReadRegValue tries the 64-bit view before the
  // 32-bit one.
  utils::WriteRegValue(baseKey(), "channel", channel, false);
}

std::string ProductInfo::clientVersion() {
  return TextOrStored(&ProductInfo::clientVersion_, "client_version");
}

std::string ProductInfo::installLanguage() {
  return TextOrStored(&ProductInfo::installLanguage_, "install_language");
}

bool ProductInfo::SetLanguage(int row) {
  // The row is checked here instead of relying on LanguageAt, which would silently map a bad row
  // to row 0.
  if (row < 0 || row >= utils::kLanguageCount) return false;
  const utils::Language& language = utils::LanguageAt(row);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    installLanguage_ = std::string(language.name);
  }
  // The property store takes its own lock, so this runs after mutex_ is released.
  properties_.Set("lang", std::string(language.code));
  utils::WriteInstallLanguage(baseKey(), row);
  return true;
}

std::int32_t ProductInfo::status() { return NumberOrStored(&ProductInfo::status_, "status"); }

void ProductInfo::SetStatus(std::int32_t status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
  }
  // The value is stored as decimal text; for example, -3 becomes "-3", which the number getter
  // reads back through its leading-number conversion.
  utils::WriteRegValue(baseKey(), "status", std::to_string(status), false);
}

std::int32_t ProductInfo::selfUpdateCode() {
  return NumberOrStored(&ProductInfo::selfUpdateCode_, "selfupdate_code");
}

void ProductInfo::SetSelfUpdateCode() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    selfUpdateCode_ = kSelfUpdateExitCode;
  }
  utils::WriteRegValue(baseKey(), "selfupdate_code", std::to_string(kSelfUpdateExitCode), false);
}

std::string ProductInfo::machineId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return machineId_;
}

void ProductInfo::SetMachineId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  machineId_ = id;
}

std::string ProductInfo::requestToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestToken_;
}

void ProductInfo::SetRequestToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  requestToken_ = token;
}

std::map<std::string, std::string> ProductInfo::externalProperties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return externalProperties_;
}

void ProductInfo::SetExternalProperty(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalProperties_[name] = value;
}

std::string ProductInfo::passThrough() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passThrough_;
}

void ProductInfo::SetPassThrough(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  passThrough_ = text;
}

}  // namespace stubframework::core
