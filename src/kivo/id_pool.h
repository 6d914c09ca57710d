// The process-wide pool of 16-bit action ids and the map from a live id back
// to its action. Ids are 1 to 65535; the lowest free one is handed out, so a
// released id is reused first. Thread-safe, though actions are UI-thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace orvane::kivo {

class Action;

namespace id_pool {

// A free id bound to `action`, or none when all are taken.
std::optional<uint16_t> Acquire(Action* action);
// Returns the id to the pool and forgets its action.
void Release(uint16_t id);
Action* Lookup(uint16_t id);
int LiveCount();

}  // namespace id_pool
}  // namespace orvane::kivo
