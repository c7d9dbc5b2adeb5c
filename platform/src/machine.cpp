// Machine facts: GUIDs from the random source, protection keyed by the machine id, DMI and
// the network adapters of sysfs.
#include "plat/machine.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "plat/folders.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// The blob is the 4-byte magic, the 12-byte nonce, the ciphertext and the 16-byte tag, so any
// valid blob has at least 32 bytes.
constexpr std::string_view kBlobMagic = "PMK1";
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSmallFileLimit = 4096;
// The fixed HKDF salt; the caller's entropy goes in as the HKDF info instead.
constexpr std::string_view kKeySalt = "machine data protection";
constexpr std::uint32_t kMaxAddressBytes = 32;  // the kernel's longest hardware address

// The first line of a small text file, without trailing white space.
std::optional<std::string> ReadSmallText(const std::string& path) {
  // Returns nullopt only when the file cannot be opened. An empty file gives an empty string, and
  // bytes past the first 4096 are never read.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kSmallFileLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Deleters so the OpenSSL contexts are freed on every early return.
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::optional<std::array<unsigned char, kKeyBytes>> MachineKey(std::string_view entropy) {
  // With MachineRoot "/" the path is "/etc/machine-id"; with "/mnt/img" it is
  // "/mnt/img/etc/machine-id". A missing or empty id gives no key.
  const auto machineId = ReadSmallText(MachineRoot() + (MachineRoot() == "/" ? "" : "/") + "etc/machine-id");
  if (!machineId || machineId->empty()) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  std::array<unsigned char, kKeyBytes> key{};
  std::size_t length = key.size();
  const auto* ikm = reinterpret_cast<const unsigned char*>(machineId->data());
  const auto* salt = reinterpret_cast<const unsigned char*>(kKeySalt.data());
  const auto* info = reinterpret_cast<const unsigned char*>(entropy.data());
  // HKDF-SHA256 over the machine id, with the fixed salt and the entropy as info, so different
  // entropy yields a different key. Anything other than exactly 32 derived bytes is a failure.
  if (!context || EVP_PKEY_derive_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(context.get(), salt, static_cast<int>(kKeySalt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(context.get(), ikm, static_cast<int>(machineId->size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(context.get(), info, static_cast<int>(entropy.size())) <= 0 ||
      EVP_PKEY_derive(context.get(), key.data(), &length) <= 0 || length != key.size())
    return std::nullopt;
  return key;
}

// Which bus an adapter hangs on, from its resolved sysfs device path.
std::string BusOf(const fs::path& interfaceDir) {
  std::error_code error;
  // An interface with no device link is reported as "root".
  if (!fs::exists(interfaceDir / "device", error)) return "root";
  const std::string device = fs::canonical(interfaceDir / "device", error).string();
  // USB and Bluetooth are matched by substring in the resolved path before the subsystem is
  // consulted. Otherwise the subsystem directory's name is used, for example "pci", or "unknown"
  // if it cannot be resolved.
  if (device.find("/usb") != std::string::npos) return "usb";
  if (device.find("/bluetooth") != std::string::npos) return "bth";
  const fs::path subsystem = fs::canonical(interfaceDir / "device" / "subsystem", error);
  return error ? std::string("unknown") : subsystem.filename().string();
}

std::optional<std::array<std::uint8_t, 6>> PermanentAddress(const std::string& name) {
  // A name shorter than IFNAMSIZ keeps its terminating zero inside the zero-filled ifreq.
  if (name.size() >= IFNAMSIZ) return std::nullopt;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // The request header followed by room for the longest address, as the kernel expects.
  alignas(ethtool_perm_addr) std::uint8_t buffer[sizeof(ethtool_perm_addr) + kMaxAddressBytes] = {};
  ethtool_perm_addr header{};
  header.cmd = ETHTOOL_GPERMADDR;
  // Tells the kernel how much room follows the header; the kernel writes back the real address
  // length.
  header.size = kMaxAddressBytes;
  std::memcpy(buffer, &header, sizeof header);
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, name.c_str(), name.size());
  ifr.ifr_data = reinterpret_cast<char*>(buffer);
  const int result = ioctl(fd, SIOCETHTOOL, &ifr);
  close(fd);
  // Copied back so the size the kernel wrote can be read. Only 6-byte addresses are accepted; a
  // failed ioctl or any other length gives nullopt.
  std::memcpy(&header, buffer, sizeof header);
  if (result != 0 || header.size != 6) return std::nullopt;
  std::array<std::uint8_t, 6> address{};
  std::memcpy(address.data(), buffer + sizeof(ethtool_perm_addr), address.size());
  return address;
}

}  // namespace

// Prints 16 random bytes as upper-case hex in 8-4-4-4-12 groups, 36 characters in all; the 37-byte
// buffer leaves room for the terminating zero. Returns nullopt when the random source fails.
std::optional<std::string> NewGuidText() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string(text, 36);
}

// AES-256-GCM with a fresh random nonce for each call. GCM output is the same length as its input,
// so cipher is sized to plain and Final adds no bytes. A 10-byte plain gives 4 + 12 + 10 + 16 = 42
// bytes, and the same entropy is needed to unprotect it.
std::optional<std::string> ProtectForMachine(std::string_view plain, std::string_view entropy) {
  const auto key = MachineKey(entropy);
  if (!key) return std::nullopt;
  std::string blob(kBlobMagic);
  std::array<unsigned char, kNonceBytes> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  blob.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  std::string cipher(plain.size(), '\0');
  std::array<unsigned char, kTagBytes> tag{};
  int length = 0;
  int finalLength = 0;
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipher.data()) + length, &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
    return std::nullopt;
  blob += cipher;
  blob.append(reinterpret_cast<const char*>(tag.data()), tag.size());
  return blob;
}

std::optional<std::string> UnprotectForMachine(std::string_view blob, std::string_view entropy) {
  // Rejects blobs under 32 bytes or with the wrong magic before any key is derived.
  if (blob.size() < kBlobMagic.size() + kNonceBytes + kTagBytes || blob.substr(0, kBlobMagic.size()) != kBlobMagic)
    return std::nullopt;
  const auto key = MachineKey(entropy);
  if (!key) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + kBlobMagic.size());
  const std::string_view cipher =
      blob.substr(kBlobMagic.size() + kNonceBytes, blob.size() - kBlobMagic.size() - kNonceBytes - kTagBytes);
  std::array<unsigned char, kTagBytes> tag{};
  std::memcpy(tag.data(), blob.data() + blob.size() - kTagBytes, kTagBytes);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  std::string plain(cipher.size(), '\0');
  int length = 0;
  int finalLength = 0;
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                        reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &finalLength) != 1)
    return std::nullopt;
  return plain;
}

std::optional<ComputerSystem> ReadComputerSystem() {
  auto model = ReadSmallText("/sys/class/dmi/id/product_name");
  auto maker = ReadSmallText("/sys/class/dmi/id/sys_vendor");
  // Both DMI files must be readable; either one missing gives nullopt.
  if (!model || !maker) return std::nullopt;
  return ComputerSystem{std::move(*model), std::move(*maker)};
}

std::vector<NetworkAdapter> ListNetworkAdapters() {
  std::vector<NetworkAdapter> adapters;
  std::error_code error;
  constexpr std::size_t kAdapterLimit = 1024;
  // Stops at the first directory error but keeps the adapters found so far, and at most 1024 are
  // listed.
  for (fs::directory_iterator it("/sys/class/net", error), end; !error && it != end; it.increment(error)) {
    if (adapters.size() >= kAdapterLimit) break;
    NetworkAdapter adapter;
    adapter.name = it->path().filename().string();
    // Joins the fixed prefix, the bus and the name with "#", so bus "pci" and name "eth0" give the
    // prefix followed by "pci#eth0".
    adapter.devicePath = "\\\\?\\" + BusOf(it->path()) + "#" + adapter.name;
    std::error_code driverError;
    const fs::path driver = fs::canonical(it->path() / "device" / "driver", driverError);
    // The description is the driver directory's name, and stays empty when the driver link does
    // not resolve.
    if (!driverError) adapter.description = driver.filename().string();
    adapter.permanentAddress = PermanentAddress(adapter.name);
    adapters.push_back(std::move(adapter));
  }
  // Sorted by name so the order does not depend on the directory's order.
  std::sort(adapters.begin(), adapters.end(),
            [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.name < b.name; });
  return adapters;
}

}  // namespace plat
