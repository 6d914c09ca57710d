/*
 * Every reader goes through ReadLogged, which queries HKEY_LOCAL_MACHINE, logs failures other than
 * not-found and passes them on; the typed readers then check type and size, log a mismatch the
 * same way, and decode the stored bytes. The public getters turn any failure into the caller's
 * default, and the policy getter tries the policy key before the settings key. The log function is
 * process-wide state behind a mutex.
 */
#include "util/winutil/registry.h"

#include <mutex>

#include "base/stdlog.h"
#include "base/utf.h"
#include "util/winutil/registry_value.h"

namespace orvane::winutil {
namespace {

struct LogSink {
  std::mutex mu;
  base::Logf logf;
};

LogSink& Sink() {
  // Never deleted, so logging during process exit still finds it.
  static LogSink* sink = new LogSink;  // used until the very end of the process
  return *sink;
}

// Returns a copy taken under the lock, so logging runs without holding it and a concurrent
// SetRegistryLogf cannot swap the function mid-call.
base::Logf CurrentLogf() {
  LogSink& s = Sink();
  std::lock_guard lock(s.mu);
  // The standard logger ends in the uploaded logs once the log policy
  // exists, so an administrator's mistake in a policy leaves a trace there.
  return s.logf ? s.logf : base::stdlog::AsLogf();
}

bool IsNotFound(const base::Error& err) { return base::OsCode(err) == kErrorFileNotFound; }

// Reads a value, logging every failure other than "not found" with the
// given reader name ("GetStringValue" / "GetIntegerValue").
base::Result<RegValue> ReadLogged(std::string_view key_path, std::string_view name,
                                  std::string_view reader) {
  auto v = QueryRegValue(RegRoot::kLocalMachine, key_path, name);
  if (v) return *v;
  const RegFailure& f = v.error();
  if (!IsNotFound(f.error)) {
    // Only an open failure names the key path; a read failure names the value, under the reader's
    // name.
    if (f.stage == RegFailure::Stage::kOpenKey) {
      base::Log(CurrentLogf(), "registry.OpenKey(%v): %v", key_path, f.error);
    } else if (reader == "GetStringValue") {
      base::Log(CurrentLogf(), "registry.GetStringValue(%v): %v", name, f.error);
    } else {
      base::Log(CurrentLogf(), "registry.GetIntegerValue(%v): %v", name, f.error);
    }
  }
  return base::Fail(f.error);
}

std::string DecodeText(std::string_view data) {
  std::u16string w;
  // Takes two bytes per unit, low byte first, and ignores an odd final byte: 41 00 42 00 00 00
  // gives "AB".
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                       static_cast<unsigned char>(data[i + 1]) << 8);
    if (c == 0) break;  // the stored terminator (and anything after it)
    w.push_back(c);
  }
  return base::Utf16ToUtf8(w);
}

uint64_t DecodeNumber(std::string_view data) {
  uint64_t v = 0;
  // Reads from the last byte back so the first byte ends lowest: 01 00 00 00 gives 1.
  for (size_t i = data.size(); i > 0; --i) v = v << 8 | static_cast<unsigned char>(data[i - 1]);
  return v;
}

}  // namespace

base::Error UnexpectedTypeError() { return base::Error("unexpected key value type"); }

base::Result<std::string> getRegStringInternal(std::string_view key_path, std::string_view name) {
  auto v = ReadLogged(key_path, name, "GetStringValue");
  if (!v) return base::Fail(v.error());
  if (v->type != kRegSz && v->type != kRegExpandSz) {
    base::Error err = UnexpectedTypeError();
    base::Log(CurrentLogf(), "registry.GetStringValue(%v): %v", name, err);
    return base::Fail(err);
  }
  return DecodeText(v->data);
}

base::Result<int64_t> getRegIntegerInternal(std::string_view key_path, std::string_view name) {
  auto v = ReadLogged(key_path, name, "GetIntegerValue");
  if (!v) return base::Fail(v.error());
  base::Error err;
  if (v->type == kRegDword) {
    if (v->data.size() != 4) err = base::Error("DWORD value is not 4 bytes long");
  } else if (v->type == kRegQword) {
    if (v->data.size() != 8) err = base::Error("QWORD value is not 8 bytes long");
  } else {
    err = UnexpectedTypeError();
  }
  if (err) {
    base::Log(CurrentLogf(), "registry.GetIntegerValue(%v): %v", name, err);
    return base::Fail(err);
  }
  // A QWORD above the int64 range comes back negative.
  return static_cast<int64_t>(DecodeNumber(v->data));
}

std::string GetRegString(std::string_view name, std::string_view dflt) {
  auto v = getRegStringInternal(kSettingsKey, name);
  return v ? *v : std::string(dflt);
}

int64_t GetRegInteger(std::string_view name, int64_t dflt) {
  auto v = getRegIntegerInternal(kSettingsKey, name);
  return v ? *v : dflt;
}

std::string GetPolicyString(std::string_view name, std::string_view dflt) {
  // An empty policy text counts as read and hides the settings value; only a failed read falls
  // through.
  if (auto v = getRegStringInternal(kPolicyKey, name)) return *v;
  if (auto v = getRegStringInternal(kSettingsKey, name)) return *v;
  return std::string(dflt);
}

base::Duration GetDurationPolicy(std::string_view name, base::Duration dflt) {
  std::string text = GetPolicyString(name, "");
  // An empty text, whether from the policy key, the settings key or neither, gives dflt.
  if (text.empty()) return dflt;
  auto d = base::ParseDuration(text);
  if (!d || *d < base::Duration::zero()) return dflt;
  return *d;
}

void SetRegistryLogf(base::Logf logf) {
  LogSink& s = Sink();
  std::lock_guard lock(s.mu);
  s.logf = std::move(logf);
}

}  // namespace orvane::winutil
