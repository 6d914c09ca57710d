// Makes the device finder's rows off the UI thread: for a large network
// map they take longer than a frame to make. Request hands a map to a
// background task, which makes its rows and posts them back to the UI
// thread, where Ready receives them. The newest request wins:
// - a request while a build runs waits (only the newest waiting one is
//   kept) and starts once that build's rows are back; those rows, of an
//   older map, are then dropped instead of shown;
// - Cancel drops what runs and what waits.
// So Ready only ever receives the rows of the newest request, and a burst
// of maps costs at most two builds.
//
// The builder may go away while a build runs (the window closed, the
// application ending): the task holds the map and a weak reference only, so
// the rows it posts find nobody and are dropped. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/time.h"
#include "kivo/main_window.h"
#include "types/netmap/network_map.h"
#include "win/ui/finder/finder_rows.h"

namespace orvane::ui {

class FinderRowsBuilder {
 public:
  struct Deps {
    // Runs a function on a background task; every task must end before
    // `window` goes (the application waits for its tasks).
    std::function<void(std::function<void()>)> goTask;
    // Where the rows come back (its Synchronize queue; once it is disposed
    // they are dropped).
    kivo::MainWindow* window = nullptr;
  };
  using Ready = std::function<void(std::shared_ptr<const FinderRows>)>;

  FinderRowsBuilder(Deps deps, Ready ready);
  ~FinderRowsBuilder();
  FinderRowsBuilder(const FinderRowsBuilder&) = delete;
  FinderRowsBuilder& operator=(const FinderRowsBuilder&) = delete;

  // Makes the rows of `nm` (null: none) as of `now`, superseding every
  // earlier request. `nm` must never change (the daemon's maps do not).
  void Request(std::shared_ptr<const netmap::NetworkMap> nm, base::Time now);
  // Drops every request not yet delivered.
  void Cancel();
  // Lets go of `rows`: many are freed on a background task (tens of
  // thousands of strings take milliseconds to free), a few here.
  void Release(std::shared_ptr<const FinderRows> rows);
  // True while rows are on their way to Ready.
  bool Busy() const { return running_; }

 private:
  struct Job {
    std::shared_ptr<const netmap::NetworkMap> nm;
    base::Time now;
  };
  void Start(Job job);
  void Landed(uint64_t generation, std::shared_ptr<const FinderRows> rows);

  Deps deps_;
  Ready ready_;
  uint64_t generation_ = 0;  // of the newest build started or cancelled
  bool running_ = false;     // build `generation_` runs and its rows are wanted
  std::optional<Job> waiting_;
  // What the posted rows look for: gone with the builder.
  std::shared_ptr<FinderRowsBuilder*> self_;
};

}  // namespace orvane::ui
