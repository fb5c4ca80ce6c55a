// The HTTP client on libcurl: one easy handle per request, driven through a
// multi handle so that the body can be read as a stream after the head.

#include "http/client.hpp"
#include "http/proxy.hpp"
#include "http/trusted_roots.hpp"
#include "url/url.hpp"

#include <algorithm>
#include <climits>
#include <curl/curl.h>
#include <mutex>

namespace halvex::http {
namespace {

// Past this many unread bytes the transfer pauses until the reader catches up.
constexpr std::size_t max_buffered = 1 << 20;
// Header lines after the head (chunk trailers): the library keeps them outside
// its own cap on the head.
constexpr std::size_t max_trailer_bytes = 65536;

void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim_blanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

long time_limit_ms(std::chrono::nanoseconds limit)
{
    // Whole milliseconds rounded up; curl reads 0 as "no limit".
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    return static_cast<long>(std::clamp<long long>(ms, 1, LONG_MAX));
}

std::string stall_text(std::chrono::nanoseconds limit, bool lines_only)
{
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    std::string what = lines_only ? "the website sent header lines but no data for " : "the website sent nothing for ";
    if (ms == 1000) return what + "1 second";
    if (ms % 1000 == 0) return what + std::to_string(ms / 1000) + " seconds";
    return what + std::to_string(ms) + " ms";
}

}  // namespace

class Exchange {
public:
    Exchange()
    {
        global_init();
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        error_[0] = '\0';
    }
    ~Exchange()
    {
        if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        curl_slist_free_all(header_list_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    IoResult<void> start(const Request& request);
    // Runs the transfer until `ready` holds or the exchange is over.
    template <typename Ready> void pump(Ready ready);
    IoResult<std::size_t> read(char* data, std::size_t size);

    bool head_done() const { return head_done_; }
    bool finished() const { return finished_; }
    std::string failure_text() const;

    long status_ = 0;
    std::vector<Header> headers_;

private:
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    void end_head();
    void drive();

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* header_list_ = nullptr;
    bool added_ = false;
    std::string body_to_send_;
    std::string received_;
    std::size_t received_pos_ = 0;
    bool paused_ = false;
    bool head_done_ = false;
    bool finished_ = false;
    bool at_head_start_ = true;
    std::size_t trailer_bytes_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::string deadline_text_ = "the time limit of the request was reached";
    CURLcode result_ = CURLE_OK;
    std::string own_failure_;  // a failure of ours, or of the multi handle
    // Zero: no stall watch. Else the longest a wait may go without a byte.
    std::chrono::nanoseconds stall_limit_ {};
    std::chrono::steady_clock::time_point last_arrival_;  // of body data
    bool lines_since_data_ = false;
    char error_[CURL_ERROR_SIZE];
};

// The status is the library's own reading of the status line: a reading of
// ours could disagree with it and wait for a head that has long ended.
void Exchange::end_head()
{
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    status_ = status;
    head_done_ = true;
}

std::size_t Exchange::on_header(char* data, std::size_t size, std::size_t count, void* self_ptr)
{
    auto* self = static_cast<Exchange*>(self_ptr);
    // No progress: a line at a time must not hold the exchange open.
    self->lines_since_data_ = true;
    std::size_t bytes = size * count;
    if (self->head_done_) {
        self->trailer_bytes_ += bytes;
        if (self->trailer_bytes_ <= max_trailer_bytes) return bytes;
        self->own_failure_
            = "the answer is malformed: more than " + std::to_string(max_trailer_bytes) + " bytes of trailer lines";
        return 0;  // aborts the transfer
    }
    std::string_view line(data, bytes);
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with("\n"))
        line.remove_suffix(1);
    if (self->at_head_start_) {
        // The status line of a head (the final one, or an interim 1xx one).
        self->at_head_start_ = false;
        self->headers_.clear();
    } else if (line.empty()) {
        long status = 0;
        curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200)
            self->end_head();
        else
            self->at_head_start_ = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        self->headers_.push_back(
            { std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))) });
    }
    return bytes;
}

std::size_t Exchange::on_body(char* data, std::size_t size, std::size_t count, void* self_ptr)
{
    auto* self = static_cast<Exchange*>(self_ptr);
    self->last_arrival_ = std::chrono::steady_clock::now();
    self->lines_since_data_ = false;
    // Whatever the head looked like, the body has begun.
    if (!self->head_done_) self->end_head();
    if (self->received_.size() - self->received_pos_ >= max_buffered) {
        self->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->received_.append(data, size * count);
    return size * count;
}

IoResult<void> Exchange::start(const Request& request)
{
    if (!multi_ || !easy_) return std::unexpected(io_error(IoErrorKind::Other, "the HTTP client could not be created"));
    auto url = parse_url(request.url);
    if (!url) return std::unexpected(io_error(IoErrorKind::Other, "the address is not a valid URL"));

    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 0L);
    curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 0L);
    if (request.stall_limit > std::chrono::nanoseconds::zero()) {
        // The stall itself is watched by pump(): curl's own low-speed check
        // averages over several seconds and would let a stall run long.
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, time_limit_ms(request.time_limit));
        stall_limit_ = request.stall_limit;
        deadline_ = request.whole_limit > std::chrono::nanoseconds::zero()
            ? std::chrono::steady_clock::now() + request.whole_limit
            : std::chrono::steady_clock::time_point::max();
        deadline_text_ = "the website sent its answer too slowly";
    } else {
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, time_limit_ms(request.time_limit));
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms(request.time_limit));
    }
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);

    // Trust the built-in bundle only, never the system's default locations.
    std::string roots = trusted_roots();
    curl_blob blob { roots.data(), roots.size(), CURL_BLOB_COPY };
    curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy_, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);

    // An empty proxy text makes curl connect directly and ignore its own
    // reading of the environment.
    ProxySettings proxy = proxy_settings_from_environment(url->scheme);
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // Our headers in order; curl's own defaults switched off ("Name:" removes).
    bool named_accept = false, named_type = false;
    for (const auto& h : request.headers) {
        named_accept = named_accept || iequals(h.name, "Accept");
        named_type = named_type || iequals(h.name, "Content-Type");
        std::string line = h.name + ": " + h.value;
        header_list_ = curl_slist_append(header_list_, line.c_str());
    }
    if (!named_accept) header_list_ = curl_slist_append(header_list_, "Accept:");
    if (!named_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");
    header_list_ = curl_slist_append(header_list_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);

    if (request.method == "POST") {
        body_to_send_ = request.body;
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_to_send_.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_to_send_.size()));
    } else if (request.method == "GET") {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
        return std::unexpected(io_error(IoErrorKind::Other, "unsupported request method " + request.method));
    }

    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
        return std::unexpected(io_error(IoErrorKind::Other, "the HTTP client could not start"));
    added_ = true;
    return {};
}

template <typename Ready> void Exchange::pump(Ready ready)
{
    // A stall is a wait of ours without a byte: time spent by the reader
    // between reads does not count.
    last_arrival_ = std::chrono::steady_clock::now();
    lines_since_data_ = false;
    while (!finished_ && !ready()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) {
            finished_ = true;
            own_failure_ = deadline_text_;
            break;
        }
        std::chrono::nanoseconds left = std::chrono::seconds(1);
        if (deadline_ != std::chrono::steady_clock::time_point::max()) left = std::min(left, deadline_ - now);
        if (stall_limit_ > std::chrono::nanoseconds::zero()) {
            auto stall_left = last_arrival_ + stall_limit_ - now;
            if (stall_left <= std::chrono::nanoseconds::zero()) {
                finished_ = true;
                own_failure_ = stall_text(stall_limit_, lines_since_data_);
                break;
            }
            left = std::min(left, stall_left);
        }
        int poll_ms = static_cast<int>(
            std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, 1000));
        // Every turn drives the transfer: un-pausing alone can hand the data
        // straight back into a pause and never let the time limit fire.
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
            if (ready()) break;
        }
        drive();
        if (finished_ || ready()) break;
        curl_multi_poll(multi_, nullptr, 0, poll_ms, nullptr);
    }
}

void Exchange::drive()
{
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
        finished_ = true;
        own_failure_ = curl_multi_strerror(mc);
        return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
            finished_ = true;
            result_ = msg->data.result;
        }
    }
}

std::string Exchange::failure_text() const
{
    if (!own_failure_.empty()) return own_failure_;
    if (result_ == CURLE_OK) return "the website's answer ended early";
    if (error_[0] != '\0') return error_;
    return curl_easy_strerror(result_);
}

IoResult<std::size_t> Exchange::read(char* data, std::size_t size)
{
    if (size == 0) return 0;
    if (received_pos_ == received_.size()) {
        received_.clear();
        received_pos_ = 0;
        pump([&] { return !received_.empty(); });
        if (received_.empty()) {
            if (finished_ && result_ == CURLE_OK && own_failure_.empty()) return 0;
            return std::unexpected(io_error(IoErrorKind::Other, failure_text()));
        }
    }
    std::size_t n = std::min(size, received_.size() - received_pos_);
    std::copy_n(received_.data() + received_pos_, n, data);
    received_pos_ += n;
    return n;
}

Body::Body() = default;
Body::Body(std::unique_ptr<Exchange> exchange)
    : exchange_(std::move(exchange))
{
}
Body::Body(Body&&) noexcept = default;
Body& Body::operator=(Body&&) noexcept = default;
Body::~Body() = default;

IoResult<std::size_t> Body::read(char* data, std::size_t size)
{
    if (!exchange_) return 0;
    return exchange_->read(data, size);
}

std::optional<std::string> Response::header(std::string_view name) const
{
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

IoResult<Response> send(const Request& request)
{
    auto exchange = std::make_unique<Exchange>();
    if (auto started = exchange->start(request); !started) return std::unexpected(started.error());
    exchange->pump([&] { return exchange->head_done(); });
    if (!exchange->head_done()) return std::unexpected(io_error(IoErrorKind::Other, exchange->failure_text()));
    Response response { static_cast<std::uint16_t>(std::clamp<long>(exchange->status_, 0, 65535)),
        std::move(exchange->headers_), Body() };
    response.body = Body(std::move(exchange));
    return response;
}

}  // namespace halvex::http
