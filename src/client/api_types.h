// Records of the local API that only the client decodes: waiting files and
// file targets.
#pragma once

#include <cstdint>
#include <string>

#include "types/jsoncodec/type.h"
#include "types/netmap/node.h"

namespace orvane::client {

// A received file waiting in the daemon. Members "Name", "Size".
struct WaitingFile {
  static constexpr std::string_view kGoTypeName = "apitype.WaitingFile";
  std::string Name;  // as the daemon stores it
  int64_t Size = 0;  // bytes
};

// A peer that can receive files. Members "Node", "PeerAPIURL".
struct FileTarget {
  static constexpr std::string_view kGoTypeName = "apitype.FileTarget";
  netmap::Node Node;
  std::string PeerAPIURL;  // base URL of the peer's file API
};

}  // namespace orvane::client

namespace orvane::jsoncodec {
template <>
struct TypeFor<client::WaitingFile> {
  static const Type& Get();
};
template <>
struct TypeFor<client::FileTarget> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
