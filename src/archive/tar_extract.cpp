/*
 * Unpacks a tar in two forward passes over the same file. plan_tar lists the entries, applies the
 * limits and reads their data through, so a forbidden entry or broken entry data stops the work
 * before extract_tar writes anything. Both passes open the archive with open_tar_stream, which
 * stacks the file, an optional gzip decoder and the expansion limit.
 */
#include "archive/tar_extract.hpp"

#include "archive/inflate.hpp"
#include "archive/write.hpp"
#include "base/utf.hpp"

#include <array>
#include <limits>

namespace halvex {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // Compares with the room left above `a`, because the sum itself could wrap.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

Result<std::vector<PlannedEntry>> plan_tar(
    const std::filesystem::path& archive, bool gzip, const ExtractionLimits& limits)
{
    TarReader tar = TRY(open_tar_stream(archive, gzip, limits.max_entries, limits.max_total_bytes));
    std::vector<PlannedEntry> planned;
    std::uint64_t declared = 0;
    for (std::uint64_t index = 0;; ++index) {
        auto next = tar.next();
        // The end is tested before the count, so an archive of exactly max_entries passes. With a
        // limit of 2, indexes 0 and 1 are planned, and at index 2 only the end is accepted; a
        // damaged header there is reported as too many entries.
        if (next && !*next) break;
        if (index >= limits.max_entries) return std::unexpected(archive_blocked_error("too many entries."));
        if (!next) return std::unexpected(archive_damaged_error(next.error()));
        TarEntry& e = **next;
        if (e.gnu_sparse || (e.type != '0' && e.type != '\0' && e.type != '5'))
            return std::unexpected(archive_blocked_error("unsupported tar metadata, link, device, or special entry."));
        // `declared` never exceeds max_total_bytes, so the subtraction cannot wrap. With a total
        // of 100 and 70 declared, an entry of 40 is over the 30 left and refused.
        if (e.size > limits.max_entry_bytes || e.size > limits.max_total_bytes - declared)
            return std::unexpected(archive_blocked_error("declared size exceeds the safety cap."));
        if (!is_valid_utf8(e.path)) return std::unexpected(archive_blocked_error("entry name is not UTF-8."));
        auto components = TRY(validate_entry_name(e.path, limits));
        planned.push_back({ e.path, std::move(components), e.size, index, e.type == '5' });
        declared += e.size;

        std::array<std::byte, 8192> scratch;
        // The bytes are thrown away; reading them makes cut-off or undecodable data fail in the
        // planning pass.
        for (;;) {
            auto n = tar.data().read(scratch);
            if (!n) return std::unexpected(archive_damaged_error(n.error()));
            if (*n == 0) break;
        }
    }
    return planned;
}

}  // namespace

IoResult<std::size_t> ExpansionLimitedReader::read(std::span<std::byte> buffer)
{
    if (buffer.empty()) return 0;
    if (remaining_ > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer.size()));
        std::size_t n = TRY(inner_->read(buffer.first(want)));
        remaining_ -= n;
        return n;
    }
    // The allowance is used up, so one more byte is tried to tell a stream that ends exactly at
    // the limit from one that goes on.
    std::byte scratch[1];
    std::size_t n = TRY(inner_->read(scratch));
    if (n == 0) return 0;
    return std::unexpected(io_error(IoErrorKind::InvalidData, "tar expansion limit exceeded"));
}

std::uint64_t tar_expansion_allowance(std::uint64_t max_entries, std::uint64_t max_total_bytes)
{
    // 1023 is a 512-byte header plus at most 511 bytes of padding, and 1024 the two zero blocks
    // that close a tar. For 2 entries and 1000 bytes: 1000 + 2046 + 1024 = 4070. Saturating keeps
    // huge limits from wrapping to a small allowance.
    return saturating_add(saturating_add(max_total_bytes, saturating_mul(1023, max_entries)), 1024);
}

Result<TarReader> open_tar_stream(
    const std::filesystem::path& archive, bool gzip, std::uint64_t max_entries, std::uint64_t max_total_bytes)
{
    auto file = platform::File::open(archive, platform::File::Mode::Read);
    if (!file) return std::unexpected(archive_damaged_error(file.error()));
    std::unique_ptr<ByteReader> stream = std::make_unique<FileByteReader>(std::move(*file));
    if (gzip) {
        constexpr std::size_t gzip_input_bytes = 32 * 1024;
        auto decoder = InflatingReader::open(std::move(stream), DeflateWrapper::Gzip, gzip_input_bytes);
        if (!decoder) return std::unexpected(archive_damaged_error(decoder.error()));
        stream = std::move(*decoder);
    }
    // Outermost, so it counts decompressed bytes, including headers and padding.
    stream = std::make_unique<ExpansionLimitedReader>(
        std::move(stream), tar_expansion_allowance(max_entries, max_total_bytes));
    return TarReader(std::move(stream));
}

Result<void> extract_tar(const std::filesystem::path& archive, bool gzip, const std::filesystem::path& destination,
    std::uint64_t& remaining_total, const ExtractionLimits& limits)
{
    std::vector<PlannedEntry> planned = TRY(plan_tar(archive, gzip, limits));
    TRY(validate_extraction_plan(planned, limits));

    // The stream cannot be rewound, so the second pass opens the archive again and walks it in
    // step with the plan.
    TarReader tar = TRY(open_tar_stream(archive, gzip, limits.max_entries, limits.max_total_bytes));
    return write_members_durably([&](FlushQueue& flushes) -> Result<void> {
        for (const PlannedEntry& entry : planned) {
            auto next = tar.next();
            if (!next) return std::unexpected(archive_damaged_error(next.error()));
            if (!*next) break;
            std::filesystem::path target = entry_target_path(destination, entry.components);
            if (entry.is_folder) {
                TRY(create_entry_folder(target));
            } else {
                // An archive may hold a file without listing its folder: "a/b.txt" gets "a" made
                // first, while a bare "b.txt" needs only the destination.
                TRY(create_entry_folder(entry.components.size() > 1 ? target.parent_path() : destination));
                TRY(write_entry_file(tar.data(), target, remaining_total, limits.max_entry_bytes, flushes));
            }
        }
        return {};
    });
}

}  // namespace halvex
