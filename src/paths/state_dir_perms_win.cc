/*
 * Builds a state directory's access list and applies it, with owner and group, in one
 * SetNamedSecurityInfoW call. StateDirAcl combines the caller's user SID with a built-in
 * Administrators SID that it allocates. LockDownStateDir gets the user and primary group from
 * winutil::GetCurrentUserSIDs and passes them along.
 */
#include "base/win/windows_lean.h"

#include <aclapi.h>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "paths/state_dir.h"
#include "paths/state_dir_acl.h"
#include "util/winutil/user_sids.h"

namespace orvane::paths::internal {
namespace {

base::Error Win32Error(std::string_view what, DWORD code) {
  base::Error cause = base::win::ErrnoError(code);
  return base::Error::FromOs(base::Sprintf("%s: %s", what, cause.message()), code, cause.kind());
}

// Frees the Administrators SID through FreeSid on every return path of StateDirAcl.
struct SidOwner {
  PSID sid = nullptr;
  ~SidOwner() {
    if (sid != nullptr) ::FreeSid(sid);
  }
};

}  // namespace

base::Result<base::win::UniqueLocalMem> StateDirAcl(PSID user) {
  SidOwner admins;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins.sid)) {
    return base::Fail(Win32Error("AllocateAndInitializeSid", ::GetLastError()));
  }

  EXPLICIT_ACCESSW entries[2] = {};
  entries[0].grfAccessPermissions = GENERIC_ALL;
  entries[0].grfAccessMode = SET_ACCESS;
  entries[0].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entries[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entries[0].Trustee.TrusteeType = TRUSTEE_IS_USER;
  entries[0].Trustee.ptstrName = static_cast<LPWSTR>(user);
  // The copy keeps rights, mode and inheritance; only the trustee type and SID change.
  entries[1] = entries[0];
  entries[1].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entries[1].Trustee.ptstrName = static_cast<LPWSTR>(admins.sid);

  PACL acl = nullptr;
  // No existing list is passed in, so the result holds just these two entries.
  DWORD rc = ::SetEntriesInAclW(2, entries, nullptr, &acl);
  if (rc != ERROR_SUCCESS) return base::Fail(Win32Error("SetEntriesInAcl", rc));
  return base::win::UniqueLocalMem(acl);
}

base::Error LockDownStateDir(const std::string& dir) {
  auto sids = winutil::GetCurrentUserSIDs();
  if (!sids) return sids.error();
  // acl owns the list in LocalAlloc memory and stays alive until after the update below has read
  // it.
  auto acl = StateDirAcl(sids->User());
  if (!acl) return acl.error();

  std::wstring wdir = base::Utf8ToWide(dir);
  // Owner, group and the protected list in one update, so the directory is
  // never left half locked down.
  DWORD rc = ::SetNamedSecurityInfoW(wdir.data(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                     sids->User(), sids->PrimaryGroup(), static_cast<PACL>(acl->get()), nullptr);
  if (rc != ERROR_SUCCESS) return Win32Error(base::Sprintf("SetNamedSecurityInfo %s", dir), rc);
  return {};
}

}  // namespace orvane::paths::internal
