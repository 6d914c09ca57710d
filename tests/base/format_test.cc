/*
 * Checks Sprintf, Errorf and Log against the output of Go's fmt verbs and flags, across integers,
 * texts in several encodings, quoting, floats, absent values, containers, durations, errors, bad
 * arguments and %T names. Each test writes a list of Case values and hands it to ExpectAll. User
 * types take part through FormatValue overloads that take a Formatter, and a static kGoTypeName
 * names the type for %T.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/duration.h"

namespace orvane::base {
namespace {

// got is formatted where the list is written; want views a string literal, which lives for the
// whole program.
struct Case {
  std::string got;
  std::string_view want;
};

// Every case fails at this same EXPECT_EQ, so the index is streamed out to tell which case failed.
void ExpectAll(std::initializer_list<Case> cases) {
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << "case " << i;
    ++i;
  }
}

// Zero padding goes after the sign, and a precision sets the minimum digits, so %.0d of 0 prints
// nothing. A negative rune for %c prints the replacement character, and %#v prints an unsigned
// value in hex while a signed one stays decimal.
TEST(FormatTest, IntegersFollowGoFlagsAndVerbs) {
  ExpectAll({
      {Sprintf("%v %d", 5, -5), "5 -5"},
      {Sprintf("%5d|%-5d|", 42, 42), "   42|42   |"},
      {Sprintf("%05d", -42), "-0042"},
      {Sprintf("%+d % d", 5, 5), "+5  5"},
      {Sprintf("%x %X %#x", 255, 255, 255), "ff FF 0xff"},
      {Sprintf("%x", -255), "-ff"},
      {Sprintf("%#08x", 255), "0x000000ff"},  // Go counts the zeros without the prefix
      {Sprintf("%o %#o %b", 8, 8, 5), "10 010 101"},
      {Sprintf("%.3d|%.0d|", 7, 0), "007||"},
      {Sprintf("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Sprintf("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Sprintf("%c%c", 65, 0x4E16), "A\u4e16"},
      {Sprintf("%c", -1), "\ufffd"},
      {Sprintf("%q %q", 120, 10), R"('x' '\n')"},
      {Sprintf("%U %#U", 0x1F600, 65), "U+1F600 U+0041 'A'"},
      {Sprintf("%#v %#v", 5, 5u), "5 0x5"},
      {Sprintf("%v %d %c", 'a', static_cast<uint8_t>(200), 'a'), "97 200 a"},
  });
}

// Width and precision count runes, not bytes: é is two bytes but pads as one, and %.2s keeps h and
// é. Byte vectors print as hex for %x, as a list for %v and as text for %s.
TEST(FormatTest, TextsPadTruncateAndHexByRune) {
  ExpectAll({
      {Sprintf("%s|%v", "abc", std::string("def")), "abc|def"},
      {Sprintf("%5s|%-4s|", "\u00e9", "ab"), "    \u00e9|ab  |"},
      {Sprintf("%.2s", "h\u00e9llo"), "h\u00e9"},
      {Sprintf("%.20v", std::string("0123456789abcdefghijklmnop")), "0123456789abcdefghij"},
      {Sprintf("%x %X", "hi", "\xab"), "6869 AB"},
      {Sprintf("% x|%#x|%# x", "hi", "hi", "hi"), "68 69|0x6869|0x68 0x69"},
      {Sprintf("%.1x", "hi"), "68"},
      {Sprintf("%#v", "hi"), R"("hi")"},
      {Sprintf("%v", std::u16string(u"\u00e9t\u00e9")), "\u00e9t\u00e9"},
      {Sprintf("%s|%v", std::u16string_view(u"ab"), u"\u00e9"), "ab|\u00e9"},
      {Sprintf("%v %c %q %T", U'\u4e16', U'\u4e16', U'\n', U'x'), "19990 \u4e16 '\\n' int32"},
#ifdef _WIN32
      {Sprintf("%v|%q|%T", L"J\u00f6rg", std::wstring(L"a\tb"), L"x"), "J\u00f6rg|\"a\\tb\"|string"},
#endif
      {Sprintf("%s", static_cast<const char*>(nullptr)), "%!s(<nil>)"},
      {Sprintf("%x|%v|%s", std::vector<uint8_t>{1, 0xab}, std::vector<uint8_t>{1, 2},
               std::vector<uint8_t>{'o', 'k'}),
       "01ab|[1 2]|ok"},
  });
}

TEST(FormatTest, QuotingEscapesLikeGo) {
  ExpectAll({
      {Sprintf("%q", "hello"), R"("hello")"},
      {Sprintf("%q", ""), R"("")"},
      {Sprintf("%q", "a\"b\\c"), R"("a\"b\\c")"},
      {Sprintf("%q", "\a\b\f\n\r\t\v"), R"("\a\b\f\n\r\t\v")"},
      {Sprintf("%q", std::string("\x00\x1f\x7f", 3)), R"("\x00\x1f\x7f")"},
      {Sprintf("%q", "\xff"), R"("\xff")"},
      {Sprintf("%q", "a\xc3"), R"("a\xc3")"},              // truncated sequence
      {Sprintf("%q", "\xed\xa0\x80"), R"("\xed\xa0\x80")"},  // encoded surrogate
      {Sprintf("%q", "h\u00e9llo \u4e16\u754c \U0001F600"), "\"h\u00e9llo \u4e16\u754c \U0001F600\""},
      {Sprintf("%q", "\u00a0\u00ad\u200b\u2028\ufeff"), R"("\u00a0\u00ad\u200b\u2028\ufeff")"},
      {Sprintf("%q", "\U000E0001"), R"("\U000e0001")"},
      {Sprintf("%+q", "h\u00e9llo"), R"("h\u00e9llo")"},
      {Sprintf("%.3q", "abcdef"), R"("abc")"},
      {Sprintf("%8q|", "ab"), R"(    "ab"|)"},
      {Sprintf("%q", std::vector<std::string>{"a", "b c"}), R"(["a" "b c"])"},
  });
}

// Back-quotes are used only if the text has no back-quote, no control character other than tab, no
// invalid byte and no byte order mark; otherwise %#q falls back to double quotes.
TEST(FormatTest, SharpQUsesBackquotesOnlyWhenTextSurvives) {
  ExpectAll({
      {Sprintf("%#q", "hello"), "`hello`"},
      {Sprintf("%#q", ""), "``"},
      {Sprintf("%#q", "tab\there"), "`tab\there`"},  // tab is allowed
      {Sprintf("%#q", "h\u00e9llo"), "`h\u00e9llo`"},
      {Sprintf("%#q", "a`b"), R"("a`b")"},
      {Sprintf("%#q", "line\n"), R"("line\n")"},
      {Sprintf("%#q", "\x7f"), R"("\x7f")"},
      {Sprintf("%#q", "\xff"), R"("\xff")"},
      {Sprintf("%#q", "\ufeffx"), R"("\ufeffx")"},
      // Go allows any other multi-byte rune between back-quotes.
      {Sprintf("%#q", "\u00a0"), "`\u00a0`"},
  });
}

// %v on floats picks the exponent form when the decimal exponent is below -4 or at least 6, so
// 123456 stays plain and 1e6 prints 1e+06. Infinities pad with spaces even under a zero flag.
// Absent values print <nil> for %v, and other verbs wrap it as %!verb(<nil>).
TEST(FormatTest, BoolsFloatsAndAbsentValues) {
  ExpectAll({
      {Sprintf("%v %t", true, false), "true false"},
      {Sprintf("%v %v %v", 1.5, 1e6, 123456.0), "1.5 1e+06 123456"},
      {Sprintf("%v %v %v", 1e-5, 0.0001, 1e21), "1e-05 0.0001 1e+21"},
      {Sprintf("%v", 0.1f), "0.1"},
      {Sprintf("%.2f %f %e", 3.14159, 1.0, 1234.5678), "3.14 1.000000 1.234568e+03"},
      {Sprintf("%08.3f|%+.1f|%6.2f", -1.5, 2.0, 1.0), "-001.500|+2.0|  1.00"},
      {Sprintf("%.3g %G", 123456.0, 1e-7), "1.23e+05 1E-07"},
      {Sprintf("%v %v %05v", std::numeric_limits<double>::infinity(), std::nan(""),
               -std::numeric_limits<double>::infinity()),
       "+Inf NaN  -Inf"},
      {Sprintf("%v", nullptr), "<nil>"},
      {Sprintf("%v|%v", std::optional<int>(), std::optional<int>(3)), "<nil>|3"},
      {Sprintf("%v", std::shared_ptr<std::string>()), "<nil>"},
      {Sprintf("%v", Error()), "<nil>"},
      {Sprintf("%s|%d", Error(), nullptr), "%!s(<nil>)|%!d(<nil>)"},
      {Sprintf("%p|%v|%v", static_cast<const void*>(nullptr), static_cast<const void*>(nullptr),
               reinterpret_cast<const void*>(0x1234)),
       "0x0|<nil>|0x1234"},
  });
}

// The verb and width apply to each element, not the whole list, so %3d pads 1 and 2 separately; a
// bad verb is reported per element inside the brackets.
TEST(FormatTest, ListsAndMapsPrintEachElementWithTheVerb) {
  ExpectAll({
      {Sprintf("%v", std::vector<std::string>{"a", "b", "c"}), "[a b c]"},
      {Sprintf("%v", std::vector<int>{}), "[]"},
      {Sprintf("%3d", std::vector<int>{1, 2}), "[  1   2]"},
      {Sprintf("%v", std::vector<bool>{true, false}), "[true false]"},
      {Sprintf("%v", std::vector<std::optional<int>>{1, std::nullopt}), "[1 <nil>]"},
      {Sprintf("%v", std::map<std::string, int>{{"b", 2}, {"a", 1}}), "map[a:1 b:2]"},
      {Sprintf("%d", std::vector<std::string>{"x"}), "[%!d(string=x)]"},
  });
}

// %v, %s and width use the duration text, while %d prints the nanosecond count, so 1500ms gives
// 1500000000; %q and %x work on the text, not the count.
TEST(FormatTest, DurationsPrintAsGoText) {
  ExpectAll({
      {Sprintf("%v %s", 65s, 150ms), "1m5s 150ms"},
      {Sprintf("%v", std::chrono::seconds(2)), "2s"},
      {Sprintf("%v", 2h + 3s), "2h0m3s"},
      {Sprintf("%d", 1500ms), "1500000000"},
      {Sprintf("%q %x", 1s, 1s), R"("1s" 3173)"},
      {Sprintf("%6v|", 1s), "    1s|"},
      {Sprintf("%t", 1s), "%!t(time.Duration=1s)"},
      {Sprintf("%v", std::vector<Duration>{1s, 2ms}), "[1s 2ms]"},
  });
}

// %#v prints the OS code in hex, here 0x5, and the message when there is no code; %d prints the
// code in decimal.
TEST(FormatTest, ErrorsPrintMessageAndOsCodeInHex) {
  const Error os = Error::FromOs("Access is denied.", 5);
  ExpectAll({
      {Sprintf("%v|%s|%q", Error("boom"), Error("boom"), Error("boom")), R"(boom|boom|"boom")"},
      {Sprintf("%#v", os), "0x5"},
      {Sprintf("%#v", Error::FromOs("x", 0x80070005)), "0x80070005"},
      {Sprintf("%#v", Error("no code")), "no code"},
      {Sprintf("%v|%d", os, os), "Access is denied.|5"},
      {Sprintf("%w", Error("boom")), "boom"},
      {Sprintf("%t", Error("boom")), "%!t(*errors.errorString=boom)"},
  });
}

// A wrong verb prints %!verb(type=value), a missing argument %!verb(MISSING), and leftover
// arguments one %!(EXTRA ...) listing each. %% prints a percent sign and ignores width, as %5%
// shows.
TEST(FormatTest, BadMissingAndExtraArgumentsUseGoForms) {
  ExpectAll({
      {Sprintf("%d", "hi"), "%!d(string=hi)"},
      {Sprintf("%t", 5), "%!t(int=5)"},
      {Sprintf("%s", 5), "%!s(int=5)"},
      {Sprintf("%d", true), "%!d(bool=true)"},
      {Sprintf("%d", 1.5), "%!d(float64=1.5)"},
      {Sprintf("%z", 5), "%!z(int=5)"},
      {Sprintf("%\u00e9", 5), "%!\u00e9(int=5)"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%d %s", 1), "1 %!s(MISSING)"},
      {Sprintf("%d", 1, 2), "1%!(EXTRA int=2)"},
      {Sprintf("x", "a", 3), "x%!(EXTRA string=a, int=3)"},
      {Sprintf("a", nullptr), "a%!(EXTRA <nil>)"},
      {Sprintf("%"), "%!(NOVERB)"},
      {Sprintf("%-5"), "%!(NOVERB)"},
      {Sprintf("100%% %5%"), "100% %"},
      {Sprintf("%w", "text"), "%!w(string=text)"},
      {Sprintf("%w", Error()), "%!w(<nil>)"},
  });
}

struct NodeName {
  static constexpr std::string_view kGoTypeName = "tailcfg.NodeName";
  std::string name;
};
// Verbs apply to what this overload writes, so %q quotes the name and %x hexes it.
void FormatValue(Formatter& f, const NodeName& n) { f.WriteString(n.name); }

struct Port {
  int number;
};
// Forwarding the int through Format keeps width and verb, so %5v pads 80 to five characters and %x
// of 255 prints ff.
void FormatValue(Formatter& f, const Port& p) { f.Format(p.number); }

TEST(FormatTest, TypeNamesAreGoStyle) {
  ExpectAll({
      {Sprintf("%T %T %T", 5, "s", std::string("s")), "int string string"},
      {Sprintf("%T %T %T", true, 1.5, 1s), "bool float64 time.Duration"},
      {Sprintf("%T", Error("x")), "*errors.errorString"},
      {Sprintf("%T", Error()), "<nil>"},
      {Sprintf("%T %T", nullptr, std::vector<std::string>{}), "<nil> []string"},
      {Sprintf("%T", std::map<std::string, int>{}), "map[string]int"},
      {Sprintf("%T %T %T", uint8_t{1}, int64_t{1}, uint32_t{1}), "uint8 int64 uint32"},
      {Sprintf("%T", std::optional<int>()), "*int"},
      {Sprintf("%8T|", 5), "     int|"},
  });
}

TEST(FormatTest, CustomTypesFormatThroughFormatValue) {
  const NodeName n{"laptop"};
  ExpectAll({
      {Sprintf("%v %q %x", n, n, n), R"(laptop "laptop" 6c6170746f70)"},
      {Sprintf("%T", n), "tailcfg.NodeName"},
      {Sprintf("%5v|%x", Port{80}, Port{255}), "   80|ff"},
      {Sprintf("%v", std::vector<NodeName>{{"a"}, {"b"}}), "[a b]"},
  });
  // Port has no kGoTypeName, so only the part of its %T name that holds Port is checked.
  EXPECT_NE(Sprintf("%T", Port{1}).find("Port"), std::string::npos);
}

// The error matched by %w becomes the cause, so Is and OsCode reach the kind and code of inner
// through err. A %w argument that is not an error, or a success Error, leaves no cause.
TEST(FormatTest, ErrorfKeepsTheWrappedCause) {
  const Error inner = Error::FromOs("The system cannot find the file specified.", 2);
  const Error err = Errorf("open %q: %w", "a.txt", inner);
  EXPECT_EQ(err.message(), R"(open "a.txt": The system cannot find the file specified.)");
  EXPECT_TRUE(err.cause().SameAs(inner));
  EXPECT_TRUE(Is(err, ErrorKind::kNotExist));
  EXPECT_EQ(OsCode(err), 2u);

  // Only the argument matched by %w is kept, wherever it is in the list.
  const Error first("first");
  const Error second("second");
  const Error two = Errorf("%v then %w", first, second);
  EXPECT_EQ(two.message(), "first then second");
  EXPECT_TRUE(two.cause().SameAs(second));

  const Error plain = Errorf("code %d", 7);
  EXPECT_EQ(plain.message(), "code 7");
  EXPECT_FALSE(plain.cause());

  const Error not_error = Errorf("%w", "text");
  EXPECT_EQ(not_error.message(), "%!w(string=text)");
  EXPECT_FALSE(not_error.cause());
  EXPECT_FALSE(Errorf("%w", Error()).cause());
}

// The log function gets the unformatted format and the finished text together in one LogLine, once
// per Log call.
TEST(FormatTest, LogHandsOverFormatAndTextOnce) {
  std::vector<std::pair<std::string, std::string>> lines;
  Logf logf = [&](const LogLine& line) {
    lines.emplace_back(std::string(line.format), std::string(line.text));
  };
  Log(logf, "ui: state %v after %v", "Running", 65s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "ui: state %v after %v");
  EXPECT_EQ(lines[0].second, "ui: state Running after 1m5s");

  Log(Logf(), "dropped %d", 1);  // an empty log function is allowed
  Logf discard = DiscardLogf();
  ASSERT_TRUE(discard);
  discard(LogLine{"x", "x"});
}

}  // namespace
}  // namespace orvane::base
