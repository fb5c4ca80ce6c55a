/*
 * Reads and writes the sign-in as JSON in a single entry, and still understands a bare token whose
 * expiry and device sit in two side entries. Both loads read the main entry first and let classify
 * choose the path; a JSON record is returned without a look at the side entries. Only load_sign_in
 * rewrites the older form as JSON, while load_sign_in_lenient builds the same record in memory.
 */
#include "services/saved_sign_in_store.hpp"

#include "base/try.hpp"
#include "text/json.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

// The product word and an underscore: the tokens of the older form.
constexpr std::string_view older_token_prefix = "halvex_";

std::string_view trim(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parse_decimal_i64(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Refuses an empty text, a lone sign and a second sign, so "", "-" and "+-5" all give none.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Leftover characters fail here as overflow does: "12a" stops at the "a", before the end of
    // the text.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t max = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > max + 1) return std::nullopt;
        // The lowest value has a magnitude one above INT64_MAX, which no positive int64 can hold,
        // so it is returned directly instead of being cast and negated.
        return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

enum class MainText { Record, OlderToken, Malformed };

struct Classified {
    MainText kind;
    SavedSignIn record;  // for Record
    std::string token;  // for OlderToken, trimmed
};

// JSON is tried first. Text that opens like JSON but gave no record is malformed and never taken
// for a token.
Classified classify(std::string_view text)
{
    if (auto record = parse_saved_sign_in(text)) return { MainText::Record, std::move(*record), {} };
    auto trimmed = trim(text);
    if (trimmed.empty() || trimmed.front() == '{' || trimmed.front() == '['
        || trimmed.size() < older_token_prefix.size() || !trimmed.starts_with(older_token_prefix))
        return { MainText::Malformed, {}, {} };
    return { MainText::OlderToken, {}, std::string(trimmed) };
}

// An empty side entry counts as no device, which keeps the rule that device_id is never empty.
std::optional<std::string> device_from_side_entry(std::optional<std::string> text)
{
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<SavedSignIn> parse_saved_sign_in(std::string_view text)
{
    auto value = parse_json(text);
    if (!value || !value->is_object()) return std::nullopt;
    SavedSignIn record;
    auto token = value->find("token");
    if (token == value->end() || !token->is_string() || token->get_ref<const std::string&>().empty())
        return std::nullopt;
    record.token = token->get<std::string>();
    // A null expiry reads the same as a missing one, matching what saved_sign_in_json writes for
    // an absent value.
    if (auto expiry = value->find("expiry_ms"); expiry != value->end() && !expiry->is_null()) {
        // nlohmann counts unsigned values as integers too: look at them first.
        if (expiry->is_number_unsigned()) {
            // A larger value would turn negative in the cast below and look like a time long past.
            if (expiry->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
            record.expiry_ms = static_cast<std::int64_t>(expiry->get<std::uint64_t>());
        } else if (expiry->is_number_integer()) {
            record.expiry_ms = expiry->get<std::int64_t>();
        } else {
            return std::nullopt;
        }
    }
    if (auto device = value->find("device_id"); device != value->end() && !device->is_null()) {
        if (!device->is_string()) return std::nullopt;
        // An empty device id is dropped and the record kept, whereas a device id of another type
        // refuses the whole record.
        if (!device->get_ref<const std::string&>().empty()) record.device_id = device->get<std::string>();
    }
    return record;
}

std::string saved_sign_in_json(const SavedSignIn& record)
{
    nlohmann::json value = nlohmann::json::object();
    value["device_id"] = record.device_id ? nlohmann::json(*record.device_id) : nlohmann::json(nullptr);
    value["expiry_ms"] = record.expiry_ms ? nlohmann::json(*record.expiry_ms) : nlohmann::json(nullptr);
    value["token"] = record.token;
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<void> SavedSignInStore::store_sign_in(std::string_view entry, const SavedSignIn& record)
{
    return write_entry(entry, saved_sign_in_json(record));
}

std::optional<SavedSignIn> SavedSignInStore::load_sign_in_lenient(
    std::string_view main, std::string_view expiry, std::string_view device)
{
    auto text = read_entry(main);
    if (!text) return std::nullopt;
    auto found = classify(*text);
    if (found.kind == MainText::Record) return found.record;
    if (found.kind == MainText::Malformed) return std::nullopt;
    SavedSignIn record { std::nullopt, found.token, device_from_side_entry(read_entry(device)) };
    if (auto expiry_text = read_entry(expiry)) {
        auto parsed = parse_decimal_i64(*expiry_text);
        // An expiry that is present but unreadable as a number gives no sign-in at all, since
        // leaving it out would make the token one that never expires.
        if (!parsed) return std::nullopt;
        record.expiry_ms = *parsed;
    }
    return record;
}

Result<void> SavedSignInStore::clear_sign_in(std::string_view main, std::string_view expiry, std::string_view device)
{
    // All three deletions run before any result is looked at, so a failure on the first does not
    // leave the others undone.
    auto a = delete_entry(main);
    auto b = delete_entry(expiry);
    auto c = delete_entry(device);
    if (!a) return a;
    if (!b) return b;
    return c;
}

Result<std::optional<SavedSignIn>> SavedSignInStore::load_sign_in(
    std::string_view main, std::string_view expiry, std::string_view device)
{
    auto text = read_entry(main);
    // No entry is a success with nothing in it, not an error.
    if (!text) return std::optional<SavedSignIn>();
    auto found = classify(*text);
    if (found.kind == MainText::Record) return std::optional<SavedSignIn>(std::move(found.record));
    if (found.kind == MainText::Malformed)
        return std::unexpected(AppError::sign_in("Saved sign-in data is malformed."));

    SavedSignIn record { std::nullopt, found.token, std::nullopt };
    if (auto expiry_text = read_entry(expiry)) {
        auto parsed = parse_decimal_i64(*expiry_text);
        if (!parsed) return std::unexpected(AppError::sign_in("Saved sign-in expiry is malformed."));
        record.expiry_ms = *parsed;
    }
    record.device_id = device_from_side_entry(read_entry(device));
    // The new record goes in before the side entries go out. If this write fails, the expiry and
    // device are still stored for another try; once it succeeds, later loads find a record in the
    // main entry and no longer need them.
    TRY(write_entry(main, saved_sign_in_json(record)));
    auto a = delete_entry(expiry);
    auto b = delete_entry(device);
    TRY(std::move(a));
    TRY(std::move(b));
    return std::optional<SavedSignIn>(std::move(record));
}

}  // namespace halvex
