/*
 * Builds the telemetry settings from values fixed at build time, then lets the base key's registry
 * values take the place of the two service addresses.
 */
#include "stub/telemetry/settings.h"

#include "stub/core/registry.h"

namespace stubframework::core {

TelemetrySettings BuiltInTelemetrySettings() {
  TelemetrySettings settings;
  settings.analyticsBase = TELEMETRY_ANALYTICS_URL;
  settings.tokenUrl = TELEMETRY_TOKEN_URL;
  settings.entropyWord = TELEMETRY_ENTROPY_WORD;
  // Switched off when the built-in address is empty or "off".
  settings.enabled = !settings.analyticsBase.empty() && settings.analyticsBase != "off";
  return settings;
}

TelemetrySettings LoadTelemetrySettings(std::string_view baseKeyPath) {
  TelemetrySettings settings = BuiltInTelemetrySettings();
  if (auto analytics = utils::ReadRegValue(baseKeyPath, "analytics_url"); analytics && !analytics->empty()) {
    // A trailing "/" would double the one that starts every path.
    while (!analytics->empty() && analytics->back() == '/') analytics->pop_back();
    settings.analyticsBase = *analytics;
    settings.enabled = settings.analyticsBase != "off";
  }
  if (auto token = utils::ReadRegValue(baseKeyPath, "token_url"); token && !token->empty())
    settings.tokenUrl = *token;
  return settings;
}

}  // namespace stubframework::core
