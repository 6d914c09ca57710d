/*
 * Splits the process command line by the shell's rules and converts each argument to UTF-8.
 */
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include "base/utf.h"
#include "logpolicy/process_args.h"

namespace orvane::logpolicy {

std::vector<std::string> ProcessArgs() {
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  // A failed split returns no arguments.
  if (argv == nullptr) return args;
  for (int i = 0; i < argc; ++i) args.push_back(base::WideToUtf8(argv[i]));
  ::LocalFree(argv);
  return args;
}

}  // namespace orvane::logpolicy
