#include "win/ui/finder/rows_builder.h"

#include "kivo/ui_thread.h"

namespace orvane::ui {

namespace {

// Below this many rows a set is freed faster than a task starts.
constexpr int kRowsFreedInBackground = 2000;

}  // namespace

FinderRowsBuilder::FinderRowsBuilder(Deps deps, Ready ready)
    : deps_(std::move(deps)), ready_(std::move(ready)), self_(std::make_shared<FinderRowsBuilder*>(this)) {}

FinderRowsBuilder::~FinderRowsBuilder() { kivo::CheckUiThread(); }

void FinderRowsBuilder::Request(std::shared_ptr<const netmap::NetworkMap> nm, base::Time now) {
  kivo::CheckUiThread();
  if (running_) {
    waiting_ = Job{std::move(nm), now};
    return;
  }
  Start(Job{std::move(nm), now});
}

void FinderRowsBuilder::Cancel() {
  kivo::CheckUiThread();
  ++generation_;
  running_ = false;
  waiting_.reset();
}

void FinderRowsBuilder::Release(std::shared_ptr<const FinderRows> rows) {
  kivo::CheckUiThread();
  // Only the last holder frees; the set is read-only, so any thread may.
  if (!rows || rows->size() < kRowsFreedInBackground || rows.use_count() > 1) return;
  deps_.goTask([rows = std::move(rows)]() mutable { rows.reset(); });
}

void FinderRowsBuilder::Start(Job job) {
  running_ = true;
  const uint64_t generation = ++generation_;
  std::weak_ptr<FinderRowsBuilder*> weak = self_;
  kivo::MainWindow* window = deps_.window;
  deps_.goTask([job = std::move(job), weak = std::move(weak), window, generation]() mutable {
    std::shared_ptr<const FinderRows> rows = FinderRows::Make(std::move(job.nm), job.now);
    // Locked on the UI thread only, where the builder also goes away.
    window->Synchronize(
        [weak = std::move(weak), generation, rows = std::move(rows)]() mutable {
          if (auto self = weak.lock()) (*self)->Landed(generation, std::move(rows));
        },
        "device finder: rows");
  });
}

void FinderRowsBuilder::Landed(uint64_t generation, std::shared_ptr<const FinderRows> rows) {
  kivo::CheckUiThread();
  if (generation != generation_ || !running_) {
    Release(std::move(rows));  // superseded
    return;
  }
  running_ = false;
  if (waiting_) {
    // A newer map came meanwhile: these rows are already stale.
    Job next = std::move(*waiting_);
    waiting_.reset();
    Start(std::move(next));
    Release(std::move(rows));
    return;
  }
  if (ready_) ready_(std::move(rows));
}

}  // namespace orvane::ui
