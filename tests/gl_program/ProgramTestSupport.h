// Shared pieces of the program-object tests: the allocator for the test's
// life and a plain object that records its destruction.
#pragma once

#include <gtest/gtest.h>

#include "Common/ICD/GL/Program/GLSLObject.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"

class AllocatorScope : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

// An object of the tables whose destruction the test sees.
class CountedObject : public GLSLObject {
public:
    explicit CountedObject(int* piDestroyed, GLenum eType = kProgramObjectType)
        : GLSLObject(eType), m_piDestroyed(piDestroyed) {}
    ~CountedObject() override { ++*m_piDestroyed; }

private:
    int* m_piDestroyed;
};

// The allocator plus the compiler's process set-up and built-in tables.
class CompilerScope : public AllocatorScope {
protected:
    void SetUp() override {
        AllocatorScope::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables());
        ASSERT_TRUE(ShStartup());
    }
};
