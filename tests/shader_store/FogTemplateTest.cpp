// The fog fragment: word counts by mode and path, its leading words, its
// constants, and what it binds when emitted.
#include <gtest/gtest.h>

#include <bit>

#include "WDDM/Interface/RsStateGroups.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/program/FogProgramTemplate.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

class FogTest : public shadertest::WithAllocator {
protected:
    FogStateGroup Fog(MUINT32 flags, float start = 0.25f, float end = 0.75f, float density = 0.5f, MUINT32 colour = 0) {
        FogStateGroup f{};
        f.uiMode = flags;
        f.uiStart = std::bit_cast<MUINT32>(start);
        f.uiEnd = std::bit_cast<MUINT32>(end);
        f.uiDensity = std::bit_cast<MUINT32>(density);
        f.uiColour = colour;
        return f;
    }
    static constexpr MUINT32 kOn = 1, kForceP = 4;
    static constexpr MUINT32 Mode(MUINT32 m) { return m << 3; }
};

TEST_F(FogTest, WordCountsByModeAndPath) {
    struct Row {
        MUINT32 flags, pathSelect, words;
    } rows[] = {
        {0, 0, 0},  // fog off
        {kOn, 1, 4},
        {kOn | kForceP, 0, 4},  // mode 0 whatever the path
        {kOn | Mode(1), 0, 24},
        {kOn | Mode(2), 0, 25},
        {kOn | Mode(3), 0, 20},
        {kOn | kForceP | Mode(1), 1, 19},
        {kOn | kForceP | Mode(2), 1, 20},
        {kOn | kForceP | Mode(3), 1, 15},
        {kOn | Mode(1), 1, 10},
        {kOn | Mode(2), 1, 11},
        {kOn | Mode(3), 1, 6},
    };
    FogProgramTemplate t;
    EXPECT_EQ(t.m_uiNumber, 240u);
    for (const Row& r : rows) {
        t.Generate(Fog(r.flags), r.pathSelect);
        EXPECT_EQ(t.m_oSlots.SlotCount(), r.words) << r.flags << " " << r.pathSelect;
    }
}

TEST_F(FogTest, LeadingWords) {
    FogProgramTemplate t;
    t.Generate(Fog(kOn), 0);
    const HwInstructionWord w = t.m_oSlots.Slots()[0];
    EXPECT_EQ(w.Get(HwField::Dest), 12u);  // register 6
    EXPECT_EQ(w.Get(HwField::SrcC), 90u);
    EXPECT_EQ(w.Get(HwField::SrcB), 121u);
    EXPECT_EQ(w.Get(HwField::SrcA), 93u);
    EXPECT_EQ(t.m_bVertexFogOnly, 1u);
    t.Generate(Fog(kOn | Mode(1)), 0);
    EXPECT_EQ(t.m_oSlots.Slots()[1].m_ullBits, 0xA95FDE2B202C021Cull);
    EXPECT_EQ(t.m_oSlots.Slots()[0].Get(HwField::SrcC), 122u);
    EXPECT_EQ(t.m_oSlots.Slots()[0].Get(HwField::SrcA), 92u);
    EXPECT_EQ(t.m_bPixelDepthPrefix, 1u);
    t.Generate(Fog(kOn | Mode(3)), 1);
    EXPECT_EQ(t.m_bPixelDepthPrefix, 0u);
    EXPECT_EQ(t.m_oSlots.Slots()[0].Get(HwField::Dest), 14u);  // register 7
}

TEST_F(FogTest, Constants) {
    FogProgramTemplate t;
    t.UpdateParameters(Fog(kOn | Mode(1), 0.25f, 0.75f, 0.5f, 0x00FF8000));
    ProgramConstantBlock b;
    b.Clear();
    t.WriteConstants(&b);
    auto f = [&b](MUINT32 i) { return std::bit_cast<float>(b.auiEntry[i]); };
    EXPECT_EQ(f(18), 0.25f);
    EXPECT_EQ(f(19), 0.25f);
    EXPECT_EQ(f(21), 0.75f);
    EXPECT_EQ(f(22), 2.0f);
    EXPECT_EQ(f(23), 1.5f);
    EXPECT_EQ(b.auiEntry[24], std::bit_cast<MUINT32>(-0.5f * std::bit_cast<float>(0x3FB8AA3Bu)));
    EXPECT_EQ(b.auiEntry[27], std::bit_cast<MUINT32>(-(0.25f) * std::bit_cast<float>(0x3FB8AA3Bu)));
    EXPECT_EQ(f(30), 1.0f);
    EXPECT_NEAR(f(31), 0.50196f, 1e-5);
    EXPECT_EQ(f(32), 0.0f);
    const MUINT32 tail[] = {0,           0x40000000u, 0x437F0000u, 0x3AF71C15u, 0x3C130514u,
                            0x3D64B436u, 0x3E75EA9Eu, 0x3F317271u, 0x3F800000u};
    for (MUINT32 i = 0; i < 9; ++i) EXPECT_EQ(b.auiEntry[33 + i], tail[i]) << 33 + i;
    EXPECT_EQ(b.auiEntry[17] | b.auiEntry[28] | b.auiEntry[29] | b.auiEntry[42], 0u);
    // Start equal to end: finite scale and offset.
    t.UpdateParameters(Fog(kOn | Mode(1), 2.0f, 2.0f));
    EXPECT_EQ(t.m_fScale, 1.0f / std::bit_cast<float>(0x33D6BF95u));
    EXPECT_EQ(t.m_fOffset, 2.0f / std::bit_cast<float>(0x358637BDu));
    EXPECT_NEAR(t.m_fScale, 1e7f, 1.0f);
    EXPECT_NEAR(t.m_fOffset, 2e6f, 1.0f);
}

TEST_F(FogTest, EmitBindsUnitsConstantsAndTheFogRecord) {
    FogProgramTemplate t;
    shadertest::ProgramPtr p = shadertest::NewProgram();
    HwProgramSet set{};
    set.Init(nullptr, 0);
    t.Generate(Fog(0), 0);
    t.Emit(&set, p.get());
    EXPECT_EQ(p->m_uiWordCount, 0u);
    EXPECT_EQ(p->m_ucUnitCount, 0u);
    EXPECT_EQ(set.m_ucBindingCount, 0u);

    struct Row {
        MUINT32 flags, pathSelect, kind, flagBit;
    } rows[] = {{kOn | kForceP, 1, 11, 0}, {kOn | Mode(2), 0, 9, 2}, {kOn | Mode(2), 1, 0, 0}};
    for (const Row& r : rows) {
        shadertest::ProgramPtr q = shadertest::NewProgram();
        HwProgramSet s{};
        s.Init(nullptr, 0);
        t.Generate(Fog(r.flags), r.pathSelect);
        t.Emit(&s, q.get());
        EXPECT_EQ(q->m_uiWordCount, t.m_oSlots.SlotCount());
        ASSERT_EQ(s.m_ucBindingCount, 1u);
        EXPECT_EQ(s.m_aBindings[0].m_usValue, 0x4003u);
        EXPECT_EQ(s.m_aBindings[0].m_ucGroup, 15u);
        EXPECT_EQ(s.m_aBindings[0].m_ucKind, r.kind) << r.flags;
        EXPECT_EQ(q->m_ucFlags & 2, r.flagBit);
        ASSERT_EQ(q->m_ucUnitCount, 2u);
        EXPECT_EQ(q->m_aUnits[0].m_usValue, 0x8006u);
        EXPECT_EQ(q->m_aUnits[1].m_ucUnit, 7u);
        EXPECT_EQ(q->m_ucConstEntryCount, 11u);
        EXPECT_EQ(shadertest::ConstantsOf(*q)[0], HwConstantEntry(0xF844, 10));
        EXPECT_EQ(shadertest::ConstantsOf(*q)[10], HwConstantEntry(0xF9CA, 2));
        EXPECT_NE(q->m_ullTempMask & HwBit(14), 0u);
    }
    // A full program takes no further word and does not fail.
    shadertest::ProgramPtr full = shadertest::NewProgram();
    for (MUINT32 i = 0; i < full->m_uiWordCapacity; ++i) full->AppendInstruction(0);
    const MUINT32 before = full->m_uiWordCount;
    t.Emit(&set, full.get());
    EXPECT_EQ(full->m_uiWordCount, before);
}

}  // namespace
