// What the program tells about the machine it runs on: the Windows version,
// how it was installed, the hosting environment, and the host-information
// record of the control protocol. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::hostinfo {

// The host-information record. Every member is optional in its JSON form:
// empty texts and false flags are left out.
struct Hostinfo {
  std::string IPNVersion;
  std::string FrontendLogID;
  std::string BackendLogID;
  std::string OS;
  std::string OSVersion;
  std::string Container;  // "true" / "false" / "" (unknown)
  std::string Env;
  std::string Distro;
  std::string DistroVersion;
  std::string DistroCodeName;
  std::string App;
  std::string Desktop;  // "true" / "false" / "" (unknown)
  std::string Package;
  std::string DeviceModel;
  std::string PushDeviceToken;
  std::string Hostname;
  bool ShieldsUp = false;
  bool NoLogsNoSupport = false;
  bool AllowsUpdate = false;
  std::string Machine;
  std::string GoArch;
  std::string GoArchVar;
  std::string GoVersion;
  std::string Cloud;

  friend bool operator==(const Hostinfo&, const Hostinfo&) = default;
};

// The record as JSON, members in declaration order, empty ones left out.
std::string ToJson(const Hostinfo& hi);
// Reads a record; unknown members are ignored, missing ones stay empty.
[[nodiscard]] base::Result<Hostinfo> FromJson(std::string_view json);

// "%d.%d.%d" of major, minor and the low 16 bits of build, then ".%d" of the
// update build revision when the major number is 10 and ubr is known.
std::string FormatOSVersion(uint32_t major, uint32_t minor, uint32_t build,
                            std::optional<uint32_t> ubr);

// What the installation kind is decided from; each probe is asked at most
// once and only when the earlier rules did not match.
struct PackageProbes {
  std::function<bool(const std::string& dir)> dir_exists;
  std::function<bool(const std::string& file)> file_exists;
  std::function<int64_t()> msi_setting;        // the settings-key integer "MSI"
  std::function<std::string()> executable;     // "" when unknown
  std::function<std::string()> home_dir;       // "" when unknown
  char separator = '\\';                       // path separator of the system
};
// "choco", "msi", "scoop", "nsis" or "" (first rule that matches wins).
std::string PackageTypeWith(const PackageProbes& p);
// The probes of the running system.
PackageProbes SystemPackageProbes();

// The hosting-environment code ("kn", "lm", "hr", "az", "fg", "fly", "k8s",
// "dde", "repl" or "") from the variables getenv reports.
std::string EnvTypeWith(const std::function<std::string(std::string_view)>& getenv);

// The Windows version text of this machine ("10.0.19045.3208"), computed
// once; empty off Windows.
std::string GetOSVersion();
// The installation kind; a non-empty answer is remembered, an empty one is
// computed again next time.
std::string packageTypeCached();
// The environment code, computed once.
std::string GetEnvType();
// The record for this process.
Hostinfo New();

}  // namespace orvane::hostinfo
