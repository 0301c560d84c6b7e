// Shared set-up of the back-end IR tests: a compiler pool mark per test, a
// program builder, a sink whose debug text the tests read, and walk helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Common/ICD/GLSLCompiler/Tolvan/IrGroupNode.h"
#include "core/runtime/GlobalAllocator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "glsl/GlslTestSupport.h"
#include "testbed/glsl/GlslIrBuilder.h"

// A scalar condition register: a float temporary read through x.
inline IrOperand IrScalarOf(MUINT32 uiNumber) { return tb::IrScalar(IrRegTemp, uiNumber); }

class IrTest : public GlslPoolTest {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        GlslPoolTest::SetUp();
        builder = new tb::GlslIrBuilder();
        ASSERT_TRUE(builder->ok());
    }
    void TearDown() override {
        delete builder;
        GlslPoolTest::TearDown();
        GlobalAllocator::Release();
    }

    // The debug text written so far, and a fresh start.
    std::string takeDebug() {
        std::string s = sink.debug.getText();
        sink.debug.erase();
        return s;
    }

    // A walk context over the builder's program, as the compile sets one up.
    void prepare(IrWalkContext& ctx, MUINT32 uiMode) {
        ctx.program = builder->program;
        ctx.mode = uiMode;
        ctx.groupPredicateNumber = kGp;
        ctx.valueMode = kIrValueModeFloat;
    }
    static constexpr MUINT32 kGp = 900;

    // The value of a register after a run, component c as a float.
    static float valueOf(IrWalkContext& ctx, MUINT32 uiRegister, MUINT32 c, MUINT32 uiElement = 0) {
        IrSimValue** pp = ctx.valueMap().find(uiRegister);
        if (pp == nullptr || (*pp)->element(uiElement) == nullptr) return -12345.0f;
        return tb::IrWordFloat((*pp)->element(uiElement)->c[c]);
    }
    static MUINT32 wordOf(IrWalkContext& ctx, MUINT32 uiRegister, MUINT32 c, MUINT32 uiElement = 0) {
        IrSimValue** pp = ctx.valueMap().find(uiRegister);
        if (pp == nullptr || (*pp)->element(uiElement) == nullptr) return 0xDEADBEEFu;
        return (*pp)->element(uiElement)->c[c];
    }

    TInfoSink sink;
    tb::GlslIrBuilder* builder = nullptr;
};
