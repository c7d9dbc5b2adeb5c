// pkgsign: makes the maker's signing keys, signs packages (FILE.sig beside FILE) and checks
// signatures, exactly as the stub checks a downloaded package.
#include <cstdio>
#include <string>
#include <vector>

#include "plat/diskfile.h"
#include "stub/jobs/signature.h"
#include "stub/jobs/wholefile.h"

namespace {

namespace jobs = stubframework::jobs;

// The three exit codes are the ones the usage text promises.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// Keys are a few hundred bytes; a larger file is not a key.
constexpr std::size_t kKeyFileLimit = 16 * 1024;

constexpr const char* kUsage =
    "Usage: pkgsign keygen PRIVATE.pem PUBLIC.pem\n"
    "       pkgsign sign PRIVATE.pem FILE\n"
    "       pkgsign verify PUBLIC.pem FILE [SIGNATURE]\n"
    "Package signatures: the Ed25519 signature (64 raw bytes) of the SHA-256 digest of FILE,\n"
    "published beside the package as its URL + \".sig\".\n"
    "  keygen  makes a new key pair (neither file may exist; the private key is readable by\n"
    "          its owner only)\n"
    "  sign    writes FILE.sig beside FILE\n"
    "  verify  checks SIGNATURE (default FILE.sig) against FILE\n"
    "Exit code 0 on success, 1 when the work failed or a signature does not hold, 2 on a\n"
    "wrong command line.\n";

// Returns kFailed, so every failure path is a single `return Fail(...)`.
int Fail(const std::string& message) {
  std::fprintf(stderr, "pkgsign: %s\n", message.c_str());
  return kFailed;
}

// Anything the stat finds counts, a folder included, so keygen also refuses a path naming a
// folder.
bool Exists(const std::string& path) {
  plat::DiskEntryInfo info;
  return plat::StatPath(path, info);
}

int KeyGen(const std::string& privatePath, const std::string& publicPath) {
  // A key that exists may be the only copy: it is never replaced.
  for (const auto& path : {privatePath, publicPath})
    if (Exists(path)) return Fail(path + " exists already; remove it first to make a new key");
  std::string privatePem;
  std::string publicPem;
  std::string reason;
  if (!jobs::GenerateSigningKeyPair(privatePem, publicPem, reason)) return Fail(reason);
  // Only the private key is written with the third argument true; the public key is written
  // without it.
  if (!jobs::WriteFileWhole(privatePath, privatePem, true, reason)) return Fail(reason);
  if (!jobs::WriteFileWhole(publicPath, publicPem, false, reason)) return Fail(reason);
  std::printf("Wrote %s (private) and %s (public)\n", privatePath.c_str(), publicPath.c_str());
  return kOk;
}

int Sign(const std::string& keyPath, const std::string& file) {
  std::string key;
  std::string reason;
  // The key is capped at kKeyFileLimit bytes, so a wrong path pointing at a large file fails here
  // instead of being read.
  if (!jobs::ReadSmallFile(keyPath, kKeyFileLimit, key, reason)) return Fail(reason);
  const auto digest = jobs::FileSha256(file, reason);
  if (!digest) return Fail(reason);
  const auto signature = jobs::SignDigest(*digest, key, reason);
  // The key path is put in front because a failure here comes from the key's content.
  if (!signature) return Fail(keyPath + ": " + reason);
  const std::string signatureFile = file + jobs::kSignatureSuffix;
  if (!jobs::WriteFileWhole(signatureFile, *signature, false, reason)) return Fail(reason);
  std::printf("Wrote %s\n", signatureFile.c_str());
  return kOk;
}

int Verify(const std::string& keyPath, const std::string& file, const std::string& signatureFile) {
  std::string key;
  std::string reason;
  if (!jobs::ReadSmallFile(keyPath, kKeyFileLimit, key, reason)) return Fail(reason);
  // Uses the same check the stub applies to a downloaded package, so a pass here means the stub
  // accepts the pair.
  if (!jobs::VerifyPackageSignature(file, signatureFile, key, reason))
    return Fail(file + ": " + reason);
  std::printf("%s: the signature holds\n", file.c_str());
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A help flag anywhere wins, e.g. "pkgsign sign k.pem -h" prints the usage and exits 0.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kOk;
    }
  }
  const std::string command = args.empty() ? "" : args[0];
  if (command == "keygen" && args.size() == 3) return KeyGen(args[1], args[2]);
  if (command == "sign" && args.size() == 3) return Sign(args[1], args[2]);
  if (command == "verify" && (args.size() == 3 || args.size() == 4))
    return Verify(args[1], args[2], args.size() == 4 ? args[3] : args[2] + jobs::kSignatureSuffix);
  if (command.empty())
    std::fputs("pkgsign: no command given\n", stderr);
  else
    std::fprintf(stderr, "pkgsign: wrong command line for \"%s\"\n", command.c_str());
  // The usage goes to stderr after any command-line error, so stdout stays empty.
  std::fputs(kUsage, stderr);
  return kUsageError;
}
