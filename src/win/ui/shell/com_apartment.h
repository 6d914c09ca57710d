// COM for the calling thread, as the shell needs it: ShellExecute may hand
// the work to COM objects (URL handlers among them) that fail on a thread
// without an apartment. The owner enters a single-threaded apartment and
// leaves it when it goes, so every entry is balanced; a thread already in a
// multithreaded apartment keeps it (and nothing is left to undo). On the
// thread that made it only; no-op off Windows.
#pragma once

namespace orvane::ui {

class comApartment {
 public:
  comApartment();
  ~comApartment();
  comApartment(const comApartment&) = delete;
  comApartment& operator=(const comApartment&) = delete;

  // True when this owner entered COM (and will leave it).
  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

}  // namespace orvane::ui
