// Where telemetry goes and the word that keys the stored machine id. The defaults are fixed when
// the stub is built; the stub's base key may name other service addresses (for test services
// and private deployments). Plain values; any thread may use them.
#pragma once

#include <string>
#include <string_view>

namespace stubframework::core {

struct TelemetrySettings {
  bool enabled = true;
  std::string analyticsBase;  // scheme, host and optional port: "https://host" ("/v1/..." follows)
  std::string tokenUrl;       // the whole token service URL
  std::string entropyWord;    // 7 lower-case ASCII letters
};

// The values built into the program.
TelemetrySettings BuiltInTelemetrySettings();

// The built-in values, with "analytics_url" and "token_url" of `baseKeyPath` taking the place
// of the addresses when they are set and not empty. An "analytics_url" of "off" switches the
// reports off.
TelemetrySettings LoadTelemetrySettings(std::string_view baseKeyPath);

}  // namespace stubframework::core
