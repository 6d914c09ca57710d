#include "net/ovhttpproxy/winhttp.h"

#include "base/win/windows_lean.h"

#include <winhttp.h>

#include <chrono>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "hostinfo/hostinfo.h"
#include "net/ovhttpproxy/winhttp_answer.h"
#include "version/compare.h"

namespace orvane::ovhttpproxy {
namespace {

constexpr wchar_t kUserAgent[] = L"Orvane";
constexpr DWORD kAccessTypeDefault = 0;    // WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
constexpr DWORD kAccessTypeAutomatic = 4;  // WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY (Windows 8.1 and later)
// Auto-detect, and let WinHTTP run the script it finds.
constexpr DWORD kAutoProxyFlags = WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_ALLOW_AUTOCONFIG;

struct WinHttpHandleTraits {
  using Handle = HINTERNET;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::WinHttpCloseHandle(h); }
};
using UniqueWinHttp = base::win::ScopedHandle<WinHttpHandleTraits>;

// WinHTTP hands out texts that the caller frees with GlobalFree.
struct GlobalText {
  LPWSTR p = nullptr;
  GlobalText() = default;
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (p) ::GlobalFree(p);
  }
  std::wstring str() const { return p ? std::wstring(p) : std::wstring(); }
};

DWORD AccessType() {
  // The automatic-proxy access type exists from Windows 8.1 (6.3) on.
  static const DWORD access =
      version::Compare(hostinfo::GetOSVersion(), "6.3") >= 0 ? kAccessTypeAutomatic : kAccessTypeDefault;
  return access;
}

// The PAC script URL the user configured (Internet Options), if any, and
// whether automatic detection is on there.
struct UserProxyConfig {
  std::wstring auto_config_url;
  bool auto_detect = false;
};

UserProxyConfig ReadUserProxyConfig() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  UserProxyConfig out;
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&ie)) return out;
  GlobalText url, proxy, bypass;
  url.p = ie.lpszAutoConfigUrl;
  proxy.p = ie.lpszProxy;
  bypass.p = ie.lpszProxyBypass;
  out.auto_config_url = url.str();
  out.auto_detect = ie.fAutoDetect != FALSE;
  return out;
}

base::Result<std::optional<net::url::Url>> Query(const base::Context& ctx, const std::string& url, const QueryLogs& logs,
                                            base::Clock& clock) {
  UniqueWinHttp session(::WinHttpOpen(kUserAgent, AccessType(), WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    base::Error err = base::win::LastError();
    base::Log(logs.limited, "winhttp: Open: %v", err);
    return base::Fail(err);
  }

  // A PAC script named in the user's settings is asked directly; without
  // one, discovery is WPAD by DHCP. Detection stays on alongside a script
  // only when the user turned it on, since a failed detection ends the
  // whole query on some WinHTTP versions.
  UserProxyConfig user = ReadUserProxyConfig();
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = kAutoProxyFlags;
  options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP;
  options.fAutoLogonIfChallenged = FALSE;
  if (!user.auto_config_url.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = user.auto_config_url.c_str();
    if (!user.auto_detect) {
      options.dwFlags &= ~DWORD(WINHTTP_AUTOPROXY_AUTO_DETECT);
      options.dwAutoDetectFlags = 0;
    }
  }

  std::wstring wurl = base::Utf8ToWide(url);
  WINHTTP_PROXY_INFO info{};
  auto start = clock.SteadyNow();
  BOOL ok = ::WinHttpGetProxyForUrl(session.get(), wurl.c_str(), &options, &info);
  DWORD code = ok ? 0 : ::GetLastError();
  GlobalText proxy, bypass;
  proxy.p = info.lpszProxy;
  bypass.p = info.lpszProxyBypass;
  auto took = std::chrono::round<std::chrono::milliseconds>(clock.Since(start));

  if (ctx.Done()) {
    base::Log(logs.logf, "ovhttpproxy: winhttp: context canceled, ignoring GetProxyForURL(%q) after %v", url,
              base::Duration(took));
    return base::Fail(ctx.Err());
  }
  if (!ok) return base::Fail(base::win::ErrnoError(code));
  return ParseWinHTTPProxy(base::WideToUtf8(proxy.str()));
}

}  // namespace

SystemQueryFunc SystemQuery() { return Query; }

}  // namespace orvane::ovhttpproxy
