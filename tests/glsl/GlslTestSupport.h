// Shared set-up of the GLSL front-end tests: the process and the calling
// thread prepared for the compiler, and a compilation mark on the thread's pool.
#pragma once

#include <gtest/gtest.h>

#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"

// Every test that allocates from the thread pool derives from this: each test
// runs between a push and a pop, as one compilation does.
class GlslPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitProcess());
        ASSERT_TRUE(InitThread());
        GetThreadMemoryPool()->push();
    }
    void TearDown() override { GetThreadMemoryPool()->pop(); }
};
