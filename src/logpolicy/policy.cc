/*
 * Builds the process's log policy: finds the log directory and configuration, replaces a bad
 * configuration, assembles the uploader's settings and buffer files, then points the standard
 * logger at the uploader. Lines produced before the uploader exists go through earlyLogf into an
 * EarlyLog and are replayed as one entry at the end. Close and Shutdown drain the uploader
 * afterwards.
 */
#include "logpolicy/policy.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/format.h"
#include "base/stdlog.h"
#include "base/strings.h"
#include "envknob/envknob.h"
#include "log/filelogger/filelogger.h"
#include "logpolicy/config.h"
#include "logpolicy/config_path.h"
#include "logpolicy/console_writer.h"
#include "logpolicy/log_target.h"
#include "logpolicy/logs_dir.h"
#include "logpolicy/process_args.h"
#include "logpolicy/transport.h"
#include "logvane/filch/filch.h"
#include "logvane/stderr_writer.h"
#include "logvane/zstd_encoder.h"
#include "net/url/url.h"
#include "paths/file_ops.h"
#include "util/clientmetric/clientmetric.h"
#include "version/cmd_name.h"
#include "version/executable.h"
#include "version/version.h"

namespace orvane::logpolicy {
namespace {

// What is logged before the uploader exists; sent as one entry once it does.
class EarlyLog {
 public:
  // Each appended text ends with a newline, so Take yields one block of lines.
  void Append(std::string_view text) {
    std::lock_guard lock(mu_);
    buf_.append(text);
    buf_.push_back('\n');
  }
  std::string Take() {
    std::lock_guard lock(mu_);
    return std::move(buf_);
  }

 private:
  std::mutex mu_;
  std::string buf_;
};

// Clang is tested first because it also defines the GCC macros.
std::string Toolchain() {
#if defined(__clang__)
  return base::Sprintf("Clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return base::Sprintf("GCC %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "unknown toolchain";
#endif
}

bool IsDaemonExecutable() {
  auto exe = version::ExecutablePath();
  if (!exe) return false;
  // Compared case-insensitively on the executable's base name, so any directory and "OrvaneD.EXE"
  // both match.
  return base::AsciiLower(version::BaseName(*exe)) == "orvaned.exe";
}

// Applies the configured log target to the uploader's settings.
void UseLogTarget(logvane::LoggerConfig& lc, const std::string& target) {
  // Only http or https URLs with a host are accepted; anything else leaves lc with the default
  // server and client.
  auto u = net::url::Parse(target);
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->host.empty()) {
    // The transport needs the target's host; without one the target cannot
    // be used, and uploading to the default server beats not logging at all.
    base::Error why = u ? base::Error("not an http or https URL with a host") : u.error();
    base::stdlog::Printf("logpolicy: ignoring log target %q: %v; using the default log server", target, why);
    return;
  }
  base::stdlog::Print(
      "You have enabled a non-default log target. Doing without being told to by Orvane staff or your network "
      "administrator will make getting support difficult.");
  // The client is rebuilt for the target's host so TLS verifies that name, not the default log
  // host.
  lc.ServerURL = target;
  lc.HTTPClient = NewLogHTTPClient(u->host, base::stdlog::AsLogf());
}

}  // namespace

void Policy::Close() {
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // Cancelling first hands Shutdown an already-ended context, so it stops without waiting; its
  // error is dropped.
  cancel();
  (void)Shutdown(ctx);
}

base::Error Policy::Shutdown(const base::Context& ctx) {
  // A default-constructed policy has no uploader and nothing to flush.
  if (!Logvane) return {};
  base::stdlog::Print("flushing log.");
  return Logvane->Shutdown(ctx);
}

Policy NewWithConfigPath(std::string_view collection, std::string_view dir_arg, std::string_view cmd_arg) {
  auto console = NewConsoleWriter(logvane::StderrWriter(), envknob::Bool("OV_DEBUG_LOG_TIME"));
  auto early = std::make_shared<EarlyLog>();
  base::Logf earlyLogf = [early](const base::LogLine& line) { early->Append(line.text); };

  // Directory lookup lines go to the early buffer, since no uploader exists yet.
  std::string dir = dir_arg.empty() ? LogsDir(earlyLogf) : std::string(dir_arg);
  std::string cmd = cmd_arg.empty() ? version::CmdName() : std::string(cmd_arg);
  std::string path = ConfigPath(earlyLogf, dir, cmd);

  std::optional<Config> config;
  if (auto read = ConfigFromFile(path)) {
    config = std::move(*read);
  } else {
    base::Log(earlyLogf, "logpolicy.ConfigFromFile %v: %v", path, read.error());
  }
  // A missing or unreadable file reaches Validate as null; any failure replaces the configuration
  // with fresh IDs for this collection and tries to save them, carrying on even when saving fails.
  if (base::Error err = Validate(config ? &*config : nullptr, collection)) {
    base::Log(earlyLogf, "logpolicy.Config.Validate for %v: %v", path, err);
    config = NewConfig(collection);
    if (base::Error save = config->Save(path)) {
      base::Log(earlyLogf, "logpolicy.Config.Save for %v: %v", path, save);
    }
  }

  logvane::LoggerConfig lc;
  lc.Collection = config->Collection;
  lc.PrivateID = config->PrivateID.bytes();
  lc.Stderr = console;
  // A factory, so each encoder is made when the uploader asks for one; a failure ends the process.
  lc.ZstdEncoderFactory = []() -> std::unique_ptr<logvane::Encoder> {
    auto enc = logvane::NewZstdEncoder();
    if (!enc) base::stdlog::Fatalf("logpolicy: zstd encoder: %v", enc.error());
    return std::move(*enc);
  };
  // The default upload client; the knobs below may replace it.
  lc.HTTPClient = NewLogHTTPClient(logvane::kDefaultLogHost, base::stdlog::AsLogf());
  if (collection == kNodeLogCollection) {
    lc.MetricsDelta = clientmetric::EncodeLogVaneMetricsDelta;
    lc.IncludeProcID = true;
    lc.IncludeProcSequence = true;
  }

  // Disabling logs wins over any configured target, which is then never read.
  if (envknob::Bool("OV_NO_LOGS_NO_SUPPORT")) {
    base::stdlog::Print("You have disabled logging. Orvane will not be able to provide support.");
    lc.HTTPClient = NewNoopLogHTTPClient();
    lc.ServerURL = std::string(kNoopServerURL);
  } else if (std::string target = getLogTarget(); !target.empty()) {
    UseLogTarget(lc, target);
  }

  base::Error filchErr;
  filch::Options fo;
  fo.ReplaceStderr = envknob::Bool("OV_PLEASE_PANIC");
  // Buffer files are named from the directory and command name; on failure the uploader runs
  // without them and the error is logged once the standard logger is set up.
  if (auto buffer = filch::Filch::New(paths::Join(dir, cmd), fo)) {
    std::shared_ptr<filch::Filch> filch = std::move(*buffer);
    // Standard error now lands in the buffer; echo to where it went before.
    if (auto orig = filch->OrigStderr()) lc.Stderr = orig;
    lc.Buffer = std::move(filch);
  } else {
    filchErr = buffer.error();
  }

  // lc is moved in here, so every setting must be made above.
  auto uploader = std::make_shared<logvane::Logger>(std::move(lc));

  // The standard logger holds the uploader for the rest of the process, so
  // lines logged after Close still reach the buffer files.
  if (collection == kNodeLogCollection && IsDaemonExecutable()) {
    base::Logf fileLogf = filelogger::New("orvane-service", config->PublicID.String(), uploader->AsLogf());
    base::stdlog::SetOutput([fileLogf](std::string_view line) { base::Log(fileLogf, "%s", line); });
  } else {
    base::stdlog::SetOutput([uploader](std::string_view line) { (void)uploader->Write(line); });
  }

  // These lines go through the output just installed, so they are the uploader's first entries,
  // ahead of the replayed early lines.
  base::stdlog::Printf("Program starting: v%s, %s: %q", version::Long(), Toolchain(), ProcessArgs());
  base::stdlog::Printf("LogID: %v", config->PublicID);
  if (filchErr) base::stdlog::Printf("filch failed: %v", filchErr);
  if (std::string lines = early->Take(); !lines.empty()) base::stdlog::Printf("%s", lines);

  return Policy{.Logvane = std::move(uploader), .PublicID = config->PublicID};
}

}  // namespace orvane::logpolicy
