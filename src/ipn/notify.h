// One message of the notification stream. Every member is optional and
// carries only what changed: handlers test presence, not truth.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ipn/client_version.h"
#include "ipn/engine_status.h"
#include "ipn/prefs_view.h"
#include "ipn/state.h"
#include "types/jsoncodec/type.h"
#include "types/netmap/network_map.h"

namespace orvane::ipn {

// Members in JSON order. Absent members are written as null, except those
// marked "left out when absent". "IncomingFiles" (partial transfers) is not
// kept: the tray program ignores it.
struct Notify {
  static constexpr std::string_view kGoTypeName = "ipn.Notify";

  std::optional<std::string> Version;                 // daemon version
  std::optional<std::string> ErrMessage;              // a backend error
  std::optional<jsoncodec::Empty> LoginFinished;      // empty object
  std::optional<ipn::State> State;
  std::optional<PrefsView> Prefs;
  std::shared_ptr<const netmap::NetworkMap> NetMap;   // null: absent
  std::optional<EngineStatus> Engine;
  std::optional<std::string> BrowseToURL;
  std::optional<std::string> BackendLogID;
  std::optional<jsoncodec::Empty> FilesWaiting;       // left out when absent
  std::optional<uint16_t> LocalTCPPort;               // left out when absent
  std::optional<ipn::ClientVersion> ClientVersion;    // left out when absent
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::Notify> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
