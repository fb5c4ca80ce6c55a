/*
 * Turns the text of one labelled PEM block into bytes by trimming it, cutting off the BEGIN and
 * END lines and decoding the base64 between them. Each check narrows the view that the next one
 * reads, so their order matters.
 */
#include "crypto/pem.hpp"

#include "text/base64.hpp"

namespace halvex::crypto {
namespace {

constexpr std::string_view white_space = " \t\r\n";

std::string_view trimmed(std::string_view text)
{
    // Text of nothing but white space gives an empty view, which then fails the BEGIN check.
    auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(white_space);
    return text.substr(first, last - first + 1);
}

}  // namespace

IoResult<Bytes> decode_pem(std::string_view text, std::string_view label)
{
    constexpr std::string_view begin = "-----BEGIN ";
    constexpr std::string_view end = "-----END ";
    constexpr std::string_view dashes = "-----";

    std::string_view block = trimmed(text);
    if (!block.starts_with(begin)) return invalid_data("no PEM BEGIN line");
    // The search starts behind the prefix, or it would find the dashes that open the block.
    auto label_end = block.find(dashes, begin.size());
    if (label_end == std::string_view::npos) return invalid_data("unterminated PEM BEGIN line");
    std::string_view found = block.substr(begin.size(), label_end - begin.size());
    if (found != label)
        return invalid_data("PEM label is \"" + std::string(found) + "\", not \"" + std::string(label) + "\"");
    std::string_view rest = block.substr(label_end + dashes.size());

    std::string footer = std::string(end) + std::string(label) + std::string(dashes);
    // Only the footer at the very end is cut; an earlier one stays in the body and goes to the
    // decoder.
    if (!rest.ends_with(footer)) return invalid_data("no \"" + footer + "\" line at the end");
    std::string_view body = rest.substr(0, rest.size() - footer.size());
    // A body of a single "\n" passes both line break checks although it holds no data.
    if (!body.starts_with("\n") && !body.starts_with("\r\n")) return invalid_data("no line break after the BEGIN line");
    if (!body.ends_with("\n")) return invalid_data("no line break before the END line");

    // The body's line breaks are layout, not data.
    std::string joined;
    for (char c : body)
        if (c != '\r' && c != '\n') joined += c;
    auto bytes = base64_decode_strict(joined);
    if (!bytes) return std::unexpected(with_context("PEM body", bytes.error()));
    if (bytes->empty()) return invalid_data("empty PEM body");
    return Bytes(bytes->begin(), bytes->end());
}

}  // namespace halvex::crypto
