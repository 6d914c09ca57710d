/*
 * Converts a Hostinfo record to and from JSON through tables of member pointers, so one loop
 * covers every member. ToJson writes the texts, then the flags, then the trailing texts, leaving
 * out empty texts and false flags. FromJson reads the same tables and skips members that are
 * missing or null. New fills a record for the running process from the version, host name, OS
 * version, environment type and knobs.
 */
#include "hostinfo/hostinfo.h"

#include <boost/json.hpp>

#include "base/format.h"
#include "envknob/envknob.h"
#include "hostinfo/system.h"
#include "version/version.h"

namespace orvane::hostinfo {
namespace {

// The processor level the program was compiled for, as the x86-64
// micro-architecture levels are named.
constexpr std::string_view kArchLevel =
#if defined(__AVX512F__)
    "v4";
#elif defined(__AVX2__)
    "v3";
#elif defined(__SSE4_2__) && defined(__POPCNT__)
    "v2";
#else
    "v1";
#endif

#if defined(__clang__)
// The string literals are joined at compile time with the compiler's own version macro.
constexpr std::string_view kToolchain = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr std::string_view kToolchain = "gcc " __VERSION__;
#else
constexpr std::string_view kToolchain = "unknown";
#endif

// The members of the record with their JSON names, in order.
struct TextMember {
  const char* name;
  // A member pointer lets the same loop read or write any string member of a Hostinfo.
  std::string Hostinfo::*field;
};
struct FlagMember {
  const char* name;
  bool Hostinfo::*field;
};
constexpr TextMember kTexts[] = {
    {"IPNVersion", &Hostinfo::IPNVersion},
    {"FrontendLogID", &Hostinfo::FrontendLogID},
    {"BackendLogID", &Hostinfo::BackendLogID},
    {"OS", &Hostinfo::OS},
    {"OSVersion", &Hostinfo::OSVersion},
    {"Container", &Hostinfo::Container},
    {"Env", &Hostinfo::Env},
    {"Distro", &Hostinfo::Distro},
    {"DistroVersion", &Hostinfo::DistroVersion},
    {"DistroCodeName", &Hostinfo::DistroCodeName},
    {"App", &Hostinfo::App},
    {"Desktop", &Hostinfo::Desktop},
    {"Package", &Hostinfo::Package},
    {"DeviceModel", &Hostinfo::DeviceModel},
    {"PushDeviceToken", &Hostinfo::PushDeviceToken},
    {"Hostname", &Hostinfo::Hostname},
};
constexpr FlagMember kFlags[] = {
    {"ShieldsUp", &Hostinfo::ShieldsUp},
    {"NoLogsNoSupport", &Hostinfo::NoLogsNoSupport},
    {"AllowsUpdate", &Hostinfo::AllowsUpdate},
};
constexpr TextMember kTrailingTexts[] = {
    {"Machine", &Hostinfo::Machine},
    {"GoArch", &Hostinfo::GoArch},
    {"GoArchVar", &Hostinfo::GoArchVar},
    {"GoVersion", &Hostinfo::GoVersion},
    {"Cloud", &Hostinfo::Cloud},
};

// Container and Desktop are optional booleans on the wire.
bool IsOptBool(std::string_view name) { return name == "Container" || name == "Desktop"; }

// An empty text is left out. Container and Desktop are written as JSON booleans: "true" becomes
// true, and any other non-empty text, such as "false" or "yes", becomes false.
void PutText(boost::json::object& o, const TextMember& m, const Hostinfo& hi) {
  const std::string& v = hi.*m.field;
  if (v.empty()) return;
  if (IsOptBool(m.name)) {
    o[m.name] = (v == "true");
  } else {
    o[m.name] = v;
  }
}

// A missing or null member leaves the field at its default. Container and Desktop are stored back
// as the text "true" or "false". A member of the wrong type is an error that names the member.
base::Error GetText(const boost::json::object& o, const TextMember& m, Hostinfo& hi) {
  auto it = o.find(m.name);
  if (it == o.end() || it->value().is_null()) return {};
  const boost::json::value& v = it->value();
  if (IsOptBool(m.name)) {
    if (!v.is_bool()) return base::Errorf("hostinfo: member %s: want a boolean", m.name);
    hi.*m.field = v.as_bool() ? "true" : "false";
    return {};
  }
  if (!v.is_string()) return base::Errorf("hostinfo: member %s: want a text", m.name);
  hi.*m.field = std::string(v.as_string());
  return {};
}

}  // namespace

std::string ToJson(const Hostinfo& hi) {
  boost::json::object o;
  for (const TextMember& m : kTexts) PutText(o, m, hi);
  for (const FlagMember& m : kFlags) {
    // Only true flags are written; a missing flag reads back as the default false.
    if (hi.*m.field) o[m.name] = true;
  }
  for (const TextMember& m : kTrailingTexts) PutText(o, m, hi);
  return boost::json::serialize(o);
}

base::Result<Hostinfo> FromJson(std::string_view json) {
  boost::system::error_code ec;
  boost::json::value doc = boost::json::parse(json, ec);
  if (ec) return base::Fail(base::Errorf("hostinfo: %s", ec.message()));
  // The top level must be an object; members that are not in the tables are ignored.
  const boost::json::object* o = doc.if_object();
  if (!o) return base::Fail(base::Error("hostinfo: want an object"));
  Hostinfo hi;
  for (const TextMember& m : kTexts) {
    // The first malformed member ends the whole decode with its error.
    if (base::Error err = GetText(*o, m, hi)) return base::Fail(err);
  }
  for (const TextMember& m : kTrailingTexts) {
    if (base::Error err = GetText(*o, m, hi)) return base::Fail(err);
  }
  for (const FlagMember& m : kFlags) {
    auto it = o->find(m.name);
    if (it == o->end() || it->value().is_null()) continue;
    if (!it->value().is_bool()) return base::Fail(base::Errorf("hostinfo: member %s: want a boolean", m.name));
    hi.*m.field = it->value().as_bool();
  }
  return hi;
}

std::string FormatOSVersion(uint32_t major, uint32_t minor, uint32_t build,
                            std::optional<uint32_t> ubr) {
  // The build is masked to its low 16 bits, so 0x10005 gives 5. For example 10, 0, 19045 with ubr
  // 3693 gives "10.0.19045.3693", while major 6 leaves out ubr, as in "6.1.7601".
  std::string v = base::Sprintf("%d.%d.%d", major, minor, build & 0xffff);
  if (major == 10 && ubr) v += base::Sprintf(".%d", *ubr);
  return v;
}

std::string GetOSVersion() {
  // Computed once, on the first call.
  static const std::string v = internal::OSVersionUncached();
  return v;
}

Hostinfo New() {
  // Static, so the knob is registered and read only on the first call to New.
  static const auto allows_update = envknob::RegisterBool("OV_ALLOW_ADMIN_CONSOLE_REMOTE_UPDATE");
  Hostinfo hi;
  hi.IPNVersion = version::Long();
  std::string host = internal::Hostname();
  // Keeps the text before the first '.', so "host1.corp.lan" gives "host1". A name without a dot
  // is kept whole, since substr with npos takes everything.
  hi.Hostname = host.substr(0, host.find('.'));
  hi.OS = "windows";
  hi.OSVersion = GetOSVersion();
  hi.Env = GetEnvType();
  hi.Package = packageTypeCached();
  hi.GoArch = "amd64";
  hi.GoArchVar = std::string(kArchLevel);
  hi.GoVersion = std::string(kToolchain);
  // Read from the environment on every call, unlike AllowsUpdate, which uses the registered value.
  hi.NoLogsNoSupport = envknob::Bool("OV_NO_LOGS_NO_SUPPORT");
  hi.AllowsUpdate = allows_update();
  return hi;
}

}  // namespace orvane::hostinfo
