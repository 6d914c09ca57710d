/*
 * Tests logpolicy::Config: its JSON byte form, reading with case-folded member names, the messages
 * for malformed input, the order of Validate's checks, fresh configs from NewConfig, and
 * Save/ConfigFromFile on disk. IDOf and Consistent build configs whose PublicID is derived from a
 * PrivateID filled with one byte. Those configs pass validation unless a test changes a field.
 */
#include "logpolicy/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "paths/file_ops.h"
#include "paths/test_env.h"

namespace orvane::logpolicy {
namespace {

using orvane::testing::TempDir;

// Every byte of the ID is set to fill, so its hex form is that byte repeated 32 times.
logid::PrivateID IDOf(uint8_t fill) {
  logid::IDBytes b;
  b.fill(fill);
  return logid::PrivateID(b);
}

Config Consistent(std::string collection, uint8_t fill) {
  Config c;
  c.Collection = std::move(collection);
  c.PrivateID = IDOf(fill);
  c.PublicID = c.PrivateID.Public();
  return c;
}

TEST(ConfigTest, FileFormIsTabIndentedInFieldOrderWithoutFinalNewline) {
  Config c = Consistent("node.log.<x>&\"y\"", 0xab);
  std::string hex_ab;
  for (int i = 0; i < 32; ++i) hex_ab += "ab";
  // Members are tab-indented in field order Collection, PrivateID, PublicID, and the closing brace
  // has no newline after it.
  std::string want = "{\n\t\"Collection\": \"node.log.\\u003cx\\u003e\\u0026\\\"y\\\"\",\n"
                     "\t\"PrivateID\": \"" + hex_ab + "\",\n"
                     "\t\"PublicID\": \"" + c.PublicID.String() + "\"\n}";
  EXPECT_EQ(c.ToBytes(), want);

  // Reading the bytes back must give an equal Config.
  auto back = ConfigFromBytes(c.ToBytes());
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, c);
}

TEST(ConfigTest, ReadingFoldsMemberNamesAndIgnoresOthers) {
  Config c = Consistent("coll", 0x11);
  // Member names match whatever their case, and the unknown "Extra" array is skipped without
  // error.
  std::string text = "{\"collection\": \"coll\", \"PRIVATEID\": \"" + c.PrivateID.String() +
                     "\", \"publicId\": \"" + c.PublicID.String() + "\", \"Extra\": [1, 2]}";
  auto got = ConfigFromBytes(text);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, c);
}

TEST(ConfigTest, ReadingErrors) {
  struct Case {
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"[1]", "json: cannot unmarshal array into Go value of type logpolicy.Config"},
      {"{\"PrivateID\": 5}", "json: cannot unmarshal number into Go struct field Config.PrivateID of type logid.PrivateID"},
      {"{\"Collection\": true}", "json: cannot unmarshal bool into Go struct field Config.Collection of type string"},
      {"{\"PrivateID\": \"abc\"}", "logid.PrivateID: invalid hex length: 3"},
      {"{\"PublicID\": \"" + std::string(63, '0') + "x\"}", "logid.ParsePublicID: invalid hex character: x"},
  };
  for (const Case& c : cases) {
    auto got = ConfigFromBytes(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().message(), c.err);
  }
  // A truncated document fails; its message is not checked.
  EXPECT_FALSE(ConfigFromBytes("{\"Collection\": ").has_value());
  // A JSON null reads as a default Config rather than an error.
  auto null_doc = ConfigFromBytes("null");
  ASSERT_TRUE(null_doc.has_value());
  EXPECT_EQ(*null_doc, Config{});
}

TEST(ConfigTest, ValidateFirstFailingTestWins) {
  Config good = Consistent("want", 0x22);
  Config wrong_public = good;
  wrong_public.PublicID = IDOf(0x33).Public();
  Config zero_private = good;
  zero_private.PrivateID = logid::PrivateID();
  Config zero_private_other_coll = zero_private;
  zero_private_other_coll.Collection = "Want";
  struct Case {
    const Config* config;
    std::string err;
  };
  // Checks run in this order: nil, collection, zero PrivateID, PublicID match;
  // zero_private_other_coll fails two checks but only the collection is reported, and "Want"
  // against "want" shows the comparison is case-sensitive.
  const Case cases[] = {
      {nullptr, "config is nil"},
      {&zero_private_other_coll, "config collection \"Want\" does not match \"want\""},
      {&zero_private, "config has zero PrivateID"},
      {&wrong_public, "config PrivateID does not match PublicID"},
      {&good, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Validate(c.config, "want").message(), c.err);
  }
  // The quoted values in the message escape control characters, so the newline shows as \n.
  EXPECT_EQ(good.Validate("want\n").message(), "config collection \"want\" does not match \"want\\n\"");
}

TEST(ConfigTest, NewConfigIsValidAndFresh) {
  Config a = NewConfig("c");
  Config b = NewConfig("c");
  // Validate's error tests false when there is no failure, so a fresh config passes for its own
  // collection.
  EXPECT_FALSE(a.Validate("c"));
  // Each call generates its own PrivateID.
  EXPECT_NE(a.PrivateID, b.PrivateID);
}

TEST(ConfigSaveTest, WritesAtomicallyAndCorrectsThePublicID) {
  TempDir tmp;
  std::string path = tmp.Join("sub/dir/x.log.conf");
  Config c = Consistent("c", 0x44);
  // A zero PublicID that Save replaces with the one derived from PrivateID.
  c.PublicID = logid::PublicID();  // Save derives it
  // Save returns a false error on success and creates the missing sub/dir directories.
  ASSERT_FALSE(c.Save(path));
  EXPECT_EQ(c.PublicID, c.PrivateID.Public());
  auto read = ConfigFromFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, c);

  // Replacing an existing file leaves nothing else behind.
  c.PrivateID = IDOf(0x55);
  ASSERT_FALSE(c.Save(path));
  EXPECT_EQ(ConfigFromFile(path)->PrivateID, IDOf(0x55));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(tmp.Join("sub/dir")))) {
    (void)e;
    ++entries;
  }
  // After replacing the file, only the config file is left in the directory.
  EXPECT_EQ(entries, 1);
#ifndef _WIN32
  // Off Windows the file is readable and writable by the owner only.
  EXPECT_EQ(std::filesystem::status(std::filesystem::path(path)).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
#endif
}

TEST(ConfigSaveTest, RefusesAPathThatIsNotARegularFile) {
  TempDir tmp;
  std::string path = tmp.Join("x.log.conf");
  // A directory at the target path must make Save refuse.
  std::filesystem::create_directory(std::filesystem::path(path));
  Config c = Consistent("c", 0x44);
  EXPECT_EQ(c.Save(path).message(), path + " already exists and is not a regular file");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(tmp.path()))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no temporary file left
}

TEST(ConfigSaveTest, ReadErrorOfAMissingFileIsReturnedUnchanged) {
  TempDir tmp;
  auto got = ConfigFromFile(tmp.Join("none.conf"));
  ASSERT_FALSE(got.has_value());
  // A missing file gives a kNotExist error, not a parse error.
  EXPECT_TRUE(base::Is(got.error(), base::ErrorKind::kNotExist)) << got.error().message();
}

}  // namespace
}  // namespace orvane::logpolicy
