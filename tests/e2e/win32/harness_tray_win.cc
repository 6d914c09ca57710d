// A small tray program built on the toolkit, for the harness's own test: it
// has what the real tray program has (an icon with a GUID and a picture from
// its resources, a tool tip, a balloon, a context menu with a submenu, check
// items, a disabled item and separators, a message box on a menu choice) and
// prints one line on standard output for everything that happens to it:
//
//   ready                                   the icon is in the tray
//   mouse down|up <button> <x>,<y>          icon mouse events (1 left, 2 right)
//   balloon clicked
//   triggered <item text> checked=<0|1>     a menu choice
//   msgbox answered <button>
//   exiting                                 "E&xit" was chosen; exit code 0
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "kivo/action.h"
#include "kivo/main_window.h"
#include "kivo/menu.h"
#include "kivo/msgbox.h"
#include "kivo/notify_icon.h"

namespace orvane::e2e {
namespace {

constexpr char kGuid[] = "{6B0A1E52-4C4B-4C1B-9E0E-2A1E5D7C3F10}";
constexpr int kPictureUp = 2;      // the icon shown at start
constexpr int kPictureTunnel = 3;  // after "Show &tunnel picture"

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int Fail(const char* what, const base::Error& err) {
  std::fprintf(stderr, "harness tray: %s: %s\n", what, err.message().c_str());
  return 1;
}

class HarnessTray {
 public:
  base::Error Build() {
    auto mw = kivo::NewMainWindow("harness tray");
    if (!mw) return mw.error();
    main_ = *mw;
    auto ni = kivo::NewNotifyIconWithGUID(*kivo::ParseGuid(kGuid));
    if (!ni) return ni.error();
    icon_ = std::move(*ni);
    for (int id : {kPictureUp, kPictureTunnel}) {
      auto picture = kivo::Icon::FromResource(id);
      if (!picture) return picture.error();
      pictures_[id] = *picture;
    }
    if (base::Error err = icon_->SetIcon(pictures_[kPictureUp])) return err;
    if (base::Error err = icon_->SetToolTip("Harness: Connected. Right click for options.")) return err;
    if (base::Error err = BuildMenu()) return err;
    if (base::Error err = icon_->SetVisible(true)) return err;
    if (base::Error err = icon_->showMessage("Harness balloon", "Click this notification.", kivo::kBalloonCustom)) {
      return err;
    }
    for (auto* event : {&icon_->MouseDown(), &icon_->MouseUp()}) {
      const char* what = event == &icon_->MouseDown() ? "down" : "up";
      event->Attach([what](int x, int y, int button) {
        Say(std::string("mouse ") + what + " " + std::to_string(button) + " " + std::to_string(x) + "," +
            std::to_string(y));
      });
    }
    icon_->MessageClicked().Attach([] { Say("balloon clicked"); });
    return {};
  }

  int Run() {
    Say("ready");
    int code = main_->Run();
    (void)icon_->Dispose();
    return code;
  }

 private:
  base::Result<kivo::ActionPtr> Add(kivo::ActionList& list, const char* text) {
    kivo::ActionPtr a = kivo::NewAction();
    if (base::Error err = a->SetText(text)) return base::Fail(err);
    if (base::Error err = list.Add(a)) return base::Fail(err);
    kivo::Action* raw = a.get();
    a->Triggered().Attach([raw] {
      Say("triggered " + raw->Text() + " checked=" + (raw->Checked() ? "1" : "0"));
    });
    return a;
  }

  base::Error BuildMenu() {
    kivo::ActionList& list = icon_->ContextMenu().Actions();
    auto title = Add(list, "Harness tray 1.0");
    if (!title) return title.error();
    if (base::Error err = (*title)->SetEnabled(false)) return err;
    if (base::Error err = list.Add(kivo::NewSeparatorAction())) return err;

    auto prefs_menu = kivo::NewMenu();
    if (!prefs_menu) return prefs_menu.error();
    auto dns = Add((*prefs_menu)->Actions(), "Use &DNS settings");
    if (!dns) return dns.error();
    if (base::Error err = (*dns)->SetCheckable(true)) return err;
    auto incoming = Add((*prefs_menu)->Actions(), "Allow &incoming connections");
    if (!incoming) return incoming.error();
    if (base::Error err = (*incoming)->SetCheckable(true)) return err;
    if (base::Error err = (*incoming)->SetChecked(true)) return err;
    kivo::ActionPtr prefs = kivo::NewMenuAction(*prefs_menu);
    if (base::Error err = prefs->SetText("&Preferences")) return err;
    if (base::Error err = list.Add(prefs)) return err;

    auto ask = Add(list, "Ask a &question");
    if (!ask) return ask.error();
    (*ask)->Triggered().Attach([this] {
      int answer = kivo::MsgBox(main_.get(), "Harness question", "Apply the change?",
                                kivo::kMsgBoxYesNo | kivo::kMsgBoxIconInformation);
      Say("msgbox answered " + std::to_string(answer));
    });
    auto tunnel = Add(list, "Show &tunnel picture");
    if (!tunnel) return tunnel.error();
    (*tunnel)->Triggered().Attach([this] {
      if (base::Error err = icon_->SetIcon(pictures_[kPictureTunnel])) Fail("tunnel picture", err);
    });
    if (base::Error err = list.Add(kivo::NewSeparatorAction())) return err;
    auto exit = Add(list, "E&xit");
    if (!exit) return exit.error();
    (*exit)->Triggered().Attach([] {
      Say("exiting");
      kivo::Exit(0);
    });
    return {};
  }

  kivo::MainWindowPtr main_;
  std::unique_ptr<kivo::NotifyIcon> icon_;
  std::map<int, kivo::IconPtr> pictures_;
};

}  // namespace
}  // namespace orvane::e2e

int main() {
  orvane::e2e::HarnessTray tray;
  if (orvane::base::Error err = tray.Build()) return orvane::e2e::Fail("start", err);
  return tray.Run();
}
