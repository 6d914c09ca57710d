/*
 * Makes a bug-report marker and shows it, with instructions, in Notepad. bugReport hands the work
 * to a background task. runBugReport asks the daemon for a marker and falls back to
 * localBugMarker. It then writes bugReportText into a temporary file and opens that file.
 */
#include "win/ui/updates/bug_report.h"

#include <random>

#include "base/format.h"
#include "base/strings.h"
#include "client/local_client.h"
#include "envknob/envknob.h"
#include "win/ui/app.h"
#include "win/ui/error_box.h"
#include "win/ui/shell/temp_file.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {

constexpr base::Duration kBugReportTimeout = 3s;

}  // namespace

std::string supportEmail() {
  std::string email = envknob::String(kSupportEmailKnob);
  // An empty or unset knob gives the default address.
  return email.empty() ? std::string(kDefaultSupportEmail) : email;
}

std::string randHex(int n) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    // Each byte is the low eight bits of one 64-bit draw from a per-thread generator that is
    // seeded once. Example: n = 8 gives 16 digits.
    auto b = static_cast<unsigned>(rng() & 0xff);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xf]);
  }
  return out;
}

std::string localBugMarker(std::string_view logid, base::Time now) {
  base::Time::Civil c = now.CivilAt(0);
  std::string stamp = base::Sprintf("%04d%02d%02d%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return base::Sprintf("BUG-%v-%v-frontend%v", logid, stamp, randHex(8));
}

std::string bugReportText(std::string_view marker, std::string_view email) {
  return base::Sprintf("Bugreport marker created:\r\n\r\n\t%s\r\n\r\nEmail that to %s with a description of the problem.\r\n",
                       marker, email);
}

void app::bugReport() {
  // Waiting for the daemon and then for Notepad would freeze the tray; the
  // work runs beside the UI thread instead.
  goTask([this] { runBugReport(); });
}

void app::runBugReport() {
  // The timeout is derived from stopContext, so exit also cuts the daemon call short. cancel runs
  // as soon as the call returns.
  auto [ctx, cancel] = base::Context::WithTimeout(stopContext(), kBugReportTimeout, clock());
  client::BugReportOptions opts;
  opts.Note = "from-win-ui";
  auto got = localClient().BugReportWithOpts(ctx, opts);
  cancel();
  std::string marker;
  if (got) {
    marker = std::string(base::TrimSpace(*got));
  } else {
    Logf("error contacting orvaned: %v", got.error());
    marker = localBugMarker(logid, clock().Now());
  }
  // When the file cannot be created, an error box is shown and nothing is written or opened.
  auto file = createTempFile("bugreport-", ".txt");
  if (!file) {
    errorMsgBox(mw.get(), "%s", file.error());
    return;
  }
  // The marker also goes to this program's own log.
  Logf("%s", marker);
  (void)(*file)->Write(bugReportText(marker, supportEmail()));
  (void)(*file)->Close();
  // Exit does not wait for the user to close Notepad.
  (void)runNotepad(stopContext(), (*file)->path());
}

}  // namespace orvane::ui
