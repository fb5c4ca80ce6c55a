// Failures that the program reports in its own words keep the cause they
// report: the message says what was being done, and the I/O kind and OS code
// of the failure underneath stay testable.

#include "archive/entries.hpp"
#include "archive/write.hpp"
#include "crypto/pem.hpp"
#include "files/sibling_name.hpp"
#include "install/journal.hpp"
#include "manifest/manifest.hpp"
#include "platform/fault_injection.hpp"
#include "platform/path_text.hpp"
#include "sign_in/browser_sign_in.hpp"
#include "support/temp_dir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace halvex {
namespace {

// The failure that the rows inject or pass in. Kind, code and message are compared separately, so
// a wrapper that keeps the text but loses the code is still caught.
const IoError denied { IoErrorKind::PermissionDenied, 13, "Permission denied (os error 13)" };

// A name the file system type can hold but UTF-8 cannot express: half a surrogate pair on Windows,
// and elsewhere the byte 0xff, which never occurs in UTF-8.
std::filesystem::path path_without_utf8_form(const std::filesystem::path& folder)
{
#ifdef _WIN32
    return folder / std::wstring { L'x', static_cast<wchar_t>(0xD800) };
#else
    return folder / std::string("x\xff");
#endif
}

// A plug-in to move and a data folder for the journal.
struct Fixture {
    // Members are initialized in the order of declaration, so root has to stay ahead of the paths
    // built from it, and clap ahead of backup.
    test::TempDir root;
    std::filesystem::path data = root / "data";
    std::filesystem::path clap = root / "Old.clap";
    std::filesystem::path backup = unique_sibling_name_at(clap, backup_prefix, 100);

    Fixture()
    {
        std::filesystem::create_directories(data);
        test::write_file(clap, "old");
    }
};

// Each row provokes one failure and lists the full message, the program's own error kind, and the
// I/O kind and code that must shine through. The lambdas run in the loop and not while the table
// is built, and the rows share one Fixture.
TEST(ErrorCauses, EachReportedFailureKeepsTheSystemsKindAndCode)
{
    Fixture f;
    struct Row {
        const char* what;
        std::function<AppError()> fail;
        ErrorKind kind;
        std::string message;
        IoErrorKind io_kind;
        int os_code;
    };
    // Taken from the decoder itself, so the last row does not repeat its wording.
    const IoError bad_pem = crypto::decode_pem("not a key", "PUBLIC KEY").error();
    const Row rows[] = {
        { "the journal cannot be written",
            [&] {
                // The transaction is opened before the fault is armed, so that the first operation
                // to fail belongs to journal_move.
                auto t = begin_transaction(f.data).value();
                fault::Scope scope;
                fault::arm_fail_nth(1, denied);
                return journal_move(t, f.clap, f.backup).error();
            },
            ErrorKind::Local,
            "Cannot save transaction: " + platform::path_display(f.data / "pending-mutation.json") + ": "
                + denied.message,
            denied.kind, denied.os_code },
        { "a path the journal cannot hold",
            [&] {
                auto t = begin_transaction(f.data).value();
                // The journal refuses this path by itself and no system call fails, which is why
                // the row expects InvalidInput with code 0.
                return journal_mark_path(t, path_without_utf8_form(f.root.path()), false).error();
            },
            ErrorKind::Local,
            "Cannot save transaction: Path has no UTF-8 form: "
                + platform::path_display(path_without_utf8_form(f.root.path())),
            IoErrorKind::InvalidInput, 0 },
        { "the rollback after a failed step fails too",
            [&] {
                auto t = begin_transaction(f.data).value();
                // This step has to succeed, or the rollback would have nothing to undo and could
                // not fail.
                EXPECT_TRUE(journal_move(t, f.clap, f.backup));
                fault::Scope scope;
                fault::arm_fail_nth(1, denied);  // moving the backup back
                // The failed step's text comes first and the failed recovery is appended. Kind and
                // code are those of the rollback's failure, as the step itself reports none.
                return complete_install(std::move(t), std::unexpected(AppError::local("Copy failed."))).error();
            },
            ErrorKind::Local,
            "Copy failed.; recovery needs attention: Recovery failed: cannot move " + platform::path_display(f.backup)
                + " back to " + platform::path_display(f.clap) + ": " + denied.message,
            denied.kind, denied.os_code },
        { "no listener for the browser", [] { return callback_redirect_address(std::unexpected(denied)).error(); },
            ErrorKind::SignIn, "Could not listen for the browser on this computer: " + denied.message, denied.kind,
            denied.os_code },
        { "the manifest request fails",
            [] {
                // The incoming error already wraps the cause as a Connection error. The kind
                // becomes Catalog, while message, I/O kind and code pass through unchanged.
                return manifest_request_error(
                    AppError::with_context(ErrorKind::Connection, "Could not reach the website", denied));
            },
            ErrorKind::Catalog, "Could not reach the website: " + denied.message, denied.kind, denied.os_code },
        { "an archive's folder cannot be made",
            [&] {
                fault::Scope scope;
                // Makes the first operation inside create_entry_folder fail, so no folder with
                // special rights is needed.
                fault::arm_fail_nth(1, denied);
                return create_entry_folder(f.root / "Extracted").error();
            },
            ErrorKind::Archive, "Archive could not be written: " + denied.message, denied.kind, denied.os_code },
        { "the ZIP directory cannot be read", [] { return zip_directory_error(denied); }, ErrorKind::Archive,
            "Archive blocked: cannot inspect ZIP directory: " + denied.message, denied.kind, denied.os_code },
        { "the pinned key cannot be read", [] { return parse_pinned_key("not a key").error(); }, ErrorKind::Catalog,
            "Pinned public key unparseable or not Ed25519: " + bad_pem.message, IoErrorKind::InvalidData, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Called once per row, because the lambdas open transactions and arm faults.
        AppError e = row.fail();
        EXPECT_EQ(e.message, row.message);
        EXPECT_EQ(e.kind, row.kind);
        // The error's own code stays empty; the system's number is found only through os_code().
        EXPECT_EQ(e.code, "");
        EXPECT_EQ(e.io_kind(), row.io_kind);
        EXPECT_EQ(e.os_code(), row.os_code);
    }
}

}  // namespace
}  // namespace halvex
