// libFuzzer target: strict base64, both alphabets. Strict decoding accepts
// only the one canonical text of some bytes, so whatever it accepts encodes
// back to the same text; any bytes encode to a text it accepts.

#include "fuzz/properties.hpp"
#include "text/base64.hpp"

namespace {

using halvex::fuzz::require;

template <typename Decode, typename Encode> void check_round_trips(std::string_view input, Decode decode, Encode encode)
{
    if (auto bytes = decode(input))
        require(encode(*bytes) == input, "an accepted text is canonical");
    else
        require(!bytes.error().message.empty(), "a refusal says why");
    auto back = decode(encode(input));
    require(back && *back == input, "encode, decode round trips");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = halvex::fuzz::as_text(data, size);
    check_round_trips(input, halvex::base64_decode_strict, halvex::base64_encode);
    check_round_trips(input, halvex::base64url_decode_unpadded, halvex::base64url_encode_unpadded);
    return 0;
}
