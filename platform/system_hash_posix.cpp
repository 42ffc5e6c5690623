/*
 * Computes MD5 or SHA-1 through OpenSSL's EVP interface. The first Start() fetches the algorithm
 * and makes a context, and State keeps both. Each later Start() initialises that context again,
 * Add() feeds it, and Finish() writes the digest. A failure in Add() is stored rather than
 * returned, so the caller can add all its bytes and learn of the failure once, at Finish().
 */
#include "platform/system_hash.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "common/text.h"

namespace {

// The reason OpenSSL gives for its latest failure, as one line.
std::string OpenSslReason() {
  unsigned long code = ERR_get_error();
  // Clearing the rest of the thread's error queue keeps an older entry from being reported for a
  // later failure.
  ERR_clear_error();
  if (code == 0) return "OpenSSL gives no reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

// The algorithm is fetched once and kept for every run, as OpenSSL advises:
// fetching looks it up in the library's providers.
struct SystemHash::State {
  EVP_MD* method = nullptr;
  EVP_MD_CTX* context = nullptr;
  std::string failure;  // of an Add, for Finish

  ~State() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(method);
  }
};

SystemHash::SystemHash(HashAlgorithm algorithm) : algorithm_(algorithm) {}

SystemHash::~SystemHash() = default;

size_t SystemHash::digest_size() const { return algorithm_ == HashAlgorithm::kMd5 ? 16 : 20; }

bool SystemHash::Start(std::string* error) {
  const bool md5 = algorithm_ == HashAlgorithm::kMd5;
  const std::string name = md5 ? "MD5" : "SHA-1";
  if (!state_) {
    auto state = std::make_unique<State>();
    state->method = EVP_MD_fetch(nullptr, md5 ? "MD5" : "SHA1", nullptr);
    if (state->method != nullptr) state->context = EVP_MD_CTX_new();
    // A null context also covers a failed fetch, since the context is only made once a method
    // exists. The State that goes out of scope frees whichever of the two was made.
    if (state->context == nullptr) {
      *error = WithReason("OpenSSL cannot compute " + name, OpenSslReason());
      return false;
    }
    state_ = std::move(state);
  }
  state_->failure.clear();
  // Initialising the kept context again drops whatever an earlier run had added.
  if (EVP_DigestInit_ex2(state_->context, state_->method, nullptr) != 1) {
    *error = WithReason("OpenSSL cannot start " + name, OpenSslReason());
    return false;
  }
  return true;
}

void SystemHash::Add(const void* data, size_t count) {
  if (!state_ || !state_->failure.empty()) return;
  if (EVP_DigestUpdate(state_->context, data, count) != 1) state_->failure = OpenSslReason();
}

bool SystemHash::Finish(unsigned char* digest, std::string* error) {
  const std::string name = algorithm_ == HashAlgorithm::kMd5 ? "MD5" : "SHA-1";
  if (!state_) {
    *error = name + " was never started.";
    return false;
  }
  unsigned int size = 0;
  if (state_->failure.empty() && EVP_DigestFinal_ex(state_->context, digest, &size) != 1) {
    state_->failure = OpenSslReason();
  }
  if (state_->failure.empty() && size != digest_size())
    state_->failure = "a digest of the wrong size";
  if (state_->failure.empty()) return true;
  *error = WithReason("OpenSSL failed to compute " + name, state_->failure);
  return false;
}
