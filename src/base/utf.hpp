#pragma once
// UTF-8 <-> UTF-16 conversion.

#include <optional>
#include <string>
#include <string_view>

namespace halvex {

bool is_valid_utf8(std::string_view text);

// Decodes one scalar value at text[i]; advances i. Returns nullopt for a
// malformed sequence (overlong forms, surrogates, values above U+10FFFF), in
// which case i advances past the maximal invalid prefix (at least one byte).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);
void append_utf8(std::string& out, char32_t cp);
// The White_Space property of Unicode.
bool is_white_space(char32_t c);

// Strict: nullopt for malformed input (bad UTF-8, unpaired surrogates).
std::optional<std::u16string> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(std::u16string_view text);
// Lossy: every malformed sequence becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);
std::string utf8_lossy(std::string_view text);

}  // namespace halvex
