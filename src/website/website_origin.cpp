#include "website/website_origin.hpp"

namespace halvex {
namespace {

AppError not_acceptable(std::string_view url)
{
    return AppError::connection("Origin " + text_without_credentials(url) + " is not acceptable.");
}

}  // namespace

std::string text_without_credentials(std::string_view url)
{
    // The userinfo ends at the last "@" of the authority, as the parser reads it:
    // the authority starts after the scheme's ":" and any slashes, and ends at
    // "/", "\", "?" or "#".
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::string(url);
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    Url probe;
    probe.scheme = scheme;
    // Special schemes take an authority after any slashes (even none);
    // others only after "//" (mailto:user@host has none).
    if (!probe.is_special() && url.substr(colon + 1, 2) != "//") return std::string(url);
    std::size_t start = colon + 1;
    while (start < url.size() && (url[start] == '/' || url[start] == '\\'))
        ++start;
    std::size_t end = url.find_first_of("/\\?#", start);
    if (end == std::string_view::npos) end = url.size();
    std::size_t at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

Result<Url> check_website_origin(std::string_view text)
{
    auto url = parse_url(text);
    if (!url || !url->host) return std::unexpected(not_acceptable(text));
    if (url->has_credentials()) return std::unexpected(not_acceptable(text));
    const std::string& host = *url->host;
    bool loopback = host == "127.0.0.1" || host == "localhost" || host == "[::1]";
    if (url->scheme == "https" || (url->scheme == "http" && loopback)) return std::move(*url);
    return std::unexpected(AppError::connection(
        "The Manager only talks to https origins (plain http is allowed for loopback test servers)."));
}

std::optional<UrlOrigin> url_origin(std::string_view text)
{
    auto url = parse_url(text);
    if (!url || !url->host) return std::nullopt;
    auto port = url->port ? url->port : default_port(url->scheme);
    if (!port) return std::nullopt;
    return UrlOrigin { url->scheme, *url->host, *port };
}

bool same_origin(std::string_view a, std::string_view b)
{
    return OriginMatcher(b).matches(a);
}

OriginMatcher::OriginMatcher(std::string_view url)
    : origin_(url_origin(url))
{
    if (!origin_) return;
    Url probe;
    probe.scheme = origin_->scheme;
    if (!probe.is_special()) return;
    prefix_ = origin_->scheme + "://" + origin_->host;
    if (origin_->port != default_port(origin_->scheme)) prefix_ += ":" + std::to_string(origin_->port);
    prefix_ += "/";
}

bool OriginMatcher::matches(std::string_view url) const
{
    if (!origin_) return false;
    if (!prefix_.empty() && url.starts_with(prefix_)) return true;
    auto other = url_origin(url);
    return other && *other == *origin_;
}

}  // namespace halvex
