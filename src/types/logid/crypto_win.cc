#include "base/win/windows_lean.h"

#include <bcrypt.h>

#include <cstdlib>

#include "base/format.h"
#include "types/logid/crypto.h"

namespace orvane::logid::internal {
namespace {

struct AlgHandle {
  BCRYPT_ALG_HANDLE h = nullptr;
  ~AlgHandle() {
    if (h != nullptr) ::BCryptCloseAlgorithmProvider(h, 0);
  }
};
struct HashHandle {
  BCRYPT_HASH_HANDLE h = nullptr;
  ~HashHandle() {
    if (h != nullptr) ::BCryptDestroyHash(h);
  }
};

}  // namespace

base::Error FillRandom(std::span<uint8_t> out) {
  NTSTATUS st = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (st < 0) {
    return base::Error::FromOs(base::Sprintf("BCryptGenRandom: NTSTATUS %#x", static_cast<uint32_t>(st)),
                               static_cast<uint32_t>(st));
  }
  return {};
}

IDBytes Sha256(std::span<const uint8_t> data) {
  // BCryptHash (one call) needs Windows 10; the provider/hash object pair
  // works from Windows 7 on.
  IDBytes digest{};
  AlgHandle alg;
  HashHandle hash;
  bool ok = ::BCryptOpenAlgorithmProvider(&alg.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
            ::BCryptCreateHash(alg.h, &hash.h, nullptr, 0, nullptr, 0, 0) >= 0 &&
            ::BCryptHashData(hash.h, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(data.size()), 0) >= 0 &&
            ::BCryptFinishHash(hash.h, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  // The built-in provider fails only without memory; an ID from a partial
  // digest would silently be wrong.
  if (!ok) std::abort();
  return digest;
}

}  // namespace orvane::logid::internal
