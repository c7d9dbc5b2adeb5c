/*
 * Checks scDisplayAdapters against registry contents written into a sandbox. There are three
 * scenarios: no keys at all, the device layout with its driver classes, and the older class
 * layout. The fixture helpers write device instances and driver keys under HKLM, and each test
 * compares the full text.
 */
#include <gtest/gtest.h>

#include <string>

#include "registry_fixture.h"
#include "sandbox.h"
#include "shared/sysinfo/sysinfo.h"

namespace {

using plat::reg::Root;

const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
const std::string kClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
const std::string kOldClass = "SYSTEM\\CurrentControlSet\\Services\\Class\\";

class DisplayAdapters : public ::testing::Test {
 protected:
  // A device instance three levels below Enum; present ones have a Control subkey.
  void AddDevice(const std::string& instance, const std::string& deviceClass,
                 const std::string& classGuid, const std::string& description, bool present = true) {
    const std::string path = kEnum + instance;
    WriteRegString(Root::LocalMachine, path, "Class", deviceClass);
    WriteRegString(Root::LocalMachine, path, "DeviceDesc", description);
    // An empty GUID writes no ClassGUID value, so the device gets no driver details.
    if (!classGuid.empty()) WriteRegString(Root::LocalMachine, path, "ClassGUID", classGuid);
    if (present) WriteRegKey(Root::LocalMachine, path + "\\Control");
  }

  void AddDriver(const std::string& path, const std::string& description,
                 const std::string& provider, const std::string& version, const std::string& date) {
    if (!description.empty()) WriteRegString(Root::LocalMachine, path, "DriverDesc", description);
    WriteRegString(Root::LocalMachine, path, "ProviderName", provider);
    WriteRegString(Root::LocalMachine, path, "DriverVersion", version);
    WriteRegString(Root::LocalMachine, path, "DriverDate", date);
  }

  plat::testing::Sandbox sandbox;
};

TEST_F(DisplayAdapters, NoneWithoutEitherKey) { EXPECT_EQ(scDisplayAdapters(), ""); }

TEST_F(DisplayAdapters, DescribesPresentDisplayDevicesWithTheirDrivers) {
  const std::string guid = "{4d36e968-e325-11ce-bfc1-08002be10318}";
  AddDevice("PCI\\VEN_1002\\4&1A", "Display", guid, "Radeon X");
  AddDriver(kClass + guid + "\\0000", "Other Card", "Someone", "1.0", "1-1-2001");
  AddDriver(kClass + guid + "\\0001", "Radeon X", "AMD", "8.1", "1-2-2010");
  AddDriver(kClass + guid + "\\0002", "Radeon X", "", "", "3-4-2011");
  AddDevice("PCI\\VEN_10DE\\4&2B", "Display", guid, "Gone Card", /*present=*/false);
  AddDevice("PCI\\VEN_8086\\4&3C", "Net", guid, "Ethernet");
  AddDevice("ROOT\\BASICDISPLAY\\0000", "display", "", "Basic Display");
  WriteRegString(Root::LocalMachine, kEnum + "ROOT\\SHALLOW", "Class", "Display");
  WriteRegKey(Root::LocalMachine, kEnum + "ROOT\\SHALLOW\\Control");

  // Radeon X takes details from drivers 0001 and 0002 but not 0000, whose description differs.
  // Driver 0002 adds only its date. Gone Card is not present, and Ethernet's class is Net. Basic
  // Display matches in lowercase but has no GUID. ROOT\SHALLOW sits only two levels below Enum and
  // is never visited.
  EXPECT_EQ(scDisplayAdapters(),
            "Radeon X (AMD) v=8.1 d=1-2-2010 d=3-4-2011\n"
            "Basic Display\n");
}

TEST_F(DisplayAdapters, OlderClassLayoutFollowsTheDeviceLayout) {
  // With no GUID the device line is the bare description, and the class pass follows it.
  AddDevice("PCI\\VEN_1002\\4&1A", "Display", "", "Radeon X");
  AddDriver(kOldClass + "DISPLAY\\0000", "VGA", "Microsoft", "", "");
  AddDriver(kOldClass + "DISPLAY\\0001", "", "", "4.0", "");
  WriteRegString(Root::LocalMachine, kOldClass + "{GUID}", "Class", "Display adapters");
  AddDriver(kOldClass + "{GUID}\\0000", "Tseng", "", "", "5-6-1997");
  AddDriver(kOldClass + "Net\\0000", "Modem", "", "", "");

  EXPECT_EQ(scDisplayAdapters(),
            "Radeon X\n"
            "VGA (Microsoft)\n"
            "?? v=4.0\n"
            "Tseng d=5-6-1997\n");
}

}  // namespace
