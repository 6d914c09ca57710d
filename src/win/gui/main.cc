#include "win/gui/main.h"

#include <cstdio>

#include "base/stdlog.h"
#include "logpolicy/policy.h"
#include "util/winutil/registry.h"
#include "win/gui/command_line.h"
#include "win/gui/console.h"
#include "win/gui/run_ui.h"
#include "win/gui/setenv.h"
#ifdef _WIN32
#include "win/ui/setup/install.h"
#include "win/ui/setup/rmbundle.h"
#include "win/shareui/push_file.h"
#include "win/ui/setup/wintun.h"
#endif

namespace orvane::gui {
namespace {

// A verb whose operation is not part of this build ends with this error.
[[noreturn]] void verbUnavailable(verbKind kind) {
  base::stdlog::Fatalf("%s: this operation is not available in this build", verbName(kind));
}

void runVerb(const verbCall& call) {
#ifdef _WIN32
  // The installer's verbs log through the standard logger (standard error).
  const base::Logf logf = base::stdlog::AsLogf();
  switch (call.kind) {
    case verbKind::install:
      return ui::doInstall(logf);
    case verbKind::rmbundle:
      return ui::doRmBundle(logf, call.args);
    case verbKind::uninstall:
      return ui::doUninstall(logf);
    case verbKind::uninstallwintun:
      return ui::wintunDeleteDriver(logf);
    case verbKind::push:
      // matchVerb gives /push exactly one file name.
      return shareui::PushFile(call.args.at(0));
  }
#endif
  verbUnavailable(call.kind);
}

}  // namespace

int Main(const std::vector<std::string>& argv) {
  if (base::Error err = fixConsoleOutput()) base::stdlog::Printf("fixConsoleOutput: %v", err);
  // The log policy reads the variable; the registry value is the fallback.
  if (std::string target = winutil::GetRegString("LogTarget", ""); !target.empty()) {
    setEnv("OV_LOG_TARGET", target);
  }
  base::stdlog::SetOutput(nullptr);  // standard error, no time prefix

  const std::string argv0 = argv.empty() ? "orvane-ipn" : argv[0];
  verbMatch m = matchVerb(argv);
  if (m.usage) base::stdlog::Fatal(usageMessage(argv0));
  if (m.verb) {
    runVerb(*m.verb);
    return 0;
  }

  logpolicy::Policy policy = logpolicy::NewWithConfigPath(logpolicy::kNodeLogCollection, "", "");
  std::fputs("stdout ok.\n", stdout);
  std::fflush(stdout);
  std::fputs("stderr ok.\n", stderr);
  std::fflush(stderr);
  base::stdlog::Print("log ok.");

  switch (chooseUI(argv)) {
    case uiChoice::runUI:
      base::stdlog::Print("Running UI client...");
      RunUI(policy.PublicID.String());
      policy.Close();
      return 0;
    case uiChoice::refuseServer:
      base::stdlog::Fatal(kServerRefusal);
    case uiChoice::usage:
      base::stdlog::Fatal(usageMessage(argv0));
  }
  return 0;
}

}  // namespace orvane::gui
