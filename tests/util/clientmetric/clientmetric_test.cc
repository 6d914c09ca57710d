/*
 * Checks the metric registry's delta text and its varint encoding. The fixture drives time through
 * a fake clock, so the 15-second gap between texts and the four-hour repeat of names are tested
 * exactly. The expected strings show names sent once with "N", full values with "S", and changes
 * with "I", each followed by zigzag hex varints. It also checks computed and unpublished metrics,
 * and that bad or duplicate names end the process.
 */
#include "util/clientmetric/clientmetric.h"

#include <gtest/gtest.h>

#include "base/fake_clock.h"

namespace orvane::clientmetric {
namespace {

using namespace std::chrono_literals;

// The registry reads time only from this FakeClock, so time moves only on Advance.
struct DeltaText : ::testing::Test {
  base::FakeClock clock;
  Registry reg{clock};
};

// Each value is zigzagged (n ≥ 0 to 2n, n < 0 to -2n-1) and written in 7-bit groups, lowest first,
// with the high bit set on every byte but the last. For example, 64 becomes 128, which is written
// as 0x80 then 0x01, giving "8001".
TEST(HexVarint, ZigzagsAndGroupsSevenBitsLowestFirst) {
  struct Case {
    int64_t n;
    const char* want;
  } cases[] = {
      {0, "00"},  {-1, "01"},   {1, "02"},         {-2, "03"},
      {21, "2a"}, {63, "7e"},   {64, "8001"},      {-65, "8101"},
      {3, "06"},  {1000, "d00f"},
      {INT64_MAX, "feffffffffffffffff01"}, {INT64_MIN, "ffffffffffffffffff01"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendHexVarint(out, c.n);
    EXPECT_EQ(out, c.want) << c.n;
  }
}

TEST_F(DeltaText, FirstChangeNamesTheCounterAndSendsFullValue) {
  Metric* m = reg.NewCounter("winhttp_proxy_success");
  m->Add(1);
  // The first text is "N", the varint of the name length (21 becomes 0x2a), the name, then "S",
  // wire ID 1 (02) and the full value 1 (02). The later text is "I", ID 02, and the change 3 (06).
  EXPECT_EQ(reg.EncodeDelta(), "N2awinhttp_proxy_successS0202");
  clock.Advance(15s);
  m->Add(3);
  EXPECT_EQ(reg.EncodeDelta(), "I0206");
}

TEST_F(DeltaText, ChangeAcrossTheWholeRangeWrapsInsteadOfOverflowing) {
  Metric* m = reg.NewGauge("g");
  m->Set(INT64_MAX);
  // The wire name gets a "gauge_" prefix, so the length is 7, written as 0e.
  EXPECT_EQ(reg.EncodeDelta(), "N0egauge_gS02feffffffffffffffff01");
  clock.Advance(15s);
  m->Set(INT64_MIN);  // INT64_MAX + 1 wrapped: a change of +1
  EXPECT_EQ(reg.EncodeDelta(), "I0202");
  clock.Advance(15s);
  m->Set(INT64_MAX);  // and back: -1
  EXPECT_EQ(reg.EncodeDelta(), "I0201");
}

TEST_F(DeltaText, SecondTextWithinFifteenSecondsIsEmptyAndChangeComesLater) {
  Metric* m = reg.NewCounter("c");
  m->Add(1);
  EXPECT_EQ(reg.EncodeDelta(), "N02cS0202");
  clock.Advance(14s);
  m->Add(1);
  // Less than 15 seconds have passed since the last text, so the output is empty and the change is
  // held for later.
  EXPECT_EQ(reg.EncodeDelta(), "");
  // The refused call did not move the 15-second window.
  clock.Advance(1s);
  EXPECT_EQ(reg.EncodeDelta(), "I0202");
  clock.Advance(15s);
  EXPECT_EQ(reg.EncodeDelta(), "") << "nothing changed";
}

TEST_F(DeltaText, GaugeWireNameCarriesPrefixAndNegativeChangeIsZigzagged) {
  Metric* g = reg.NewGauge("x");
  g->Set(5);
  EXPECT_EQ(reg.EncodeDelta(), "N0egauge_xS020a");
  clock.Advance(20s);
  g->Set(4);
  // Going from 5 to 4 is a change of -1, which zigzags to 01.
  EXPECT_EQ(reg.EncodeDelta(), "I0201");
}

TEST_F(DeltaText, NameRepeatedOnlyAfterFourHours) {
  Metric* m = reg.NewCounter("c");
  m->Add(1);
  EXPECT_EQ(reg.EncodeDelta(), "N02cS0202");
  clock.Advance(4h);
  m->Add(1);
  EXPECT_EQ(reg.EncodeDelta(), "I0202") << "exactly 4 hours is not more than 4 hours";
  clock.Advance(4h + 1s);
  m->Add(1);
  // More than four hours after the name was sent, it is sent again with "S" and the full value 3
  // (06).
  EXPECT_EQ(reg.EncodeDelta(), "N02cS0206");
}

TEST_F(DeltaText, WireIdsFollowFirstChangeNotRegistration) {
  Metric* a = reg.NewCounter("a");
  Metric* b = reg.NewCounter("b");
  b->Add(1);
  EXPECT_EQ(reg.EncodeDelta(), "N02bS0202");
  clock.Advance(15s);
  a->Add(2);
  b->Add(1);
  // Registration order; a gets wire ID 2, b keeps 1.
  EXPECT_EQ(reg.EncodeDelta(), "N02aS0404I0202");
}

TEST_F(DeltaText, DisabledDeltasSendFullValue) {
  Metric* m = reg.NewCounter("c");
  m->DisableDeltas();
  m->Add(2);
  EXPECT_EQ(reg.EncodeDelta(), "N02cS0204");
  clock.Advance(15s);
  m->Add(1);
  // With deltas disabled, each change sends "S" with the full value 3 (06) instead of "I", and the
  // name is not repeated.
  EXPECT_EQ(reg.EncodeDelta(), "S0206");
}

TEST_F(DeltaText, ComputedMetricIsReadAtEncodeTime) {
  int64_t value = 0;
  Metric* m = reg.NewFunc("f", Type::kCounter, [&] { return value; });
  // The function is read only when encoding. While it returns 0 there is nothing to send.
  EXPECT_EQ(reg.EncodeDelta(), "");
  value = 3;
  clock.Advance(15s);
  EXPECT_EQ(m->Value(), 3);
  EXPECT_EQ(reg.EncodeDelta(), "N02fS0206");
}

TEST_F(DeltaText, UnpublishedMetricIgnoresChangesUntilPublished) {
  Metric* m = reg.NewUnpublished("u", Type::kCounter);
  m->Add(5);
  // Before Publish, Add has no effect on the value.
  EXPECT_EQ(m->Value(), 0);
  m->Publish();
  m->Add(5);
  EXPECT_EQ(m->Value(), 5);
  EXPECT_EQ(reg.EncodeDelta(), "N02uS020a");
}

// 300 counters each keep their own value.
TEST_F(DeltaText, CellsBeyondOneBlockStayDistinct) {
  std::vector<Metric*> ms;
  for (int i = 0; i < 300; ++i) ms.push_back(reg.NewCounter("m" + std::to_string(i)));
  for (int i = 0; i < 300; ++i) ms[i]->Add(i);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(ms[i]->Value(), i);
}

using ClientMetricDeathTest = DeltaText;

TEST_F(ClientMetricDeathTest, BadNamesAndDuplicatesEndTheProcess) {
  // The index in the message is the position of the first bad character, or -1 for an empty name.
  EXPECT_DEATH(reg.NewCounter("a-b"), "illegal metric name \"a-b\" \\(index 1\\)");
  EXPECT_DEATH(reg.NewCounter(""), "illegal metric name \"\" \\(index -1\\)");
  reg.NewCounter("dup");
  EXPECT_DEATH(reg.NewCounter("dup"), "duplicate metric dup");
}

}  // namespace
}  // namespace orvane::clientmetric
