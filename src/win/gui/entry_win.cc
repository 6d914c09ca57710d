// The Windows entry point: the command line as UTF-8 arguments.
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include "base/utf.h"
#include "win/gui/main.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> argv;
  for (int i = 0; wargv && i < argc; ++i) argv.push_back(orvane::base::WideToUtf8(wargv[i]));
  if (wargv) ::LocalFree(wargv);
  return orvane::gui::Main(argv);
}
