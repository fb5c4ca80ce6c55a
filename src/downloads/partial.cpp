#include "downloads/partial.hpp"

#include "downloads/cache.hpp"
#include "downloads/stream.hpp"
#include "files/dirs.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "services/services.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "text/lower_case.hpp"
#include "url/url.hpp"
#include "website/website_origin.hpp"
#include "website/website_requests.hpp"

#include <algorithm>

namespace halvex {
namespace {

class IgnoreProgress final : public DownloadProgress {
public:
    void report(std::uint64_t, bool, std::uint64_t) override { }
};

// What staging may unpack from one release.
constexpr ExtractionLimits release_extraction_limits { 5000, 1073741824, 4294967296, 200, 16 };

// The url as the origin rule reads it, or none when it names another website.
// The request is sent in this form: the HTTP library reads some texts
// differently (a backslash before an "@" starts a user name there) and would
// take the token to another host.
std::optional<std::string> release_request_url(std::string_view url, std::string_view origin)
{
    if (!same_origin(url, origin)) return std::nullopt;
    auto parsed = parse_url(url);
    if (!parsed) return std::nullopt;
    return parsed->serialize(true);
}

std::chrono::nanoseconds whole_download_limit(std::optional<std::uint64_t> size, const DownloadTimeLimits& limits)
{
    const std::uint64_t bytes = download_byte_limit_for(size);
    const std::uint64_t rate = std::max<std::uint64_t>(limits.minimum_rate, 1);
    return limits.whole_base + std::chrono::seconds(bytes / rate);
}

Result<ApiResponse> request_release(
    std::string_view url, std::string_view token, std::optional<std::uint64_t> size, const DownloadTimeLimits& limits)
{
    auto response
        = http_get(url, token, StallLimit { limits.connect, limits.stall, whole_download_limit(size, limits) });
    if (!response) return std::unexpected(std::move(response.error()).reported_as(ErrorKind::Download));
    if (response->status == 401)
        return std::unexpected(
            AppError::download("unauthorized", "Your sign-in expired or was revoked. Sign in again."));
    if (response->status != 200)
        return std::unexpected(AppError::download("Download refused (HTTP " + std::to_string(response->status) + ")."));
    return response;
}

}  // namespace

DownloadProgress& ignore_download_progress()
{
    static IgnoreProgress ignore;
    return ignore;
}

Result<VerifiedCacheFile> download_verified_file(const VerifiedDownload& file, DownloadProgress& progress)
{
    std::optional<std::string> request_url = release_request_url(file.url, file.origin);
    if (!request_url)
        return std::unexpected(
            AppError::download("Release URL is outside the configured website; the token was not sent."));
    if (file.size && *file.size > download_byte_limit)
        return std::unexpected(
            AppError::download("Download exceeds the " + std::to_string(download_byte_limit) + " byte limit."));
    if (auto made = create_dir_with_existing_ancestor(file.staging_folder); !made)
        return std::unexpected(AppError::with_context(ErrorKind::Download, "Download failed", made.error()));

    // The whole limit runs from the request's start to its last byte.
    ApiResponse response = TRY(request_release(*request_url, file.token, file.size, file.limits));
    // From here on the partial file goes with every early return.
    PartialFile partial = TRY(create_partial_file(file.staging_folder));
    BodyReader read = [&body = response.body](std::span<std::byte> buffer) {
        return body.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
    };
    StreamedDownload streamed = TRY(stream_to_partial(read, partial, file.size, progress));
    response.body = http::Body();  // the connection is not needed any more

    if (file.size && streamed.bytes != *file.size)
        return std::unexpected(AppError::download(
            "Size mismatch: got " + std::to_string(streamed.bytes) + ", expected " + std::to_string(*file.size) + "."));
    if (streamed.sha256 != unicode_lower(file.sha256))
        return std::unexpected(AppError::download("SHA-256 mismatch. File discarded, nothing installed."));
    return place_verified_download(std::move(partial), file.staging_folder, streamed.sha256, file.size);
}

Result<VerifiedCacheFile> download_release_file(
    const Services& services, const Release& release, DownloadProgress& progress)
{
    std::string token = TRY(load_access_token(services));
    return download_verified_file({ .url = release.url,
                                      .token = token,
                                      .sha256 = release.sha256,
                                      .size = release.size,
                                      .staging_folder = services.data_folder / "staging",
                                      .origin = services.config.origin },
        progress);
}

Result<StagedRelease> fetch_and_stage_release(
    const Services& services, const Release& release, DownloadProgress& progress)
{
    // Held while it is staged.
    VerifiedCacheFile verified = TRY(download_release_file(services, release, progress));
    return stage_verified_download(
        verified.path(), services.data_folder / "staging", release.name, release_extraction_limits);
}

}  // namespace halvex
