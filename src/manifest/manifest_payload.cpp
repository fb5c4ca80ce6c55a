// The signed payload: device, age, schema and the rules every release meets.

#include "manifest/manifest.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace halvex {
namespace {

using nlohmann::json;

// Null for a missing key and also when the value is not an object, so callers test one pointer. A
// key that holds JSON null still gives a pointer, to that null.
const json* member(const json& object, std::string_view key)
{
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

json* member(json& object, std::string_view key)
{
    return const_cast<json*>(member(std::as_const(object), key));
}

// The string of a value, moved out.
std::string take_string(json& value)
{
    // get_ref throws unless the value is a string, so callers test that first. The key stays in
    // the object but its text has been moved away and must not be read again.
    return std::move(value.get_ref<std::string&>());
}

std::optional<std::int64_t> signed_integer(const json* value)
{
    if (!value || !value->is_number_integer()) return std::nullopt;
    // The parser stores non-negative whole numbers as unsigned and negative ones as signed, so
    // both forms are read. Above 9223372036854775807 the cast would turn negative, hence no value.
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return value->get<std::int64_t>();
}

std::optional<std::uint64_t> non_negative_integer(const json* value)
{
    // A number written 5.0 is a float to the parser and yields nothing, as do text and null.
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    auto i = value->get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
}

// a - b > limit without overflow, for any two 64-bit values.
bool exceeds_by(std::int64_t a, std::int64_t b, std::int64_t limit)
{
    // Once a > b the unsigned difference is exact even where the signed one would overflow, as
    // with a = 9223372036854775807 and b = -1. The limit must not be negative. For example,
    // 1,000,000 against 699,999 differs by 300,001 and exceeds 300,000.
    return a > b && static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b) > static_cast<std::uint64_t>(limit);
}

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows reserves these names in any letter case and also with an extension, which is why the
// caller passes only the part before the first dot. COM1 to COM9 match; COM0 and COM10 do not.
bool is_device_name(std::string_view stem)
{
    std::string upper;
    for (char c : stem)
        upper += ascii_upper(c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1'
        && upper[3] <= '9';
}

}  // namespace

Result<void> check_manifest_device(const json& payload, std::optional<std::string_view> device_id)
{
    // Without a device id there is nothing to compare; with one, a missing or non-text device
    // fails like a wrong one.
    if (!device_id) return {};
    const json* device = member(payload, "device");
    if (device && device->is_string() && device->get_ref<const std::string&>() == *device_id) return {};
    return std::unexpected(AppError::catalog("This manifest was signed for a different sign-in. Sign in again."));
}

Result<VerifiedManifest> read_manifest_payload(json payload, std::string_view origin, std::int64_t now_ms)
{
    const json* schema = member(payload, "schemaVersion");
    if (!schema || !schema->is_number_integer() || signed_integer(schema) != 1)
        return std::unexpected(AppError::catalog("Unsupported manifest schemaVersion."));

    json* releases = member(payload, "releases");
    // An absent key means no releases, while null or another type under it is refused.
    if (releases && !releases->is_array())
        return std::unexpected(AppError::catalog("Manifest releases is not a list."));

    auto issued_at = signed_integer(member(payload, "issuedAt"));
    if (!issued_at) return std::unexpected(AppError::catalog("Manifest issuedAt is missing or invalid."));
    // The later time goes first in each call. With now_ms at 100,000,000, issue times from
    // 13,600,000 to 100,300,000 pass.
    if (exceeds_by(*issued_at, now_ms, manifest_future_slack_ms))
        return std::unexpected(AppError::catalog("Manifest issuedAt is in the future."));
    if (exceeds_by(now_ms, *issued_at, manifest_max_age_ms))
        return std::unexpected(AppError::catalog("Manifest is more than a day old."));

    VerifiedManifest manifest;
    if (releases) {
        OriginMatcher website(origin);
        manifest.releases.reserve(releases->size());
        // One bad release fails the whole manifest.
        for (json& element : *releases)
            manifest.releases.push_back(TRY(next_manifest_release(element, website)));
    }

    const json* policy = member(payload, "updatePolicy");
    // All four must be the boolean true. A missing policy fails at the first key, verifyHash, and
    // a release error above is reported before a policy error.
    for (const char* key : { "verifyHash", "installAtSafeRestart", "atomicReplacement", "rollbackRequired" }) {
        const json* flag = policy ? member(*policy, key) : nullptr;
        if (!flag || !flag->is_boolean() || !flag->get<bool>())
            return std::unexpected(
                AppError::catalog(std::string("Update policy forbids install: ") + key + " is not true."));
    }

    const json* access = member(payload, "access");
    const json* tester = access ? member(*access, "tester") : nullptr;
    manifest.tester = tester && tester->is_boolean() && tester->get<bool>();
    return manifest;
}

Result<Release> next_manifest_release(json& release, const OriginMatcher& website)
{
    Release r;
    // The required texts are taken out before their form is checked; an element that is not an
    // object fails here as missing its id.
    r.id = TRY(required_release_string(release, "id"));
    r.name = TRY(required_release_string(release, "name"));
    r.sha256 = TRY(required_release_string(release, "sha256"));
    r.url = TRY(required_release_string(release, "url"));
    r.version = TRY(required_release_string(release, "version"));
    r.build = TRY(required_release_string(release, "build"));

    if (!is_lower_hex(r.id, 36, true)) return std::unexpected(AppError::catalog("Bad release id."));
    if (!is_lower_hex(r.sha256, 64, false)) return std::unexpected(AppError::catalog("Bad release sha256."));
    if (!is_plain_file_name(r.name))
        return std::unexpected(AppError::catalog("Release name must be a plain file name."));
    if (!website.matches(r.url)) return std::unexpected(AppError::catalog("Release URL origin mismatch: " + r.url));

    // A missing, negative or fractional size leaves this empty instead of refusing the release.
    r.size = non_negative_integer(member(release, "size"));
    json* card_name = member(release, "cardName");
    json* product_name = member(release, "productName");
    // An empty cardName gives way to productName, which need only be text; the fixed name applies
    // when neither fits.
    if (card_name && card_name->is_string() && !card_name->get_ref<const std::string&>().empty())
        r.display_name = take_string(*card_name);
    else if (product_name && product_name->is_string())
        r.display_name = take_string(*product_name);
    else
        r.display_name = "Halvex";
    r.platform = json_string_or_default(release, "platform", "");
    r.arch = json_string_or_default(release, "arch", "");
    r.card_id = json_string_or_default(release, "cardId", "");
    r.channel = json_string_or_default(release, "channel", "stable");
    return r;
}

Result<std::string> required_release_string(json& object, std::string_view key)
{
    json* value = member(object, key);
    if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) return take_string(*value);
    return std::unexpected(AppError::catalog("Release is missing " + std::string(key) + "."));
}

std::string json_string_or_default(json& object, std::string_view key, std::string_view fallback)
{
    json* value = member(object, key);
    if (value && value->is_string()) return take_string(*value);
    return std::string(fallback);
}

bool is_lower_hex(std::string_view text, std::size_t length, bool dashes_allowed)
{
    if (text.size() != length) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!hex && !(dashes_allowed && c == '-')) return false;
    }
    return true;
}

bool is_plain_file_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto b = static_cast<unsigned char>(name[i]);
        if (b == '/' || b == '\\' || b == ':') return false;
        if (b < 32 || b == 127) return false;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (b == 0xc2 && i + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return false;
        }
    }
    // Windows drops trailing spaces and dots, so such a name would end up as a different file.
    if (name.back() == ' ' || name.back() == '.') return false;

    // "con .tar.gz" gives "con " and, once the space is gone, "con", which is refused. Without a
    // dot, find returns npos and substr keeps the whole name.
    std::string_view stem = name.substr(0, name.find('.'));
    // Control characters are already refused, so the only white space left is the space.
    while (stem.ends_with(' '))
        stem.remove_suffix(1);
    return !is_device_name(stem);
}

}  // namespace halvex
