/*
 * Signs and checks package digests with Ed25519 keys through OpenSSL's EVP interface. Each OpenSSL
 * object is held in a unique_ptr that frees it on every return path. Sha256Folder builds a file's
 * digest from 1 MiB reads. VerifyPackageSignature reads the small signature file, hashes the
 * package, and verifies the 64-byte signature over the 32-byte digest rather than over the file
 * itself. Failures come back as false or nullopt with a text reason, often carrying OpenSSL's own
 * error text.
 */
#include "stub/jobs/signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

#include "plat/diskfile.h"
#include "stub/jobs/wholefile.h"

namespace stubframework::jobs {

// Filled in by the build from the configured public key file.
extern const char kBuiltInSigningKeyPem[];

namespace {

constexpr std::size_t kHashPiece = std::size_t{1} << 20;

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeDigestContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Bio = std::unique_ptr<BIO, FreeBio>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, FreeDigestContext>;

// OpenSSL's words for its last error, emptying its queue.
std::string CryptoError() {
  // ERR_get_error hands out the oldest queued code, and the clear drops the rest so they cannot
  // show up in a later reason.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

Key ReadKey(const std::string& pem, bool privateKey, std::string& reason) {
  // A read-only memory BIO over pem's bytes. pem outlives it, because bio is freed when this
  // function ends.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) {
    reason = "out of memory";
    return nullptr;
  }
  Key key(privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    reason = std::string("not a PEM ") + (privateKey ? "private" : "public") + " key (" +
             CryptoError() + ")";
    return nullptr;
  }
  // A well-formed key of any other type is refused, so RSA or EC PEM texts fail here rather than
  // at verification.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    reason = "the key is not an Ed25519 key";
    return nullptr;
  }
  return key;
}

std::string WritePem(EVP_PKEY* key, bool privateKey) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio) return {};
  const int ok = privateKey ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                            : PEM_write_bio_PUBKEY(bio.get(), key);
  // Any failure gives an empty string, which GenerateSigningKeyPair checks for.
  if (ok != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

const std::string& BuiltInSigningKey() {
  // Copied from the built-in array on the first call; the language makes the initialisation of a
  // function static thread-safe.
  static const std::string key(kBuiltInSigningKeyPem);
  return key;
}

// ready turns false once any step has failed or Finish has returned, and failure holds the reason
// that Finish reports.
struct Sha256Folder::Context {
  DigestContext digest{EVP_MD_CTX_new()};
  bool ready = false;
  std::string failure;
};

Sha256Folder::Sha256Folder() : context_(std::make_unique<Context>()) {
  context_->ready =
      context_->digest && EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr) == 1;
  if (!context_->ready) context_->failure = "SHA-256 is not available: " + CryptoError();
}

Sha256Folder::~Sha256Folder() = default;

void Sha256Folder::Add(const void* data, std::size_t size) {
  // After a failure, ready stays false and later pieces are skipped, so the first failure is the
  // one reported.
  if (context_->ready && EVP_DigestUpdate(context_->digest.get(), data, size) != 1) {
    context_->ready = false;
    context_->failure = "SHA-256 failed: " + CryptoError();
  }
}

std::optional<Sha256Digest> Sha256Folder::Finish(std::string& reason) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // A final step that succeeds but writes anything other than 32 bytes counts as a failure too.
  if (context_->ready &&
      (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 ||
       length != digest.size())) {
    context_->failure = "SHA-256 failed: " + CryptoError();
    context_->ready = false;
  }
  if (!context_->ready) {
    reason = context_->failure;
    return std::nullopt;
  }
  // A second Finish returns nullopt with "SHA-256 already finished".
  context_->ready = false;
  context_->failure = "SHA-256 already finished";
  return digest;
}

std::optional<Sha256Digest> FileSha256(const std::string& path, std::string& reason) {
  plat::DiskError error;
  plat::DiskFile file = plat::DiskFile::Open(path, plat::DiskOpen::OpenExisting, error);
  if (!file.valid()) {
    reason = "cannot read " + path + ": " + plat::DiskErrorText(error.code);
    return std::nullopt;
  }
  Sha256Folder sha256;
  std::vector<unsigned char> piece(kHashPiece);
  for (;;) {
    const std::size_t read = file.Read(piece.data(), piece.size());
    if (read > 0) sha256.Add(piece.data(), read);
    // Only a full piece continues the loop; a short read ends it, and counts as end of file when
    // lastError is 0. Example: a file of exactly 2 MiB reads 1 MiB twice and then 0 bytes. An
    // empty file reads 0 at once and gives the digest of nothing.
    if (read == piece.size()) continue;
    if (file.lastError() != 0) {
      reason = "cannot read " + path + ": " + plat::DiskErrorText(file.lastError());
      return std::nullopt;
    }
    break;
  }
  return sha256.Finish(reason);
}

bool VerifyDigestSignature(const Sha256Digest& digest, const std::string& signature,
                           const std::string& publicKeyPem, std::string& reason) {
  // The length is checked before the key is parsed, so a 63-byte signature reports its size even
  // under a bad key.
  if (signature.size() != kSignatureBytes) {
    reason = "the signature has " + std::to_string(signature.size()) + " bytes instead of " +
             std::to_string(kSignatureBytes);
    return false;
  }
  Key key = ReadKey(publicKeyPem, false, reason);
  if (!key) return false;
  DigestContext context(EVP_MD_CTX_new());
  // The digest type is null because Ed25519 signs in one shot with no separate digest. The 32
  // bytes of the SHA-256 digest are therefore the message itself.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    reason = "cannot check signatures: " + CryptoError();
    return false;
  }
  const int verdict =
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), digest.data(), digest.size());
  // A failed verify can leave entries in OpenSSL's error queue; clearing them keeps them out of a
  // later CryptoError.
  ERR_clear_error();
  if (verdict != 1) {
    reason = "the signature does not match the file";
    return false;
  }
  return true;
}

bool VerifyPackageSignature(const std::string& file, const std::string& signatureFile,
                            const std::string& publicKeyPem, std::string& reason) {
  std::string signature;
  // One byte more than a signature shows a file that is too long.
  if (!ReadSmallFile(signatureFile, kSignatureBytes + 1, signature, reason)) return false;
  const std::optional<Sha256Digest> digest = FileSha256(file, reason);
  // When ReadSmallFile or FileSha256 fails, the reason it set is the one returned.
  return digest && VerifyDigestSignature(*digest, signature, publicKeyPem, reason);
}

std::optional<std::string> SignDigest(const Sha256Digest& digest, const std::string& privateKeyPem,
                                      std::string& reason) {
  Key key = ReadKey(privateKeyPem, true, reason);
  if (!key) return std::nullopt;
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    reason = "cannot sign: " + CryptoError();
    return std::nullopt;
  }
  std::string signature(kSignatureBytes, '\0');
  // length goes in as the buffer size and comes back as the number of bytes written, which must be
  // exactly 64.
  std::size_t length = signature.size();
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     digest.data(), digest.size()) != 1 ||
      length != kSignatureBytes) {
    reason = "signing failed: " + CryptoError();
    return std::nullopt;
  }
  return signature;
}

bool GenerateSigningKeyPair(std::string& privateKeyPem, std::string& publicKeyPem,
                            std::string& reason) {
  std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1) {
    reason = "cannot make a key: " + CryptoError();
    return false;
  }
  // From here key owns raw and frees it on every return.
  Key key(raw);
  privateKeyPem = WritePem(key.get(), true);
  publicKeyPem = WritePem(key.get(), false);
  if (privateKeyPem.empty() || publicKeyPem.empty()) {
    reason = "cannot write the key: " + CryptoError();
    return false;
  }
  return true;
}

}  // namespace stubframework::jobs
