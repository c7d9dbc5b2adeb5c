// The machine id and the request token that identify this computer and this run to the
// maker's services.
//
// The machine id is "P-" plus a body made from the lowest permanent address of the physical
// network adapters, or on a known virtual machine "V-" plus a random GUID; either way it is
// kept, protected for this machine, in the id file "UniqueId/data" so that later runs (of any
// user) report the same id. The machine-wide folder (common application data) comes first;
// where this user may not write there, the user's own data folder holds the file instead, and
// reading looks in both, machine-wide first.
//
// Threads: GetMachineId may be called from any thread; its process-wide cache is guarded by a
// lock of its own. The other functions keep no state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/machine.h"

namespace stubframework::utils {

inline constexpr std::string_view kRequestTokenPlaceholder = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
inline constexpr std::string_view kMachineIdPlaceholder = "X-XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
inline constexpr std::size_t kMachineIdLength = 38;

// A new GUID without braces, or the placeholder when none can be made.
std::string NewRequestToken();

// Whether the firmware's model and maker are those of a known virtual machine.
bool IsVirtualMachine(const plat::ComputerSystem& system);

// The permanent addresses ("00:1A:2B:3C:4D:5E") of the adapters that count as physical (not
// software, USB or Bluetooth devices, not described as the system maker's own), sorted. An
// address of all zeros or all ones is no address.
std::vector<std::string> PhysicalAddresses(const std::vector<plat::NetworkAdapter>& adapters);

// The 36-character body for an address: its letters and digits, repeated, in the 8-4-4-4-12
// pattern. "" for an address without letters or digits.
std::string MachineIdBody(std::string_view address);

// The id file, protected for this machine with the entropy word.
class MachineIdStore {
 public:
  // `files`: where the id may be kept, the preferred place first.
  MachineIdStore(std::string entropyWord, std::vector<std::string> files)
      : entropyWord_(std::move(entropyWord)), files_(std::move(files)) {}
  // Common application data, then the user's data folder, each with "UniqueId/data".
  static std::vector<std::string> DefaultFiles();

  // The first stored id that unprotects to a well-formed id; nothing otherwise.
  std::optional<std::string> Read() const;
  // Stores the id in the first place that takes it, replacing what was there.
  bool Write(const std::string& id) const;

 private:
  const std::string entropyWord_;
  const std::vector<std::string> files_;
};

// Where the machine facts come from (the machine's own, or a test's).
struct MachineFacts {
  std::function<std::optional<plat::ComputerSystem>()> computerSystem = plat::ReadComputerSystem;
  std::function<std::vector<plat::NetworkAdapter>()> adapters = plat::ListNetworkAdapters;
};

// Works the id out afresh: a stored id wins; a physical one is used even when it cannot be
// stored, a virtual one only once stored. Nothing when there is no id.
std::optional<std::string> ComputeMachineId(const MachineFacts& facts, const MachineIdStore& store);

// ComputeMachineId with the machine's own facts and files, kept for the rest of the process
// once found. False (and `id` untouched) when there is no id.
bool GetMachineId(std::string& id, const std::string& entropyWord);

}  // namespace stubframework::utils
