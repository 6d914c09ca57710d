// Deeply nested JSON lines on the stack a Windows thread gets by default:
// lines up to the depth limit are read, re-encoded and freed there; deeper
// ones become text records instead of overflowing the stack.
#include <gtest/gtest.h>

#include <string>

#include "logvane/json_line_parser.h"
#include "logvane/json_record.h"
#include "logvane/small_stack.h"
#include "logvane/valid_json.h"

namespace orvane::logvane {
namespace {

using testing::kWindowsDefaultStack;
using testing::RunOnStack;

TEST(JsonDepth, LinesAtTheLimitAreRecordsDeeperOnesTextOnAOneMiBStack) {
  const std::string arrays = std::string("{\"a\":") + std::string(kMaxJsonDepth - 1, '[') +
                             std::string(kMaxJsonDepth - 1, ']') + "}";
  std::string objects = "{\"a\":";
  for (int i = 1; i < kMaxJsonDepth; ++i) objects += "{\"b\":";
  objects += "1";
  for (int i = 0; i < kMaxJsonDepth; ++i) objects += "}";
  // The line's own "logvane" member is copied to "error_has_logvane".
  const std::string inner = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  const std::string own = "{\"logvane\":" + inner + "}";
  const std::string deeper = std::string("{\"a\":") + std::string(kMaxJsonDepth, '[') +
                             std::string(kMaxJsonDepth, ']') + "}";
  // Near where the unbounded parse overflowed a 1 MiB stack, and far past it.
  const std::string five_k = std::string("{\"a\":") + std::string(5000, '[') + std::string(5000, ']') + "}";
  const std::string far_deeper = std::string("{\"a\":") + std::string(20000, '[') + std::string(20000, ']') + "}";

  auto text_record = [](const std::string& line) {
    return "{\"text\":\"{\\\"a\\\":" + line.substr(5) + "\"}\n";
  };
  struct Case {
    const char* name;
    std::string line;
    bool json;
    std::string want;
  } cases[] = {
      {"arrays at the limit", arrays, true, arrays + "\n"},
      {"objects at the limit", objects, true, objects + "\n"},
      {"own logvane member at the limit", own, true, "{\"error_has_logvane\":" + inner + ",\"logvane\":null}\n"},
      {"one level deeper", deeper, false, text_record(deeper)},
      {"five thousand levels", five_k, false, text_record(five_k)},
      {"twenty thousand levels", far_deeper, false, text_record(far_deeper)},
  };
  for (const Case& c : cases) {
    bool valid = false;
    std::string record;
    ASSERT_TRUE(RunOnStack(kWindowsDefaultStack, [&] {
      valid = ValidJson(c.line);
      AppendJsonRecord(record, c.line, Stamp{}, 0, false);
    })) << c.name;
    EXPECT_EQ(valid, c.json) << c.name;
    EXPECT_TRUE(record == c.want) << c.name << ": " << record.substr(0, 80);
  }
}

}  // namespace
}  // namespace orvane::logvane
