/*
 * Lists display adapters from the registry in two passes, one line per adapter. The device pass
 * walks each instance key three levels below Enum that has a Control subkey, keeps those whose
 * Class value mentions "display", and adds details from every driver under the device's class GUID
 * whose DriverDesc equals the device description. The class pass walks the older Services\Class
 * layout, keeps classes whose Class value (or key name) mentions "display", and writes one line
 * per driver subkey. scDisplayAdapters puts the device pass first.
 */
#include <string>
#include <string_view>
#include <vector>

#include "shared/sysinfo/regpath.h"
#include "shared/sysinfo/sysinfo.h"

namespace {

constexpr std::string_view kDeviceEnum = "HKLM\\SYSTEM\\CurrentControlSet\\Enum";
constexpr std::string_view kDriverClasses = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr std::string_view kOldDriverClasses = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Class";

// Lowers only ASCII A-Z, so "Display adapters" and "display" both match.
bool MentionsDisplay(std::string_view text) {
  constexpr std::string_view kWord = "display";
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find(kWord) != std::string::npos;
}

// Gives full child paths. An unopenable parent gives an empty list, so the nested walks stop
// quietly.
std::vector<std::string> SubKeyPaths(const std::string& parent) {
  std::vector<std::string> paths;
  for (const std::string& name : scRegPath::SubKeyNames(scRegPath::Open(parent)))
    paths.push_back(parent + "\\" + name);
  return paths;
}

// " (provider) v=version d=date", each part only when it is known.
std::string DriverDetails(const std::optional<plat::reg::Key>& driver) {
  // Empty values are skipped, so a driver with only a date adds just " d=<date>".
  std::string details;
  const std::string provider = scRegPath::ReadString(driver, "ProviderName");
  const std::string version = scRegPath::ReadString(driver, "DriverVersion");
  const std::string date = scRegPath::ReadString(driver, "DriverDate");
  if (!provider.empty()) details += " (" + provider + ")";
  if (!version.empty()) details += " v=" + version;
  if (!date.empty()) details += " d=" + date;
  return details;
}

// Device instance keys (three levels below Enum) of devices that are present.
std::vector<std::string> PresentDevices() {
  std::vector<std::string> devices;
  for (const std::string& bus : SubKeyPaths(std::string(kDeviceEnum))) {
    for (const std::string& device : SubKeyPaths(bus)) {
      for (const std::string& instance : SubKeyPaths(device)) {
        // Only instances with a Control subkey count as present. Keys at any other depth are never
        // treated as instances.
        if (scRegPath::Open(instance + "\\Control")) devices.push_back(instance);
      }
    }
  }
  return devices;
}

std::string DeviceEnumerationText() {
  std::string text;
  for (const std::string& path : PresentDevices()) {
    const auto device = scRegPath::Open(path);
    const std::string deviceClass = scRegPath::ReadString(device, "Class");
    const std::string classGuid = scRegPath::ReadString(device, "ClassGUID");
    const std::string description = scRegPath::ReadString(device, "DeviceDesc");
    if (!MentionsDisplay(deviceClass)) continue;
    text += description;
    if (!classGuid.empty()) {
      // Every matching driver adds its details to the same line. This is how two drivers named
      // "Radeon X" give "... v=8.1 d=1-2-2010 d=3-4-2011". A device without a ClassGUID gets its
      // description alone.
      for (const std::string& driverPath : SubKeyPaths(std::string(kDriverClasses) + classGuid)) {
        const auto driver = scRegPath::Open(driverPath);
        if (scRegPath::ReadString(driver, "DriverDesc") == description) text += DriverDetails(driver);
      }
    }
    text += "\n";
  }
  return text;
}

std::string ClassEnumerationText() {
  std::string text;
  for (const std::string& name : scRegPath::SubKeyNames(scRegPath::Open(kOldDriverClasses))) {
    const std::string classPath = std::string(kOldDriverClasses) + "\\" + name;
    std::string className = scRegPath::ReadString(scRegPath::Open(classPath), "Class");
    // A class key without a Class value is judged by its own name, so a key named "DISPLAY"
    // qualifies.
    if (className.empty()) className = name;
    if (!MentionsDisplay(className)) continue;
    for (const std::string& driverPath : SubKeyPaths(classPath)) {
      const auto driver = scRegPath::Open(driverPath);
      text += scRegPath::ReadString(driver, "DriverDesc", "??") + DriverDetails(driver) + "\n";
    }
  }
  return text;
}

}  // namespace

std::string scDisplayAdapters() { return DeviceEnumerationText() + ClassEnumerationText(); }
