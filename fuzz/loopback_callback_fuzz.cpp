// libFuzzer target: the judgement of the browser's callback request. Input:
// a state line, a code line, then a request head. The head may be anything:
// a code comes only from a GET of /callback that names the port's Host and
// exactly the expected state. A request built from the two lines gives back
// the code, whatever its bytes.

#include "base/utf.hpp"
#include "fuzz/properties.hpp"
#include "sign_in/loopback_http.hpp"

#include <algorithm>

namespace {

using namespace halvex;
using fuzz::require;

constexpr std::uint16_t port = 50123;

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return out;
}

void check_any_head(std::string_view head, std::string_view state)
{
    CallbackOutcome outcome = judge_callback_request(head, port, state);
    if (outcome.kind == CallbackOutcomeKind::Rejected) {
        require(outcome.code.empty(), "a rejection carries no code");
        return;
    }
    require(head.starts_with("GET /callback"), "only a GET of /callback is accepted");
    require(ascii_lower(head).find("host:") != std::string::npos
            && head.find("127.0.0.1:" + std::to_string(port)) != std::string_view::npos,
        "an accepted request names the listener's Host");
    if (outcome.kind == CallbackOutcomeKind::Code)
        require(!outcome.code.empty(), "an accepted code is not empty");
    else
        require(outcome.code.empty(), "a website refusal carries no code");
    require(judge_callback_request(head, port, std::string(state) + "x").kind == CallbackOutcomeKind::Rejected,
        "another state is rejected");
    require(judge_callback_request(head, port + 1, state).kind == CallbackOutcomeKind::Rejected
            || head.find("127.0.0.1:" + std::to_string(port + 1)) != std::string_view::npos,
        "another port is rejected");
}

void check_built_request(std::string_view state, std::string_view code)
{
    std::string query = form_urlencoded_serialize({ { "state", std::string(state) }, { "code", std::string(code) } });
    std::string head = "GET /callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    CallbackOutcome outcome = judge_callback_request(head, port, state);
    if (code.empty() || !is_valid_utf8(state)) {
        require(outcome.kind == CallbackOutcomeKind::Rejected, "no code or an unreadable state is rejected");
        return;
    }
    require(outcome.kind == CallbackOutcomeKind::Code, "a well-formed callback is accepted");
    require(outcome.code == utf8_lossy(code), "the code comes back as sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parts = fuzz::split_lines(fuzz::as_text(data, size), 3);
    check_any_head(parts[2], parts[0]);
    check_built_request(parts[0], parts[1]);
    return 0;
}
