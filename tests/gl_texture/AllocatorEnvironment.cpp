// Every test of this program runs with the process-wide allocator acquired.
#include <gtest/gtest.h>

#include "core/runtime/GlobalAllocator.h"

namespace {

class AllocatorEnvironment : public ::testing::Environment {
public:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AllocatorEnvironment);

}  // namespace
