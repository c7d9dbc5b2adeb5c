#include "plat/sha1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace plat {

namespace {
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The library is started, configuration included, before main: its clean-up at exit is then
// registered before the thread pool's and runs after it, so workers that hashed end first and
// give back the library's per-thread state. Started lazily on a worker, the clean-up ran first
// and the worker's state was never freed.
[[maybe_unused]] const bool kCryptoStarted = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;
}  // namespace

bool ComputeSha1(const void* data, std::size_t size, Sha1Digest& digest) {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  unsigned int length = 0;
  return context && EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) == 1 &&
         EVP_DigestUpdate(context.get(), data, size) == 1 &&
         EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 && length == digest.size();
}

}  // namespace plat
