// /push for real under Wine: orvane-ipn.exe processes hand their paths to
// one send window over the cross-process message, the window is read back
// and a device chosen as a person would, and the peer file API stand-in on
// loopback receives the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "base/format.h"
#include "base/utf.h"
#include "e2e/push/send_window_reader.h"
#include "e2e/win32/msgbox.h"
#include "e2e/win32/wait.h"
#include "e2e/win32_app/app_fixture.h"
#include "servers/peer_api.h"
#include "servers/sha256.h"

namespace orvane::e2e::push {
namespace {

using namespace std::chrono_literals;
using testing::PeerApiServer;
using testing::PeerBehavior;
using win32::PollUntil;
using win32app::Process;

constexpr char kSendTitle[] = "Send with Orvane";

// Devices online, offline and of unknown state, all at the stand-in.
std::string Scenario(const std::string& peer_url) {
  // Builds one FileTargets entry. `online` is pasted in raw after ComputedNameWithHost, so passing
  // "" leaves the Online key out entirely, which is how the tablet ends up with no online state.
  // Every entry shares the same PeerAPIURL, so whichever device is clicked, the uploads reach this
  // test's peer server.
  auto target = [&](int id, const char* name, const char* online) {
    return base::Sprintf(
        R"({"Node": {"ID": %d, "StableID": "n%d", "Name": "%s.orvnet.example.", "ComputedName": "%s",)"
        R"( "ComputedNameWithHost": "%s"%s}, "PeerAPIURL": "%s"})",
        id, id, name, name, name, online, peer_url);
  };
  // The entry order here (laptop, phone, tablet, IDs 2 to 4) is the device order the first test
  // expects in the window. Only the laptop is marked online, so only its button should be enabled.
  return base::Sprintf(R"({"State": 6, "FileTargets": [%s, %s, %s]})", target(2, "laptop", R"(, "Online": true)"),
                       target(3, "phone", R"(, "Online": false)"), target(4, "tablet", ""));
}

// Writes `size` bytes of a fixed pseudo-random pattern; gives their SHA-256.
std::string WriteFile(const std::wstring& path, size_t size, uint32_t seed) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  testing::Sha256 hash;
  // A single 1 MiB buffer is reused for every block. For example, 100 MiB is written as 100 full
  // blocks, and 70000 bytes as one partial block.
  std::string block(1 << 20, '\0');
  uint32_t x = seed;
  for (size_t done = 0; done < size;) {
    const size_t n = std::min(block.size(), size - done);
    for (size_t i = 0; i < n; ++i) {
      // A linear congruential step. The top byte (x >> 24) is taken because the low bits of such a
      // generator repeat with short periods. The same seed always yields the same bytes.
      x = x * 1664525u + 1013904223u;
      block[i] = static_cast<char>(x >> 24);
    }
    out.write(block.data(), static_cast<std::streamsize>(n));
    // Only the bytes actually written are hashed, so the digest can be compared with the SHA-256
    // that the peer server records on receipt.
    hash.Update(std::string_view(block.data(), n));
    done += n;
  }
  return hash.HexDigest();
}

// Each test gets a fresh peer server, directory, pipe name and simulator, so a process from one
// test can never hand its files to another test's daemon or window.
class PushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer server has to start before the simulator, because its BaseURL is built into the
    // scenario the simulator serves. Any ASSERT failing here stops the test before its body runs.
    auto peer = PeerApiServer::Start();
    ASSERT_TRUE(peer) << peer.error().message();
    peer_ = std::move(*peer);
    auto dir = win32app::NewTestDir("push");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_ = *dir;
    pipe_ = win32app::NewPipeName("push");
    auto sim = win32app::StartSimulator(pipe_, Scenario(peer_->BaseURL()), dir_);
    ASSERT_TRUE(sim) << sim.error().message();
    sim_ = std::move(*sim);
  }

  // Starts the app with /push on this fixture's pipe and directory. On failure it records a
  // non-fatal error and returns nullptr, leaving the caller's ASSERT to stop the test.
  std::unique_ptr<Process> Push(const std::wstring& path) {
    win32app::ProcessOptions opts = win32app::AppOptions(pipe_, dir_);
    opts.args = {L"/push", path};
    opts.working_dir = dir_;
    auto p = Process::Start(win32app::AppProgram(), std::move(opts));
    EXPECT_TRUE(p) << p.error().message();
    return p ? std::move(*p) : nullptr;
  }

  // The process among `procs` that shows the send window, and the window.
  std::pair<Process*, HWND> WaitForSendWindow(const std::vector<Process*>& procs) {
    // Stays {nullptr, nullptr} if no process shows the window within 60 s. The first process found
    // showing it is taken as the window's owner.
    std::pair<Process*, HWND> found{nullptr, nullptr};
    EXPECT_TRUE(PollUntil(60s, "the send window", [&] {
      for (Process* p : procs) {
        if (HWND w = FindDialog(p->pid(), kSendTitle, true)) {
          found = {p, w};
          return true;
        }
      }
      return false;
    }));
    return found;
  }

  // Re-reads the window until `ok` accepts the view. The last view read is returned even on
  // timeout, so callers' later checks report what was actually seen.
  SendWindowView WaitForView(HWND w, const std::function<bool(const SendWindowView&)>& ok) {
    SendWindowView v;
    EXPECT_TRUE(PollUntil(30s, "the send window's expected contents", [&] {
      v = ReadSendWindow(w);
      return ok(v);
    }));
    return v;
  }

  std::unique_ptr<PeerApiServer> peer_;
  std::wstring dir_;
  std::string pipe_;
  std::unique_ptr<Process> sim_;
};

TEST_F(PushTest, ThreeProcessesFillOneWindowAndTheDeviceGetsEveryByte) {
  const std::wstring small = dir_ + L"\\alpha.txt";
  const std::wstring odd = dir_ + L"\\b c#.txt";
  const std::wstring big = dir_ + L"\\big.bin";
  const std::string small_sha = WriteFile(small, 1000, 1);
  const std::string odd_sha = WriteFile(odd, 70000, 2);
  // 100 MiB, far larger than the other two files.
  const std::string big_sha = WriteFile(big, 100u << 20, 3);

  // Started back to back, as Explorer starts one per selected file.
  auto p1 = Push(small);
  auto p2 = Push(odd);
  auto p3 = Push(big);
  ASSERT_TRUE(p1 && p2 && p3);
  // It is not known in advance which process becomes the receiver. Whichever shows the window
  // first is the owner; the others must hand over their paths.
  auto [owner, window] = WaitForSendWindow({p1.get(), p2.get(), p3.get()});
  ASSERT_NE(window, nullptr) << p1->Output() << p2->Output() << p3->Output();

  SendWindowView v = WaitForView(window, [](const SendWindowView& v) {
    // The list and the title are read one after the other: wait for both.
    return v.group_titles.size() == 2 && v.group_titles[0] == "Ready to send 3 files" && v.files.size() == 3;
  });
  EXPECT_EQ(v.title, kSendTitle);
  ASSERT_EQ(v.group_titles, (std::vector<std::string>{"Ready to send 3 files", "My devices"}));
  std::vector<std::string> files = v.files;
  // Three processes race to hand over their paths, so the list order varies; it is sorted before
  // comparing.
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<std::string>{"alpha.txt", "b c#.txt", "big.bin"}));
  ASSERT_EQ(v.devices.size(), 3u);
  // Buttons come in Scenario's order.
  EXPECT_EQ(v.devices[0].text, "laptop");
  EXPECT_TRUE(v.devices[0].enabled);
  EXPECT_EQ(v.devices[1].text, "phone");
  EXPECT_FALSE(v.devices[1].enabled);  // offline
  EXPECT_EQ(v.devices[2].text, "tablet");
  EXPECT_FALSE(v.devices[2].enabled);  // online state unknown

  // The two that only handed over their file are gone.
  for (Process* p : {p1.get(), p2.get(), p3.get()}) {
    // The owner is skipped because it still holds the open window.
    if (p == owner) continue;
    auto code = p->WaitForExit();
    ASSERT_TRUE(code) << code.error().message();
    EXPECT_EQ(*code, 0u);
    // Each process that handed over its path must log the exact reply value it got from the
    // cross-process message.
    EXPECT_NE(p->Output().find("SendMessage returned 1234"), std::string::npos) << p->Output();
  }

  // Clicks the laptop, the only enabled device.
  Click(v.devices[0].window);
  HWND progress = nullptr;
  // The handle is assigned inside the lambda so it survives past the poll; the poll ends once it
  // is non-null.
  ASSERT_TRUE(PollUntil(30s, "the progress window \"Sending files to \"laptop\"\"",
                        [&] { return (progress = FindDialog(owner->pid(), "Sending files to \"laptop\"", true)); }))
      << owner->Output();
  // The full bar stays up for a second before the window closes. A machine
  // loaded enough can miss that second; then the finished uploads and the
  // clean exit below are what is left to check (the headless send tests
  // check the bar's last position exactly).
  int last = -2;
  bool full = false;
  ASSERT_TRUE(PollUntil(120s, "a full progress bar or the progress window's end", [&] {
    last = ProgressPos(progress);
    // `full` stays true once position 1000 is seen, so a window that closes afterwards still
    // counts as a full bar.
    full = full || last == 1000;
    return full || !::IsWindow(progress);
  })) << last;
  // Only printed, not failed, as the comment above explains.
  if (!full) std::cout << "the progress window closed before its full bar was seen\n";

  auto code = owner->WaitForExit(120s);
  ASSERT_TRUE(code) << code.error().message() << owner->Output();
  EXPECT_EQ(*code, 0u);
  // Waits up to 10 s for the server to record all three uploads.
  auto uploads = peer_->WaitForUploads(3, 10s);
  ASSERT_EQ(uploads.size(), 3u);
  std::map<std::string, std::string> got;
  for (const auto& u : uploads) {
    EXPECT_TRUE(u.complete) << u.target;
    EXPECT_EQ(u.status, 200);
    // Uploads are keyed by request target so their arrival order does not matter. Two uploads with
    // the same target would overwrite each other and fail the map comparison.
    got[u.target] = u.sha256;
  }
  // The target percent-encodes the space as %20 and the # as %23.
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"/v0/put/alpha.txt", small_sha},
                                                     {"/v0/put/b%20c%23.txt", odd_sha},
                                                     {"/v0/put/big.bin", big_sha}}));
  // The log uses the full Name with its domain, not the ComputedName shown on the button.
  EXPECT_NE(owner->Output().find("Sending: 3 files to \"laptop.orvnet.example.\""), std::string::npos)
      << owner->Output();
}

TEST_F(PushTest, ClosingTheProgressWindowStopsTheUpload) {
  const std::wstring big = dir_ + L"\\big.bin";
  (void)WriteFile(big, 64u << 20, 4);
  // The peer is set to stall, so the upload is still running when the progress window is closed.
  peer_->SetBehavior({PeerBehavior::Kind::kStall, 1 << 20});
  auto p = Push(big);
  ASSERT_TRUE(p);
  auto [owner, window] = WaitForSendWindow({p.get()});
  ASSERT_NE(window, nullptr) << p->Output();
  SendWindowView v = WaitForView(window, [](const SendWindowView& v) {
    return !v.group_titles.empty() && v.group_titles[0] == "Ready to send 1 file" && !v.devices.empty();
  });
  ASSERT_EQ(v.group_titles[0], "Ready to send 1 file");
  Click(v.devices[0].window);
  // Closing before the stall is reached could race an upload that finishes on its own.
  ASSERT_TRUE(peer_->WaitForStall(60s));
  HWND progress = FindDialog(p->pid(), "Sending files to \"laptop\"", true);
  ASSERT_NE(progress, nullptr);
  // The send window is hidden while sending.
  EXPECT_EQ(FindDialog(p->pid(), kSendTitle, true), nullptr);
  ::PostMessageW(progress, WM_CLOSE, 0, 0);

  auto box = win32::WaitForMessageBox(p->pid(), 60s);
  ASSERT_TRUE(box) << box.error().message() << p->Output();
  EXPECT_EQ(box->title, "Orvane");
  EXPECT_EQ(box->text, "You canceled the file transfer.");
  ASSERT_FALSE(win32::PressMessageBoxButton(*box, IDOK));
  // Then the send window closes and the process ends.
  auto code = p->WaitForExit(60s);
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, 0u);

  // Releasing the stall lets the cut-off request end, so the server records it. Fewer bytes
  // received than declared shows the transfer really stopped.
  peer_->Release();
  auto uploads = peer_->WaitForUploads(1, 30s);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_FALSE(uploads[0].complete);
  EXPECT_LT(uploads[0].received, uploads[0].declared);
}

TEST_F(PushTest, AFailedTransferBringsTheWindowBackAndANewPushOpensAnother) {
  const std::wstring file = dir_ + L"\\note.txt";
  (void)WriteFile(file, 5000, 5);
  // The peer answers 403 with the body "quota exceeded"; the expected box text shows both the
  // status line and the body.
  peer_->SetBehavior({PeerBehavior::Kind::kFail, 0, 403, "quota exceeded"});
  auto p = Push(file);
  ASSERT_TRUE(p);
  auto [owner, window] = WaitForSendWindow({p.get()});
  ASSERT_NE(window, nullptr) << p->Output();
  SendWindowView v = WaitForView(window, [](const SendWindowView& v) { return v.files.size() == 1 && !v.devices.empty(); });
  Click(v.devices[0].window);

  auto box = win32::WaitForMessageBox(p->pid(), 60s);
  ASSERT_TRUE(box) << box.error().message() << p->Output();
  EXPECT_EQ(box->title, "Orvane");
  EXPECT_EQ(box->text, "An error was encountered transferring the file:\r\n403 Forbidden\nquota exceeded");
  ASSERT_FALSE(win32::PressMessageBoxButton(*box, IDOK));
  // The window is back with its list, and can send again.
  ASSERT_TRUE(PollUntil(30s, "the send window back after the error box",
                        [&] { return FindDialog(p->pid(), kSendTitle, true) != nullptr; }));
  // The same HWND still works, so the window was hidden and shown again rather than recreated.
  EXPECT_EQ(ReadSendWindow(window).files, std::vector<std::string>{"note.txt"});

  // Its receiver is gone: the next /push opens a window of its own.
  auto q = Push(file);
  ASSERT_TRUE(q);
  auto [second_owner, second] = WaitForSendWindow({q.get()});
  ASSERT_NE(second, nullptr) << q->Output();
  SendWindowView w = WaitForView(second, [](const SendWindowView& v) { return v.files.size() == 1; });
  EXPECT_EQ(w.group_titles[0], "Ready to send 1 file");
  EXPECT_EQ(ReadSendWindow(window).files.size(), 1u);

  // Both windows are closed, and both processes must then exit with 0.
  for (HWND h : {window, second}) ::PostMessageW(h, WM_CLOSE, 0, 0);
  for (Process* proc : {p.get(), q.get()}) {
    auto code = proc->WaitForExit(60s);
    ASSERT_TRUE(code) << code.error().message();
    EXPECT_EQ(*code, 0u);
  }
}

TEST_F(PushTest, AnUnreachableDaemonIsReportedWithoutAWindow) {
  // A fresh pipe name that no simulator listens on.
  win32app::ProcessOptions opts = win32app::AppOptions(win32app::NewPipeName("nobody"), dir_);
  opts.args = {L"/push", dir_ + L"\\x.txt"};
  auto p = Process::Start(win32app::AppProgram(), std::move(opts));
  ASSERT_TRUE(p) << p.error().message();
  auto box = win32::WaitForMessageBox((*p)->pid(), 60s);
  ASSERT_TRUE(box) << box.error().message() << (*p)->Output();
  EXPECT_EQ(box->title, "Orvane");
  // The box text names the failed FileTargets request.
  EXPECT_TRUE(box->text.starts_with("FileTargets: ")) << box->text;
  // No send window may appear when the targets cannot be fetched.
  EXPECT_EQ(FindDialog((*p)->pid(), kSendTitle, false), nullptr);
  ASSERT_FALSE(win32::PressMessageBoxButton(*box, IDOK));
  // Only checks that the process ends; the exit code is not compared.
  auto code = (*p)->WaitForExit(60s);
  ASSERT_TRUE(code) << code.error().message();
}

}  // namespace
}  // namespace orvane::e2e::push
