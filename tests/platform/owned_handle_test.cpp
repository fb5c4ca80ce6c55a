// The move-only handle under File, ProtectedHandle and TcpSocket: each
// handle is closed exactly once, by whichever value owns it last.

#include "platform/fs.hpp"
#include "platform/owned_handle.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace halvex::platform {
namespace {

std::vector<std::intptr_t> closed;

struct RecordClose {
    void operator()(std::intptr_t handle) const noexcept { closed.push_back(handle); }
};
using Handle = OwnedHandle<RecordClose>;

class OwnedHandles : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(OwnedHandles, TheLastOwnerClosesOnce)
{
    {
        Handle first(7);
        Handle second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(second.native(), 7);
        Handle third;
        third = std::move(second);
        EXPECT_TRUE(closed.empty()) << "a move closes nothing";
    }
    EXPECT_EQ(closed, std::vector<std::intptr_t> { 7 });
}

TEST_F(OwnedHandles, TakingAnotherHandleClosesTheOneHeld)
{
    Handle held(3);
    held = Handle(4);
    EXPECT_EQ(closed, std::vector<std::intptr_t> { 3 });
    auto& same = held;
    held = std::move(same);
    EXPECT_EQ(held.native(), 4) << "a move into itself keeps the handle";
    held.close();
    held.close();
    EXPECT_FALSE(held.is_open());
    EXPECT_EQ(closed, (std::vector<std::intptr_t> { 3, 4 }));
}

// The real close call: a file moved away stays usable, and the value it left
// behind closes nothing when it goes.
TEST(OwnedFileHandle, AMovedFileStaysOpenAfterItsFormerOwnerGoes)
{
    test::TempDir dir;
    test::write_file(dir / "a.txt", "abc");
    File kept;
    {
        auto opened = File::open(dir / "a.txt", File::Mode::Read);
        ASSERT_TRUE(opened) << opened.error().message;
        kept = std::move(*opened);
        EXPECT_FALSE(opened->is_open());
    }
    std::byte buffer[8];
    auto got = kept.read(buffer);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, 3u);
}

}  // namespace
}  // namespace halvex::platform
