// COM on threads that ask the shell for something, with Wine's real COM.
#include <gtest/gtest.h>

#include "base/win/windows_lean.h"

#include <objbase.h>

#include <thread>

#include "win/ui/shell/com_apartment.h"
#include "win/ui/shell/shell_open.h"

namespace orvane::ui {
namespace {

// The thread's apartment: APTTYPE_STA (the process's first STA, the main
// one, counts as one), APTTYPE_MTA, or -1 outside COM.
int Apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(::CoGetApartmentType(&type, &qualifier))) return -1;
  return type == APTTYPE_MAINSTA ? APTTYPE_STA : static_cast<int>(type);
}

template <class Fn>
void OnNewThread(Fn fn) {
  std::thread(fn).join();
}

TEST(ComApartmentTest, EntersASingleThreadedApartmentAndLeavesItBalanced) {
  OnNewThread([] {
    ASSERT_EQ(Apartment(), -1);
    {
      comApartment com;
      EXPECT_TRUE(com.entered());
      EXPECT_EQ(Apartment(), APTTYPE_STA);
      {
        comApartment nested;  // S_FALSE: entered again, left again
        EXPECT_TRUE(nested.entered());
      }
      EXPECT_EQ(Apartment(), APTTYPE_STA) << "the inner owner left only its own entry";
    }
    EXPECT_EQ(Apartment(), -1) << "every entry was left";
  });
}

TEST(ComApartmentTest, ThreadInAMultithreadedApartmentKeepsIt) {
  OnNewThread([] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      comApartment com;
      EXPECT_FALSE(com.entered());
      EXPECT_EQ(Apartment(), APTTYPE_MTA);
    }
    EXPECT_EQ(Apartment(), APTTYPE_MTA);
    ::CoUninitialize();
  });
}

// The shell is asked inside an apartment and the thread leaves the call as
// it came: outside COM, or in its own apartment.
TEST(ComApartmentTest, ShellOpenLeavesTheThreadAsItCame) {
  OnNewThread([] {
    EXPECT_TRUE(shellOpen("Z:\\no\\such\\file-for-com-test.txt"));
    EXPECT_EQ(Apartment(), -1);
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(shellOpen("Z:\\no\\such\\file-for-com-test.txt"));
    EXPECT_EQ(Apartment(), APTTYPE_MTA);
    ::CoUninitialize();
  });
}

}  // namespace
}  // namespace orvane::ui
