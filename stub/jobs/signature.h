// Package signatures: beside every package the maker publishes its signature (package URL +
// ".sig"): 64 raw bytes, the Ed25519 signature of the package's SHA-256 digest (32 raw bytes).
// The maker's public key is built into the program. Pure computations on files and keys: any
// thread; calls share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stubframework::jobs {

inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr const char* kSignatureSuffix = ".sig";

using Sha256Digest = std::array<std::uint8_t, 32>;

// The maker's public key (PEM) built into the program.
const std::string& BuiltInSigningKey();

// A SHA-256 digest folded piece by piece. One thread at a time.
class Sha256Folder {
 public:
  Sha256Folder();
  ~Sha256Folder();
  Sha256Folder(const Sha256Folder&) = delete;
  Sha256Folder& operator=(const Sha256Folder&) = delete;

  void Add(const void* data, std::size_t size);
  // The digest of all that was added; nullopt with the reason when the digest could not be made.
  std::optional<Sha256Digest> Finish(std::string& reason);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The SHA-256 digest of the file's content; nullopt with the reason when it cannot be read.
std::optional<Sha256Digest> FileSha256(const std::string& path, std::string& reason);

// Whether `signature` (kSignatureBytes raw bytes) signs `digest` under `publicKeyPem`.
bool VerifyDigestSignature(const Sha256Digest& digest, const std::string& signature,
                           const std::string& publicKeyPem, std::string& reason);

// Whether the signature file `signatureFile` holds the signature of the file `file` under the
// public key. False with the reason ("the signature does not match the file", ...).
bool VerifyPackageSignature(const std::string& file, const std::string& signatureFile,
                            const std::string& publicKeyPem, std::string& reason);

// The signature of `digest` with the private key (PEM); nullopt with the reason.
std::optional<std::string> SignDigest(const Sha256Digest& digest, const std::string& privateKeyPem,
                                      std::string& reason);

// A new Ed25519 key pair as PEM texts (PKCS#8 private key, SubjectPublicKeyInfo public key).
bool GenerateSigningKeyPair(std::string& privateKeyPem, std::string& publicKeyPem,
                            std::string& reason);

}  // namespace stubframework::jobs
