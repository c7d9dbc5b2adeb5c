#include "stub/telemetry/machineidentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "plat/folders.h"

namespace stubframework::utils {
namespace {

namespace fs = std::filesystem;

struct VirtualMachine {
  std::string_view model;
  std::string_view manufacturer;
};
constexpr std::array<VirtualMachine, 3> kVirtualMachines = {{
    {"VirtualBox", "innotek GmbH"},
    {"VMware Virtual Platform", "VMware, Inc."},
    {"Virtual Machine", "Microsoft Corporation"},
}};

// The filters look at the start of a name only: a word counts when it begins there (a word
// that had to end there too could never find "microsoft").
constexpr std::size_t kPrefixWindow = 8;
constexpr std::size_t kIdFileLimit = 64 * 1024;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool StartContains(const std::string& text, std::string_view word) {
  return text.find(word) < kPrefixWindow;
}

bool CountsAsPhysical(const plat::NetworkAdapter& adapter) {
  const std::string path = Lower(adapter.devicePath);
  for (std::string_view bus : {"root", "usb", "bth"})
    if (StartContains(path, bus)) return false;
  return !StartContains(adapter.description, "microsoft");
}

// "P-" or "V-" and the 8-4-4-4-12 pattern of letters and digits: nothing else may go into the
// reports' addresses and documents.
bool IsWellFormedId(std::string_view id) {
  if (id.size() != kMachineIdLength || (id[0] != 'P' && id[0] != 'V') || id[1] != '-') return false;
  for (std::size_t i = 2; i < id.size(); ++i) {
    const std::size_t bodyIndex = i - 2;
    const bool hyphen = bodyIndex == 8 || bodyIndex == 13 || bodyIndex == 18 || bodyIndex == 23;
    if (hyphen ? id[i] != '-' : !std::isalnum(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

// The id as stored: UTF-16 (little-endian) text without a terminator.
std::string ToUtf16(std::string_view id) {
  std::string bytes;
  for (char c : id) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

std::optional<std::string> FromUtf16(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    if (bytes[i + 1] != '\0') return std::nullopt;
    text += bytes[i];
  }
  return text;
}

std::optional<std::string> ReadLimited(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(kIdFileLimit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kIdFileLimit) return std::nullopt;
  return bytes;
}

// Writes beside the file and renames, so that a reader sees the old file or the new one whole.
// The file is readable by every user of the machine: its content is only readable here.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  if (error) return false;
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool written = fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) written = false;
    else done += static_cast<std::size_t>(n);
  }
  written = (fsync(fd) == 0) && written;
  written = (close(fd) == 0) && written;
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string NewRequestToken() {
  auto guid = plat::NewGuidText();
  return guid ? *guid : std::string(kRequestTokenPlaceholder);
}

bool IsVirtualMachine(const plat::ComputerSystem& system) {
  return std::any_of(kVirtualMachines.begin(), kVirtualMachines.end(), [&](const VirtualMachine& vm) {
    return system.model == vm.model && system.manufacturer == vm.manufacturer;
  });
}

std::vector<std::string> PhysicalAddresses(const std::vector<plat::NetworkAdapter>& adapters) {
  std::vector<std::string> addresses;
  for (const auto& adapter : adapters) {
    if (!CountsAsPhysical(adapter) || !adapter.permanentAddress) continue;
    const auto& a = *adapter.permanentAddress;
    // Drivers without a burnt-in address answer zeros: every such machine would share the id.
    if (std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0x00; }) ||
        std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0xFF; }))
      continue;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    addresses.emplace_back(text, 17);
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

std::string MachineIdBody(std::string_view address) {
  std::string digits;
  for (char c : address)
    if (std::isalnum(static_cast<unsigned char>(c))) digits += c;
  if (digits.empty()) return {};
  std::string body;
  std::size_t next = 0;
  for (std::size_t i = 0; i < kMachineIdLength - 2; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) body += '-';
    else body += digits[next++ % digits.size()];
  }
  return body;
}

std::vector<std::string> MachineIdStore::DefaultFiles() {
  return {plat::GetFolder(plat::Folder::CommonAppData) + "/UniqueId/data",
          plat::GetFolder(plat::Folder::LocalAppData) + "/UniqueId/data"};
}

std::optional<std::string> MachineIdStore::Read() const {
  for (const auto& file : files_) {
    const auto blob = ReadLimited(file);
    if (!blob) continue;
    const auto plain = plat::UnprotectForMachine(*blob, entropyWord_);
    if (!plain) continue;
    auto id = FromUtf16(*plain);
    if (id && IsWellFormedId(*id)) return id;
  }
  return std::nullopt;
}

bool MachineIdStore::Write(const std::string& id) const {
  const auto blob = plat::ProtectForMachine(ToUtf16(id), entropyWord_);
  if (!blob) return false;
  return std::any_of(files_.begin(), files_.end(), [&](const std::string& file) { return ReplaceFile(file, *blob); });
}

std::optional<std::string> ComputeMachineId(const MachineFacts& facts, const MachineIdStore& store) {
  const auto system = facts.computerSystem();
  if (system && IsVirtualMachine(*system)) {
    if (auto stored = store.Read()) return stored;
    const auto guid = plat::NewGuidText();
    if (!guid) return std::nullopt;
    const std::string id = "V-" + *guid;
    // A random id that is not kept would change on every run, so it is not used.
    return store.Write(id) ? std::optional<std::string>(id) : std::nullopt;
  }
  if (auto stored = store.Read()) return stored;
  const auto addresses = PhysicalAddresses(facts.adapters());
  if (addresses.empty()) return std::nullopt;
  const std::string id = "P-" + MachineIdBody(addresses.front());
  store.Write(id);  // the same id comes from the same adapter next time anyway
  return id;
}

bool GetMachineId(std::string& id, const std::string& entropyWord) {
  static std::mutex mutex;
  static std::optional<std::string> cached;  // guarded by mutex
  std::lock_guard lock(mutex);
  if (!cached) cached = ComputeMachineId(MachineFacts{}, MachineIdStore(entropyWord, MachineIdStore::DefaultFiles()));
  if (!cached) return false;
  id = *cached;
  return true;
}

}  // namespace stubframework::utils
