/*
 * Writes tar and gzip streams to disk, runs them through extract_archive and checks the names
 * returned, the files written or the exact error. Extraction does the run in its constructor and
 * keeps the folder alive for the checks. Refusal cases with a valid entry in front then require an
 * empty output folder, which shows that the stream is examined before anything is written. The
 * last tests go one level down, to extract_tar with small limits and to ExpansionLimitedReader
 * over bytes in memory.
 */
#include "archive/tar_extract.hpp"
#include "archive/zip_limits.hpp"
#include "platform/fs.hpp"
#include "support/archive_writer.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace halvex {
namespace {

using test::TarMember;

const ExtractionLimits default_limits;

struct Extraction {
    test::TempDir dir;
    std::filesystem::path out = dir / "out";
    Result<std::vector<std::string>> result;

    Extraction(std::string_view archive, const char* file_name = "a.tar")
    {
        test::write_bytes(dir / file_name, archive);
        result = extract_archive(dir / file_name, out, default_limits);
    }
    std::string error() const { return result ? std::string("(success)") : result.error().message; }
    bool out_is_empty() const
    {
        // A folder that cannot be listed yields one made-up entry and counts as not empty, so the
        // check passes only if out exists and holds nothing.
        return platform::list_directory(out).value_or(std::vector<std::filesystem::path> { "?" }).empty();
    }
};

TarMember file(std::string name, std::string data = "data")
{
    return TarMember { .name = std::move(name), .data = std::move(data) };
}

TEST(TarExtract, PlainAndGzipTarsInArchiveOrder)
{
    // The folder entry comes after a file inside it: the file's parent is
    // made for it and the folder entry finds it in place.
    std::string tar = test::build_tar({ file("a/x", "xx"), TarMember { .name = "a/", .type = '5' }, file("top", "t"),
        TarMember { .name = "c", .data = "p", .prefix = "pre/fix" } });
    for (bool gz : { false, true }) {
        Extraction x(gz ? test::gzip(tar) : tar, gz ? "a.tar.gz" : "a.tar");
        ASSERT_TRUE(x.result) << x.error();
        // Top-level names come back once each and sorted, although the entries run a, top, pre.
        // The prefix field goes in front of the name: pre/fix and c make pre/fix/c.
        EXPECT_EQ(*x.result, (std::vector<std::string> { "a", "pre", "top" }));
        EXPECT_EQ(test::read_file(x.out / "a" / "x"), "xx");
        EXPECT_EQ(test::read_file(x.out / "pre" / "fix" / "c"), "p");
    }
}

TEST(TarExtract, RefusedEntryTypes)
{
    // Type flag 2 is a symbolic link, 1 a hard link, 3 a character device, 6 a FIFO, S a GNU
    // sparse file and g a PAX header for the whole archive, which is refused even if it holds just
    // a comment.
    const TarMember refused[] = {
        { .name = "link", .type = '2', .link = "/etc/passwd" },
        { .name = "hard", .type = '1', .link = "first" },
        { .name = "dev", .type = '3' },
        { .name = "fifo", .type = '6' },
        { .name = "sparse", .type = 'S' },
        test::pax_member({ { "comment", "global" } }, 'g'),
    };
    for (const auto& m : refused) {
        Extraction x(test::build_tar({ file("first"), m }));
        EXPECT_EQ(x.error(), "Archive blocked: unsupported tar metadata, link, device, or special entry.") << m.type;
        EXPECT_TRUE(x.out_is_empty());
    }
}

TEST(TarExtract, GnuSparseFilesInPaxFormAreRefused)
{
    // GNU tar keeps the type flag of a regular file for these and describes
    // the holes in PAX keys; read as a regular file, the 3 MiB file would be
    // written as its few stored bytes (the 1.0 format under a made-up name).
    // Made by the build machine's tar: tests/archive/make_sparse_tars.sh.
    const std::string refused = "Archive blocked: unsupported tar metadata, link, device, or special entry.";
    for (const char* version : { "0.0", "0.1", "1.0" }) {
        for (const char* suffix : { ".tar", ".tar.gz" }) {
            std::string name = std::string("sparse-") + version + suffix;
            Extraction x(test::read_file(test::executable_dir() / "sparse-tars" / name), name.c_str());
            EXPECT_EQ(x.error(), refused) << name;
            EXPECT_TRUE(x.out_is_empty()) << name;
        }
    }
    // Any one of GNU's sparse keys marks the entry, whatever its type flag.
    Extraction x(test::build_tar({ file("first"), test::pax_member({ { "GNU.sparse.major", "1" } }),
        TarMember { .name = "folder/", .type = '5' } }));
    // The PAX header describes the entry after it, here a folder without any sparse map.
    EXPECT_EQ(x.error(), refused);
    EXPECT_TRUE(x.out_is_empty());
}

TEST(TarExtract, PaxPathAndSizeAndGnuLongNames)
{
    // 150 + 1 + 120 = 271 characters do not fit the 100 bytes of a tar header's name field, so the
    // name has to come from the GNU record.
    std::string long_name = std::string(150, 'n') + "/" + std::string(120, 'm');
    std::string pax_name = "pax/" + std::string(200, 'p');
    TarMember sized = file("short", "12345");
    sized.size_field = 0;  // the PAX size holds
    // An extension record applies to the next entry only: ignored and ignored2 lose their names,
    // while short keeps its own and takes just its size from PAX. With the header's 0, the bytes
    // 12345 would be read as the next header.
    std::string tar = test::build_tar({ test::gnu_long_name(long_name), file("ignored", "gnu"),
        test::pax_member({ { "path", pax_name }, { "mtime", "1.5" } }), file("ignored2", "pax"),
        test::pax_member({ { "size", "5" } }), sized });
    Extraction x(tar);
    ASSERT_TRUE(x.result) << x.error();
    EXPECT_EQ(test::read_file(x.out / std::string(150, 'n') / std::string(120, 'm')), "gnu");
    EXPECT_EQ(test::read_file(x.out / "pax" / std::string(200, 'p')), "pax");
    EXPECT_EQ(test::read_file(x.out / "short"), "12345");
}

TEST(TarExtract, DamagedStreams)
{
    TarMember bad = file("bad");
    bad.bad_checksum = true;
    // One header of 512 bytes, then 2000 bytes of data. Cutting at 1000 leaves 488 of those bytes,
    // cutting at 300 not even a full header.
    std::string tar = test::build_tar({ file("a", std::string(2000, 'a')) });
    // Without end blocks, so that the reader meets the gzip trailer.
    std::string gz = test::gzip(test::build_tar({ file("a", std::string(2000, 'a')) }, false));
    std::string reserved_flag = test::gzip(tar);
    reserved_flag[3] = static_cast<char>(0x80);  // FLG: a reserved bit
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        std::string message;
    };
    // A gzip trailer is eight bytes, a CRC-32 and the length. Removing six leaves it incomplete;
    // eight zeros in its place keep the stream's length but break the checksum.
    const Case cases[] = {
        { "bad checksum", test::build_tar({ file("a"), bad }), "a.tar",
            "Archive is damaged: tar header checksum mismatch" },
        { "truncated data", tar.substr(0, 1000), "a.tar", "Archive is damaged: unexpected end of tar data" },
        { "truncated header", tar.substr(0, 300), "a.tar", "Archive is damaged: truncated tar header" },
        { "truncated gzip", gz.substr(0, gz.size() - 6), "a.tgz", "Archive is damaged: truncated gzip stream" },
        { "gzip trailer", gz.substr(0, gz.size() - 8) + std::string(8, '\0'), "a.tgz",
            "Archive is damaged: invalid gzip data: incorrect data check" },
        { "reserved gzip flag", reserved_flag, "a.tgz",
            "Archive is damaged: invalid gzip data: unknown header flags set" },
    };
    for (const auto& c : cases) {
        Extraction x(c.bytes, c.name);
        EXPECT_EQ(x.error(), c.message) << c.what;
        EXPECT_TRUE(x.out_is_empty()) << c.what;
    }
}

TEST(TarExtract, OnlyTheFirstGzipMemberIsRead)
{
    std::string first = test::gzip(test::build_tar({ file("one") }));
    std::string second = test::gzip(test::build_tar({ file("two") }));
    // Gzip allows members back to back. The bytes after the first are neither extracted nor
    // reported as an error.
    Extraction x(first + second, "a.tgz");
    ASSERT_TRUE(x.result) << x.error();
    EXPECT_EQ(*x.result, (std::vector<std::string> { "one" }));
}

TEST(TarExtract, NamesAndSizesAreCheckedInTheFirstPass)
{
    TarMember huge = file("huge", "");
    huge.size_field = (1ull << 30) + 1;  // no data follows: refused before reading it
    // The last case shows that duplicates are found without regard to case: A collides with the a
    // in front of it.
    const std::pair<TarMember, std::string> cases[] = {
        { file("bad\xff"), "Archive blocked: entry name is not UTF-8." },
        { huge, "Archive blocked: declared size exceeds the safety cap." },
        { file("../up"), "Archive blocked: unsafe path component in \"../up\"." },
        { file("A"), "Archive blocked: duplicate entry \"A\"." },
    };
    for (const auto& [member, message] : cases) {
        Extraction x(test::build_tar({ file("a"), member }));
        EXPECT_EQ(x.error(), message);
        EXPECT_TRUE(x.out_is_empty());
    }
}

TEST(TarExtract, EntryCountBound)
{
    std::vector<TarMember> members;
    for (int i = 0; i < 4999; ++i)
        members.push_back(file("f" + std::to_string(i), ""));
    // The 5000th entry passes the count rule and is refused for its type.
    members.push_back(TarMember { .name = "l", .type = '2' });
    Extraction at_cap(test::build_tar(members));
    EXPECT_EQ(at_cap.error(), "Archive blocked: unsupported tar metadata, link, device, or special entry.");
    // The link gives way to a valid file, so the 5001st entry is the only thing left to refuse.
    members.back() = file("f4999", "");
    members.push_back(file("f5000", ""));
    Extraction over(test::build_tar(members));
    EXPECT_EQ(over.error(), "Archive blocked: too many entries.");
    EXPECT_TRUE(over.out_is_empty());
}

TEST(TarExtract, ExpansionLimitEndsAStreamOfHeaders)
{
    // Small limits: three entries whose PAX headers push the stream past the
    // allowance of 1000 + 1023 * 3 + 1024 bytes.
    ExtractionLimits limits { .max_entries = 3, .max_entry_bytes = 1000, .max_total_bytes = 1000 };
    // The allowance is 5093 bytes. Each round adds 1536 bytes for the PAX header with its padded
    // record and 1024 for the file with its padded data, 7680 in three rounds. The files hold only
    // 900 bytes in three entries, so the other limits are kept.
    std::vector<TarMember> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(test::pax_member({ { "comment", std::string(900, 'c') } }));
        members.push_back(file("f" + std::to_string(i), std::string(300, 'x')));
    }
    test::TempDir dir;
    test::write_bytes(dir / "a.tar", test::build_tar(members));
    std::uint64_t remaining = limits.max_total_bytes;
    ASSERT_TRUE(platform::create_directory(dir / "out"));
    auto r = extract_tar(dir / "a.tar", false, dir / "out", remaining, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive is damaged: tar expansion limit exceeded");
    EXPECT_TRUE(platform::list_directory(dir / "out")->empty());
}

// Serves a string as a ByteReader: a read gives as much as fits, and 0 at the end. It has no
// errors of its own, so a failure in the test below comes from the reader under test.
class Bytes final : public ByteReader {
public:
    explicit Bytes(std::string s)
        : s_(std::move(s))
    {
    }
    IoResult<std::size_t> read(std::span<std::byte> b) override
    {
        std::size_t n = std::min(b.size(), s_.size() - pos_);
        std::memcpy(b.data(), s_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string s_;
    std::size_t pos_ = 0;
};

TEST(ExpansionLimitedReader, HandsOutTheAllowanceAndNoByteMore)
{
    std::array<std::byte, 16> buffer;
    // The source ends exactly at the allowance, so the second read reports the end and not an
    // error.
    ExpansionLimitedReader exact(std::make_unique<Bytes>("12345"), 5);
    EXPECT_EQ(*exact.read(buffer), 5u);
    EXPECT_EQ(*exact.read(buffer), 0u);

    ExpansionLimitedReader over(std::make_unique<Bytes>("123456"), 5);
    // The allowed bytes are still delivered; only the next read finds the sixth and fails.
    EXPECT_EQ(*over.read(buffer), 5u);
    auto r = over.read(buffer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "tar expansion limit exceeded");
    // Asking for nothing succeeds even after the limit was hit.
    EXPECT_EQ(*over.read(std::span(buffer).first(0)), 0u);

    // 4294967296 + 1023 * 5000 + 1024 = 4300083320. A sum too large for 64 bits stays at the
    // maximum instead of wrapping to a small allowance.
    EXPECT_EQ(tar_expansion_allowance(5000, 4ull << 30), 4'300'083'320u);
    EXPECT_EQ(tar_expansion_allowance(~0ull, 1), ~0ull);
}

}  // namespace
}  // namespace halvex
