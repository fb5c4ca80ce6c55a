#include "archive/staging.hpp"

#include "archive/zip_limits.hpp"
#include "files/dirs.hpp"
#include "files/owner_process.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace halvex {
namespace {

constexpr std::string_view stage_prefix = "stage-";

// The file name up to its last dot; the whole name when it has no dot or
// only a leading one.
std::string file_stem_text(const std::filesystem::path& file)
{
    std::string name = platform::path_display(file.filename());
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

IoResult<void> copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to)
{
    constexpr std::size_t buffer_bytes = 256 * 1024;
    platform::File in = TRY(platform::File::open(from, platform::File::Mode::Read));
    platform::File out = TRY(platform::File::open(to, platform::File::Mode::WriteTruncate));
    auto buffer = std::make_unique_for_overwrite<std::byte[]>(buffer_bytes);
    for (;;) {
        std::size_t n = TRY(in.read(std::span(buffer.get(), buffer_bytes)));
        if (n == 0) break;
        TRY(out.write_all(std::span<const std::byte>(buffer.get(), n)));
    }
    return out.flush();
}

}  // namespace

StagedRelease::StagedRelease(std::filesystem::path folder, std::vector<std::string> names, StageKind kind)
    : folder_(std::move(folder))
    , names_(std::move(names))
    , kind_(kind)
{
}

StagedRelease::~StagedRelease()
{
    if (!folder_.empty()) remove_staging_dir(folder_);
}

// std::exchange makes the source's folder_ empty for certain, which a plain path move does not
// promise. Otherwise the source's destructor could delete the folder now owned here.
StagedRelease::StagedRelease(StagedRelease&& other) noexcept
    : folder_(std::exchange(other.folder_, {}))
    , names_(std::move(other.names_))
    , kind_(other.kind_)
{
}

StagedRelease& StagedRelease::operator=(StagedRelease&& other) noexcept
{
    // Without this test an object assigned to itself would delete its own folder.
    if (this != &other) {
        if (!folder_.empty()) remove_staging_dir(folder_);
        folder_ = std::exchange(other.folder_, {});
        names_ = std::move(other.names_);
        kind_ = other.kind_;
    }
    return *this;
}

bool is_stage_folder_name(std::string_view name)
{
    return name.starts_with(stage_prefix);
}

std::optional<std::uint32_t> stage_folder_owner(std::string_view name)
{
    if (!is_stage_folder_name(name)) return std::nullopt;
    name.remove_prefix(stage_prefix.size());
    // The field before the milliseconds; the stem may hold dashes of its own.
    std::size_t last = name.rfind('-');
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    std::size_t before = name.rfind('-', last - 1);
    if (before == std::string_view::npos) return std::nullopt;
    return owner_process_id(name.substr(before + 1, last - before - 1));
}

void remove_staging_dir(const std::filesystem::path& stage_folder)
{
    (void)remove_path(stage_folder);
}

Result<StagedRelease> stage_verified_download(const std::filesystem::path& verified,
    const std::filesystem::path& download_folder, std::string_view release_name, const ExtractionLimits& limits)
{
    TRY(validate_entry_name(release_name, limits));
    std::int64_t now = std::max<std::int64_t>(0, platform::unix_time_ms());
    // The process id tells another copy of the program, starting meanwhile,
    // that this folder is in use, not left behind.
    std::filesystem::path stage = download_folder
        / platform::path_from_utf8(std::string(stage_prefix) + file_stem_text(verified) + "-"
            + std::to_string(platform::process_id()) + "-" + std::to_string(now));

    // A verified file that cannot be read is an error, never "not an archive".
    std::array<std::byte, 512> head {};
    std::size_t head_length = 0;
    {
        platform::File file = TRY(app_result(platform::File::open(verified, platform::File::Mode::Read)));
        head_length = TRY(app_result(file.read(head)));
    }
    bool archive = sniff_archive_format(std::span(head).first(head_length)).has_value();

    // The stage folder is made here and only here, exclusively: a folder that
    // exists already belongs to another staging and is left alone.
    TRY(app_result(create_dir_with_existing_ancestor(download_folder)));
    if (auto made = platform::create_directory(stage); !made) {
        if (archive && made.error().kind == IoErrorKind::AlreadyExists)
            return std::unexpected(AppError::local("Extraction folder must be empty."));
        return std::unexpected(AppError::from_io(made.error()));
    }

    if (archive) {
        auto names = extract_archive(verified, stage, limits);
        if (!names) {
            remove_staging_dir(stage);
            return std::unexpected(std::move(names).error().reported_as(ErrorKind::Local));
        }
        return StagedRelease(stage, std::move(*names), StageKind::Extracted);
    }
    if (auto copied = copy_file_contents(verified, stage / platform::path_from_utf8(release_name)); !copied) {
        remove_staging_dir(stage);
        return std::unexpected(AppError::from_io(copied.error()));
    }
    return StagedRelease(stage, { std::string(release_name) }, StageKind::SingleFile);
}

}  // namespace halvex
