/*
 * Maps the argument vector to an installer verb or a tray choice: Main calls matchVerb first and
 * only consults chooseUI when no verb matched.
 */
#include "win/gui/command_line.h"

#include "base/format.h"

namespace orvane::gui {

const char* verbName(verbKind kind) {
  switch (kind) {
    case verbKind::push:
      return "/push";
    case verbKind::install:
      return "/install";
    case verbKind::rmbundle:
      return "/rmbundle";
    case verbKind::uninstall:
      return "/uninstall";
    case verbKind::uninstallwintun:
      return "/uninstallwintun";
  }
  return "";
}

verbMatch matchVerb(const std::vector<std::string>& argv) {
  // Returning here also keeps argv.begin() + 2 from passing the end when only the program name is
  // present.
  if (argv.size() <= 1) return {};
  const std::string& verb = argv[1];
  std::vector<std::string> rest(argv.begin() + 2, argv.end());
  auto call = [&](verbKind k) { return verbMatch{verbCall{k, rest}, false}; };
  // /push needs exactly one argument and /rmbundle at least one; /install, /uninstall and
  // /uninstallwintun accept any extra arguments unchecked.
  if (verb == "/push") return argv.size() == 3 ? call(verbKind::push) : verbMatch{std::nullopt, true};
  if (verb == "/install") return call(verbKind::install);
  if (verb == "/rmbundle") return argv.size() >= 3 ? call(verbKind::rmbundle) : verbMatch{std::nullopt, true};
  if (verb == "/uninstall") return call(verbKind::uninstall);
  if (verb == "/uninstallwintun") return call(verbKind::uninstallwintun);
  return {};
}

uiChoice chooseUI(const std::vector<std::string>& argv) {
  // /client followed by anything else falls through to usage, as does any unknown first argument.
  if (argv.size() <= 1 || (argv.size() == 2 && argv[1] == "/client")) return uiChoice::runUI;
  if (argv[1] == "/server") return uiChoice::refuseServer;
  return uiChoice::usage;
}

std::string usageMessage(const std::string& argv0) {
  return base::Sprintf(
      "Usage: %s [</install|/uninstall|/uninstallwintun|/rmbundle <UpgradeCode> [WaitPID]|/push <filename>>]", argv0);
}

}  // namespace orvane::gui
