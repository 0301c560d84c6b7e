// Shader-object test support: a store whose compiles are counted and go to
// the code generator, unless the test scripts them (a failing answer for a
// fallback path, or a fixed object whose programs declare the given input
// registers, for streams the store only keeps), the allocator counted and
// rationed.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "shader/frontend/TokenTranslator.h"
#include "shader/hw/HwProgram.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"
#include "testbed/shaderunit/ProgramSetRun.h"
#include "tests/shader_store/StoreSupport.h"

namespace objtest {

// One scripted compile: its result, and for a result of 0 the declared
// registers of each program of the new object.
struct Answer {
    MUINT32 uiResult = 0;
    std::vector<std::vector<MUINT32>> programs = {{}};
};

struct Script {
    // Answers taken in order; when none is left the code generator compiles
    // (with `fixed`, success with one empty program).
    std::deque<Answer> answers;
    bool fixed = false;
    int tokenCompiles = 0, irCompiles = 0, sm4Compiles = 0, links = 0;
    std::vector<MUINT32> irVersions;  // the source version of each translated program compiled
    MUINT32 sm4Length = 0;            // the length a parse reports (bytes)
};
inline Script* g_script = nullptr;

// A new object as a compile leaves it: its programs declare the registers.
inline MUINT32 Build(const Answer& a, NotifierC** ppOut) {
    std::vector<HwProgram*> programs;
    MUINT32 bytes = sizeof(HwProgramSet);
    for (const auto& regs : a.programs) {
        HwProgram* p = HwProgram::Create();
        if (p == nullptr) break;
        for (MUINT32 r : regs) p->DeclareRegister(programs.size(), r, 0);
        programs.push_back(p);
        bytes += sizeof(HwProgram) + p->GetBlockSize(1);
    }
    MUINT32 r = kCompileFailed;
    MUINT8* cursor = nullptr;
    NotifierC* o = programs.size() == a.programs.size()
                       ? NewProgramObject(bytes, static_cast<MUINT32>(programs.size()), &cursor)
                       : nullptr;
    if (o != nullptr) {
        o->poSet->m_uiVersion = 0x300;
        r = kCompileOk;
        for (HwProgram* p : programs)
            if (o->poSet->AddProgram(o->poSet->m_usCount, p, &cursor) != 0) r = kCompileFailed;
        if (r != kCompileOk) {
            delete o;
            o = nullptr;
        }
    }
    for (HwProgram* p : programs) HwProgram::Destroy(p);
    *ppOut = o;
    return r;
}

// The next answer, or the code generator's compile when none is scripted.
template <class Compile>
MUINT32 Next(NotifierC** ppOut, Compile compile) {
    *ppOut = nullptr;
    if (g_script->answers.empty() && !g_script->fixed) return compile();
    Answer a;
    if (!g_script->answers.empty()) {
        a = g_script->answers.front();
        g_script->answers.pop_front();
    }
    return a.uiResult != kCompileOk ? a.uiResult : Build(a, ppOut);
}

// The store's compile hooks, each counted and handed to the code
// generator's own unless the script answers.
inline const ShaderCompileHooks kCountedCompiles = {
    [](MUINT32 n, const MUINT32* t, const ShaderVariantKey* k, const ProgramDesc* d, NotifierC** o, const void* a,
       const void* b) -> MUINT32 {
        ++g_script->tokenCompiles;
        return Next(o, [&] { return g_oCodeGenCompileHooks.pfnTokenStream(n, t, k, d, o, a, b); });
    },
    [](const ShaderIrProgram* p, const ProgramDesc* d, NotifierC** o, const void* a, const void* b) -> MUINT32 {
        ++g_script->irCompiles;
        g_script->irVersions.push_back(p->m_uiSourceVersion);
        return Next(o, [&] { return g_oCodeGenCompileHooks.pfnIrProgram(p, d, o, a, b); });
    },
    [](const MUINT32* t, MUINT32* bytes, Sm4BindingInfo* i, const ProgramDesc* d, NotifierC** o,
       const Sm4ExecutionMemory* m) -> MUINT32 {
        ++g_script->sm4Compiles;
        // A scripted answer reports the script's length as the parse's.
        if (!g_script->answers.empty() || g_script->fixed) *bytes = g_script->sm4Length;
        return Next(o, [&] { return g_oCodeGenCompileHooks.pfnSm4Program(t, bytes, i, d, o, m); });
    },
    [](NotifierC* s, NotifierC** o, const void* v) -> MUINT32 {
        ++g_script->links;
        return Next(o, [&] { return g_oCodeGenCompileHooks.pfnLinkPrograms(s, o, v); });
    },
};

class StoreFixture : public storetest::WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        script.fixed = true;  // the streams are opaque to the store
        g_script = &script;
        empty = Live();
        store = MNew<ShaderStore>();
        ASSERT_NE(store, nullptr);
        base = Live();
        store->SetCompileHooks(&kCountedCompiles);
    }
    void TearDown() override {
        delete store;
        store = nullptr;
        EXPECT_EQ(Live(), empty);  // the teardown leaves nothing
        g_script = nullptr;
        WithCountingAllocator::TearDown();
    }
    MUINT32 Vertex(MUINT32 kind, MUINT32* handle, const std::vector<MUINT32>& t, Sm4BindingInfo* b = nullptr) {
        return store->CreateVertexShader(kind, handle, static_cast<MUINT32>(t.size() * 4), t.data(), 0, nullptr,
                                         nullptr, nullptr, b);
    }
    MUINT32 Pixel(MUINT32 kind, MUINT32* handle, const std::vector<MUINT32>& t, Sm4BindingInfo* b = nullptr) {
        return store->CreatePixelShader(kind, handle, static_cast<MUINT32>(t.size() * 4), t.data(), nullptr, nullptr,
                                        nullptr, b);
    }
    NotifierC* V(MUINT32 h) const { return store->FindVertexProgram(h, nullptr); }
    NotifierC* P(MUINT32 h) const { return store->FindPixelShader(h, nullptr); }

    Script script;
    ShaderStore* store = nullptr;
    size_t empty = 0;  // before the store
    size_t base = 0;   // the empty store
};

// Hardware output 0 of an object's sub-programs on the word simulator, its
// constant register k holding (k + 1) x (1, 2, 3, 4) and its inputs none.
inline wordsim::Quad Output0OnWords(const NotifierC* o, wordsim::Stage stage) {
    wordsim::Quad q{-1, -1, -1, -1};
    if (o == nullptr || o->poSet == nullptr) {
        ADD_FAILURE() << "no object";
        return q;
    }
    const wordsim::SetRun r = wordsim::RunProgramSet(
        *o->poSet, stage,
        [](uint32_t k, wordsim::Quad* c) {
            const float f = static_cast<float>(k + 1);
            return *c = {f, 2 * f, 3 * f, 4 * f}, true;
        },
        nullptr);
    EXPECT_TRUE(r.run.ok) << r.run.error << "\n" << wordsim::ListProgramSet(*o->poSet);
    const auto it = r.outputs.find(0);
    EXPECT_NE(it, r.outputs.end()) << wordsim::ListProgramSet(*o->poSet);
    return it != r.outputs.end() ? it->second : q;
}

// Streams in the published bytecode format.
// vs_2_0; dcl_position v0; mov oPos, v0; end
inline const std::vector<MUINT32> kVs20 = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                                           0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0; mov oC0, c0; end
inline const std::vector<MUINT32> kPs20 = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
// Object-code streams are opaque to the store: any bytes with the version token.
inline const std::vector<MUINT32> kObjA = {0xFFFC0100, 1, 2, 3}, kObjB = {0xFFFC0100, 1, 2, 4},
                                  kObjLong = {0xFFFC0100, 9, 9, 9, 9, 9};

}  // namespace objtest
