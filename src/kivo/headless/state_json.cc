// The state document and the commands of the control socket.
#include <boost/json.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "kivo/action.h"
#include "kivo/headless/control_server.h"
#include "kivo/headless/desktop.h"
#include "kivo/main_window.h"
#include "kivo/menu.h"
#include "kivo/msgbox.h"
#include "kivo/notify_icon.h"
#include "kivo/text_limits.h"

namespace orvane::kivo::headless {
namespace {

namespace json = boost::json;

// Reads a submenu the way a person opening it would see it: prepared first.
json::array MenuJson(Menu& menu) {
  // A disposed menu reads as an empty list.
  json::array items;
  if (menu.disposed()) return items;
  // Hidden items are listed too, with visible false.
  for (const ActionPtr& a : menu.Actions().actions()) {
    json::object o;
    o["separator"] = a->IsSeparator();
    o["visible"] = a->Visible();
    if (!a->IsSeparator()) {
      o["id"] = a->id();
      o["text"] = a->Text();
      o["tool_tip"] = a->ToolTip();
      o["enabled"] = a->Enabled();
      o["checkable"] = a->Checkable();
      o["checked"] = a->Checked();
      o["mark"] = a->ShowsCheckMark();
      o["exclusive"] = a->Exclusive();
      o["default"] = a->Default();
      o["owner_draw"] = a->OwnerDraw() != nullptr;
      if (a->Image()) o["image"] = a->Image()->Describe();
      if (a->Menu()) {
        // Preparing before reading lets a submenu filled on demand report its items, so reading
        // state can run the menu's preparation code.
        a->Menu()->PrepareToShow();
        o["submenu"] = MenuJson(*a->Menu());
      }
    }
    items.push_back(std::move(o));
  }
  return items;
}

json::object BalloonJson(const Balloon& b) {
  return json::object{{"title", b.title}, {"text", b.text}, {"kind", b.kind}, {"image", b.image},
                      {"withdrawn", b.withdrawn}};
}

// Every plain reply is one JSON object: ok true, or ok false with an error message.
std::string Reply(const base::Error& err) {
  json::object o;
  o["ok"] = !err;
  if (err) o["error"] = err.message();
  return json::serialize(o);
}

// A reply that the UI thread gives to a waiting connection thread.
struct ReplySlot {
  std::mutex mu;
  std::condition_variable_any cv;
  std::optional<std::string> reply;

  void Give(std::string text) {
    {
      std::lock_guard lock(mu);
      if (reply) return;  // the first answer stands
      reply = std::move(text);
    }
    // Notified after unlocking so the woken thread can take the lock at once.
    cv.notify_all();
  }
  // The reply, or an error when `stop` comes first: the server is going away
  // and the loop may never run the message again.
  std::string Await(std::stop_token stop) {
    std::unique_lock lock(mu);
    // The stop_token form of wait returns false when stop is requested before any reply arrives.
    if (!cv.wait(lock, stop, [&] { return reply.has_value(); })) {
      return Reply(base::Error("kivo: the control server is stopping", base::ErrorKind::kCanceled));
    }
    return *reply;
  }
};

// Runs `fn` on the UI thread as a message of its loop and waits for its reply.
std::string OnUi(std::stop_token stop, std::string name, std::function<std::string()> fn) {
  // The slot is shared because the posted message may run after Await gave up on stop, and it
  // still needs somewhere to put its answer.
  auto slot = std::make_shared<ReplySlot>();
  Desktop::Get().Post([fn = std::move(fn), slot] { slot->Give(fn()); }, std::move(name));
  return slot->Await(stop);
}

TrayRecord* FirstIcon() {
  // Commands act on the first icon IconsByAge lists; with no icons the result is null.
  auto icons = Desktop::Get().IconsByAge();
  return icons.empty() ? nullptr : icons.front();
}

// Accepts the four names or a whole decimal number: "6" gives 6, but "6x" fails because stoi uses
// only one of its two characters.
base::Result<int> ParseButton(const std::string& word) {
  static const std::pair<const char*, int> names[] = {{"ok", kButtonOK}, {"cancel", kButtonCancel},
                                                      {"yes", kButtonYes}, {"no", kButtonNo}};
  for (auto& [name, value] : names) {
    if (word == name) return value;
  }
  // stoi throws when there are no digits or the number overflows, and either case falls through to
  // the error.
  try {
    size_t used = 0;
    int v = std::stoi(word, &used);
    if (used == word.size()) return v;
  } catch (...) {
  }
  return base::Fail(base::Error("unknown button \"" + word + "\"", base::ErrorKind::kInvalidArgument));
}

base::Result<int> ParseMouseButton(const std::string& word) {
  if (word == "left" || word == "1") return kMouseLeft;
  if (word == "right" || word == "2") return kMouseRight;
  return base::Fail(base::Error("unknown mouse button \"" + word + "\"", base::ErrorKind::kInvalidArgument));
}

std::string StripAmpersands(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An ampersand keeps the character after it, so "&&" gives "&" and "E&xit" gives "Exit"; a
    // trailing lone ampersand is dropped.
    if (s[i] == '&' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] != '&') {
      out += s[i];
    }
  }
  return out;
}

// Resolves "Text/Text" or "#2/#0" (indices into the full action lists).
base::Result<Action*> Resolve(Menu& root, const std::string& path) {
  // Each part names an item in the current menu, and each part after the first steps into the
  // previous item's submenu. For example, "File/#0" finds File by text, prepares its submenu and
  // takes that submenu's first action, with separators counted.
  Menu* menu = &root;
  Action* found = nullptr;
  std::stringstream ss(path);
  std::string part;
  bool first = true;
  while (std::getline(ss, part, '/')) {
    if (!first) {
      if (!found->Menu() || found->Menu()->disposed()) {
        return base::Fail(base::Error("\"" + found->Text() + "\" has no submenu"));
      }
      menu = found->Menu().get();
      menu->PrepareToShow();  // opened on the way, as by a person
    }
    first = false;
    found = nullptr;
    const auto& actions = menu->Actions().actions();
    // A lone "#" is matched as text, since the index form needs at least one character after it.
    if (part.size() > 1 && part[0] == '#') {
      size_t index = 0;
      try {
        index = std::stoul(part.substr(1));
      } catch (...) {
        return base::Fail(base::Error("bad index \"" + part + "\""));
      }
      if (index >= actions.size()) return base::Fail(base::Error("no item at \"" + part + "\""));
      found = actions[index].get();
    } else {
      for (const ActionPtr& a : actions) {
        // Text matches either exactly or with mnemonic ampersands stripped. The first match wins,
        // and separators never match.
        if (!a->IsSeparator() && (a->Text() == part || StripAmpersands(a->Text()) == part)) {
          found = a.get();
          break;
        }
      }
      if (!found) return base::Fail(base::Error("no item \"" + part + "\""));
    }
  }
  // Only a path with no parts, such as the empty one, reaches here with nothing found.
  if (!found) return base::Fail(base::Error("empty item path"));
  return found;
}

// Refuses anything a click could not pick, then sets popup_result so the modal loop in TrackPopup
// ends and returns that id.
std::string Choose(const std::string& path) {
  Desktop& d = Desktop::Get();
  TrayRecord* rec = FirstIcon();
  if (!rec || !rec->open_menu) return Reply(base::Error("the menu is not open"));
  auto action = Resolve(*rec->open_menu, path);
  if (!action) return Reply(action.error());
  Action* a = *action;
  if (a->IsSeparator()) return Reply(base::Error("a separator cannot be chosen"));
  if (!a->Visible()) return Reply(base::Error("\"" + a->Text() + "\" is hidden"));
  if (!a->Enabled()) return Reply(base::Error("\"" + a->Text() + "\" is disabled"));
  // Items with submenus only open further levels and are never a result.
  if (a->Menu()) return Reply(base::Error("\"" + a->Text() + "\" opens a submenu"));
  d.popup_result = a->id();
  d.Notify();
  return Reply({});
}

}  // namespace

// Reads UI objects directly; ExecuteCommand calls it through OnUi so it runs on the UI thread. It
// lists icons in IconsByAge order, each with its full balloon history and context menu, then open
// message boxes and clipboard text.
std::string StateJson() {
  Desktop& d = Desktop::Get();
  json::object doc;
  json::array icons;
  for (TrayRecord* icon : d.IconsByAge()) {
    TrayRecord& rec = *icon;
    NotifyIcon* owner = rec.owner;
    json::object o;
    o["guid"] = GuidString(owner->guid());
    o["in_tray"] = rec.in_tray;
    o["visible"] = owner->Visible();
    o["icon"] = owner->Icon() ? json::value(owner->Icon()->Describe()) : json::value(nullptr);
    // 0 both for file icons and when no icon is set.
    o["icon_id"] = owner->Icon() ? owner->Icon()->resource_id() : 0;
    o["tool_tip"] = owner->ToolTip();
    o["balloon"] = rec.current ? json::value(BalloonJson(*rec.current)) : json::value(nullptr);
    json::array balloons;
    for (const Balloon& b : rec.balloons) balloons.push_back(BalloonJson(b));
    o["balloons"] = std::move(balloons);
    o["menu_open"] = rec.open_menu != nullptr;
    // Reading the menu prepares every submenu it reaches.
    o["menu"] = MenuJson(owner->ContextMenu());
    icons.push_back(std::move(o));
  }
  doc["icons"] = std::move(icons);
  json::array boxes;
  for (const PendingMsgBox& b : d.OpenMsgBoxes()) {
    boxes.push_back(json::object{{"title", b.title}, {"text", b.text}, {"style", b.style}});
  }
  doc["msgboxes"] = std::move(boxes);
  auto clip = d.ClipboardText();
  doc["clipboard"] = clip ? json::value(*clip) : json::value(nullptr);
  return json::serialize(doc);
}

// Runs on a connection thread and reads one line: a verb followed by space-separated words.
// Commands that touch UI objects go through OnUi or a posted message and wait for the reply. key,
// hold-clipboard and the button form of answer-msgbox call the Desktop directly from this thread.
std::string ExecuteCommand(const std::string& line, std::stop_token stop) {
  std::stringstream ss(line);
  std::string verb;
  ss >> verb;
  std::string rest;
  std::getline(ss, rest);
  // Only one leading space is dropped, so choose keeps inner spaces: "choose File/Save As" passes
  // "File/Save As".
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  std::vector<std::string> args;
  {
    std::stringstream as(rest);
    std::string w;
    while (as >> w) args.push_back(w);
  }
  Desktop& d = Desktop::Get();

  if (verb == "state") return OnUi(stop, "control: " + verb, [] { return StateJson(); });
  if (verb == "open-menu") {
    // Coordinates are used only when both words are given, and atoi turns non-numbers into 0.
    int x = args.size() >= 2 ? std::atoi(args[0].c_str()) : 0, y = args.size() >= 2 ? std::atoi(args[1].c_str()) : 0;
    auto slot = std::make_shared<ReplySlot>();
    // The open field tells whether the popup came up.
    auto answer = [slot](bool open) { slot->Give(json::serialize(json::object{{"ok", true}, {"open", open}})); };
    // Not OnUi: the answer has to come from inside TrackPopup's nested loop while this posted
    // message is still running.
    d.Post([x, y, answer] {
      Desktop& dd = Desktop::Get();
      TrayRecord* rec = FirstIcon();
      if (!rec) {
        answer(false);
        return;
      }
      // A menu that is already open just answers true.
      if (rec->open_menu) {
        answer(true);
        return;
      }
      // Answered from inside the popup once it is up, which is also where
      // the next commands run.
      dd.open_reply = answer;
      rec->owner->HandleContextMenuRequest(x, y);
      // If the request showed no popup, open_reply is still set, so it is cleared and answers
      // false.
      if (dd.open_reply) std::exchange(dd.open_reply, nullptr)(false);  // not shown
    }, "control: open-menu");
    return slot->Await(stop);
  }
  if (verb == "close-menu") {
    return OnUi(stop, "control: " + verb, [] {
      TrayRecord* rec = FirstIcon();
      if (!rec || !rec->open_menu) return Reply(base::Error("the menu is not open"));
      // 0 ends the modal loop with no item chosen.
      Desktop::Get().popup_result = 0;
      Desktop::Get().Notify();
      return Reply({});
    });
  }
  if (verb == "choose") {
    // Checked here so an empty path never reaches the UI thread.
    if (rest.empty()) return Reply(base::Error("choose needs an item path"));
    return OnUi(stop, "control: " + verb, [rest] { return Choose(rest); });
  }
  if (verb == "mouse-down" || verb == "mouse-up" || verb == "click") {
    if (args.empty()) return Reply(base::Error(verb + " needs a button"));
    auto button = ParseMouseButton(args[0]);
    if (!button) return Reply(button.error());
    // Coordinates are used only when both follow the button.
    int x = args.size() >= 3 ? std::atoi(args[1].c_str()) : 0, y = args.size() >= 3 ? std::atoi(args[2].c_str()) : 0;
    return OnUi(stop, "control: " + verb, [verb, b = *button, x, y] {
      TrayRecord* rec = FirstIcon();
      if (!rec) return Reply(base::Error("there is no tray icon"));
      // click sends down then up; mouse-down and mouse-up each send one event.
      if (verb != "mouse-up") rec->owner->HandleMouse(true, x, y, b);
      if (verb != "mouse-down") rec->owner->HandleMouse(false, x, y, b);
      return Reply({});
    });
  }
  if (verb == "click-balloon") {
    return OnUi(stop, "control: " + verb, [] {
      TrayRecord* rec = FirstIcon();
      if (!rec || !rec->current) return Reply(base::Error("no balloon is shown"));
      // Cleared before the handler so that a balloon the handler shows becomes current and stays
      // current.
      rec->current.reset();
      rec->owner->HandleBalloonClicked();
      return Reply({});
    });
  }
  if (verb == "answer-msgbox") {
    if (args.empty()) return Reply(base::Error("answer-msgbox needs a button"));
    // help is handled on the UI thread by the owner OldestMsgBoxOwner returns; any other word
    // answers the box directly from this thread.
    if (args[0] == "help") {
      MainWindow* owner = d.OldestMsgBoxOwner();
      if (!owner) return Reply(base::Error("no message box with an owner is open"));
      return OnUi(stop, "control: " + verb, [owner] {
        bool handled = owner->HandleHelpRequest();
        return json::serialize(json::object{{"ok", true}, {"handled", handled}});
      });
    }
    auto button = ParseButton(args[0]);
    if (!button) return Reply(button.error());
    d.Answer(*button);
    return Reply({});
  }
  if (verb == "taskbar-created") {
    // The shell restarted: it lost every icon and tells the programs.
    return OnUi(stop, "control: " + verb, [] {
      auto& tray = Desktop::Get().tray;
      // Every record is marked out of the tray before any handler runs. Owners are copied first
      // because a handler may add or remove records while the loop walks them.
      for (auto& [owner, rec] : tray) rec.in_tray = false;
      std::vector<NotifyIcon*> owners;
      for (auto& [owner, rec] : tray) owners.push_back(owner);
      for (NotifyIcon* owner : owners) owner->HandleTaskbarCreated();
      return Reply({});
    });
  }
  if (verb == "key") {
    if (args.size() != 2 || (args[1] != "down" && args[1] != "up")) return Reply(base::Error("usage: key <vk> down|up"));
    // The key code goes through atoi, so a non-number gives 0.
    d.SetKeyDown(std::atoi(args[0].c_str()), args[1] == "down");
    return Reply({});
  }
  if (verb == "hold-clipboard") {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return Reply(base::Error("usage: hold-clipboard on|off"));
    d.SetClipboardHeld(args[0] == "on");
    return Reply({});
  }
  if (verb == "exit") {
    return OnUi(stop, "control: " + verb, [] {
      // Copied because HandleClose may destroy the window, which removes it from the list.
      auto windows = Desktop::Get().main_windows;
      if (windows.empty()) return Reply(base::Error("there is no main window"));
      // Only the first main window is asked to close.
      windows.front()->HandleClose();
      return Reply({});
    });
  }
  return Reply(base::Error("unknown command \"" + verb + "\""));
}

}  // namespace orvane::kivo::headless
