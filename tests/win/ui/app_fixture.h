// An application object on the test thread (its UI thread) against an
// in-process daemon simulator, with every log line kept. Headless build.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/sim_fixture.h"
#include "kivo/headless/desktop.h"
#include "win/ui/app.h"

namespace orvane::ui {

class AppTest : public client::SimTest {
 protected:
  void SetUp() override {
    client::SimTest::SetUp();
    MakeApp();
  }
  void TearDown() override {
    if (app_) {
      app_->Dispose();
      app_.reset();
    }
    client::SimTest::TearDown();
  }
  void MakeApp() {
    auto a = newApp(std::string(64, 'a'), [this](const base::LogLine& l) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(l.text);
    }, appDeps{ep_.path(), nullptr});
    ASSERT_TRUE(a) << a.error().message();
    app_ = std::move(*a);
  }
  void Tray() {
    app_->loadPolicies();
    ASSERT_FALSE(app_->populateTray());
  }
  // Changes one administrator policy of the application.
  template <typename Field, typename Value>
  void SetPolicy(Field Policies::*field, Value v) {
    Policies p = app_->policies();
    p.*field = v;
    app_->setPolicies(p);
  }
  // Runs what was posted to the UI thread so far.
  void RunPosted() {
    while (app_->mw->HasPosted()) app_->mw->DrainPosted();
  }
  bool Logged(std::string_view needle) {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  int CountLogged(std::string_view needle) {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(needle) != std::string::npos;
    return n;
  }
  // The lines logged so far that contain `needle`, in order.
  std::vector<std::string> LinesWith(std::string_view needle) {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.find(needle) != std::string::npos) out.push_back(l);
    }
    return out;
  }
  kivo::headless::TrayRecord& TrayRecord() { return kivo::headless::Desktop::Get().tray.at(app_->getNI()); }
  size_t RequestsTo(std::string_view method, std::string_view target_prefix) {
    size_t n = 0;
    for (const auto& r : daemon().Requests()) n += r.method == method && r.target.starts_with(target_prefix);
    return n;
  }

  std::unique_ptr<app> app_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// A Notify carrying only a state.
inline ipn::Notify StateOnly(ipn::State s) {
  ipn::Notify n;
  n.State = s;
  return n;
}

}  // namespace orvane::ui
