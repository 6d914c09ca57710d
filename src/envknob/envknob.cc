/*
 * Implements the environment knobs over a process-wide registry guarded by one mutex. String and
 * boolOr read the environment on every call. RegisterString and RegisterBool read it once and
 * store an immutable shared value that every getter for that name shares. Each read updates the
 * record of set knobs through NoteLocked, and SetKnobs returns a copy of that record.
 */
#include "envknob/envknob.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/format.h"
#include "envknob/env.h"
#include "version/version.h"

namespace orvane::envknob {
namespace {

// The process-wide knob registry. Stored values of registered knobs never
// change once made, so getters read them without the lock.
struct Registry {
  std::mutex mu;
  std::map<std::string, std::string, std::less<>> set;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> strings;
  std::map<std::string, std::shared_ptr<const bool>, std::less<>> bools;
};

Registry& Knobs() {
  static Registry* r = new Registry;  // never destroyed: getters may outlive statics
  return *r;
}

// The caller must hold r.mu. An empty value removes the name, so the record only ever holds
// non-empty values, and a later read replaces an earlier value.
void NoteLocked(Registry& r, std::string_view name, std::string_view value) {
  if (value.empty()) {
    if (auto it = r.set.find(name); it != r.set.end()) r.set.erase(it);
  } else {
    r.set.insert_or_assign(std::string(name), std::string(value));
  }
}

[[noreturn]] void FatalInvalidBool(std::string_view name, std::string_view value) {
  std::string line = base::Sprintf("invalid boolean environment variable %s value %q", name, value);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors and does not flush streams, which is why
  // stderr is flushed just before it.
  std::_Exit(1);
}

bool MustParseBool(std::string_view name, std::string_view value) {
  std::optional<bool> b = ParseBool(value);
  if (!b) FatalInvalidBool(name, value);
  return *b;
}

}  // namespace

// Only exact matches count, with no trimming or case folding, so " true", "yes" and "tRue" all
// give nullopt.
std::optional<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  return std::nullopt;
}

std::string String(std::string_view name) {
  std::string v = Getenv(name);
  Registry& r = Knobs();
  std::lock_guard lock(r.mu);
  NoteLocked(r, name, v);
  return v;
}

std::function<std::string()> RegisterString(std::string_view name) {
  Registry& r = Knobs();
  std::lock_guard lock(r.mu);
  auto it = r.strings.find(name);
  if (it == r.strings.end()) {
    // Only the first registration of a name reads the environment. Later registrations return a
    // getter for the same stored value, even if the variable has changed since.
    auto value = std::make_shared<const std::string>(Getenv(name));
    if (!value->empty()) NoteLocked(r, name, *value);
    it = r.strings.emplace(std::string(name), std::move(value)).first;
  }
  // The getter holds its own shared_ptr, so the value lives as long as any getter does.
  return [p = it->second] { return *p; };
}

std::function<bool()> RegisterBool(std::string_view name) {
  Registry& r = Knobs();
  std::lock_guard lock(r.mu);
  auto it = r.bools.find(name);
  if (it == r.bools.end()) {
    std::string text = Getenv(name);
    bool v = false;
    if (text.empty()) {
      // Unset removes the name from the record. A set knob is recorded with its raw text (for
      // example "T"), whereas boolOr records "true" or "false".
      NoteLocked(r, name, "");
    } else {
      v = MustParseBool(name, text);
      NoteLocked(r, name, text);
    }
    it = r.bools.emplace(std::string(name), std::make_shared<const bool>(v)).first;
  }
  return [p = it->second] { return *p; };
}

bool boolOr(std::string_view name, bool dflt) {
  std::string text = Getenv(name);
  // An empty or unset variable returns dflt and leaves the record untouched.
  if (text.empty()) return dflt;
  bool v = MustParseBool(name, text);
  Registry& r = Knobs();
  std::lock_guard lock(r.mu);
  // For example OV_X=1 is recorded as "true".
  NoteLocked(r, name, v ? "true" : "false");
  return v;
}

bool Bool(std::string_view name) { return boolOr(name, false); }

std::string IPCVersion() {
  // Read through String, so a fake version is noted in the record whenever it is set.
  std::string fake = String("OV_DEBUG_FAKE_IPC_VERSION");
  if (!fake.empty()) return fake;
  return version::Long();
}

std::map<std::string, std::string> SetKnobs() {
  Registry& r = Knobs();
  std::lock_guard lock(r.mu);
  // The copy is taken under the lock, so the caller gets a snapshot that later reads do not
  // change.
  return std::map<std::string, std::string>(r.set.begin(), r.set.end());
}

}  // namespace orvane::envknob
