/*
 * Checks the host part of a URL and rewrites it in one normal form, so that different spellings of
 * an address compare equal. Brackets lead to the IPv6 parser and serializer; an opaque host is
 * only checked and percent-encoded. Any other input is decoded and lower-cased first, then checked
 * as a domain, and goes to the IPv4 parser if its last label looks like a number. A failure at any
 * step gives no value, and no state is kept between calls.
 */
#include "url/host.hpp"

#include "url/percent_encoding.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace halvex::url_detail {
namespace {

// The percent sign is not listed, so an opaque host may keep its escapes. Domains have been
// decoded by then, and is_forbidden_domain_byte refuses it there.
bool is_forbidden_host_byte(unsigned char c)
{
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_byte(unsigned char c)
{
    return is_forbidden_host_byte(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// Gives at least one part, so callers may use back() unchecked: "" gives one empty part, and
// "1.2." gives "1", "2" and "".
std::vector<std::string_view> split_dots(std::string_view s)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// An IPv4 number part: decimal, "0x" hex or "0" octal. Values saturate just
// above 2^32, which every caller refuses anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    if (input.empty()) return std::nullopt;
    int radix = 10;
    // "0x" alone leaves no digits and counts as 0. "010" is octal 8, "08" fails on its digit, and
    // a single "0" stays decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * radix + digit;
        // Capping inside the loop keeps the next multiplication far below 64 bits, however long
        // the input is.
        if (value > (std::uint64_t { 1 } << 33)) value = std::uint64_t { 1 } << 33;
    }
    return value;
}

bool ends_in_a_number(std::string_view domain)
{
    auto parts = split_dots(domain);
    // One trailing dot is allowed, so the label before it decides.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last)
            digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input)
{
    auto parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    // Only the last number may be larger than a byte, as it fills the bytes the others leave.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // "127.1" has two numbers, so the last must be below 2^24. The address is 1 + (127 << 24),
    // written as 127.0.0.1. With four numbers the limit is 256.
    if (numbers.back() >= (std::uint64_t { 1 } << (8 * (5 - numbers.size())))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xff);
    }
    return out;
}

// `piece` is the next slot to fill, and `compress` is the slot right after the "::", or -1 while
// none was seen. Slots not written stay zero.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input)
{
    std::array<std::uint16_t, 8> address {};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The slot skipped here is the first zero of the run.
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // A second "::" would leave the length of both runs open.
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
            value = value * 16 + hex_value(static_cast<char>(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // The first decimal number was just read as hex digits, so the reading goes back to
            // its start. The four numbers fill two slots, hence at most 6 slots before them.
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int v4 = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    int digit = at(p) - '0';
                    if (v4 == -1)
                        v4 = digit;
                    else if (v4 == 0)
                        return std::nullopt;
                    else
                        v4 = v4 * 10 + digit;
                    if (v4 > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a slot: 1 and 2 give 0x0102, then 3 and 4 give 0x0304.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon must have something after it. If that is another colon, the next
            // round takes it as the "::".
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        // The pieces after the "::" move to the end, last one first. "1::2" fills slots 0 and 2,
        // and one swap takes the 2 to slot 7, leaving zeros between.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without a "::" all eight pieces must be written out.
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address)
{
    // The first longest run of two or more zero pieces becomes "::".
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        // The strict comparison keeps the first of equal runs, and starting at 1 leaves a single
        // zero as "0".
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // The piece before has already written its colon, so one more completes the "::". At
            // the very start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = address[i];
        // Runs at least once, so a zero piece prints "0". Leading zeros don't appear: 0x0db8 gives
        // "db8".
        do {
            piece.insert(piece.begin(), hex[v & 15]);
            v >>= 4;
        } while (v != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    return out + "]";
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool opaque)
{
    if (!input.empty() && input.front() == '[') {
        // Also refuses a lone "[", so the length below can't go under zero.
        if (input.back() != ']') return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    if (opaque) {
        for (char c : input)
            if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
        return percent_encode(input, EncodeSet::C0Control);
    }
    // Decoding comes before the checks, so "%2F" is refused as the slash it stands for.
    std::string domain = percent_decode(input);
    // Only ASCII domains: IDNA would otherwise map them; lower case is all
    // that mapping does to ASCII.
    for (char& c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        c = ascii_lower(c);
    }
    // Comes after lower-casing so that "XN--" is caught too. These labels hold encoded Unicode,
    // which needs the IDNA processing not done here.
    for (auto label : split_dots(domain))
        if (label.starts_with("xn--")) return std::nullopt;
    if (domain.empty()) return std::nullopt;
    for (char c : domain)
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
    if (ends_in_a_number(domain)) return parse_ipv4(domain);
    return domain;
}

}  // namespace halvex::url_detail
