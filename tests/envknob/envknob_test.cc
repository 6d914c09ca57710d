/*
 * Checks the environment knob helpers: which spellings count as booleans, how a lookup tells an
 * unset variable from an empty one, what SetKnobs records for each kind of read, that a registered
 * knob keeps its first value, and that a bad boolean ends the process with the value quoted. Every
 * variable change goes through ScopedEnv, so each test sees only its own settings and leaves the
 * environment as it found it.
 */
#include <gtest/gtest.h>

#include "envknob/env.h"
#include "envknob/envknob.h"
#include "version/version.h"

namespace orvane::envknob {
namespace {

// Sets a variable for one test and restores the previous state after it.
class ScopedEnv {
 public:
  // The old value is read in the initializer, before Apply changes anything; this works because
  // name_ is declared before old_ and is therefore already set.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(LookupEnv(name_)) {
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }

 private:
  void Apply(const std::optional<std::string>& v) {
    // A value sets the variable and nullopt removes it, so a variable that was unset at the start
    // is unset again afterwards, not left empty.
    base::Error err = v ? Setenv(name_, *v) : Unsetenv(name_);
    EXPECT_FALSE(err) << err.message();
  }
  std::string name_;
  std::optional<std::string> old_;
};

TEST(EnvknobTest, ParsesExactlyTheBooleanSpellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(ParseBool(t), std::optional<bool>(true)) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(ParseBool(f), std::optional<bool>(false)) << f;
  }
  // Only the six exact forms above are accepted; other mixed case, surrounding spaces and other
  // digits all give nullopt.
  for (const char* bad : {"", "yes", "no", "tRUE", "on", " 1", "1 ", "2"}) {
    EXPECT_EQ(ParseBool(bad), std::nullopt) << bad;
  }
}

TEST(EnvknobTest, EnvironmentRoundTripsAndTellsUnsetFromEmpty) {
  {
    ScopedEnv e("ORVANE_TEST_ENV_RT", "v\xc3\xa4lue");
    EXPECT_EQ(LookupEnv("ORVANE_TEST_ENV_RT"), std::optional<std::string>("v\xc3\xa4lue"));
  }
  // The scope above has ended, so the variable is removed again and the lookup gives nullopt, not
  // an empty string.
  EXPECT_EQ(LookupEnv("ORVANE_TEST_ENV_RT"), std::nullopt);
  ScopedEnv empty("ORVANE_TEST_ENV_RT", "");
  EXPECT_EQ(LookupEnv("ORVANE_TEST_ENV_RT"), std::optional<std::string>(""));
  // Getenv, unlike LookupEnv, turns an unset variable into an empty string.
  EXPECT_EQ(Getenv("ORVANE_TEST_ENV_MISSING_X"), "");
}

TEST(EnvknobTest, EmptyBooleanCountsAsNotSet) {
  ScopedEnv e("OV_DEBUG_LOG_TIME", "");
  EXPECT_FALSE(Bool("OV_DEBUG_LOG_TIME"));
  // An empty value counts as unset, so boolOr returns its fallback instead of parsing the empty
  // text.
  EXPECT_TRUE(boolOr("OV_DEBUG_LOG_TIME", true));
  EXPECT_EQ(SetKnobs().count("OV_DEBUG_LOG_TIME"), 0u);
}

TEST(EnvknobTest, BoolIsReadEachTimeAndNotedInCanonicalForm) {
  {
    ScopedEnv e("ORVANE_TEST_BOOL_EACH", "T");
    EXPECT_TRUE(Bool("ORVANE_TEST_BOOL_EACH"));
    // SetKnobs holds the canonical spelling, not the raw text that was set.
    EXPECT_EQ(SetKnobs().at("ORVANE_TEST_BOOL_EACH"), "true");
  }
  ScopedEnv e("ORVANE_TEST_BOOL_EACH", "0");
  EXPECT_FALSE(boolOr("ORVANE_TEST_BOOL_EACH", true));
  EXPECT_EQ(SetKnobs().at("ORVANE_TEST_BOOL_EACH"), "false");
}

TEST(EnvknobTest, StringNotesNonEmptyValuesAndForgetsEmptyOnes) {
  {
    ScopedEnv e("ORVANE_TEST_STRING", "abc");
    EXPECT_EQ(String("ORVANE_TEST_STRING"), "abc");
    EXPECT_EQ(SetKnobs().at("ORVANE_TEST_STRING"), "abc");
  }
  // The variable is unset now, and reading it removes the earlier entry from SetKnobs instead of
  // keeping "abc".
  EXPECT_EQ(String("ORVANE_TEST_STRING"), "");
  EXPECT_EQ(SetKnobs().count("ORVANE_TEST_STRING"), 0u);
}

TEST(EnvknobTest, RegisteredKnobsKeepTheValueReadAtFirstRegistration) {
  std::function<std::string()> s1, s2;
  std::function<bool()> b1, b2;
  {
    ScopedEnv a("ORVANE_TEST_REG_STRING", "first");
    ScopedEnv b("ORVANE_TEST_REG_BOOL", "true");
    s1 = RegisterString("ORVANE_TEST_REG_STRING");
    b1 = RegisterBool("ORVANE_TEST_REG_BOOL");
  }
  ScopedEnv a("ORVANE_TEST_REG_STRING", "second");
  // A second registration reuses the value read the first time, so this invalid text is never
  // parsed and does not end the process.
  ScopedEnv b("ORVANE_TEST_REG_BOOL", "not a bool");  // never read again
  s2 = RegisterString("ORVANE_TEST_REG_STRING");
  b2 = RegisterBool("ORVANE_TEST_REG_BOOL");
  EXPECT_EQ(s1(), "first");
  EXPECT_EQ(s2(), "first");
  EXPECT_TRUE(b1());
  EXPECT_TRUE(b2());
  EXPECT_EQ(SetKnobs().at("ORVANE_TEST_REG_STRING"), "first");
}

TEST(EnvknobTest, IPCVersionPrefersTheFakeVersionKnob) {
  {
    ScopedEnv e("OV_DEBUG_FAKE_IPC_VERSION", "1.2.3-fake");
    EXPECT_EQ(IPCVersion(), "1.2.3-fake");
  }
  // An empty fake version counts as unset, so the real long version is reported.
  ScopedEnv e("OV_DEBUG_FAKE_IPC_VERSION", "");
  EXPECT_EQ(IPCVersion(), version::Long());
}

using EnvknobDeathTest = ::testing::Test;

TEST_F(EnvknobDeathTest, InvalidBooleanEndsProcessNamingKnobAndQuotedValue) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        (void)Setenv("OV_DEBUG_LOG_TIME", "yes");
        Bool("OV_DEBUG_LOG_TIME");
      },
      ::testing::ExitedWithCode(1),
      "invalid boolean environment variable OV_DEBUG_LOG_TIME value \"yes\"");
  EXPECT_EXIT(
      {
        (void)Setenv("ORVANE_TEST_DEATH_REG", "a\"b\tc");
        RegisterBool("ORVANE_TEST_DEATH_REG");
      },
      ::testing::ExitedWithCode(1),
      "invalid boolean environment variable ORVANE_TEST_DEATH_REG value \"a\\\\\"b\\\\tc\"");
  EXPECT_EXIT(
      {
        (void)Setenv("ORVANE_TEST_DEATH_OR", "maybe");
        boolOr("ORVANE_TEST_DEATH_OR", true);
      },
      ::testing::ExitedWithCode(1), "value \"maybe\"");
}

}  // namespace
}  // namespace orvane::envknob
