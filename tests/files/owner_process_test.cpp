#include "files/owner_process.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The field comes from a file name anyone could have made.
TEST(OwnerProcessId, OnlyDecimalIdsOfAProcess)
{
    struct Case {
        const char* field;
        std::optional<std::uint32_t> id;
    } cases[] = {
        { "4242", 4242 },
        { "1", 1 },
        { "4294967295", 4294967295u },
        { "0", std::nullopt },
        { "", std::nullopt },
        { "+1", std::nullopt },
        { "-1", std::nullopt },
        { " 1", std::nullopt },
        { "12a", std::nullopt },
        { "4294967296", std::nullopt },
        { "99999999999999999999", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(owner_process_id(c.field), c.id) << '"' << c.field << '"';
}

}  // namespace
}  // namespace halvex
