/*
 * Checks MemBuffer's bounded queue. When full it refuses writes with a "buffer full" error and
 * counts them. It puts a line with the drop count ahead of the next record it accepts.
 */
#include "logvane/mem_buffer.h"

#include <gtest/gtest.h>

namespace orvane::logvane {
namespace {

std::optional<std::string> Read(MemBuffer& b) {
  ReadLineResult r = b.TryReadLine();
  EXPECT_FALSE(r.err);
  if (!r.line) return std::nullopt;
  return std::string(*r.line);
}

TEST(MemBuffer, FullQueueRefusesAndNextRecordIsPrecededByDropCount) {
  MemBuffer b(/*low_mem=*/true);
  for (int i = 0; i < 64; ++i) ASSERT_FALSE(b.Write("r" + std::to_string(i)).err);
  for (int i = 0; i < 3; ++i) {
    WriteResult w = b.Write("lost");
    EXPECT_EQ(w.n, 0u);
    EXPECT_EQ(w.err.message(), "logvane: buffer full");
  }
  EXPECT_EQ(Read(b), "r0");
  // Reading r0 freed one slot, but the drop notice is queued in addition to "after", so 65 lines
  // are waiting.
  WriteResult w = b.Write("after");
  EXPECT_EQ(w.n, 5u);
  EXPECT_FALSE(w.err);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(Read(b), "r" + std::to_string(i));
  EXPECT_EQ(Read(b), "----------- 3 logs dropped ----------");
  EXPECT_EQ(Read(b), "after");
  EXPECT_EQ(Read(b), std::nullopt);
}

TEST(MemBuffer, CapacityIs256Normally) {
  MemBuffer b(false);
  for (int i = 0; i < 256; ++i) ASSERT_FALSE(b.Write("x").err) << i;
  EXPECT_TRUE(b.Write("x").err);
}

}  // namespace
}  // namespace orvane::logvane
