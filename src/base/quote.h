// Go's strconv quoting: the escapes "%q" and "%#q" print with.
#pragma once

#include <string>
#include <string_view>

namespace orvane::base {

// strconv.Quote: double quotes, escapes \a \b \f \n \r \t \v \\ \", \xNN for
// bytes that are not valid UTF-8 and for other control characters,
// \uNNNN / \UNNNNNNNN for unprintable runes; printable Unicode is kept.
std::string Quote(std::string_view s);
// strconv.QuoteToASCII: as Quote, but every non-ASCII rune is escaped.
std::string QuoteToAscii(std::string_view s);
// strconv.QuoteRune: single quotes; surrogates and runes past U+10FFFF
// become U+FFFD.
std::string QuoteRune(char32_t r);
std::string QuoteRuneToAscii(char32_t r);
// strconv.CanBackquote: true when s can be written between back-quotes
// unchanged (valid UTF-8, no back-quote, no control character but tab,
// no byte order mark).
bool CanBackquote(std::string_view s);

}  // namespace orvane::base
