#include "base/win/windows_lean.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "paths/state_dir.h"
#include "paths/state_dir_acl.h"
#include "paths/test_env.h"
#include "util/winutil/user_sids.h"

namespace orvane::paths {
namespace {

// The list the state directory gets: exactly the user and the built-in
// Administrators, full access, inherited below, nothing else.
TEST(StateDirAclTest, ListGrantsTheUserAndAdministratorsOnly) {
  auto sids = winutil::GetCurrentUserSIDs();
  ASSERT_TRUE(sids.has_value());
  auto acl_mem = internal::StateDirAcl(sids->User());
  ASSERT_TRUE(acl_mem.has_value()) << acl_mem.error().message();
  PACL acl = static_cast<PACL>(acl_mem->get());
  ASSERT_EQ(acl->AceCount, 2);

  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD admins_size = sizeof admins;
  ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &admins_size));
  bool saw_user = false, saw_admins = false;
  for (WORD i = 0; i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, i, reinterpret_cast<LPVOID*>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(GENERIC_ALL));
    saw_user |= ::EqualSid(&ace->SidStart, sids->User()) != FALSE;
    saw_admins |= ::EqualSid(&ace->SidStart, admins) != FALSE;
  }
  EXPECT_TRUE(saw_user);
  EXPECT_TRUE(saw_admins);
}

// Wine applies the owner and group but keeps a list made from the Unix mode
// bits (it does not store a file's list), so only what it keeps is read back.
TEST(StateDirAclTest, OrvaneDirBelongsToTheCurrentUser) {
  orvane::testing::TempDir tmp;
  std::string dir = tmp.Join("state\\Orvane");
  ASSERT_FALSE(MkStateDir(dir));

  PSID owner = nullptr, group = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD rc = ::GetNamedSecurityInfoW(base::Utf8ToWide(dir).c_str(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, &owner, &group, nullptr,
                                     nullptr, &sd);
  ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
  base::win::UniqueLocalMem sd_owner(sd);
  auto sids = winutil::GetCurrentUserSIDs();
  ASSERT_TRUE(sids.has_value());
  EXPECT_TRUE(::EqualSid(owner, sids->User()));
  EXPECT_TRUE(::EqualSid(group, sids->PrimaryGroup()));
}

}  // namespace
}  // namespace orvane::paths
