/*
 * Keeps idle connections per key for reuse, with a per-key cap, an optional total cap and an
 * optional idle timeout. Put appends at the back of a key's deque and Get takes from the back, so
 * each deque runs oldest to newest, and count_ holds the number of entries over all keys. With a
 * timeout, each entry gets a timer whose callback calls Expire with the entry's key and id. Every
 * method gathers the connections and timers it removes while holding mu_, then closes or destroys
 * them through Discard after the lock is released.
 */
#include "net/http/conn_pool.h"

namespace orvane::net::http::internal {
namespace {

// Connections and timers are destroyed outside the pool's lock: a timer's
// destructor may wait for its callback, which takes the lock.
void Discard(std::vector<std::unique_ptr<PersistConn>>& conns, std::vector<std::unique_ptr<base::Timer>>& timers) {
  for (auto& t : timers) {
    if (t) t->Stop();
  }
  timers.clear();
  for (auto& pc : conns) {
    if (pc && pc->conn) pc->conn->Close();
  }
  conns.clear();
}

}  // namespace

// Closes every idle connection. Once destruction has begun the weak pointer can no longer be
// locked, so an expiry callback that runs later does nothing.
ConnPool::~ConnPool() { CloseIdle(); }

std::unique_ptr<PersistConn> ConnPool::Get(const std::string& key) {
  std::vector<std::unique_ptr<PersistConn>> dead;
  std::vector<std::unique_ptr<base::Timer>> timers;
  std::unique_ptr<PersistConn> found;
  {
    std::lock_guard lock(mu_);
    // Timers handed over by Expire are destroyed here, outside their own callbacks, after this
    // call drops the lock.
    for (auto& t : fired_) timers.push_back(std::move(t));
    fired_.clear();
    auto it = idle_.find(key);
    if (it == idle_.end()) return nullptr;
    auto now = clock_.SteadyNow();
    // The search goes from newest to oldest and closes entries past the timeout as it goes. With a
    // 30 s timeout, an entry idle since t=0 and seen at t=31 s is dropped even if its timer has
    // not run yet.
    while (!it->second.empty()) {
      Idle entry = std::move(it->second.back());
      it->second.pop_back();
      --count_;
      // The timer leaves with its entry; if its callback still runs, Expire finds no entry with
      // that id.
      timers.push_back(std::move(entry.timer));
      if (limits_.idle_timeout > base::Duration::zero() && now - entry.since >= limits_.idle_timeout) {
        dead.push_back(std::move(entry.pc));
        continue;
      }
      found = std::move(entry.pc);
      break;
    }
    // Empty lists are removed, so the map and the eviction scan in Put see only keys that have
    // entries.
    if (it->second.empty()) idle_.erase(it);
  }
  Discard(dead, timers);
  // reused marks a connection that already served an earlier exchange.
  if (found) found->reused = true;
  return found;
}

void ConnPool::Put(std::unique_ptr<PersistConn> pc) {
  std::vector<std::unique_ptr<PersistConn>> dead;
  std::vector<std::unique_ptr<base::Timer>> timers;
  {
    std::lock_guard lock(mu_);
    for (auto& t : fired_) timers.push_back(std::move(t));
    fired_.clear();
    // operator[] creates an empty list for a key not seen before.
    auto& list = idle_[pc->key];
    // A non-positive per-key limit falls back to 2. With 2 already idle for the key, a third
    // connection is closed rather than kept.
    int per_key = limits_.max_idle_per_key > 0 ? limits_.max_idle_per_key : 2;
    if (static_cast<int>(list.size()) >= per_key) {
      dead.push_back(std::move(pc));
      if (list.empty()) idle_.erase(dead.back()->key);
    } else {
      // The total cap is checked only after the per-key cap has left room.
      if (limits_.max_idle > 0 && count_ >= static_cast<size_t>(limits_.max_idle)) {
        // Make room by dropping the oldest idle connection of any key.
        auto oldest = idle_.end();
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
          if (it->second.empty()) continue;
          // Each list's front is its oldest entry, so comparing fronts finds the oldest entry
          // overall. Fronts idle since 5 s and 3 s pick the key with 3 s.
          if (oldest == idle_.end() || it->second.front().since < oldest->second.front().since) oldest = it;
        }
        if (oldest != idle_.end()) {
          dead.push_back(std::move(oldest->second.front().pc));
          timers.push_back(std::move(oldest->second.front().timer));
          oldest->second.pop_front();
          --count_;
          // The incoming key's list stays in the map, since the new entry is pushed into it next.
          if (oldest->second.empty() && oldest->first != pc->key) idle_.erase(oldest);
        }
      }
      Idle entry;
      // Ids start at 1 and grow with each entry, so a timer names only the entry it was made for,
      // however the key's list changes later.
      entry.id = next_id_++;
      entry.since = clock_.SteadyNow();
      if (limits_.idle_timeout > base::Duration::zero()) {
        // The callback holds only a weak pointer and does nothing once the pool is gone.
        // weak_from_this is empty unless the pool is owned by a std::shared_ptr; without that,
        // expiry never acts.
        std::weak_ptr<ConnPool> weak = weak_from_this();
        std::string key = pc->key;
        uint64_t id = entry.id;
        entry.timer = clock_.AfterFunc(limits_.idle_timeout, [weak, key, id] {
          if (auto self = weak.lock()) self->Expire(key, id);
        });
      }
      entry.pc = std::move(pc);
      idle_[entry.pc->key].push_back(std::move(entry));
      ++count_;
    }
  }
  Discard(dead, timers);
}

// Runs from an entry's timer. An id that is no longer listed, because Get took the entry or Put
// evicted it, changes nothing.
void ConnPool::Expire(const std::string& key, uint64_t id) {
  std::vector<std::unique_ptr<PersistConn>> dead;
  std::vector<std::unique_ptr<base::Timer>> timers;
  {
    std::lock_guard lock(mu_);
    auto it = idle_.find(key);
    if (it == idle_.end()) return;
    for (auto e = it->second.begin(); e != it->second.end(); ++e) {
      if (e->id != id) continue;
      dead.push_back(std::move(e->pc));
      // This runs inside the timer's own callback, so the timer is destroyed
      // later by another call rather than from within itself.
      fired_.push_back(std::move(e->timer));
      it->second.erase(e);
      --count_;
      break;
    }
    if (it->second.empty()) idle_.erase(it);
  }
  Discard(dead, timers);
}

void ConnPool::CloseIdle() {
  std::vector<std::unique_ptr<PersistConn>> dead;
  std::vector<std::unique_ptr<base::Timer>> timers;
  {
    std::lock_guard lock(mu_);
    for (auto& t : fired_) timers.push_back(std::move(t));
    fired_.clear();
    for (auto& [key, list] : idle_) {
      for (Idle& e : list) {
        dead.push_back(std::move(e.pc));
        timers.push_back(std::move(e.timer));
      }
    }
    idle_.clear();
    // All entries were moved out above, so the total count starts again from zero.
    count_ = 0;
  }
  Discard(dead, timers);
}

size_t ConnPool::IdleCount() const {
  std::lock_guard lock(mu_);
  return count_;
}

}  // namespace orvane::net::http::internal
