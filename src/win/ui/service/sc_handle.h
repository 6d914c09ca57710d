// Owner for Service Control Manager handles (OpenSCManager, OpenService,
// CreateService): closed on every path, keeping the caller's last error.
#pragma once

#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"

namespace orvane::ui {

struct ScHandleTraits {
  using Handle = SC_HANDLE;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::CloseServiceHandle(h); }
};

using UniqueScHandle = base::win::ScopedHandle<ScHandleTraits>;

}  // namespace orvane::ui
