// Tests of the shader unit's programs run with the process allocator live.
#pragma once

#include <gtest/gtest.h>

#include "core/runtime/GlobalAllocator.h"

namespace shadertest {

class WithAllocator : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

}  // namespace shadertest
