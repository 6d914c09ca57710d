/*
 * Backs each Dialog with an in-memory window that only stores its position and size and reports 96
 * DPI. Construction and destruction add and remove the Dialog in a process-wide list under its
 * mutex, so the list holds the live dialogs in creation order; Dialogs returns a copy. Modal loops
 * and waking go through the shared Desktop.
 */
#include "kivo/dialog.h"

#include <algorithm>
#include <mutex>

#include "kivo/headless/desktop.h"
#include "kivo/headless/dialogs.h"

namespace orvane::kivo {
namespace {

// The stand-in's windows have no frame: the window is its client area.
class HeadlessDialog final : public NativeDialog {
 public:
  explicit HeadlessDialog(Dialog* owner) : owner_(owner) {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(owner_);
  }
  ~HeadlessDialog() override {
    std::lock_guard lock(RegistryMutex());
    std::erase(Registry(), owner_);
  }

  // Guarded: tests play several /push processes on threads of one desktop.
  static std::vector<Dialog*>& Registry() {
    static auto* dialogs = new std::vector<Dialog*>;
    return *dialogs;
  }
  static std::mutex& RegistryMutex() {
    static auto* mu = new std::mutex;
    return *mu;
  }

  NativeWindow Handle() const override { return owner_; }
  void SetTitle(std::string_view) override {}
  // Both size setters write the one size_, so ClientRect always matches WindowBounds in extent.
  void SetWindowSize(Size px, bool) override { size_ = px; }
  void SetClientSize(Size px) override { size_ = px; }
  Rect ClientRect() const override { return {0, 0, size_.width, size_.height}; }
  int Dpi() const override { return 96; }
  void Show(bool) override {}
  // origin_ is a Size whose width holds x and whose height holds y.
  Rect WindowBounds() const override { return {origin_.width, origin_.height, size_.width, size_.height}; }
  void SetWindowBounds(const Rect& px) override {
    origin_ = {px.x, px.y};
    size_ = {px.width, px.height};
  }
  void RunModal(const std::function<bool()>& done) override { headless::Desktop::Get().RunModal(done); }
  // Bumping the desktop's notify counter makes a RunModal loop re-check its done() condition.
  void Wake() override { headless::Desktop::Get().Notify(); }

 private:
  Dialog* owner_;
  Size origin_;  // x, y
  Size size_;
};

}  // namespace

base::Result<std::unique_ptr<NativeDialog>> CreateNativeDialog(Dialog* dialog) {
  return std::unique_ptr<NativeDialog>(std::make_unique<HeadlessDialog>(dialog));
}

namespace headless {
std::vector<Dialog*> Dialogs() {
  std::lock_guard lock(HeadlessDialog::RegistryMutex());
  return HeadlessDialog::Registry();
}
}  // namespace headless

}  // namespace orvane::kivo
