// Traffic counters of the daemon's engine. Other members the daemon writes
// (live relay count, per-peer statistics) are ignored.
#pragma once

#include <cstdint>

#include "types/jsoncodec/type.h"

namespace orvane::ipn {

struct EngineStatus {
  static constexpr std::string_view kGoTypeName = "ipn.EngineStatus";

  int64_t RBytes = 0;  // "RBytes": bytes received
  int64_t WBytes = 0;  // "WBytes": bytes sent
  int32_t NumLive = 0;  // "NumLive": peers with live connections

  bool operator==(const EngineStatus&) const = default;
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::EngineStatus> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
