#pragma once
// One HTTP exchange with the website: a fresh client per request, one
// overall time limit, redirects never followed and every status handed back.
// Only this module talks to the HTTP library.

#include "base/io_error.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::http {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

struct Request {
    std::string method;  // "GET" or "POST"
    std::string url;
    // Sent in this order. The client adds only what HTTP/1.1 framing needs
    // ("Host", and "Content-Length" for a POST); none of its default headers.
    std::vector<Header> headers;
    std::string body;  // POST only; may be empty
    // From connecting to the end of reading the body.
    std::chrono::nanoseconds time_limit {};
    // When set (downloads), `time_limit` bounds connecting only and the
    // exchange fails once no byte of the body has arrived for this long:
    // header lines, interim answers and trailers carry none, so the head and
    // the trailers must each be in within it.
    std::chrono::nanoseconds stall_limit {};
    // With `stall_limit`: the longest the whole exchange may take, from its
    // start to the last byte of the trailers. Zero: no such limit.
    std::chrono::nanoseconds whole_limit {};
};

class Exchange;

// The body of an answer, read as a stream while the exchange lives; dropping
// it ends the exchange and closes the connection.
class Body {
public:
    Body();  // an empty body
    explicit Body(std::unique_ptr<Exchange> exchange);
    Body(Body&&) noexcept;
    Body& operator=(Body&&) noexcept;
    ~Body();

    // Up to `size` bytes; 0 at the end of the body. A failure (the time limit,
    // a broken connection) carries the client's text.
    IoResult<std::size_t> read(char* data, std::size_t size);

private:
    std::unique_ptr<Exchange> exchange_;
};

struct Response {
    std::uint16_t status = 0;
    std::vector<Header> headers;  // values with surrounding blanks removed, bytes unchanged
    Body body;

    // The first header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Sends the request and returns once the answer's head is in. No answer (name
// resolution, connection, TLS, time limit, malformed answer) is an error with
// the client's text.
IoResult<Response> send(const Request& request);

}  // namespace halvex::http
