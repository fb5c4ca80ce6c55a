// libFuzzer target: the PEM block reader. An accepted text differs from the
// canonical block of its bytes only in line breaks and the white space around
// it; the canonical block of any bytes (64 symbols a line, LF or CRLF) reads
// back to those bytes.

#include "crypto/pem.hpp"
#include "fuzz/properties.hpp"
#include "text/base64.hpp"

#include <algorithm>

namespace {

constexpr std::string_view label = "PUBLIC KEY";

std::string canonical_block(std::string_view bytes, std::string_view line_break)
{
    std::string body = halvex::base64_encode(bytes);
    std::string out = "-----BEGIN " + std::string(label) + "-----" + std::string(line_break);
    for (std::size_t i = 0; i < body.size(); i += 64)
        out += body.substr(i, 64) + std::string(line_break);
    return out + "-----END " + std::string(label) + "-----" + std::string(line_break);
}

std::string without(std::string_view text, std::string_view dropped)
{
    std::string out;
    for (char c : text)
        if (dropped.find(c) == std::string_view::npos) out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halvex;
    using fuzz::require;
    std::string_view input = fuzz::as_text(data, size);

    if (auto bytes = crypto::decode_pem(input, label)) {
        require(!bytes->empty(), "an accepted block holds bytes");
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        std::string core = without(canonical_block(text, "\n"), "\r\n");
        std::string found = without(input, "\r\n");
        auto at = found.find_first_not_of(" \t");
        require(at != std::string::npos && found.substr(at, core.size()) == core
                && found.find_last_not_of(" \t") == at + core.size() - 1,
            "an accepted block is canonical but for its line breaks and the white space around it");
    } else {
        require(!bytes.error().message.empty(), "a refusal says why");
    }
    if (input.empty()) return 0;
    for (std::string_view line_break : { "\n", "\r\n" }) {
        auto read = crypto::decode_pem(canonical_block(input, line_break), label);
        require(read && std::equal(read->begin(), read->end(), data, data + size) && read->size() == size,
            "the canonical block of any bytes reads back");
    }
    return 0;
}
