// Facts about this machine and data protected for it: new GUIDs, data that any user of this
// machine can unprotect and no other machine can, the computer's model and maker, and its
// network adapters with their permanent addresses. Every function may be called from any
// thread; none keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A new random GUID as upper-case "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces); nothing
// when the system's random source fails.
std::optional<std::string> NewGuidText();

// Encrypts `plain` so that only this machine can read it back with the same `entropy`
// (AES-256-GCM under a key derived by HKDF-SHA-256 from $MACHINE_ROOT/etc/machine-id and the
// entropy). Nothing when the machine id cannot be read.
std::optional<std::string> ProtectForMachine(std::string_view plain, std::string_view entropy);
// The plain bytes, or nothing for a blob of another machine, another entropy, or damaged.
std::optional<std::string> UnprotectForMachine(std::string_view blob, std::string_view entropy);

// The computer's model and maker as its firmware (DMI) tells them.
struct ComputerSystem {
  std::string model;         // /sys/class/dmi/id/product_name
  std::string manufacturer;  // /sys/class/dmi/id/sys_vendor
};
std::optional<ComputerSystem> ReadComputerSystem();

struct NetworkAdapter {
  std::string name;  // interface name ("eno1")
  // "\\?\<bus>#<name>": the bus is "root" for software devices (no hardware behind them),
  // "usb" for adapters on USB, "bth" for Bluetooth ones, else the device's bus ("pci", ...).
  std::string devicePath;
  std::string description;  // the driver's name ("e1000e"); "" when there is none
  std::optional<std::array<std::uint8_t, 6>> permanentAddress;  // as the driver reports it
};
// The present adapters of /sys/class/net, in name order.
std::vector<NetworkAdapter> ListNetworkAdapters();

}  // namespace plat
