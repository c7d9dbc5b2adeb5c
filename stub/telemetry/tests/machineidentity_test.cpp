/*
 * Tests how a machine identifier is built and kept. Adapter lists go through PhysicalAddresses,
 * which filters and sorts them, and MachineIdBody turns one address into a GUID-shaped body.
 * ComputeMachineId builds a "P-" id from the lowest address, or a random "V-" id when
 * IsVirtualMachine matches the system's model and maker. A MachineIdStore, given an entropy string
 * and an ordered list of files, keeps the id so later calls return it; the fixture places those
 * files and the system machine-id file in a sandbox. The damage cases show that a stored file is
 * accepted only when it reads back with the same entropy and the same machine-id contents.
 */
#include "stub/telemetry/machineidentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "plat/folders.h"
#include "sandbox.h"

namespace stubframework::utils {
namespace {

namespace fs = std::filesystem;

// Builds an adapter named "eth"; only the path, the description and the optional six-byte address
// vary between cases.
plat::NetworkAdapter Adapter(std::string devicePath, std::string description,
                             std::optional<std::array<std::uint8_t, 6>> address) {
  return plat::NetworkAdapter{"eth", std::move(devicePath), std::move(description), address};
}

// Two fixed addresses; the one starting 00:0C:29 sorts lower, so it is the one a physical id is
// built from when both are present.
constexpr std::array<std::uint8_t, 6> kVmwareMac = {0x00, 0x50, 0x56, 0x00, 0x00, 0x01};
constexpr std::array<std::uint8_t, 6> kOtherMac = {0x00, 0x0C, 0x29, 0x00, 0x00, 0x02};

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  // Parent folders are made first so a test can write anywhere under the sandbox; trunc replaces
  // any earlier contents.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MachineIdBody, RepeatsTheAddressDigitsInTheGuidPattern) {
  // The twelve hex digits 001A2B3C4D5E are repeated until 32 digits fill the 8-4-4-4-12 pattern:
  // 12, then 12 again, then the first 8.
  EXPECT_EQ(MachineIdBody("00:1A:2B:3C:4D:5E"), "001A2B3C-4D5E-001A-2B3C-4D5E001A2B3C");
  EXPECT_EQ(MachineIdBody("00:0C:29:00:00:02"), "000C2900-0002-000C-2900-0002000C2900");
  // Without any digits the body is empty rather than a padded pattern.
  EXPECT_EQ(MachineIdBody("::"), "");
}

TEST(PhysicalAddresses, LeaveOutSoftwareUsbBluetoothAndTheSystemMakersAdapters) {
  struct Case {
    const char* devicePath;
    const char* description;
    bool kept;
  } cases[] = {
      {"\\\\?\\pci#eno1", "e1000e", true},
      {"\\\\?\\root#lo", "", false},
      {"\\\\?\\usb#enx001122", "r8152", false},
      {"\\\\?\\USB#enx001122", "r8152", false},  // the path is compared in lower case
      {"\\\\?\\bth#bnep0", "bnep", false},
      {"\\\\?\\vmbus#eth0", "microsoft vnic", false},
      {"\\\\?\\vmbus#eth0", "Microsoft Hyper-V", true},  // the description is compared as it is
      {"\\\\?\\vmbus#eth0", "1234567microsoft", false},  // begins within the first 8
      {"\\\\?\\vmbus#eth0", "12345678microsoft", true},  // only its start counts
      {"\\\\?\\pci#enp3s0usb", "igb", true},     // only the start of the path counts
  };
  for (const auto& c : cases) {
    // Each case passes a single adapter with the same valid address, so the result size shows only
    // whether the filter kept it.
    const auto addresses = PhysicalAddresses({Adapter(c.devicePath, c.description, kVmwareMac)});
    EXPECT_EQ(addresses.size(), c.kept ? 1u : 0u) << c.devicePath << " " << c.description;
  }
  // An adapter without any address gives nothing, even when its path and description pass the
  // filter.
  EXPECT_TRUE(PhysicalAddresses({Adapter("\\\\?\\pci#eno1", "e1000e", std::nullopt)}).empty());
  // A driver without a burnt-in address answers zeros; the next adapter gives the id.
  EXPECT_EQ(PhysicalAddresses({Adapter("\\\\?\\pci#a", "x", std::array<std::uint8_t, 6>{}),
                               Adapter("\\\\?\\pci#b", "x", std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                               Adapter("\\\\?\\pci#c", "x", kOtherMac)}),
            std::vector<std::string>{"00:0C:29:00:00:02"});
  // Addresses come back sorted ascending as colon-separated upper-case hex, not in the order the
  // adapters were given.
  EXPECT_EQ(PhysicalAddresses({Adapter("\\\\?\\pci#a", "x", kVmwareMac), Adapter("\\\\?\\pci#b", "x", kOtherMac)}),
            (std::vector<std::string>{"00:0C:29:00:00:02", "00:50:56:00:00:01"}));
}

TEST(IsVirtualMachine, MatchesTheTableExactly) {
  struct Case {
    const char* model;
    const char* maker;
    bool isVirtual;
  } cases[] = {
      {"VirtualBox", "innotek GmbH", true},
      {"VMware Virtual Platform", "VMware, Inc.", true},
      {"Virtual Machine", "Microsoft Corporation", true},
      {"virtualbox", "innotek GmbH", false},
      {"VirtualBox", "Oracle Corporation", false},
      {"Standard PC (Q35 + ICH9, 2009)", "QEMU", false},
      {"", "", false},
  };
  // The match is on the exact model and maker pair and is case-sensitive, so a known model with
  // another maker, or a pair missing from the table, counts as physical.
  for (const auto& c : cases) EXPECT_EQ(IsVirtualMachine({c.model, c.maker}), c.isVirtual) << c.model;
}

TEST(NewRequestToken, IsAFreshUpperCaseGuidWithoutBraces) {
  // Upper-case hex in the 8-4-4-4-12 form without braces; the second call must differ, so tokens
  // are made fresh on each call.
  const std::regex pattern("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  const std::string first = NewRequestToken();
  EXPECT_TRUE(std::regex_match(first, pattern)) << first;
  EXPECT_NE(NewRequestToken(), first);
}

TEST(ListNetworkAdapters, CallsTheLoopbackASoftwareDevice) {
  // The check runs only if this machine has an adapter named "lo"; otherwise the test passes
  // without checking anything.
  for (const auto& adapter : plat::ListNetworkAdapters())
    if (adapter.name == "lo") {
      EXPECT_EQ(adapter.devicePath, "\\\\?\\root#lo");
    }
}

class MachineIdTest : public ::testing::Test {
 protected:
  // Every test starts with the same machine-id contents under plat::MachineRoot(), and the stored
  // files depend on them, as the "other machine" case shows.
  MachineIdTest() { WriteFile(MachineIdFile(), "0123456789abcdef0123456789abcdef\n"); }
  static std::string MachineIdFile() { return plat::MachineRoot() + "/etc/machine-id"; }
  std::string machineWide() const { return sandbox_.path("machine/UniqueId/data"); }
  std::string userFile(const char* user) const { return sandbox_.path(std::string(user) + "/UniqueId/data"); }
  // The first path is the machine-wide file and the second the per-user one; the store tries them
  // in that order.
  MachineIdStore Store(const char* user = "alice", const char* entropy = "tsfmach") const {
    return MachineIdStore(entropy, {machineWide(), userFile(user)});
  }
  // A model and maker outside the virtual table, with the given adapters; both facts are
  // callables, so ComputeMachineId asks for them itself.
  static MachineFacts Physical(std::vector<plat::NetworkAdapter> adapters) {
    MachineFacts facts;
    facts.computerSystem = [] { return plat::ComputerSystem{"OptiPlex 7090", "Dell Inc."}; };
    facts.adapters = [adapters] { return adapters; };
    return facts;
  }
  static MachineFacts Virtual() {
    MachineFacts facts;
    facts.computerSystem = [] { return plat::ComputerSystem{"VirtualBox", "innotek GmbH"}; };
    // A pair from the virtual table together with an adapter that would pass the filter, so a V-
    // result shows the virtual check wins over a usable address.
    facts.adapters = [] { return std::vector<plat::NetworkAdapter>{Adapter("\\\\?\\pci#a", "e1000", kOtherMac)}; };
    return facts;
  }
  // A place where no file can be made: its folder would have to be inside a regular file.
  std::string Unwritable() const {
    WriteFile(sandbox_.path("blocker"), "x");
    return sandbox_.path("blocker/UniqueId/data");
  }

  plat::testing::Sandbox sandbox_;
};

TEST_F(MachineIdTest, PhysicalIdComesFromTheLowestAddressAndIsStored) {
  const auto facts = Physical({Adapter("\\\\?\\pci#a", "e1000e", kVmwareMac), Adapter("\\\\?\\pci#b", "igb", kOtherMac)});
  // The lower of the two addresses, 00:0C:29:00:00:02, gives P- followed by its repeated-digit
  // body.
  EXPECT_EQ(ComputeMachineId(facts, Store()), "P-000C2900-0002-000C-2900-0002000C2900");
  EXPECT_EQ(Store().Read(), "P-000C2900-0002-000C-2900-0002000C2900");
  // The stored id wins over the adapters from now on.
  EXPECT_EQ(ComputeMachineId(Physical({Adapter("\\\\?\\pci#c", "x", {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}})}), Store()),
            "P-000C2900-0002-000C-2900-0002000C2900");
}

TEST_F(MachineIdTest, OnlyUsbAndBluetoothAdaptersGiveNoIdAndWriteNothing) {
  const auto facts = Physical({Adapter("\\\\?\\usb#enx1", "r8152", kVmwareMac), Adapter("\\\\?\\bth#bnep0", "bnep", kOtherMac)});
  // Nothing passes the filter, so no id is made, and the next checks show that no file is created
  // either.
  EXPECT_EQ(ComputeMachineId(facts, Store()), std::nullopt);
  EXPECT_FALSE(fs::exists(machineWide()));
  EXPECT_FALSE(fs::exists(userFile("alice")));
}

TEST_F(MachineIdTest, PhysicalIdIsUsedEvenWhenItCannotBeStored) {
  const MachineIdStore nowhere("tsfmach", {Unwritable()});
  // A physical id is derived from the hardware each time, so failing to store it does not stop it
  // from being returned.
  EXPECT_EQ(ComputeMachineId(Physical({Adapter("\\\\?\\pci#a", "e1000e", kOtherMac)}), nowhere),
            "P-000C2900-0002-000C-2900-0002000C2900");
}

TEST_F(MachineIdTest, VirtualIdIsRandomAndUsedOnlyOnceStored) {
  const auto first = ComputeMachineId(Virtual(), Store());
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::regex_match(*first, std::regex("V-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
  // The second call reads back the stored random id instead of making a new one.
  EXPECT_EQ(ComputeMachineId(Virtual(), Store()), first);

  const MachineIdStore nowhere("tsfmach", {Unwritable()});
  // A random id that cannot be kept would change on every run, so without a writable file none is
  // returned.
  EXPECT_EQ(ComputeMachineId(Virtual(), nowhere), std::nullopt);
}

TEST_F(MachineIdTest, AnIdStoredByOneUserIsReadByAnother) {
  const auto id = ComputeMachineId(Virtual(), Store("alice"));
  ASSERT_TRUE(id);
  // The store writes only to the first path that accepts the file.
  EXPECT_FALSE(fs::exists(userFile("alice")));  // the machine-wide file took it
  // A store for another user reads the machine-wide file first and gets the same id.
  EXPECT_EQ(ComputeMachineId(Virtual(), Store("bob")), id);
}

TEST_F(MachineIdTest, FallsBackToTheUsersFileWhereTheMachineWideOneCannotBeWritten) {
  const MachineIdStore store("tsfmach", {Unwritable(), userFile("alice")});
  const auto id = ComputeMachineId(Virtual(), store);
  ASSERT_TRUE(id);
  // The first path cannot be written, so the id lands in the user's file, and Read finds it there.
  EXPECT_TRUE(fs::exists(userFile("alice")));
  EXPECT_EQ(store.Read(), id);
}

TEST_F(MachineIdTest, AnIdFileThatDoesNotReadBackIsReplaced) {
  const auto facts = Physical({Adapter("\\\\?\\pci#a", "e1000e", kOtherMac)});
  const std::string expected = "P-000C2900-0002-000C-2900-0002000C2900";
  // A valid V- id is stored first, so the damage cases start from a file that would otherwise be
  // accepted.
  ASSERT_TRUE(Store().Write("V-11111111-2222-3333-4444-555555555555"));
  const std::string valid = ReadFile(machineWide());
  std::string flipped = valid;
  // Flips the lowest bit of the middle byte, giving a file of the right size with one changed bit.
  flipped[flipped.size() / 2] ^= 0x01;

  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"random bytes", [&] { WriteFile(machineWide(), std::string(92, '\x5a')); }},
      {"wrong size", [&] { WriteFile(machineWide(), valid.substr(0, valid.size() - 3)); }},
      {"one bit changed", [&] { WriteFile(machineWide(), flipped); }},
      {"empty", [&] { WriteFile(machineWide(), ""); }},
      {"other entropy", [&] { ASSERT_TRUE(Store("alice", "otherwd").Write("V-11111111-2222-3333-4444-555555555555")); }},
      {"other machine",
       [&] {
         // The file is written while the machine-id file holds other contents, and then those are
         // put back, so the stored bytes no longer match this machine.
         WriteFile(MachineIdFile(), "fedcba9876543210fedcba9876543210\n");
         ASSERT_TRUE(Store().Write("V-11111111-2222-3333-4444-555555555555"));
         WriteFile(MachineIdFile(), "0123456789abcdef0123456789abcdef\n");
       }},
      {"not an id", [&] { ASSERT_TRUE(Store().Write("P-<script>-&&&&-XXXX-XXXX-XXXXXXXXXXXX")); }},
  };
  // Cases run in order on the same file: each damage overwrites the id the previous case wrote
  // back, and each case checks that the P- id replaced it.
  for (const auto& c : cases) {
    c.damage();
    EXPECT_EQ(ComputeMachineId(facts, Store()), expected) << c.name;
    EXPECT_EQ(Store().Read(), expected) << c.name;  // replaced
  }
}

// This machine's own facts and files, kept for the process once found.
TEST_F(MachineIdTest, GetMachineIdGivesTheSameIdForTheWholeProcess) {
  std::string first = std::string(kMachineIdPlaceholder);
  // With no usable adapter and no stored id the call returns false, and the test is skipped rather
  // than failed.
  if (!GetMachineId(first, "tsfmach")) GTEST_SKIP() << "this machine yields no id (no physical adapter)";
  EXPECT_EQ(first.size(), kMachineIdLength);
  std::string second;
  // The second call starts from an empty string and must give back the same id as the first.
  ASSERT_TRUE(GetMachineId(second, "tsfmach"));
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace stubframework::utils
