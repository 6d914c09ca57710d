#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "types/logid/crypto.h"

namespace orvane::logid::internal {

base::Error FillRandom(std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Error::FromOs(base::Sprintf("getrandom: %s", std::strerror(errno)), errno);
    got += static_cast<size_t>(n);
  }
  return {};
}

IDBytes Sha256(std::span<const uint8_t> data) {
  IDBytes digest{};
  unsigned int len = 0;
  // EVP_Digest with a built-in algorithm fails only when memory runs out,
  // and an ID derived from a partial digest would silently be wrong.
  if (::EVP_Digest(data.data(), data.size(), digest.data(), &len, ::EVP_sha256(), nullptr) != 1 ||
      len != digest.size()) {
    std::abort();
  }
  return digest;
}

}  // namespace orvane::logid::internal
