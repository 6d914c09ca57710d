/*
 * Keeps one process-wide map from normalized key ids to keys, each holding values as a registry
 * type plus raw bytes. Every public call takes the tree's mutex, then works through the Locked
 * helpers, which expect the caller to hold it. Setters and the JSON loader encode texts as
 * UTF-16LE and numbers as little-endian, and Query hands those bytes back unchanged, so the
 * readers decode them exactly as on Windows. The tree is built, and the environment file loaded,
 * on first use by any call.
 */
#include "util/winutil/memory_registry.h"

#include <boost/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "base/format.h"
#include "base/hex.h"
#include "base/utf.h"

namespace orvane::winutil::memreg {
namespace {

// The system's access-denied code, which Query reports for a key marked denied.
constexpr uint32_t kErrorAccessDenied = 5;

// One key's values and its denied flag; subkeys are separate tree entries whose ids extend this
// key's id.
struct Key {
  std::map<std::string, RegValue> values;  // by lower-cased name
  bool denied = false;
};

struct Tree {
  std::mutex mu;
  std::map<std::string, Key> keys;  // by "<root>\<lower-cased path>"
};

// Folds only ASCII A to Z; other bytes, UTF-8 sequences included, are kept as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Trims leading and trailing backslashes and lower-cases the path behind the root prefix, e.g.
// HKLM with "\SOFTWARE\Orvane IPN\" gives "hklm\software\orvane ipn".
std::string KeyId(RegRoot root, std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return (root == RegRoot::kLocalMachine ? "hklm\\" : "hkcu\\") + Lower(path);
}

base::Error LoadJsonLocked(Tree& t, std::string_view json);

Tree& TheTree() {
  // The static initializer runs once while other threads wait for it, so the file is loaded
  // without taking mu: nothing else can reach the tree yet.
  static Tree* tree = [] {
    auto* t = new Tree;  // lives for the process: readers may run during exit
    if (const char* file = std::getenv("ORVANE_TEST_REGISTRY"); file && *file) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      base::Error err = in ? LoadJsonLocked(*t, ss.str())
                           : base::Errorf("cannot read %s", file);
      if (err) {
        // A broken test registry must be noticed: say so and start empty.
        std::fprintf(stderr, "ORVANE_TEST_REGISTRY %s: %s\n", file, err.message().c_str());
      }
    }
    return t;
  }();
  return *tree;
}

// Creates the key and its parents (the registry never has a key without
// its parent).
Key& EnsureKeyLocked(Tree& t, const std::string& id) {
  // Starting the search at index 5 skips the backslash that ends the root prefix, so "hklm\a\b\c"
  // creates "hklm\a" and "hklm\a\b" (try_emplace leaves existing keys and their values alone), and
  // the last line then gives "hklm\a\b\c".
  for (size_t pos = id.find('\\', 5); pos != std::string::npos; pos = id.find('\\', pos + 1)) {
    t.keys.try_emplace(id.substr(0, pos));
  }
  return t.keys[id];
}

std::string EncodeText(std::string_view value) {
  // Stores a text as the registry does: each UTF-16 unit as two bytes, low byte first, then a
  // two-byte terminator, so "A" becomes 41 00 00 00.
  std::u16string w = base::Utf8ToUtf16(value);
  std::string out;
  for (char16_t c : w) {
    out.push_back(static_cast<char>(c & 0xff));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');  // the terminating NUL the registry stores
  return out;
}

// Writes the low bytes of v, least significant first: EncodeNumber(1, 4) gives 01 00 00 00; bytes
// beyond the count are dropped.
std::string EncodeNumber(uint64_t v, size_t bytes) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

void SetLocked(Tree& t, RegRoot root, std::string_view key, std::string_view name, uint32_t type,
               std::string data) {
  EnsureKeyLocked(t, KeyId(root, key)).values[Lower(name)] = RegValue{type, std::move(data)};
}

// Strips a case-insensitive root prefix from path and sets *root; with no match both are left
// untouched. The backslash belongs to each prefix, so a bare "HKLM" is rejected.
bool ParseRoot(std::string_view& path, RegRoot* root) {
  for (auto [prefix, r] : {std::pair{"hklm\\", RegRoot::kLocalMachine},
                           std::pair{"hkey_local_machine\\", RegRoot::kLocalMachine},
                           std::pair{"hkcu\\", RegRoot::kCurrentUser},
                           std::pair{"hkey_current_user\\", RegRoot::kCurrentUser}}) {
    std::string_view p(prefix);
    if (Lower(path.substr(0, p.size())) == p) {
      path.remove_prefix(p.size());
      *root = r;
      return true;
    }
  }
  return false;
}

// A plain JSON string is REG_SZ; anything else must be an object with exactly one member, whose
// name picks the type.
base::Error ParseValue(const boost::json::value& v, uint32_t* type, std::string* data) {
  if (v.is_string()) {
    *type = kRegSz;
    *data = EncodeText(std::string_view(v.as_string()));
    return {};
  }
  const boost::json::object* o = v.if_object();
  if (!o || o->size() != 1) return base::Error("a value must be a text or an object of one member");
  const auto& [kind, inner] = *o->begin();
  if (kind == "expand_sz" && inner.is_string()) {
    *type = kRegExpandSz;
    *data = EncodeText(std::string_view(inner.as_string()));
  } else if ((kind == "dword" || kind == "qword") && (inner.is_int64() || inner.is_uint64())) {
    // A negative number becomes a huge unsigned one here, so a dword of -1 fails the range check
    // below.
    uint64_t n = inner.is_uint64() ? inner.as_uint64() : static_cast<uint64_t>(inner.as_int64());
    bool dword = kind == "dword";
    if (dword && n > 0xffffffffu) return base::Error("dword out of range");
    *type = dword ? kRegDword : kRegQword;
    *data = EncodeNumber(n, dword ? 4 : 8);
  } else if (kind == "binary" && inner.is_string()) {
    auto bytes = base::HexDecode(std::string_view(inner.as_string()));
    if (!bytes) return bytes.error();
    *type = kRegBinary;
    data->assign(bytes->begin(), bytes->end());
  } else {
    return base::Errorf("unknown value form %q", std::string_view(kind));
  }
  return {};
}

// Adds keys in document order, creating each one even when its value object is empty, and stops at
// the first bad key or value; what was added before that stays in the tree.
base::Error LoadJsonLocked(Tree& t, std::string_view json) {
  boost::system::error_code ec;
  boost::json::value doc = boost::json::parse(json, ec);
  if (ec) return base::Errorf("invalid JSON: %s", ec.message());
  const boost::json::object* keys = doc.if_object();
  if (!keys) return base::Error("the document must be an object of keys");
  for (const auto& [path_text, values] : *keys) {
    std::string_view path(path_text);
    RegRoot root;
    if (!ParseRoot(path, &root)) return base::Errorf("key %q: unknown root", std::string_view(path_text));
    const boost::json::object* vals = values.if_object();
    if (!vals) return base::Errorf("key %q: values must be an object", std::string_view(path_text));
    EnsureKeyLocked(t, KeyId(root, path));
    for (const auto& [name, v] : *vals) {
      uint32_t type = 0;
      std::string data;
      if (base::Error err = ParseValue(v, &type, &data)) {
        return base::Errorf("key %q value %q: %v", std::string_view(path_text),
                            std::string_view(name), err);
      }
      SetLocked(t, root, path, name, type, std::move(data));
    }
  }
  return {};
}

// The failure the real registry gives for a missing key or value, code 2, which the readers treat
// as silent.
base::Error NotFound() {
  return base::Error::FromOs("The system cannot find the file specified.", kErrorFileNotFound,
                             base::ErrorKind::kNotExist);
}

}  // namespace

void SetString(RegRoot root, std::string_view key, std::string_view name, std::string_view value) {
  SetRaw(root, key, name, kRegSz, EncodeText(value));
}

void SetExpandString(RegRoot root, std::string_view key, std::string_view name,
                     std::string_view value) {
  SetRaw(root, key, name, kRegExpandSz, EncodeText(value));
}

void SetDword(RegRoot root, std::string_view key, std::string_view name, uint32_t value) {
  SetRaw(root, key, name, kRegDword, EncodeNumber(value, 4));
}

void SetQword(RegRoot root, std::string_view key, std::string_view name, uint64_t value) {
  SetRaw(root, key, name, kRegQword, EncodeNumber(value, 8));
}

void SetRaw(RegRoot root, std::string_view key, std::string_view name, uint32_t type,
            std::string data) {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  SetLocked(t, root, key, name, type, std::move(data));
}

void CreateKey(RegRoot root, std::string_view key) {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  EnsureKeyLocked(t, KeyId(root, key));
}

void DeleteValue(RegRoot root, std::string_view key, std::string_view name) {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  if (auto it = t.keys.find(KeyId(root, key)); it != t.keys.end()) it->second.values.erase(Lower(name));
}

void DeleteTree(RegRoot root, std::string_view key) {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  std::string id = KeyId(root, key);
  // Not a range scan: "key name" sorts between "key" and "key\\sub".
  std::erase_if(t.keys, [&](const auto& entry) {
    const std::string& k = entry.first;
    // Once k starts with id and differs from it, k is longer, so k[id.size()] is in range;
    // "hklm\a" removes "hklm\a\b" but not "hklm\ab".
    return k == id || (k.starts_with(id) && k[id.size()] == '\\');
  });
}

void SetAccessDenied(RegRoot root, std::string_view key, bool denied) {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  // Creates the key when missing, so a denied key always exists; clearing the flag leaves the key
  // in place.
  EnsureKeyLocked(t, KeyId(root, key)).denied = denied;
}

void Clear() {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  t.keys.clear();
}

std::expected<RegValue, RegFailure> Query(RegRoot root, std::string_view key,
                                          std::string_view name) {
  using Stage = RegFailure::Stage;
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  auto it = t.keys.find(KeyId(root, key));
  // Failures come in the registry's order: a missing key fails at kOpenKey, then a denied key, and
  // only then a missing value at kReadValue.
  if (it == t.keys.end()) return std::unexpected(RegFailure{Stage::kOpenKey, NotFound()});
  if (it->second.denied) {
    return std::unexpected(RegFailure{
        Stage::kOpenKey, base::Error::FromOs("Access is denied.", kErrorAccessDenied,
                                             base::ErrorKind::kPermission)});
  }
  auto v = it->second.values.find(Lower(name));
  if (v == it->second.values.end()) return std::unexpected(RegFailure{Stage::kReadValue, NotFound()});
  return v->second;
}

base::Error LoadJson(std::string_view json) {
  Tree& t = TheTree();
  std::lock_guard lock(t.mu);
  return LoadJsonLocked(t, json);
}

// Reads the whole file before LoadJson takes the lock; a file that opens but holds bad JSON
// reports the parse error.
base::Error LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Errorf("open %s: cannot read file", path);
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadJson(ss.str());
}

}  // namespace orvane::winutil::memreg
