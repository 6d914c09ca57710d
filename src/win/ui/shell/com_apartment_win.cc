#include "win/ui/shell/com_apartment.h"

#include "base/win/windows_lean.h"

#include <objbase.h>

namespace orvane::ui {

comApartment::comApartment() {
  // S_FALSE (already in this apartment) must be balanced too; a thread in
  // another apartment (RPC_E_CHANGED_MODE) is left as it is.
  HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  entered_ = SUCCEEDED(hr);
}

comApartment::~comApartment() {
  if (entered_) ::CoUninitialize();
}

}  // namespace orvane::ui
