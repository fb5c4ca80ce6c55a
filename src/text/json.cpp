#include "text/json.hpp"

#include <nlohmann/json.hpp>
#include <optional>

namespace halvex {
namespace {

using nlohmann::json;

// Reads a text again that failed to parse, to have the reader's description
// of the fault without the reader throwing it.
class FaultFinder final : public nlohmann::json_sax<json> {
public:
    // Stays empty until a fault is reported.
    std::string description;

    // The content handlers return true because false would end the pass before it reaches the
    // fault.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const json::exception& e) override
    {
        // nlohmann prefixes its text with "[json.exception.parse_error.101] ".
        std::string_view text = e.what();
        // Cutting at the first "] " copes with a tag of any length; text without a tag is kept
        // whole.
        if (text.starts_with("[")) {
            auto close = text.find("] ");
            if (close != std::string_view::npos) text.remove_prefix(close + 2);
        }
        // Copied here because the view points into the exception's own text.
        description = text;
        return false;
    }
};

bool is_json_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A string of printable ASCII without escapes, as a view of the text; none
// for any other string, which the general reader then reads.
std::optional<std::string_view> plain_string(std::string_view text, std::size_t& i)
{
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    std::size_t start = ++i;
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') return text.substr(start, i++ - start);
        if (c < 0x20 || c > 0x7F || c == '\\') return std::nullopt;
    }
    return std::nullopt;
}

// An object whose keys and values are all plain strings (a signed envelope,
// whose one long string the general reader would take a byte at a time),
// read directly; none for anything else. The same value as the general
// reader's: a later duplicate key wins there too.
std::optional<json> parse_plain_string_object(std::string_view text)
{
    std::size_t i = 0;
    auto skip_space = [&] {
        while (i < text.size() && is_json_space(text[i]))
            ++i;
    };
    auto next_is = [&](char c) {
        skip_space();
        if (i >= text.size() || text[i] != c) return false;
        ++i;
        return true;
    };
    if (!next_is('{')) return std::nullopt;
    json object = json::object();
    if (!next_is('}')) {
        do {
            skip_space();
            auto key = plain_string(text, i);
            if (!key || !next_is(':')) return std::nullopt;
            skip_space();
            auto value = plain_string(text, i);
            if (!value) return std::nullopt;
            object[std::string(*key)] = std::string(*value);
        } while (next_is(','));
        if (!next_is('}')) return std::nullopt;
    }
    skip_space();
    if (i != text.size()) return std::nullopt;
    return object;
}

}  // namespace

IoResult<nlohmann::json> parse_json(std::string_view text)
{
    if (auto plain = parse_plain_string_object(text)) return std::move(*plain);
    json value = json::parse(text, nullptr, false);
    if (!value.is_discarded()) return value;
    FaultFinder finder;
    json::sax_parse(text, &finder);
    if (finder.description.empty()) return invalid_data("the text is not valid JSON");
    return invalid_data(std::move(finder.description));
}

}  // namespace halvex
