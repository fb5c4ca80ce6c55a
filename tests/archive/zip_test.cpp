/*
 * Takes generated zips through extract_archive and checks how bad ones are refused. The tests go
 * through the checks in turn: signature, end record, agreement of local headers with the central
 * directory, rules for single entries, rules for the whole set, and the data itself while it is
 * written. Cases set single fields of ZipMember or ZipLayout, so that an otherwise valid archive
 * breaks in one chosen place. Other tests pin the limits at their exact bounds and check ZipEntry
 * and FileSource on their own.
 */
#include "archive/zip_limits.hpp"
#include "archive/zip_reader.hpp"
#include "platform/fault_injection.hpp"
#include "platform/fs.hpp"
#include "support/archive_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

using test::ZipLayout;
using test::ZipMember;

const ExtractionLimits default_limits;
constexpr std::uint32_t mib = 1024 * 1024;

struct Extraction {
    test::TempDir dir;
    // Not made here: extract_archive creates it, even for the refused archives that are then
    // checked with out_is_empty.
    std::filesystem::path out = dir / "out";
    Result<std::vector<std::string>> result;

    explicit Extraction(std::string_view archive)
    {
        test::write_bytes(dir / "a.zip", archive);
        result = extract_archive(dir / "a.zip", out, default_limits);
    }
    std::string error() const { return result ? std::string("(success)") : result.error().message; }
    // On success this is just the zero value of ErrorKind, so it means something only beside a
    // check of error().
    ErrorKind kind() const { return result ? ErrorKind {} : result.error().kind; }
    bool out_is_empty() const
    {
        return platform::list_directory(out).value_or(std::vector<std::filesystem::path> { "?" }).empty();
    }
};

ZipMember file(std::string name, std::string data = "data")
{
    return ZipMember { .name = std::move(name), .data = std::move(data) };
}

TEST(ZipExtract, WritesFilesAndFoldersAndListsTheTopLevel)
{
    // The upper 16 bits of the external attributes hold the Unix mode: 040755 is a folder, 0100644
    // a regular file.
    ZipMember folder { .name = "Synth.vst3/", .data = "", .deflate = false, .external_attributes = 040755u << 16 };
    ZipMember nested = file("Synth.vst3/Contents/x", "inner");
    nested.external_attributes = 0100644u << 16;
    ZipMember stored = file("Synth.clap", std::string(5000, 'c'));
    stored.deflate = false;
    Extraction x(test::build_zip({ nested, folder, stored }));
    ASSERT_TRUE(x.result) << x.error();
    EXPECT_EQ(*x.result, (std::vector<std::string> { "Synth.clap", "Synth.vst3" }));
    EXPECT_EQ(test::read_file(x.out / "Synth.vst3" / "Contents" / "x"), "inner");
    EXPECT_EQ(test::read_file(x.out / "Synth.clap"), std::string(5000, 'c'));
}

TEST(ZipExtract, SignatureAndDestinationRules)
{
    // Empty input and a lone P are shorter than a signature; a short read must still give the
    // ordinary message.
    for (std::string_view bytes : { std::string_view(""), std::string_view("P"), std::string_view("hello, world\n") }) {
        Extraction x(bytes);
        EXPECT_EQ(x.error(), "Not a supported archive (zip or tar.gz).");
    }
    test::TempDir dir;
    test::write_bytes(dir / "a.zip", test::build_zip({ file("a") }));
    ASSERT_TRUE(platform::create_directory(dir / "out"));
    // An empty subfolder is enough: the rule counts entries of any kind, not just files.
    ASSERT_TRUE(platform::create_directory(dir / "out" / "empty"));
    auto r = extract_archive(dir / "a.zip", dir / "out", default_limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Extraction folder must be empty.");
    EXPECT_EQ(r.error().kind, ErrorKind::Archive);
}

TEST(ZipExtract, EndRecordAndDirectoryChecks)
{
    std::string good = test::build_zip({ file("a") });
    std::string signature("PK\x05\x06", 4);
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    auto with = [](ZipLayout l) { return test::build_zip({ file("a") }, l); };
    // Stored, not deflated, so that the four signature bytes appear unchanged in the file and look
    // like a second end record.
    std::string two_records
        = test::build_zip({ ZipMember { .name = "a", .data = signature + std::string(30, 'x'), .deflate = false } });
    // The end record must be the only one and must finish exactly where the file does. A comment
    // of three bytes declared as 4 runs past the end; declared as 2, it leaves a byte over. FFFF
    // and FFFFFFFF are the markers that refer to ZIP64 records. The 5001 entries and the 8 MiB + 1
    // are mere claims of the end record and are refused as such. PKjunk begins with PK to get past
    // the signature check and moves the directory six bytes from its recorded offset.
    const Case cases[] = {
        { "no end record", "PK\x03\x04" + std::string(100, '\0'), "ZIP directory is missing." },
        { "signature in the comment", with({ .comment = "note " + signature + " end" }),
            "ambiguous or truncated ZIP directory." },
        { "signature in stored data", two_records, "ambiguous or truncated ZIP directory." },
        { "truncated record", good.substr(0, good.size() - 5), "ambiguous or truncated ZIP directory." },
        { "trailing byte", with({ .trailing = "!" }), "multi-disk or inconsistent ZIP directory." },
        { "comment length too long", with({ .comment = "abc", .comment_length = 4 }),
            "multi-disk or inconsistent ZIP directory." },
        { "comment length too short", with({ .comment = "abc", .comment_length = 2 }),
            "multi-disk or inconsistent ZIP directory." },
        { "disk number", with({ .disk = 1 }), "multi-disk or inconsistent ZIP directory." },
        { "directory disk", with({ .directory_disk = 1 }), "multi-disk or inconsistent ZIP directory." },
        { "entries on this disk", with({ .disk_entries = 2 }), "multi-disk or inconsistent ZIP directory." },
        { "ZIP64 locator", with({ .zip64_locator = true }), "ZIP64 directories are not supported." },
        { "ZIP64 entry count", with({ .disk_entries = 0xFFFF, .total_entries = 0xFFFF }),
            "ZIP64 directories are not supported." },
        { "ZIP64 directory size", with({ .directory_size = 0xFFFFFFFF }), "ZIP64 directories are not supported." },
        { "ZIP64 directory offset", with({ .directory_offset = 0xFFFFFFFF }), "ZIP64 directories are not supported." },
        { "5001 entries", with({ .disk_entries = 5001, .total_entries = 5001 }),
            "ZIP directory exceeds the safety cap." },
        { "directory over 8 MiB", with({ .directory_size = 8 * mib + 1 }), "ZIP directory exceeds the safety cap." },
        { "prepended data", "PKjunk" + good, "ZIP directory has an invalid offset or size." },
        { "directory size off by one", with({ .directory_size = 45 }), "ZIP directory has an invalid offset or size." },
    };
    for (const auto& c : cases) {
        Extraction x(c.bytes);
        EXPECT_EQ(x.error(), "Archive blocked: " + c.message) << c.what;
        EXPECT_EQ(x.kind(), ErrorKind::Archive) << c.what;
        EXPECT_TRUE(x.out_is_empty()) << c.what;
    }
}

TEST(ZipExtract, ReaderCrossChecks)
{
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        std::string message;
    };
    auto changed = [](auto edit) {
        ZipMember m = file("a", "some data");
        edit(m);
        return std::vector<ZipMember> { m };
    };
    const std::string mismatch = "Archive is damaged: local header of entry a disagrees with the central directory";
    // Member "b" whose local header sits inside the stored data of "a".
    std::string inner = test::build_zip({ file("b") });
    // The local part of inner only: 30 bytes of fixed header, one byte of name and the deflated
    // data.
    std::string inner_local = inner.substr(0, 30 + 1 + test::deflate_raw("data").size());
    ZipMember outer { .name = "a", .data = inner_local, .deflate = false };
    ZipMember hidden = file("b");
    // Only a directory entry is written for b. Its offset, 30 + 1, is where the data of a begins,
    // after the fixed header and one-byte name of the first member. The header found there agrees
    // with the entry, so only the overlap gives it away.
    hidden.write_local = false;
    hidden.local_offset = 30 + 1;
    // A local_ field changes just the local copy, so the directory disagrees with it. Equal names
    // are caught here when they match byte for byte; names that differ in case are left to the
    // plan. The extra field needs its explicit length, since a plain literal would end at the
    // first zero byte.
    const Case cases[] = {
        { "local name", changed([](ZipMember& m) { m.local_name = "b"; }), mismatch + " (name)" },
        { "local flags", changed([](ZipMember& m) { m.local_flags = 0x800; }), mismatch + " (flags)" },
        { "local time", changed([](ZipMember& m) { m.local_time = 1; }), mismatch + " (time)" },
        { "local CRC", changed([](ZipMember& m) { m.local_crc = 7; }), mismatch + " (CRC-32)" },
        { "local size", changed([](ZipMember& m) { m.local_uncompressed_size = 3; }), mismatch + " (sizes)" },
        { "same name twice", { file("a"), file("a") }, "Archive is damaged: the central directory names a twice" },
        { "overlapping members", { outer, hidden }, "Archive is damaged: zip members overlap" },
        { "entry on disk 1", changed([](ZipMember& m) { m.disk = 1; }),
            "Archive is damaged: multi-disk zip archives are not supported" },
        { "ZIP64 extra field", changed([](ZipMember& m) { m.central_extra = std::string("\x01\x00\x00\x00", 4); }),
            "Archive is damaged: ZIP64 entries are not supported" },
        { "local header past the directory", changed([](ZipMember& m) { m.local_offset = 1000; }),
            "Archive is damaged: a local header lies outside the member area" },
    };
    for (const auto& c : cases) {
        Extraction x(test::build_zip(c.members));
        EXPECT_EQ(x.error(), c.message) << c.what;
        EXPECT_TRUE(x.out_is_empty()) << c.what;
    }
}

TEST(ZipExtract, EntryScanRefusals)
{
    struct Case {
        const char* what;
        ZipMember member;
        std::string message;
    };
    // 0120777 is a symbolic link and 0010644 a FIFO. 0644 has permissions but no type bits, and is
    // refused rather than taken for a regular file.
    auto with_mode = [](std::uint32_t mode) {
        ZipMember m = file("link");
        m.external_attributes = mode << 16;
        return m;
    };
    ZipMember encrypted = file("secret");
    encrypted.flags = 1;
    // Refused on its sizes alone: 300 MiB declared over 1 MiB of compressed bytes is a ratio of
    // 300. The bytes themselves are filler.
    ZipMember bomb { .name = "bomb", .data = "", .stored_bytes = std::string(mib, 'z') };
    bomb.uncompressed_size = 300 * mib;
    // Real data this time: a run of zeros deflates to a tiny fraction of its length. With one byte
    // less the rule would not apply.
    ZipMember just_over = file("over", std::string(mib + 1, '\0'));
    // Names in messages are escaped: the entry has one backslash and the message shows two,
    // written as four in the literal.
    const Case cases[] = {
        { "encrypted", encrypted, "Archive blocked: encrypted entry \"secret\"." },
        { "symbolic link", with_mode(0120777), "Archive blocked: link or special entry \"link\"." },
        { "no file type", with_mode(0644), "Archive blocked: link or special entry \"link\"." },
        { "FIFO", with_mode(0010644), "Archive blocked: link or special entry \"link\"." },
        { "bomb of ratio 300", bomb, "Archive blocked: \"bomb\" looks like a decompression bomb." },
        { "zeros just over 1 MiB", just_over, "Archive blocked: \"over\" looks like a decompression bomb." },
        { "unsafe name", file("../evil"), "Archive blocked: unsafe path component in \"../evil\"." },
        { "drive path", file("C:/evil"), "Archive blocked: absolute or control-character entry \"C:/evil\"." },
        { "absolute path", file("/etc/evil"), "Archive blocked: absolute or control-character entry \"/etc/evil\"." },
        { "backslash", file("dir\\evil"), "Archive blocked: unsafe entry name \"dir\\\\evil\"." },
        { "empty name", file(""), "Archive blocked: unsafe entry name \"\"." },
    };
    for (const auto& c : cases) {
        Extraction x(test::build_zip({ file("first"), c.member }));
        EXPECT_EQ(x.error(), c.message) << c.what;
        EXPECT_TRUE(x.out_is_empty()) << c.what;
    }
}

TEST(ZipExtract, PlanRefusalsWriteNothing)
{
    // The first pair differs in case only, and the message gives the later spelling. The entries
    // are fine one by one, so only a look at the whole set finds these conflicts.
    const std::pair<std::vector<ZipMember>, std::string> cases[] = {
        { { file("Read Me.txt"), file("read me.TXT") }, "Archive blocked: duplicate entry \"read me.TXT\"." },
        { { file("a"), file("a/b") }, "Archive blocked: a file is also used as a folder." },
    };
    for (const auto& [members, message] : cases) {
        Extraction x(test::build_zip(members));
        EXPECT_EQ(x.error(), message);
        EXPECT_TRUE(x.out_is_empty());
    }
}

TEST(ZipExtract, RatioRuleBounds)
{
    // A stored 2 MiB entry has ratio 1; exactly 1 MiB is never subject to it.
    ZipMember stored = file("stored", std::string(2 * mib, 's'));
    stored.deflate = false;
    // zeros compresses far too well for a larger entry and passes only because of its size;
    // EntryScanRefusals has the same content one byte longer.
    Extraction a(test::build_zip({ stored, file("zeros", std::string(mib, '\0')) }));
    ASSERT_TRUE(a.result) << a.error();
    EXPECT_EQ(test::read_file(a.out / "zeros").size(), mib);
}

TEST(ZipExtract, MemberDataChecksWhileWriting)
{
    struct Case {
        const char* what;
        ZipMember member;
        std::string message;
    };
    // payload has 7 bytes. The wrong CRC and the declared sizes of 3 and 30 go into both headers;
    // otherwise the reader would report a disagreement before looking at the data.
    ZipMember bad_crc = file("f", "payload");
    bad_crc.crc = 1;
    ZipMember bad_stored_crc = bad_crc;
    bad_stored_crc.deflate = false;
    ZipMember longer = file("f", "payload");
    longer.uncompressed_size = 3;
    ZipMember shorter = file("f", "payload");
    shorter.uncompressed_size = 30;
    ZipMember method = file("f", "payload");
    method.method = 12;
    ZipMember garbage { .name = "f", .data = "payload", .stored_bytes = std::string("\xff\xff\xff\xff", 4) };
    const Case cases[] = {
        { "deflate CRC", bad_crc, "Archive could not be written: CRC-32 mismatch" },
        { "stored CRC", bad_stored_crc, "Archive could not be written: CRC-32 mismatch" },
        { "more data than declared", longer,
            "Archive could not be written: member data is longer than its declared size" },
        { "less data than declared", shorter,
            "Archive could not be written: member data is shorter than its declared size" },
        { "bzip2 method", method, "Archive is damaged: unsupported compression method 12" },
        { "invalid deflate", garbage, "Archive could not be written: invalid deflate data" },
    };
    for (const auto& c : cases) {
        // out_is_empty is not asked here, because these errors can turn up after writing has
        // begun. stage_verified_download removes such a partial folder for its callers.
        Extraction x(test::build_zip({ c.member }));
        EXPECT_EQ(x.error(), c.message) << c.what;
        EXPECT_EQ(x.kind(), ErrorKind::Archive) << c.what;
    }
}

TEST(ZipExtract, Cp437AndUtf8Names)
{
    // In CP437 the byte 82 is an e with an acute accent, c3 a9 in UTF-8, while the second name is
    // UTF-8 already and stays as it is. Its literal is split because b and e are hex digits and
    // would join the escape before them.
    Extraction x(test::build_zip({ file("caf\x82.txt", "1"),
        file("\xc3\xbc"
             "ber.txt",
            "2") }));
    ASSERT_TRUE(x.result) << x.error();
    EXPECT_EQ(*x.result,
        (std::vector<std::string> { "caf\xc3\xa9.txt",
            "\xc3\xbc"
            "ber.txt" }));
}

TEST(ZipEntryMode, UnixAndDosAttributes)
{
    // The high byte of version_made_by names the system that made the entry, 03 for Unix and 00
    // for DOS, and so decides which part of the attributes the mode comes from.
    auto mode = [](std::uint16_t made_by, std::uint32_t attributes) {
        ZipEntry e;
        e.version_made_by = made_by;
        e.external_attributes = attributes;
        return e.unix_mode();
    };
    EXPECT_EQ(mode(0x0314, 0), std::nullopt);
    EXPECT_EQ(mode(0x0314, 0100644u << 16), 0100644u);
    EXPECT_EQ(mode(0x0314, 0106755u << 16), 0100755u);  // set-user, set-group, sticky dropped
    EXPECT_EQ(mode(0x0314, 0120777u << 16), 0120777u);
    // DOS modes are derived: 0x10 marks a folder, and the lowest bit in 0x21 means read-only,
    // which turns 0664 into 0444.
    EXPECT_EQ(mode(0x0014, 0x10), 040775u);
    EXPECT_EQ(mode(0x0014, 0x20), 0100664u);
    EXPECT_EQ(mode(0x0014, 0x21), 0100444u);
    EXPECT_EQ(mode(0x0a14, 0x20), std::nullopt);  // NTFS, no Unix bits
    EXPECT_EQ(mode(0x1314, 0100600u << 16), 0100600u);  // another system with Unix bits

    // DOS folders and read-only files pass the scan.
    ZipMember folder {
        .name = "d/", .data = "", .deflate = false, .version_made_by = 0x0014, .external_attributes = 0x10
    };
    ZipMember read_only = file("d/r.txt");
    read_only.version_made_by = 0x0014;
    read_only.external_attributes = 0x21;
    Extraction x(test::build_zip({ folder, read_only }));
    ASSERT_TRUE(x.result) << x.error();
}

TEST(ZipExtract, FiveThousandEntriesPassTheCount)
{
    // The 5000th entry is refused for its name, so the count rule let all
    // 5000 through without writing any.
    std::vector<ZipMember> members;
    for (int i = 0; i < 4999; ++i)
        members.push_back(ZipMember { .name = "f" + std::to_string(i), .data = "", .deflate = false });
    // Entry 5000 is the last one allowed; EndRecordAndDirectoryChecks claims 5001 and is refused
    // for the count.
    members.push_back(file("bad:name"));
    Extraction x(test::build_zip(members));
    EXPECT_EQ(x.error(), "Archive blocked: unsafe path component in \"bad:name\".");
    EXPECT_TRUE(x.out_is_empty());
}

TEST(ZipExtract, AnEntryOfOneGibibyteAndOneMore)
{
    fault::SkipFlushes no_flushes;  // the gibibyte need not reach the disk before it is removed
    const std::uint64_t gib = 1ull << 30;
    {
        test::TempDir dir;
        // A stored member has ratio 1, so the size cap is the rule that its 1073741825 bytes
        // break.
        test::write_sparse_stored_zip(dir / "over.zip", "big", gib + 1);
        auto r = extract_archive(dir / "over.zip", dir / "out", default_limits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Archive blocked: declared size exceeds the safety cap.");
    }
    test::TempDir dir;
    test::write_sparse_stored_zip(dir / "max.zip", "big", gib);
    auto r = extract_archive(dir / "max.zip", dir / "out", default_limits);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(platform::metadata(dir / "out" / "big")->size, gib);
}

TEST(FileSource, PositionedReadsThroughTheWindowMatchTheFile)
{
    // Three windows and a bit of bytes that each tell their offset.
    constexpr std::size_t window_size = FileSource::window_bytes, file_length = 3 * window_size + 1000;
    std::string bytes(file_length, '\0');
    for (std::size_t i = 0; i < file_length; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    test::TempDir dir;
    test::write_bytes(dir / "f", bytes);
    auto file = platform::File::open(dir / "f", platform::File::Mode::Read);
    ASSERT_TRUE(file);
    // One source serves the whole loop, so a read starts from the window that the one before it
    // left behind, and the order of the cases matters.
    FileSource source(std::move(*file));

    struct Case {
        std::uint64_t offset;
        std::size_t length, expected;
    };
    // In order: inside one window, the next piece from it, across its end, a
    // step back before it, a read larger than a window, the end of the file
    // and past it.
    for (Case c : { Case { 10, 30, 30 }, Case { 40, 200, 200 }, Case { window_size - 5, 20, 20 }, Case { 3, 8, 8 },
             Case { 7, window_size * 2, window_size * 2 }, Case { file_length - 10, 30, 10 },
             Case { file_length, 4, 0 }, Case { file_length + 50, 4, 0 } }) {
        std::vector<std::byte> got(c.length, std::byte { 0x5A });
        // A read that meets the end is short, not an error: 30 bytes asked for at 10 before the
        // end give 10, and from the end onwards the answer is 0.
        auto n = source.read_at(c.offset, got);
        ASSERT_TRUE(n) << c.offset;
        ASSERT_EQ(*n, c.expected) << c.offset;
        // substr throws if its start lies beyond the end, as file_length + 50 does; min brings it
        // back to file_length, where two empty views are compared.
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(got.data()), *n),
            std::string_view(bytes).substr(std::min<std::size_t>(c.offset, file_length), *n))
            << c.offset;
    }
}

}  // namespace
}  // namespace halvex
