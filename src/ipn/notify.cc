/*
 * Registers Notify with the JSON codec: twelve members in this order. The first nine are written
 * as null when absent; FilesWaiting, LocalTCPPort and ClientVersion carry kOmitEmpty and are left
 * out instead.
 */
#include "ipn/notify.h"

#include "types/jsoncodec/record.h"

namespace orvane::jsoncodec {

const Type& TypeFor<ipn::Notify>::Get() {
  using ipn::Notify;
  // Each name here must match the member name the daemon writes, since decoding maps incoming keys
  // through this table.
  static constexpr Field kFields[] = {
      Member<&Notify::Version>("Version"),
      Member<&Notify::ErrMessage>("ErrMessage"),
      Member<&Notify::LoginFinished>("LoginFinished"),
      Member<&Notify::State>("State"),
      Member<&Notify::Prefs>("Prefs"),
      Member<&Notify::NetMap>("NetMap"),
      Member<&Notify::Engine>("Engine"),
      Member<&Notify::BrowseToURL>("BrowseToURL"),
      Member<&Notify::BackendLogID>("BackendLogID"),
      Member<&Notify::FilesWaiting>("FilesWaiting", kOmitEmpty),
      Member<&Notify::LocalTCPPort>("LocalTCPPort", kOmitEmpty),
      Member<&Notify::ClientVersion>("ClientVersion", kOmitEmpty),
  };
  static constexpr Type kType = RecordType<Notify>(Notify::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
