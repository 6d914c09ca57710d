// How the command line chooses between the tray application and the
// installer's maintenance verbs. Pure functions of the argument vector
// (argument 0 is the program); comparisons are byte for byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::gui {

enum class verbKind { push, install, rmbundle, uninstall, uninstallwintun };

// The verb's name as written on the command line ("/push" ...).
const char* verbName(verbKind kind);

struct verbCall {
  verbKind kind;
  std::vector<std::string> args;  // the arguments after the verb
};

// Before the log policy exists: a verb to run, the usage failure (a verb
// with the wrong argument count), or neither.
struct verbMatch {
  std::optional<verbCall> verb;
  bool usage = false;
};
verbMatch matchVerb(const std::vector<std::string>& argv);

// After the log policy exists, without a verb: run the tray application
// ("/client" alone counts as no argument), refuse the old server role, or
// fail with the usage message.
enum class uiChoice { runUI, refuseServer, usage };
uiChoice chooseUI(const std::vector<std::string>& argv);

// The usage message for the program path argv0.
std::string usageMessage(const std::string& argv0);

inline constexpr const char* kServerRefusal =
    "the orvane-ipn.exe binary is no longer the server; use orvaned.exe";

}  // namespace orvane::gui
