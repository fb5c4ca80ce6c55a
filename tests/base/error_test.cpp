/*
 * Pins how AppError is built from a system failure, from plain text or from an earlier error, and
 * how TRY hands such an error up through functions that return Result. The AppError tests make an
 * error and read back its kind, code and message, and the system cause through io_kind() and
 * os_code(). The Try tests run small helper functions instead and count finished steps to show
 * where execution stopped. Expected words and numbers are literals, so a changed wording, code
 * word or enum value fails here.
 */
#include "base/error.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(AppError, FromIoKeepsTheSystemTextUnderLocalKind)
{
    test::TempDir dir;
    auto missing = platform::metadata(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
    // Copied before the error is moved out below, so the later comparison does not depend on a
    // moved-from string.
    std::string text = missing.error().message;

    AppError e = AppError::from_io(std::move(missing).error());
    EXPECT_EQ(e.kind, ErrorKind::Local);
    EXPECT_EQ(e.code, "");
    EXPECT_EQ(e.message, text);
    // The cause stays testable without reading the text.
    EXPECT_EQ(e.io_kind(), IoErrorKind::NotFound);
    EXPECT_EQ(e.os_code(), 2);
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2, and the system's words precede it.
    EXPECT_TRUE(e.message.ends_with("(os error 2)")) << e.message;
    // Strictly longer than the 13 characters of the suffix with its leading space, so a message
    // with no system words in front fails.
    EXPECT_GT(e.message.size(), std::string(" (os error 2)").size());
}

TEST(AppError, NamedConstructorsSetKindAndCode)
{
    // `known` is what known_code() must make of `code`: an empty code gives None, a recognised
    // word its own value, and a word such as "c" gives Other.
    struct Case {
        AppError made;
        const char* code;
        ErrorKind kind;
        ErrorCode known;
    };
    const Case cases[] = {
        { AppError::connection("a"), "", ErrorKind::Connection, ErrorCode::None },
        { AppError::redirect("a"), "", ErrorKind::Redirect, ErrorCode::None },
        { AppError::sign_in("a"), "", ErrorKind::SignIn, ErrorCode::None },
        { AppError::sign_in("mfa_required", "a"), "mfa_required", ErrorKind::SignIn, ErrorCode::MfaRequired },
        { AppError::catalog("a"), "", ErrorKind::Catalog, ErrorCode::None },
        { AppError::catalog("unauthorized", "a"), "unauthorized", ErrorKind::Catalog, ErrorCode::Unauthorized },
        { AppError::download("a"), "", ErrorKind::Download, ErrorCode::None },
        { AppError::download("c", "a"), "c", ErrorKind::Download, ErrorCode::Other },
        { AppError::archive("a"), "", ErrorKind::Archive, ErrorCode::None },
        { AppError::local("a"), "", ErrorKind::Local, ErrorCode::None },
        { AppError::local("c", "a"), "c", ErrorKind::Local, ErrorCode::Other },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.made.code, c.code);
        EXPECT_EQ(c.made.message, "a");
        EXPECT_EQ(c.made.kind, c.kind);
        EXPECT_EQ(c.made.known_code(), c.known);
        // Errors made from text alone have no system cause, which reads back as Other and 0.
        EXPECT_EQ(c.made.io_kind(), IoErrorKind::Other);
        EXPECT_EQ(c.made.os_code(), 0);
    }
    // Both ends of the numbering are pinned. A kind inserted between them without a number of its
    // own would push Local off 7.
    EXPECT_EQ(static_cast<int>(ErrorKind::Connection), 1);
    EXPECT_EQ(static_cast<int>(ErrorKind::Local), 7);
}

TEST(AppError, CodeWordsAreReadExactly)
{
    const std::pair<const char*, ErrorCode> cases[] = {
        { "", ErrorCode::None },
        { "unauthorized", ErrorCode::Unauthorized },
        { "mfa_required", ErrorCode::MfaRequired },
        { "rate_limited", ErrorCode::RateLimited },
        // Words that only label a failure.
        { "invalid_credentials", ErrorCode::Other },
        { "cancelled", ErrorCode::Other },
        // Words are exact: no case folding, no trimming, unknown is Other.
        { "Unauthorized", ErrorCode::Other },
        { "rate_limited ", ErrorCode::Other },
        { "slow_down", ErrorCode::Other },
    };
    for (const auto& [word, known] : cases) {
        SCOPED_TRACE(word);
        // The raw word stays in `code` even when it is read as Other, so "slow_down" is kept as
        // written.
        EXPECT_EQ(error_code_from(word), known);
        EXPECT_EQ(AppError::sign_in(word, "m").known_code(), known);
        EXPECT_EQ(AppError::sign_in(word, "m").code, word);
        // A code given after the error was made is the one the program acts on.
        AppError later = AppError::local("m");
        later.code = word;
        EXPECT_EQ(later.known_code(), known);
    }
}

TEST(AppError, ContextPrecedesTheCauseAndKeepsItsSystemCode)
{
    // Built by hand rather than provoked, so text and number are the same on each system.
    IoError denied { IoErrorKind::PermissionDenied, 13, "Permission denied (os error 13)" };
    AppError e = AppError::with_context(ErrorKind::Download, "Download failed", denied);
    EXPECT_EQ(e.message, "Download failed: Permission denied (os error 13)");
    EXPECT_EQ(e.kind, ErrorKind::Download);
    EXPECT_EQ(e.code, "");
    EXPECT_EQ(e.io_kind(), IoErrorKind::PermissionDenied);
    EXPECT_EQ(e.os_code(), 13);

    // An AppError cause keeps its code and system cause, under the new kind.
    AppError outer = AppError::with_context(
        ErrorKind::Local, "Recovery failed", AppError::with_context(ErrorKind::SignIn, "x", denied));
    // Each layer puts its own text and ": " in front. "x" wraps the system text first and
    // "Recovery failed" wraps that, so the outermost context is read first.
    EXPECT_EQ(outer.message, "Recovery failed: x: Permission denied (os error 13)");
    EXPECT_EQ(outer.kind, ErrorKind::Local);
    EXPECT_EQ(outer.io_kind(), IoErrorKind::PermissionDenied);
    EXPECT_EQ(outer.os_code(), 13);
    // Wrapping changes the kind from SignIn to Catalog but the code survives, so a caller can
    // still act on Unauthorized.
    AppError coded = AppError::with_context(ErrorKind::Catalog, "c", AppError::sign_in("unauthorized", "gone"));
    EXPECT_EQ(coded.code, "unauthorized");
    EXPECT_EQ(coded.known_code(), ErrorCode::Unauthorized);

    // with_context also takes a whole result: a value passes through with the context text unused,
    // while an error is wrapped as above.
    Result<int> passed = AppError::with_context(ErrorKind::Local, "unused", IoResult<int>(7));
    EXPECT_EQ(passed, 7);
    Result<void> failed
        = AppError::with_context(ErrorKind::Local, "Cannot move a", IoResult<void>(std::unexpected(denied)));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Cannot move a: Permission denied (os error 13)");
    EXPECT_EQ(failed.error().os_code(), 13);
}

// Unlike wrapping, reported_as clears the code along with changing the kind, so "unauthorized" can
// no longer be acted on. Message and system cause stay.
TEST(AppError, ReportedAsAnotherKindDropsTheCode)
{
    AppError e = AppError::with_context(
        ErrorKind::SignIn, "gone", IoError { IoErrorKind::InUse, 5, "in use (os error 5)" }, "unauthorized");
    // Makes sure there is a code to lose; otherwise the checks for an empty one would prove
    // nothing.
    ASSERT_EQ(e.known_code(), ErrorCode::Unauthorized);
    AppError moved = std::move(e).reported_as(ErrorKind::Download);
    EXPECT_EQ(moved.kind, ErrorKind::Download);
    EXPECT_EQ(moved.code, "");
    EXPECT_EQ(moved.known_code(), ErrorCode::None);
    EXPECT_EQ(moved.message, "gone: in use (os error 5)");
    EXPECT_EQ(moved.io_kind(), IoErrorKind::InUse);
    EXPECT_EQ(moved.os_code(), 5);
}

// An I/O failure crosses into a Result through TRY, keeping its text.
Result<platform::FileType> type_of(const std::filesystem::path& path)
{
    // app_result converts the error type first, because TRY returns the error from this function,
    // which promises an AppError.
    platform::FileMeta meta = TRY(app_result(platform::metadata(path)));
    return meta.type;
}

TEST(Try, CrossesFromAnIoError)
{
    test::TempDir dir;
    EXPECT_EQ(type_of(dir.path()), platform::FileType::Directory);
    auto missing = type_of(dir / "missing.json");
    ASSERT_FALSE(missing);
    // Asks the system again for the same missing path, so its wording need not be spelled out
    // here.
    EXPECT_EQ(missing.error(), AppError::from_io(platform::metadata(dir / "missing.json").error()));
}

Result<int> parse_digit(char c)
{
    // The characters '0' to '9' are contiguous, so the range test and the subtraction are exact:
    // '7' gives 7.
    if (c < '0' || c > '9') return std::unexpected(AppError::local(std::string("not a digit: ") + c));
    return c - '0';
}

Result<void> check_even(int n)
{
    if (n % 2) return std::unexpected(AppError::local("odd"));
    return {};
}

Result<int> sum_even_digits(const std::string& s, int* steps)
{
    int total = 0;
    for (char c : s) {
        int d = TRY(parse_digit(c));
        TRY(check_even(d));
        // Counted after both TRY lines, so `steps` is the number of characters accepted, not the
        // number looked at.
        ++*steps;
        total += d;
    }
    return total;
}

TEST(Try, ReturnsTheFirstErrorAndStopsThere)
{
    int steps = 0;
    EXPECT_EQ(sum_even_digits("2468", &steps).value(), 20);
    EXPECT_EQ(steps, 4);

    steps = 0;
    // 2 and 4 are accepted, 'x' fails in parse_digit and 6 is not reached, which leaves `steps` at
    // 2.
    auto bad = sum_even_digits("24x6", &steps);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "not a digit: x");
    EXPECT_EQ(steps, 2);

    steps = 0;
    // The 3 is a digit but odd, so here the second TRY is the one that returns.
    EXPECT_EQ(sum_even_digits("223", &steps).error().message, "odd");
    EXPECT_EQ(steps, 2);
}

}  // namespace
}  // namespace halvex
