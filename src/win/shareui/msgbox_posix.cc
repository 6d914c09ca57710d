#include "kivo/headless/desktop.h"
#include "win/shareui/msgboxf.h"

namespace orvane::shareui {

// The headless desktop records the box and waits for the test's answer; the
// owner is a dialog, which the desktop's box list does not track.
int showMsgBox(kivo::NativeWindow, std::string_view text) {
  return kivo::headless::Desktop::Get().ShowMsgBox(nullptr, "Orvane", std::string(text), kMsgBoxStyle);
}

}  // namespace orvane::shareui
