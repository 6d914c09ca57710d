#include "base/win/windows_lean.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "paths/state_dir.h"
#include "paths/test_env.h"
#include "util/winutil/user_sids.h"

namespace orvane::paths {
namespace {

// Reads back what ensureStateDirPerms wrote through the real security API.
TEST(StateDirAclTest, OrvaneDirGetsAProtectedListForTheUserAndAdministrators) {
  orvane::testing::TempDir tmp;
  std::string dir = tmp.Join("state\\Orvane");
  ASSERT_FALSE(MkStateDir(dir));

  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD rc = ::GetNamedSecurityInfoW(base::Utf8ToWide(dir).c_str(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &owner, &group, &dacl, nullptr, &sd);
  ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
  base::win::UniqueLocalMem sd_owner(sd);

  auto sids = winutil::GetCurrentUserSIDs();
  ASSERT_TRUE(sids.has_value());
  EXPECT_TRUE(::EqualSid(owner, sids->User()));
  EXPECT_TRUE(::EqualSid(group, sids->PrimaryGroup()));

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(sd, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);

  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 2);
  BYTE admins_buf[SECURITY_MAX_SID_SIZE];
  DWORD admins_size = sizeof admins_buf;
  ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_buf, &admins_size));
  bool saw_user = false, saw_admins = false;
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<LPVOID*>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Header.AceFlags & INHERITED_ACE, 0);
    PSID sid = &ace->SidStart;
    saw_user |= ::EqualSid(sid, sids->User()) != FALSE;
    saw_admins |= ::EqualSid(sid, admins_buf) != FALSE;
  }
  EXPECT_TRUE(saw_user);
  EXPECT_TRUE(saw_admins);
}

}  // namespace
}  // namespace orvane::paths
