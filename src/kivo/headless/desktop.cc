/*
 * Plays the operating system for headless runs through one never-freed Desktop. Its single mutex
 * and condition variable guard the message queue, the quit flag, a notify counter, message boxes,
 * answers, clipboard and keys. Post and Quit may come from any thread and wake RunLoop, which
 * records the UI thread and runs each message under the stall meter. RunModal nests a loop that
 * also wakes when Notify or Answer bumps the counter. ShowMsgBox takes a scripted answer if one is
 * queued; otherwise it lists a pending box and waits, modally on the UI thread, until Answer
 * assigns it.
 */
#include "kivo/headless/desktop.h"

#include <algorithm>

#include "kivo/stall_meter.h"

namespace orvane::kivo::headless {

Desktop& Desktop::Get() {
  static Desktop* d = new Desktop;  // the "operating system" lives for the process
  return *d;
}

void Desktop::Post(std::function<void()> message, std::string name) {
  {
    std::lock_guard lock(mu_);
    messages_.push_back(Message{std::move(message), std::move(name)});
  }
  cv_.notify_all();
}

void Desktop::Notify() {
  {
    std::lock_guard lock(mu_);
    ++notify_seq_;
  }
  cv_.notify_all();
}

void Desktop::Dispatch(Message& message) {
  if (!message.fn) return;
  StallMeter::Task task(UiStallMeter(), message.name);
  message.fn();
}

bool Desktop::IsUiThread() const { return ui_thread_ && *ui_thread_ == std::this_thread::get_id(); }

int Desktop::RunLoop(const std::function<void()>& after_dispatch) {
  {
    std::lock_guard lock(mu_);
    // A Quit made before the loop starts is forgotten here.
    quit_ = false;
    ui_thread_ = std::this_thread::get_id();
  }
  for (;;) {
    Message message;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return quit_ || !messages_.empty(); });
      if (quit_ && messages_.empty()) {
        quit_ = false;
        return quit_code_;
      }
      // A pending quit wins over queued messages, which stay queued for a later RunLoop.
      if (quit_) {
        quit_ = false;
        return quit_code_;
      }
      message = std::move(messages_.front());
      messages_.pop_front();
    }
    Dispatch(message);
    after_dispatch();
  }
}

void Desktop::RunModal(const std::function<bool()>& done) {
  StallMeter::Modal modal(UiStallMeter());
  for (;;) {
    uint64_t seq;
    {
      std::lock_guard lock(mu_);
      seq = notify_seq_;
    }
    // Taken after `seq`: a change notified later wakes the wait below.
    if (done()) return;
    Message message;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return !messages_.empty() || notify_seq_ != seq || quit_; });
      // quit_ stays set, so the outer RunLoop returns next as well.
      if (quit_) return;  // the loop ends; the modal gives up with no answer
      // What ends the modal (an answer, a choice) outranks queued messages,
      // as a closed box or menu lets no further message in.
      if (notify_seq_ != seq) continue;
      message = std::move(messages_.front());
      messages_.pop_front();
    }
    Dispatch(message);
  }
}

void Desktop::DiscardMessages() {
  std::lock_guard lock(mu_);
  messages_.clear();
}

void Desktop::AwaitQueued(size_t n) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return messages_.size() >= n; });
}

void Desktop::Quit(int code) {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
    quit_code_ = code;
  }
  cv_.notify_all();
}

std::vector<TrayRecord*> Desktop::IconsByAge() {
  std::vector<TrayRecord*> icons;
  for (auto& [owner, rec] : tray) icons.push_back(&rec);
  // Serials grow with creation, so the oldest icon comes first.
  std::sort(icons.begin(), icons.end(), [](const TrayRecord* a, const TrayRecord* b) { return a->serial < b->serial; });
  return icons;
}

int Desktop::ShowMsgBox(MainWindow* owner, std::string title, std::string text, uint32_t style) {
  int serial;
  {
    std::lock_guard lock(mu_);
    serial = ++last_serial_;
    // Answers given while no box was open are used up in order by the next boxes, which then never
    // appear in OpenMsgBoxes.
    if (!scripted_answers_.empty()) {
      int answer = scripted_answers_.front();
      scripted_answers_.pop_front();
      return answer;
    }
    boxes_.push_back(PendingMsgBox{serial, owner, std::move(title), std::move(text), style, 0});
  }
  auto answered = [&] {
    return answers_.contains(serial);
  };
  if (IsUiThread()) {
    // Like a real box: messages keep being dispatched, posted closures wait.
    RunModal([&] {
      std::lock_guard lock(mu_);
      return answered();
    });
  } else {
    std::unique_lock lock(mu_);
    cv_.wait(lock, answered);
  }
  std::lock_guard lock(mu_);
  // No answer exists when the modal loop gave up on quit; the box then returns 0.
  int answer = answers_.contains(serial) ? answers_[serial] : 0;
  answers_.erase(serial);
  std::erase_if(boxes_, [&](const PendingMsgBox& b) { return b.serial == serial; });
  return answer;
}

void Desktop::Answer(int button) {
  {
    std::lock_guard lock(mu_);
    // boxes_ is in show order, so this finds the oldest unanswered box.
    auto open = std::find_if(boxes_.begin(), boxes_.end(),
                             [&](const PendingMsgBox& b) { return !answers_.contains(b.serial); });
    if (open == boxes_.end()) {
      scripted_answers_.push_back(button);
    } else {
      answers_[open->serial] = button;
      // Bumping the counter wakes a UI-thread modal wait; other threads wait on the answer itself.
      ++notify_seq_;
    }
  }
  cv_.notify_all();
}

std::vector<PendingMsgBox> Desktop::OpenMsgBoxes() {
  std::lock_guard lock(mu_);
  std::vector<PendingMsgBox> open;
  for (const auto& b : boxes_) {
    if (!answers_.contains(b.serial)) open.push_back(b);
  }
  return open;
}

MainWindow* Desktop::OldestMsgBoxOwner() {
  auto open = OpenMsgBoxes();
  return open.empty() ? nullptr : open.front().owner;
}

base::Error Desktop::ClipboardClear() {
  std::lock_guard lock(mu_);
  // A held clipboard refuses clearing and setting, but ClipboardText still reads the old text.
  if (clipboard_held_) return base::Error("kivo: the clipboard is held by another program");
  clipboard_.reset();
  return {};
}

base::Error Desktop::ClipboardSetText(std::string text) {
  std::lock_guard lock(mu_);
  if (clipboard_held_) return base::Error("kivo: the clipboard is held by another program");
  clipboard_ = std::move(text);
  return {};
}

base::Result<std::string> Desktop::ClipboardText() {
  std::lock_guard lock(mu_);
  if (!clipboard_) return base::Fail(base::Error("kivo: no text on the clipboard", base::ErrorKind::kNotExist));
  return *clipboard_;
}

void Desktop::SetClipboardHeld(bool held) {
  std::lock_guard lock(mu_);
  clipboard_held_ = held;
}

void Desktop::SetKeyDown(int vk, bool down) {
  std::lock_guard lock(mu_);
  keys_[vk] = down;
}

bool Desktop::KeyDown(int vk) {
  std::lock_guard lock(mu_);
  auto it = keys_.find(vk);
  // Keys never set read as up.
  return it != keys_.end() && it->second;
}

}  // namespace orvane::kivo::headless
