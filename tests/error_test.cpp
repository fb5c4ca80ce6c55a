/*
 * Checks the ways an AppError comes about: converted from a platform I/O error, built by a named
 * constructor, or passed up by `TRY`. The `TRY` tests work through small functions that return a
 * `Result`, because `TRY` returns the error from the function around it and a test body returns
 * nothing.
 */
#include "error.hpp"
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
    // Copied first, because the error is moved into the conversion below.
    std::string text = missing.error().message;

    AppError e = AppError::from_io(std::move(missing).error());
    EXPECT_EQ(e.kind, ErrorKind::Local);
    EXPECT_EQ(e.code, "");
    EXPECT_EQ(e.message, text);
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2, and the system's words precede it.
    EXPECT_TRUE(e.message.ends_with("(os error 2)")) << e.message;
    EXPECT_GT(e.message.size(), std::string(" (os error 2)").size());
}

TEST(AppError, NamedConstructorsSetKindAndCode)
{
    // The expected side lists code, message and kind in that order. Constructors with one argument
    // must leave the code empty; those with two take the code first.
    const std::pair<AppError, AppError> cases[] = {
        { AppError::connection("a"), { "", "a", ErrorKind::Connection } },
        { AppError::redirect("a"), { "", "a", ErrorKind::Redirect } },
        { AppError::sign_in("a"), { "", "a", ErrorKind::SignIn } },
        { AppError::sign_in("mfa_required", "a"), { "mfa_required", "a", ErrorKind::SignIn } },
        { AppError::catalog("a"), { "", "a", ErrorKind::Catalog } },
        { AppError::catalog("unauthorized", "a"), { "unauthorized", "a", ErrorKind::Catalog } },
        { AppError::download("a"), { "", "a", ErrorKind::Download } },
        { AppError::download("c", "a"), { "c", "a", ErrorKind::Download } },
        { AppError::archive("a"), { "", "a", ErrorKind::Archive } },
        { AppError::local("a"), { "", "a", ErrorKind::Local } },
        { AppError::local("c", "a"), { "c", "a", ErrorKind::Local } },
    };
    for (const auto& [made, expected] : cases)
        EXPECT_EQ(made, expected) << expected.message;
    // Pins the first and last numbers, so a kind inserted between them without explicit values
    // would shift `Local` and fail here.
    EXPECT_EQ(static_cast<int>(ErrorKind::Connection), 1);
    EXPECT_EQ(static_cast<int>(ErrorKind::Local), 7);
}

// An I/O failure crosses into a Result through TRY, keeping its text.
Result<platform::FileType> type_of(const std::filesystem::path& path)
{
    platform::FileMeta meta = TRY(app_result(platform::metadata(path)));
    return meta.type;
}

TEST(Try, CrossesFromAnIoError)
{
    test::TempDir dir;
    EXPECT_EQ(type_of(dir.path()), platform::FileType::Directory);
    auto missing = type_of(dir / "missing.json");
    ASSERT_FALSE(missing);
    // A second lookup of the same missing path gives an equal error, so kind, code and text are
    // compared together.
    EXPECT_EQ(missing.error(), AppError::from_io(platform::metadata(dir / "missing.json").error()));
}

Result<int> parse_digit(char c)
{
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
        // Reached only when both checks passed, so `steps` tells the caller how many digits were
        // accepted before an error ended the loop.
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
    // 2 and 4 are counted, then x fails in `parse_digit` and the 6 is not looked at.
    auto bad = sum_even_digits("24x6", &steps);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "not a digit: x");
    EXPECT_EQ(steps, 2);

    steps = 0;
    // Here the 3 parses, and `check_even` stops the loop: a `Result<void>` passes its error up in
    // the same way.
    EXPECT_EQ(sum_even_digits("223", &steps).error().message, "odd");
    EXPECT_EQ(steps, 2);
}

}  // namespace
}  // namespace halvex
