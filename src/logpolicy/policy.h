// The log policy: the installation's log identity, where logs live, and the
// uploader that the process's standard line logger writes into.
//
// Built once per process by the entry point, before anything else logs, and
// closed at exit:
//   auto policy = logpolicy::NewWithConfigPath(logpolicy::kNodeLogCollection, "", "");
//   ... policy.PublicID.String() ...
//   policy.Close();
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "logvane/logger.h"
#include "types/logid/logid.h"

namespace orvane::logpolicy {

// The collection of the node logs, shared by the daemon and the tray program.
inline constexpr std::string_view kNodeLogCollection = "orvanenode.log.orvane.io";

struct Policy {
  // The uploader; null only in a policy that has none.
  std::shared_ptr<logvane::Logger> Logvane;
  // The public ID of the configuration in use.
  logid::PublicID PublicID;

  // Shuts down at once: the upload in flight is cancelled and its batch
  // dropped; records still in the buffer files are sent by the next run.
  // The standard logger keeps writing into the uploader's buffer afterwards,
  // so late lines leave with the next run too.
  void Close();
  // With an uploader: logs "flushing log." through the standard logger and
  // returns the uploader's Shutdown(ctx). Otherwise no error. Any thread.
  [[nodiscard]] base::Error Shutdown(const base::Context& ctx);
};

// Builds the policy:
//   - dir empty: LogsDir(); cmd_name empty: the program's command name;
//   - reads <dir>/<cmd_name>.log.conf (migrating older files), and replaces
//     a missing, unreadable, foreign or inconsistent one by new IDs;
//   - builds the uploader: buffer files <dir>/<cmd_name>.log1.txt/.log2.txt
//     (standard error redirected into them with OV_PLEASE_PANIC), echo to
//     standard error (time stamps with OV_DEBUG_LOG_TIME), zstd compression,
//     and for kNodeLogCollection client metrics, process ID and sequence
//     stamps;
//   - OV_NO_LOGS_NO_SUPPORT: uploads go to a transport that answers success
//     without leaving the machine. Otherwise a non-empty getLogTarget()
//     replaces the upload server (a target that is not an http or https URL
//     is reported and ignored);
//   - points the standard logger at the uploader (through the local log-file
//     writer when running as "orvaned.exe"), without prefix or time stamp,
//     and logs "Program starting: ...", "LogID: <public ID>", "filch
//     failed: %v" when the buffer files could not be opened, and then the
//     lines collected before the uploader existed, as one entry.
// Ends the process when the random source or the compressor fails.
// Call from one thread, once per process.
Policy NewWithConfigPath(std::string_view collection, std::string_view dir, std::string_view cmd_name);

}  // namespace orvane::logpolicy
