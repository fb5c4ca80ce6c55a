/*
 * Reduces a bundle, whether a folder or a single file, to a list of relative paths with SHA-256
 * digests, so that two copies can be compared wherever they lie. walk_bundle descends the folders
 * and hands files to add_file, which hashes them through hash_bundle_member. Limits on depth,
 * entries, total bytes and member size bound the work, and the first limit, link or error met ends
 * the fingerprint without a partial result.
 */
#include "bundle_scan/fingerprint.hpp"

#include "platform/fs.hpp"
#include "platform/path_text.hpp"

#include <cstddef>
#include <limits>

namespace halvex {
namespace {

constexpr std::size_t hash_buffer = 64 * 1024;

// Stops at the maximum instead of wrapping: the maximum less 1, plus 5, would wrap to 3 and slip
// under the limit the sum is compared with.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::unexpected<IoError> failed(const IoError& error)
{
    return std::unexpected(error);
}

std::unexpected<IoError> failed(const char* text)
{
    return invalid_data(text);
}

IoResult<void> add_file(const std::filesystem::path& entry, std::filesystem::path relative, std::uint64_t size,
    const BundleScanContext& context, BundleMemberMap& members, std::uint64_t& total_bytes)
{
    // The total runs over the whole bundle and uses the sizes from the metadata;
    // hash_bundle_member counts the bytes it really reads, against the limit for one member.
    total_bytes = saturating_add(total_bytes, size);
    // Checked before the file is read, so an over-large bundle costs nothing.
    if (total_bytes > context.max_bundle_bytes) return failed("bundle size limit exceeded");
    auto digest = hash_bundle_member(entry, context.max_member_bytes);
    if (!digest) return std::unexpected(std::move(digest.error()));
    members.insert_or_assign(std::move(relative), *digest);
    return {};
}

}  // namespace

// The caller starts with depth 0, an empty map and both counters at zero; the recursion shares
// them, so the limits hold for the whole tree and not per folder. The depth limit is inclusive:
// with a limit of 2, folders two levels below the root are still read and a third level fails. On
// an error the map may be partly filled and is not to be used.
IoResult<void> walk_bundle(const std::filesystem::path& root, const std::filesystem::path& folder, std::uint64_t depth,
    const BundleScanContext& context, BundleMemberMap& members, std::uint64_t& total_bytes, std::uint64_t& entry_count)
{
    if (depth > context.max_bundle_depth) return failed("bundle directory-depth limit exceeded");
    auto names = platform::list_directory(folder);
    if (!names) return failed(names.error());
    // At the root lexically_relative would give ".", and members would be recorded as "./a"
    // instead of "a".
    const std::filesystem::path prefix = depth == 0 ? std::filesystem::path() : folder.lexically_relative(root);
    for (const auto& name : *names) {
        entry_count = saturating_add(entry_count, 1);
        if (entry_count > context.max_bundle_entries) return failed("bundle entry-count limit exceeded");
        const std::filesystem::path entry = folder / name;
        auto meta = platform::link_metadata(entry);
        if (!meta) return failed(meta.error());
        // Tested before the type, so a link is refused whatever it points to and the walk cannot
        // leave the bundle or run in a circle through one.
        if (meta->is_link) return failed("symlink member present");
        if (meta->type == platform::FileType::Directory) {
            // Folders count as entries but add no member of their own; they show in the
            // fingerprint through the paths of the files below them.
            auto walked = walk_bundle(root, entry, depth + 1, context, members, total_bytes, entry_count);
            if (!walked) return walked;
            continue;
        }
        auto added = add_file(entry, prefix / name, meta->size, context, members, total_bytes);
        if (!added) return added;
    }
    return {};
}

IoResult<crypto::Sha256Digest> hash_bundle_member(const std::filesystem::path& path, std::uint64_t cap)
{
    auto file = platform::File::open_no_follow(path);
    if (!file) return failed(file.error());
    // Asked of the open file, not of the path, so the answer is about the very file that is read
    // below.
    auto meta = file->metadata();
    if (!meta) return failed(meta.error());
    // Listed as a file, but replaced since (or never a plain file at all).
    if (meta->is_link || meta->type != platform::FileType::File) return failed("member changed type during scan");

    crypto::Sha256 hasher;
    std::vector<std::uint8_t> buffer(hash_buffer);
    std::uint64_t count = 0;
    for (;;) {
        auto got = file->read(std::as_writable_bytes(std::span(buffer)));
        if (!got) {
            if (got.error().kind == IoErrorKind::BrokenPipe) break;
            return failed(got.error());
        }
        if (*got == 0) break;
        count = saturating_add(count, *got);
        // A file of exactly `cap` bytes passes and one byte more fails. Counting while reading
        // also catches a file that has grown since its size was listed.
        if (count > cap) return failed("member size limit exceeded");
        hasher.update(std::span<const std::uint8_t>(buffer.data(), *got));
    }
    return hasher.finish();
}

IoResult<Fingerprint> fingerprint_trusted_root(const std::filesystem::path& root, const BundleScanContext& context)
{
    auto meta = platform::link_metadata(root);
    if (!meta) return failed(meta.error());
    if (meta->is_link) return failed("trusted extraction root must be a real file or directory");
    if (meta->type == platform::FileType::Directory) {
        BundleMemberMap members;
        std::uint64_t total_bytes = 0, entry_count = 0;
        auto walked = walk_bundle(root, root, 0, context, members, total_bytes, entry_count);
        if (!walked) return std::unexpected(std::move(walked.error()));
        Fingerprint fingerprint;
        fingerprint.reserve(members.size());
        for (auto& [relative, digest] : members)
            fingerprint.push_back({ relative, digest });
        return fingerprint;
    }
    // Refuses an over-large file before it is opened; the cap passed on below then holds for the
    // bytes read.
    if (meta->size > context.max_member_bytes) return failed("bundle size limit exceeded");
    auto digest = hash_bundle_member(root, context.max_member_bytes);
    if (!digest) return std::unexpected(std::move(digest.error()));
    // A single file has one member with an empty path, which no file inside a folder can have, so
    // the two shapes cannot be taken for each other.
    return Fingerprint { { std::filesystem::path(), *digest } };
}

// All or nothing: one bundle that cannot be fingerprinted fails the whole inventory.
Result<std::vector<TrustedBundle>> trusted_inventory_items(const std::vector<std::string>& bundle_names,
    const std::string& key, const std::string& display_name, const Release& release,
    const std::filesystem::path& stage_folder, const BundleScanContext& context)
{
    std::vector<TrustedBundle> items;
    items.reserve(bundle_names.size());
    for (const auto& name : bundle_names) {
        auto fingerprint = fingerprint_trusted_root(stage_folder / platform::path_from_utf8(name), context);
        if (!fingerprint) return std::unexpected(AppError::from_io(std::move(fingerprint.error())));
        // An empty fingerprint would equal that of any folder of the same name without files in
        // it, so it must not enter the inventory.
        if (fingerprint->empty()) return std::unexpected(AppError::local("verified extraction bundle is empty"));
        items.push_back(
            { key, display_name, release.version, release.build, release.channel, name, std::move(*fingerprint) });
    }
    return items;
}

}  // namespace halvex
