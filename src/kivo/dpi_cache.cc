/*
 * Holds the process-wide table of per-DPI copies behind one mutex; lookups and inserts both take
 * the lock.
 */
#include "kivo/dpi_cache.h"

#include <map>
#include <mutex>
#include <utility>

namespace orvane::kivo::internal {
namespace {

struct Cache {
  std::mutex mu;
  // The key's pointer stays valid because the entry keeps the source alive.
  std::map<std::pair<const void*, int>, std::pair<std::shared_ptr<void>, std::shared_ptr<void>>> entries;
};

Cache& cache() {
  static Cache* c = new Cache;  // process lifetime by design
  return *c;
}

}  // namespace

std::shared_ptr<void> DpiCacheGetOrMake(const std::shared_ptr<void>& source, int dpi,
                                        const std::function<std::shared_ptr<void>()>& make) {
  Cache& c = cache();
  std::lock_guard lock(c.mu);
  // The key is the source's address plus the DPI; keeping the source's shared_ptr in the entry
  // stops another object from reusing that address.
  auto key = std::make_pair(source.get(), dpi);
  auto it = c.entries.find(key);
  if (it != c.entries.end()) return it->second.second;
  // make runs while mu is held, so it must not call back into this cache.
  std::shared_ptr<void> copy = make();
  c.entries.emplace(key, std::make_pair(source, copy));
  return copy;
}

size_t DpiCacheSizeForTest() {
  Cache& c = cache();
  std::lock_guard lock(c.mu);
  return c.entries.size();
}

}  // namespace orvane::kivo::internal
