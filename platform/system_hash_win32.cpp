/*
 * Computes MD5 or SHA-1 through Windows CNG, loading bcrypt.dll at run time and finding each entry
 * point by name. The first Start() loads the library, opens the algorithm provider and sizes the
 * hash object's memory, and State keeps all of it. Each Start() then destroys any earlier hash and
 * creates a new one in that memory. Add() feeds the hash in pieces, keeping any failure for
 * Finish(), and Finish() writes the digest and destroys the hash.
 */
#include "platform/system_hash.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "common/text.h"
#include "platform/system_library.h"

namespace {

// CNG reports through NTSTATUS codes, not GetLastError(). Windows keeps
// their texts in ntdll.dll, which every process has loaded; the code itself
// is added, and stands alone where the system has no text for it (Wine).
std::string StatusText(NTSTATUS status) {
  // The code is built as eight hex digits, most significant first, and is used whether or not the
  // system has a text for it.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string code = "NTSTATUS 0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    code += kDigits[(static_cast<ULONG>(status) >> shift) & 0xF];
  }
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleA("ntdll.dll"), static_cast<DWORD>(status), 0, reinterpret_cast<char*>(&text),
      0, nullptr);
  if (length == 0) return code;
  std::string reason(text, length);
  LocalFree(text);
  // Trailing line breaks, spaces and full stops are trimmed, so that the bracketed code follows
  // the last word: "Access denied.\r\n" becomes "Access denied (NTSTATUS 0x...)".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason + " (" + code + ")";
}

}  // namespace

struct SystemHash::State {
  // Declared first, so that it is freed after the handles that it made.
  SystemLibrary bcrypt;
  decltype(&BCryptOpenAlgorithmProvider) open_algorithm = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) close_algorithm = nullptr;
  decltype(&BCryptGetProperty) get_property = nullptr;
  decltype(&BCryptCreateHash) create_hash = nullptr;
  decltype(&BCryptHashData) hash_data = nullptr;
  decltype(&BCryptFinishHash) finish_hash = nullptr;
  decltype(&BCryptDestroyHash) destroy_hash = nullptr;

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // The hash object's memory: Windows Vista wants it from the caller.
  std::vector<UCHAR> object;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::string failure;  // of an Add, for Finish

  ~State() {
    DestroyHash();
    if (algorithm != nullptr) close_algorithm(algorithm, 0);
  }

  void DestroyHash() {
    if (hash != nullptr) destroy_hash(hash);
    hash = nullptr;
  }

  bool Load(std::string* error) {
    return bcrypt.Load("bcrypt.dll", "Windows Vista and later have", error) &&
           bcrypt.Find("BCryptOpenAlgorithmProvider", &open_algorithm, error) &&
           bcrypt.Find("BCryptCloseAlgorithmProvider", &close_algorithm, error) &&
           bcrypt.Find("BCryptGetProperty", &get_property, error) &&
           bcrypt.Find("BCryptCreateHash", &create_hash, error) &&
           bcrypt.Find("BCryptHashData", &hash_data, error) &&
           bcrypt.Find("BCryptFinishHash", &finish_hash, error) &&
           bcrypt.Find("BCryptDestroyHash", &destroy_hash, error);
  }
};

SystemHash::SystemHash(HashAlgorithm algorithm) : algorithm_(algorithm) {}

SystemHash::~SystemHash() = default;

size_t SystemHash::digest_size() const { return algorithm_ == HashAlgorithm::kMd5 ? 16 : 20; }

bool SystemHash::Start(std::string* error) {
  const std::string name = algorithm_ == HashAlgorithm::kMd5 ? "MD5" : "SHA-1";
  // The provider is opened once and kept for every run: opening one is the
  // costly step of CNG.
  if (!state_) {
    auto state = std::make_unique<State>();
    // On any failure in this block the new State goes out of scope, freeing whatever it had made,
    // and state_ stays empty. The next Start() then tries again from loading the library.
    if (!state->Load(error)) return false;
    NTSTATUS status = state->open_algorithm(
        &state->algorithm,
        algorithm_ == HashAlgorithm::kMd5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM, nullptr,
        0);
    if (!BCRYPT_SUCCESS(status)) {
      // This is cleared so that the destructor does not close a handle that was never opened.
      state->algorithm = nullptr;
      *error = WithReason("Windows cannot compute " + name, StatusText(status));
      return false;
    }
    DWORD length = 0;
    ULONG got = 0;
    status = state->get_property(state->algorithm, BCRYPT_OBJECT_LENGTH,
                                 reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0);
    if (!BCRYPT_SUCCESS(status)) {
      *error = WithReason("Windows cannot compute " + name, StatusText(status));
      return false;
    }
    // CreateHash gets this buffer on every run, and the buffer outlives each hash because State
    // holds both.
    state->object.resize(length);
    state_ = std::move(state);
  }
  // A hash that an earlier run left unfinished is destroyed first, so that its memory can hold the
  // new one.
  state_->DestroyHash();
  state_->failure.clear();
  NTSTATUS status = state_->create_hash(state_->algorithm, &state_->hash, state_->object.data(),
                                        static_cast<ULONG>(state_->object.size()), nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    // This is cleared so that Add() does nothing and Finish() reports the hash as never started.
    state_->hash = nullptr;
    *error = WithReason("Windows cannot start " + name, StatusText(status));
    return false;
  }
  return true;
}

void SystemHash::Add(const void* data, size_t count) {
  if (!state_ || state_->hash == nullptr || !state_->failure.empty()) return;
  // CNG takes 32-bit counts.
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
  while (count != 0) {
    // Each piece is at most 0x40000000 bytes, so it fits a ULONG: 3 GiB goes as three calls of 1
    // GiB each.
    const ULONG step = count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(count);
    NTSTATUS status = state_->hash_data(state_->hash, bytes, step, 0);
    if (!BCRYPT_SUCCESS(status)) {
      state_->failure = StatusText(status);
      return;
    }
    bytes += step;
    count -= step;
  }
}

bool SystemHash::Finish(unsigned char* digest, std::string* error) {
  const std::string name = algorithm_ == HashAlgorithm::kMd5 ? "MD5" : "SHA-1";
  if (!state_ || state_->hash == nullptr) {
    *error = name + " was never started.";
    return false;
  }
  if (state_->failure.empty()) {
    NTSTATUS status =
        state_->finish_hash(state_->hash, digest, static_cast<ULONG>(digest_size()), 0);
    if (!BCRYPT_SUCCESS(status)) state_->failure = StatusText(status);
  }
  // The hash is destroyed after each Finish(), so a second Finish() without a new Start() reports
  // it as never started.
  state_->DestroyHash();
  if (state_->failure.empty()) return true;
  *error = WithReason("Windows failed to compute " + name, state_->failure);
  return false;
}
