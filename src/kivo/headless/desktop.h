// The headless stand-in for the desktop: the UI thread's message queue, the
// tray, message boxes, clipboard and keyboard, in memory. One per process
// (it plays the operating system). The control server drives it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace orvane::kivo {
class MainWindow;
class NotifyIcon;
class Menu;
}  // namespace orvane::kivo

namespace orvane::kivo::headless {

struct Balloon {
  std::string title;
  std::string text;
  int kind = 0;
  std::string image;  // Icon::Describe of the image, empty for none
  bool withdrawn = false;
};

// Per-icon record the headless notify icon keeps (UI thread).
struct TrayRecord {
  NotifyIcon* owner = nullptr;
  uint64_t serial = 0;   // creation order: the control socket acts on the oldest

  bool in_tray = false;  // false after a simulated shell restart until re-added
  std::vector<Balloon> balloons;
  std::optional<Balloon> current;
  Menu* open_menu = nullptr;  // the popup being shown
};

struct PendingMsgBox {
  int serial = 0;
  MainWindow* owner = nullptr;
  std::string title;
  std::string text;
  uint32_t style = 0;
  int answer = 0;
};

class Desktop {
 public:
  static Desktop& Get();

  // --- UI thread message queue -------------------------------------------
  // Queues a message for the UI thread's loop. Any thread. `name` names it
  // for the stall meter.
  void Post(std::function<void()> message, std::string name = "message");
  // Dispatches messages until Quit; calls after_dispatch after each one.
  int RunLoop(const std::function<void()>& after_dispatch);
  // A nested loop (message box, popup): dispatches messages until done()
  // holds, without after_dispatch. UI thread.
  void RunModal(const std::function<bool()>& done);
  // Wakes modal loops so they re-check their condition. Any thread.
  void Notify();
  void Quit(int code);
  bool IsUiThread() const;
  // Drops the messages not yet dispatched (the windows they were for are gone).
  void DiscardMessages();
  // Waits until at least `n` messages are queued (tests: a command reached
  // the UI thread's queue). Any thread but the UI thread.
  void AwaitQueued(size_t n);

  // --- tray (UI thread) ----------------------------------------------------
  std::map<NotifyIcon*, TrayRecord> tray;
  uint64_t last_icon_serial = 0;
  // The tray's records, oldest icon first.
  std::vector<TrayRecord*> IconsByAge();
  std::vector<MainWindow*> main_windows;
  // A popup is open; choose/close answers it.
  std::optional<uint16_t> popup_result;  // set to end TrackPopup
  std::function<void(bool)> open_reply;  // answers the open-menu command

  // --- message boxes (any thread) -------------------------------------------
  int ShowMsgBox(MainWindow* owner, std::string title, std::string text, uint32_t style);
  // Answers the oldest open box, or the next one shown when none is open.
  void Answer(int button);
  std::vector<PendingMsgBox> OpenMsgBoxes();
  MainWindow* OldestMsgBoxOwner();

  // --- clipboard and keyboard (any thread) ----------------------------------
  base::Error ClipboardClear();
  base::Error ClipboardSetText(std::string text);
  base::Result<std::string> ClipboardText();
  void SetClipboardHeld(bool held);
  void SetKeyDown(int vk, bool down);
  bool KeyDown(int vk);

 private:
  Desktop() = default;
  std::mutex mu_;
  std::condition_variable cv_;
  struct Message {
    std::function<void()> fn;
    std::string name;
  };
  // Runs one dispatched message as a task of the stall meter.
  static void Dispatch(Message& message);
  std::deque<Message> messages_;
  bool quit_ = false;
  int quit_code_ = 0;
  uint64_t notify_seq_ = 0;
  std::optional<std::thread::id> ui_thread_;
  int last_serial_ = 0;
  std::vector<PendingMsgBox> boxes_;
  std::map<int, int> answers_;  // serial -> answer
  std::deque<int> scripted_answers_;
  std::optional<std::string> clipboard_;
  bool clipboard_held_ = false;
  std::map<int, bool> keys_;
};

}  // namespace orvane::kivo::headless
