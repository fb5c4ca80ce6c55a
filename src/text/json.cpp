#include "text/json.hpp"

namespace halvex {
namespace {

using nlohmann::json;

// Reads a text again that failed to parse, to have the reader's description
// of the fault without the reader throwing it.
class FaultFinder final : public nlohmann::json_sax<json> {
public:
    std::string description;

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
        if (text.starts_with("[")) {
            auto close = text.find("] ");
            if (close != std::string_view::npos) text.remove_prefix(close + 2);
        }
        description = text;
        return false;
    }
};

}  // namespace

IoResult<nlohmann::json> parse_json(std::string_view text)
{
    json value = json::parse(text, nullptr, false);
    if (!value.is_discarded()) return value;
    FaultFinder finder;
    json::sax_parse(text, &finder);
    if (finder.description.empty()) return invalid_data("the text is not valid JSON");
    return invalid_data(std::move(finder.description));
}

}  // namespace halvex
