/*
 * Implements the SSPI interface on Windows. WinSspi reads a package's maximum token size and
 * acquires the current user's outbound credential handle. It wraps both in WinCredentials, whose
 * FirstToken starts a client context into a buffer of that size and copies out the first token.
 * The credential handle is freed when WinCredentials is destroyed.
 */
#include "net/ovhttpproxy/sspi.h"

#include "base/win/windows_lean.h"

#define SECURITY_WIN32
#include <security.h>
#include <sspi.h>

#include <vector>

#include "base/utf.h"
#include "base/win/last_error.h"

namespace orvane::ovhttpproxy {
namespace {

base::Error StatusError(SECURITY_STATUS status) {
  // The cast keeps the status's bits as an unsigned code.
  return base::win::ErrnoError(static_cast<uint32_t>(status));
}

class WinCredentials : public SspiCredentials {
 public:
  WinCredentials(CredHandle cred, std::wstring package, ULONG max_token)
      : cred_(cred), package_(std::move(package)), max_token_(max_token) {}
  ~WinCredentials() override { ::FreeCredentialsHandle(&cred_); }

  base::Result<std::string> FirstToken(std::string_view target, uint32_t flags) override {
    std::wstring wtarget = base::Utf8ToWide(target);
    // Sized to the package's cbMaxToken so any first token fits; the call sets cbBuffer to the
    // bytes written.
    std::vector<char> buf(max_token_);
    SecBuffer out_buf{static_cast<ULONG>(buf.size()), SECBUFFER_TOKEN, buf.data()};
    SecBufferDesc out_desc{SECBUFFER_VERSION, 1, &out_buf};
    CtxtHandle ctx{};
    ULONG attrs = 0;
    TimeStamp expiry{};
    // No input token and no existing context: this is the first leg, addressed to the target's
    // principal name.
    SECURITY_STATUS st = ::InitializeSecurityContextW(&cred_, nullptr, wtarget.data(), flags, 0,
                                                      SECURITY_NATIVE_DREP, nullptr, 0, &ctx, &out_desc, &attrs,
                                                      &expiry);
    // The continue and complete statuses still produce an output token; a Negotiate first leg
    // normally returns SEC_I_CONTINUE_NEEDED.
    if (st != SEC_E_OK && st != SEC_I_CONTINUE_NEEDED && st != SEC_I_COMPLETE_NEEDED &&
        st != SEC_I_COMPLETE_AND_CONTINUE) {
      return base::Fail(StatusError(st));
    }
    std::string token(static_cast<const char*>(out_buf.pvBuffer), out_buf.cbBuffer);
    ::DeleteSecurityContext(&ctx);
    return token;
  }

 private:
  CredHandle cred_;
  std::wstring package_;
  ULONG max_token_;
};

class WinSspi : public Sspi {
 public:
  base::Result<std::unique_ptr<SspiCredentials>> AcquireCurrentUserCredentials(std::string_view package) override {
    std::wstring wpackage = base::Utf8ToWide(package);
    PSecPkgInfoW info = nullptr;
    SECURITY_STATUS st = ::QuerySecurityPackageInfoW(wpackage.data(), &info);
    if (st != SEC_E_OK) return base::Fail(StatusError(st));
    // Read before FreeContextBuffer releases info.
    ULONG max_token = info->cbMaxToken;
    ::FreeContextBuffer(info);

    CredHandle cred{};
    TimeStamp expiry{};
    st = ::AcquireCredentialsHandleW(nullptr, wpackage.data(), SECPKG_CRED_OUTBOUND, nullptr, nullptr, nullptr,
                                     nullptr, &cred, &expiry);
    if (st != SEC_E_OK) return base::Fail(StatusError(st));
    return std::unique_ptr<SspiCredentials>(std::make_unique<WinCredentials>(cred, std::move(wpackage), max_token));
  }
};

}  // namespace

Sspi* SystemSspi() {
  // Never freed, so the pointer stays valid for the whole process.
  static WinSspi* sspi = new WinSspi();
  return sspi;
}

}  // namespace orvane::ovhttpproxy
