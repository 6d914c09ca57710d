/*
 * Hands out 16-bit action ids from one process-wide pool and maps each live id back to its action.
 * Acquire prefers the lowest released id, then the next never-used one; Release moves a live id
 * into the free set. One mutex guards every call.
 */
#include "kivo/id_pool.h"

#include <map>
#include <mutex>
#include <set>

namespace orvane::kivo::id_pool {
namespace {

struct Pool {
  std::mutex mu;
  std::map<uint16_t, Action*> live;
  std::set<uint16_t> free;  // released ids below `next`
  // Wider than uint16_t so that after 65535 is issued it reaches 0x10000 instead of wrapping to 0,
  // which ends fresh issue.
  uint32_t next = 1;
};

Pool& pool() {
  // Never deleted, so Release from an action destroyed during static teardown still finds a live
  // pool.
  static Pool* p = new Pool;  // lives for the process; actions may outlive statics
  return *p;
}

}  // namespace

std::optional<uint16_t> Acquire(Action* action) {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  uint16_t id;
  if (!p.free.empty()) {
    id = *p.free.begin();
    p.free.erase(p.free.begin());
  } else if (p.next <= 0xFFFF) {
    id = static_cast<uint16_t>(p.next++);
  } else {
    return std::nullopt;
  }
  p.live[id] = action;
  return id;
}

void Release(uint16_t id) {
  if (id == 0) return;
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  // An unknown or already released id stops here, so no id enters the free set twice.
  if (p.live.erase(id) == 0) return;
  p.free.insert(id);
}

Action* Lookup(uint16_t id) {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  auto it = p.live.find(id);
  return it == p.live.end() ? nullptr : it->second;
}

int LiveCount() {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  return static_cast<int>(p.live.size());
}

}  // namespace orvane::kivo::id_pool
