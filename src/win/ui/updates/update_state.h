// The update checker's state, reached only through the checker's lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "version/version.h"

namespace orvane::ui {

// The package server's base address: the environment knob OV_UPDATE_FEED_URL
// when set, else the vendor's server; trailing "/" removed.
std::string updateFeedBaseURL();

// Shared by the poll timer and the application's end: once the application
// stops, a timer that fires no longer starts a poll (the application waits
// only for tasks started before it stopped).
struct updatePollGuard {
  std::mutex mu;
  bool alive = true;
};

struct updateState {
  // Newest version known; empty until the first success, never empty again.
  std::string latestVersion;
  // Download address of that version's installer; may be empty.
  std::string latestInstaller;
  // The pending poll; at most one exists.
  std::unique_ptr<base::Timer> t;

  // Read once when the application is made, only read afterwards.
  std::string currentVersion = version::Short();
  std::string track = std::string(version::Track());
  std::string feedBaseURL = updateFeedBaseURL();

  std::shared_ptr<updatePollGuard> guard = std::make_shared<updatePollGuard>();
  base::OnDoneRegistration stopRegistration;
  bool stopRegistration_set = false;
};

}  // namespace orvane::ui
