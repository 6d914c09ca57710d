#include <gtest/gtest.h>

#include "fixture.h"
#include "ipn/notify_stream_decoder.h"

namespace orvane::ipn {
namespace {

constexpr std::string_view kTwo = R"({"State":2,"BrowseToURL":"https://login/a\"b"}{"State":6})";

std::vector<Notify> DecodeInPieces(std::string_view stream, size_t piece) {
  NotifyStreamDecoder d;
  std::vector<Notify> out;
  for (size_t i = 0; i < stream.size(); i += piece) {
    base::Error err = d.Write(stream.substr(i, piece), out);
    EXPECT_FALSE(err) << err.message();
  }
  EXPECT_TRUE(base::Is(d.Finish(), base::ErrorKind::kEof));
  return out;
}

TEST(NotifyStreamDecoderTest, SplitAndMergedReadsGiveTheSameNotifications) {
  for (std::string_view stream : {kTwo, std::string_view(R"(  {"State":2,"BrowseToURL":"https://login/a\"b"})"
                                                          "\r\n\n" R"({"State":6})" "\n")}) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, stream.size()}) {
      std::vector<Notify> got = DecodeInPieces(stream, piece);
      ASSERT_EQ(got.size(), 2u) << "piece " << piece;
      EXPECT_EQ(got[0].State, State::NeedsLogin);
      EXPECT_EQ(got[0].BrowseToURL, "https://login/a\"b") << "piece " << piece;
      EXPECT_EQ(got[1].State, State::Running);
      EXPECT_FALSE(got[1].BrowseToURL.has_value()) << "members must not leak into the next notification";
    }
  }
}

TEST(NotifyStreamDecoderTest, NextStopsAtTheEndOfEachNotification) {
  NotifyStreamDecoder d;
  std::string_view input = kTwo;
  auto first = d.Next(input);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->State, State::NeedsLogin);
  EXPECT_EQ(input, R"({"State":6})");
  auto second = d.Next(input);
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_TRUE(input.empty());
  EXPECT_FALSE(d.InNotify());
}

TEST(NotifyStreamDecoderTest, NotificationComesOutAsSoonAsItsBraceArrives) {
  NotifyStreamDecoder d;
  std::string_view input = R"({"State":4})";
  auto n = d.Next(input);
  ASSERT_TRUE(n.has_value());
  EXPECT_TRUE(n->has_value()) << "must not wait for bytes after the object";
}

TEST(NotifyStreamDecoderTest, EndInsideANotificationIsUnexpected) {
  NotifyStreamDecoder d;
  std::vector<Notify> out;
  ASSERT_FALSE(d.Write(R"({"State":6}{"Sta)", out));
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(d.InNotify());
  base::Error err = d.Finish();
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kUnexpectedEof));
  EXPECT_EQ(err.message(), "unexpected EOF");
}

TEST(NotifyStreamDecoderTest, MalformedInputFailsForGood) {
  NotifyStreamDecoder d;
  std::vector<Notify> out;
  base::Error err = d.Write(R"({"State":6}{"State":,})", out);
  ASSERT_TRUE(err);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(d.Write(R"({"State":6})", out).message(), err.message());
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(d.Finish().message(), err.message());
}

TEST(NotifyStreamDecoderTest, WrongKindOfMemberIsAnError) {
  NotifyStreamDecoder d;
  std::vector<Notify> out;
  EXPECT_EQ(d.Write(R"({"State":"Running"})", out).message(),
            "json: cannot unmarshal string into Go struct field Notify.State of type ipn.State");
  EXPECT_TRUE(out.empty());
}

// One decoder reads a connection's maps: a long list of peers starts with
// room for as many as the same list had in the previous map, and a list that
// became short stops setting the room of the next one.
TEST(NotifyStreamDecoderTest, PeersStartWithRoomForThePreviousMapsPeers) {
  NotifyStreamDecoder d;
  const struct {
    int peers;
    size_t most_capacity;  // 0: not checked
  } maps[] = {
      {300, 0},    // the first: grown step by step
      {300, 300},  // room for exactly as many
      {20, 300},   // shorter: the old room is enough
      {20, 40},    // the short list set no room: grown by doubling
      {500, 0},    // longer than the last: grows as usual
  };
  for (const auto& m : maps) {
    std::vector<Notify> out;
    ASSERT_FALSE(d.Write(fixture::MakeNotifyJson(m.peers), out));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].NetMap);
    const auto& peers = out[0].NetMap->Peers;
    ASSERT_EQ(peers.size(), static_cast<size_t>(m.peers));
    if (m.most_capacity) {
      EXPECT_LE(peers.capacity(), m.most_capacity) << m.peers << " peers";
    }
  }
  // The records are the same as a fresh decoder's.
  std::vector<Notify> again, fresh;
  std::string map = fixture::MakeNotifyJson(300);
  ASSERT_FALSE(d.Write(map, again));
  ASSERT_FALSE(NotifyStreamDecoder().Write(map, fresh));
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(*again[0].NetMap == *fresh[0].NetMap);
}

}  // namespace
}  // namespace orvane::ipn
