// A copy's buffer is never another copy's while both run, and a finished copy's buffer serves the next one.
#include "host/wpd/copy_buffers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarvane::wpd {
namespace {

TEST(CopyBuffers, copiesRunningTogetherHaveTheirOwnAndTheNextCopyTakesAFinishedOne)
{
    CopyBuffers pool;
    const char *first = nullptr;
    {
        const CopyBuffers::Lease a = pool.take(1024);
        const CopyBuffers::Lease b = pool.take(1024);
        ASSERT_NE(a.data(), b.data());
        std::memset(a.data(), 'a', 1024);
        std::memset(b.data(), 'b', 1024);
        EXPECT_EQ(a.data()[1023], 'a') << "two leases overlap";
        first = a.data(); // given back after b
    }
    const CopyBuffers::Lease again = pool.take(1024);
    EXPECT_EQ(again.data(), first) << "the buffer given back last is taken first";
    const CopyBuffers::Lease other = pool.take(4096);
    EXPECT_NE(other.data(), again.data());
}

} // namespace
} // namespace tarvane::wpd
