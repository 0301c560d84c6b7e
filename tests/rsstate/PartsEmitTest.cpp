// The part emitters' packets: output masks and actions, the pixel stage with
// its units, the output stage, and the program and constant part.
#include <cmath>

#include "tests/rsstate/StateFixture.h"

namespace {

using rstest::Bits;
using rstest::Record;
using rstest::Registers;
using rstest::StateTest;
using tb::render::Event;
using Regs = std::vector<std::uint8_t>;

SurfaceAddress Space(MUINT32 n, MUINT32 field = 0) { return SurfaceAddress::Make(kSurfAddrSpace, field, n); }

// --- Output masks and actions ------------------------------------------------

TEST_F(StateTest, Group1BlocksAndPendingActions) {
    Make();
    Record rec;
    HwStateGroup1& g1 = rec.g1;
    g1.uiRegF0 = 0x11;
    g1.uiRegEC = 0x22;
    g1.uiDirty = 0x3F;
    tb::render::StreamDecoder d = Written([&] { g1.Emit(*emitter); });
    EXPECT_EQ(Registers(d), (Regs{0xF0, 0xEF, 0xD7, 0xEE, 0xEC, 0xF2, 0xF3, 0xF4, 0x22, 0xA7, 0xC6}));
    EXPECT_EQ(g1.uiDirty, 1u << 3);                   // bit 3 has no block and stays
    EXPECT_EQ(d.Writes(0xA7)[0].value, 0x00FFFFFFu);  // the derived masks

    // Only bit 3: no packet, yet actions 3 and 2 run (here: counter stores).
    DmaTagRecord store, aux;
    g1.oStoreSurface = SurfaceAddress::OfResource(&store, 0);
    g1.oStoreAuxSurface = SurfaceAddress::OfResource(&aux, 0);
    store.m_uiBaseAddress = 0x40000;
    g1.uiActions = HwStateGroup1::kActionCounters;
    d = Written([&] { g1.Emit(*emitter); });
    EXPECT_EQ(Registers(d), (Regs{0x1A, 0x42, 0x1A, 0x42, 0x1A, 0x42, 0xE6}));
    EXPECT_EQ(d.Writes(0x1A)[0].value, 0x40008u);
    EXPECT_EQ(d.Writes(0x1A)[2].value, 0x40010u);
    EXPECT_EQ(d.Writes(0x42)[1].value, 0xA3000009u);
    EXPECT_EQ(g1.uiActions, 0u);
    EXPECT_EQ(g1.uiDirty, 1u << 3);
    // With no dirty bit at all actions 3 and 2 stay pending.
    g1.uiDirty = 0;
    g1.uiActions = HwStateGroup1::kActionCounters;
    d = Written([&] { g1.Emit(*emitter); });
    EXPECT_TRUE(Registers(d).empty());
    EXPECT_EQ(g1.uiActions, HwStateGroup1::kActionCounters);
}

TEST_F(StateTest, Group1RawMasks) {
    Make();
    Record rec;
    HwStateGroup1& g1 = rec.g1;
    g1.uiMaskA7 = 0x00FF80FF;
    g1.uiDirty = 1u << 5;
    tb::render::StreamDecoder d = Written([&] { g1.Emit(*emitter); });
    EXPECT_EQ(g1.uiMaskA7Alt & 0xFFFFFF, 0xFFFEFFu);
    EXPECT_EQ(d.Writes(0xA7)[0].value, g1.uiMaskA7Alt);
    // The choice: both requests set and a top byte with bit 7 that is not C0/E0/F0 (bit 0 ignored).
    const struct { MUINT32 top, choice; } rows[] = {{0xC1, 0}, {0xB0, 1}, {0x70, 0}, {0xE1, 0}, {0xF0, 0}, {0x81, 1}};
    g1.bRawMasksAllowed = 1;
    for (const auto& r : rows) {
        g1.bRawMasks = 1;
        g1.uiRegF0 = r.top << 24;
        const MUINT32 last = g1.bLastRawMasks;
        d = Written([&] { g1.Emit(*emitter); });
        EXPECT_EQ(g1.bRawMasks, r.choice) << std::hex << r.top;
        // A change of the choice rewrites the masks though none changed.
        EXPECT_EQ(d.Writes(0xA7).size(), last != r.choice ? 1u : 0u) << std::hex << r.top;
        if (r.choice && last != r.choice) {
            EXPECT_EQ(d.Writes(0xA7)[0].value, g1.uiMaskA7);
        }
    }
}

TEST_F(StateTest, Group1SurfaceFlushesAndSyncCopies) {
    Make();
    Record rec;
    HwStateGroup1& g1 = rec.g1;
    DmaTagRecord r;
    r.m_uiBaseAddress = 0x10000;
    const SurfaceAddress a = SurfaceAddress::OfResource(&r, 0x100);
    tb::render::StreamDecoder d = Written([&] { EXPECT_TRUE(g1.EmitSurfaceFlush(*emitter, a, 15)); });
    const std::vector<Event> e6 = d.Writes(0xE6);
    ASSERT_GE(e6.size(), 3u);
    std::vector<MUINT32> words;
    for (const Event& e : d.Events())
        if (e.kind == Event::Write && e.reg == 0x1E) words.push_back(e.value);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], 0x10100u);
    bool found = false;
    for (size_t i = 0; i + 2 < e6.size(); ++i)
        found |= e6[i].value == 0x64000F04u && e6[i + 1].value == 0x64000001u && e6[i + 2].value == 0x40008000u;
    EXPECT_TRUE(found);
    EXPECT_EQ(r.GetTag(kDmaTagWrite, 1), writer->GetIssuedTag());  // stamped with the tag written after it
    EXPECT_FALSE(g1.EmitSurfaceFlush(*emitter, kDefaultSurfaceAddress, 0));

    // Sync copy B with a default surface writes nothing but resets the store surface.
    g1.oStoreSurface = a;
    d = Written([&] { g1.EmitSyncCopyB(*emitter); });
    EXPECT_TRUE(Registers(d).empty());
    EXPECT_FALSE(g1.oStoreSurface.IsSet());
    // With a surface: its wait, then the fixed words and the two addresses.
    g1.oSyncSurfaceB = a;
    d = Written([&] { g1.EmitSyncCopyB(*emitter); });
    ASSERT_EQ(d.Writes(0x2E).size(), 1u);
    EXPECT_EQ(d.Writes(0x2F)[0].value, 0x10014u);  // the surface at 20
    EXPECT_TRUE(g1.oStoreSurface.SameAs(a));
    EXPECT_EQ(d.Writes(0x44).size(), 8u);
    g1.oSyncSurfaceA = a;
    d = Written([&] { EXPECT_TRUE(g1.EmitSyncCopyA(*emitter)); });
    EXPECT_EQ(d.Writes(0x44).size(), 8u);
    EXPECT_EQ(d.Writes(0x2F)[0].value, 0x1000Cu);  // the surface at 12
}

TEST_F(StateTest, Group1FlushListDrainsInOrder) {
    Make();
    Record rec;
    HwStateGroup1& g1 = rec.g1;
    for (MUINT32 i = 1; i <= 3; ++i) ASSERT_TRUE(g1.QueueFlush(Space(3, i * 0x100)));
    g1.uiActions = HwStateGroup1::kActionReset;
    tb::render::StreamDecoder d = Written([&] { g1.EmitActions(*emitter); });
    EXPECT_EQ(d.Writes(0xA5).size(), 1u);
    const std::vector<Event> flushes = d.Writes(0x1E);
    ASSERT_EQ(flushes.size(), 3u);
    for (MUINT32 i = 0; i < 3; ++i)
        EXPECT_EQ(flushes[i].value, (i + 1) * 0x100 + tb::render::FakeServices::kSpaceBase[0]);
    EXPECT_EQ(g1.uiFlushCount, 0u);
    EXPECT_EQ(g1.pFlushList->pNext, g1.pFlushList);
    EXPECT_EQ(g1.pFlushList->pPrev, g1.pFlushList);
}

// --- Pixel stage -----------------------------------------------------------

TEST_F(StateTest, Group4UnitLists) {
    Make();
    Record rec;
    HwStateGroup4& g4 = rec.g4;
    MUINT32 f0 = 0;
    g4.uiUnitCount = 2;
    rec.units[2].uiUnitReg = 0x55;
    rec.units[3].uiUnitReg = 0x66;
    tb::render::StreamDecoder d = Written([&] { g4.Emit(*emitter, &f0); });
    // Units beyond the count are switched off: 0x72 and 0x73 written 0.
    EXPECT_EQ(d.Writes(0x72).size(), 1u);
    EXPECT_EQ(d.Writes(0x73)[0].value, 0u);
    EXPECT_EQ(rec.units[2].uiUnitReg, 0u);
    EXPECT_EQ(rec.units[3].uiUnitReg, 0u);
    EXPECT_EQ(d.Writes(0x74).size() + d.Writes(0x75).size() + d.Writes(0x76).size() + d.Writes(0x77).size(), 4u);
    // Four clean units: 0x70 is still written with the first unit's register.
    g4.uiUnitCount = 4;
    rec.units[0].uiUnitReg = 0x1234;
    d = Written([&] { g4.Emit(*emitter, &f0); });
    ASSERT_EQ(d.Writes(0x70).size(), 1u);
    EXPECT_EQ(d.Writes(0x70)[0].value, 0x1234u);
}

TEST_F(StateTest, Group4UnitSwitching) {
    Make();
    Record rec;
    HwStateGroup4& g4 = rec.g4;
    MUINT32 f0 = 0x00000000;
    g4.uiUnitCount = 2;
    g4.uiAuxUnitCount = 1;
    rec.units[1].uiDirty = 1u << 2;
    rec.aux[0].uiDirty = 1;
    tb::render::StreamDecoder d = Written([&] { g4.Emit(*emitter, &f0); });
    // The dirty auxiliary unit selects 0xC0000000; the later unit does no switching;
    // the select register is restored at the end.
    const std::vector<Event> sel = d.Writes(0xF0);
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0].value, 0xC0000000u);
    EXPECT_EQ(sel[1].value, 0u);
    EXPECT_EQ(d.Writes(0x7C).size(), 1u);
    EXPECT_EQ(rec.units[1].uiDirty, 0u);
    // Without an auxiliary unit a dirty unit switches to its unit number.
    g4.uiAuxUnitCount = 0;
    rec.units[1].uiDirty = 1u << 3;
    d = Written([&] { g4.Emit(*emitter, &f0); });
    ASSERT_EQ(d.Writes(0xF0).size(), 2u);
    EXPECT_EQ(d.Writes(0xF0)[0].value, 1u << 13);
    EXPECT_EQ(d.Writes(0x82)[0].bank, 1u);  // written into unit 1's bank
}

TEST_F(StateTest, Group4TexturesProgramAndConstants) {
    Make();
    Record rec;
    HwStateGroup4& g4 = rec.g4;
    MUINT32 f0 = 0;
    g4.uiTextureCount = 3;
    for (MUINT32 t = 0; t < 4; ++t) g4.aoTexture[t] = Space(3, 0x1000 * (t + 1));
    g4.uiDirty = 1u << 6;
    tb::render::StreamDecoder d = Written([&] { g4.Emit(*emitter, &f0); });
    EXPECT_EQ(d.Writes(0x10).size() + d.Writes(0x11).size(), 2u);  // two packets, the second with textures 2 and 3
    EXPECT_EQ(d.Writes(0x03).size(), 1u);
    EXPECT_EQ(writer->Patches()[writer->PatchesUsed() - 1].uiPatchType, 0x1Bu + 3);

    // Nine inline instructions: nine window packets, the ninth in window 1 at 0x90/0x91.
    MUINT32 program[18];
    for (MUINT32 i = 0; i < 18; ++i) program[i] = 0x100 + i;
    g4.pProgramWords = program;
    g4.uiProgramLength = 9;
    g4.uiDirty = 1u << 1;
    d = Written([&] { g4.Emit(*emitter, &f0); });
    const std::vector<Event> ctl = d.Writes(0x8F);
    ASSERT_EQ(ctl.size(), 9u);
    EXPECT_EQ(ctl[8].value, 0x80000040u);
    EXPECT_EQ(d.State().Window(1, 0x90), 0x110u);
    EXPECT_EQ(d.State().Window(1, 0x91), 0x111u);
    EXPECT_EQ(d.Writes(0xC2)[0].value, 4u);

    // A clamped vector constant: header 0x0023 is pair 1, slot 2 + 24.
    float values[2] = {-3.0f, 0.25f};
    g4.aVectorConstant[0] = HwVectorConstant{0x0023, values};
    g4.uiVectorConstantCount = 1;
    MUINT32 scalar = 0xABCD;
    g4.aScalarConstant[0] = HwScalarConstant{static_cast<MUINT16>(17 << 1), &scalar};
    g4.uiScalarConstantCount = 1;
    g4.uiDirty = 1u << 2;
    d = Written([&] { g4.Emit(*emitter, &f0); });
    const std::vector<Event> win = d.Writes(0x8F);
    ASSERT_EQ(win.size(), 3u);  // the 0x8C packet's 0, the vector, the scalar
    EXPECT_EQ(win[1].value, 0xC0000680u);
    EXPECT_EQ(d.State().Window(26 | 64, 0x92), Bits(-1.0f));
    EXPECT_EQ(d.State().Window(26 | 64, 0x93), Bits(0.25f));
    EXPECT_EQ(win[2].value, 0x80000000u | ((4 * 16 + 0x880) & 0xFC0));  // scalar 17: window 35
    EXPECT_EQ(d.State().Window(35, 0x91), 0xABCDu);
    // The unused address words are written as 0.
    EXPECT_EQ(d.Writes(0x8D)[0].value, 0u);
    // 0x8C = 0x100 suppresses both inline uploads.
    g4.uiReg8C = 0x100;
    g4.uiDirty = 1u << 2;
    d = Written([&] { g4.Emit(*emitter, &f0); });
    EXPECT_EQ(d.Writes(0x8F).size(), 1u);
}

TEST_F(StateTest, Group4BankAndSolidColour) {
    Make();
    Record rec;
    HwStateGroup4& g4 = rec.g4;
    MUINT32 f0 = 0;
    g4.uiReg90 = 0x12345678;
    g4.uiReg92 = 0xFF00FF00;
    g4.uiDirty = (1u << 4) | (1u << 7);
    tb::render::StreamDecoder d = Written([&] { g4.Emit(*emitter, &f0); });
    EXPECT_EQ(d.State().Window(24, 0x90), 0x12345678u);  // window 24 of control word 0x80000600
    EXPECT_EQ(d.State().Window(24, 0x92), 0xFF00FF00u);
    EXPECT_EQ(d.State().Window(24, 0x9D), 0x3F800000u);
    EXPECT_EQ(d.OfKind(Event::TagWrite).size(), 1u);  // bit 7 waits for a fresh tag first
    EXPECT_EQ(d.OfKind(Event::Wait).size(), 1u);

    g4.SetSolidColour(0x80FF0000);
    EXPECT_FLOAT_EQ(g4.afSolidColour[0], 1.0f);
    EXPECT_FLOAT_EQ(g4.afSolidColour[1], 0.0f);
    EXPECT_FLOAT_EQ(g4.afSolidColour[2], 0.0f);
    EXPECT_FLOAT_EQ(g4.afSolidColour[3], 128.0f / 255.0f);
    EXPECT_EQ(g4.uiProgramLength, 4u);
    EXPECT_EQ(g4.pProgramWords[1], 0xE280331Fu);
    EXPECT_EQ(g4.aVectorConstant[1].usHeader, 2u);
    EXPECT_EQ(g4.uiProgramId, 0xFFFFFFFFu);
    EXPECT_EQ(g4.uiDirty & 0x47, 0x47u);
    // Forced: the solid colour 0x00FF00FF replaces the pixel state at every emission.
    g4.bForceSolidColour = 1;
    g4.uiDirty = 0;
    d = Written([&] { g4.Emit(*emitter, &f0); });
    EXPECT_EQ(d.Writes(0xEF).size(), 1u);
    EXPECT_EQ(d.Writes(0x8F).size(), 1u + 4 + 2);            // 0x8C packet, four instructions, two constants
    EXPECT_EQ(d.State().Window(24 | 64, 0x90), Bits(1.0f));  // red and green of 0x00FF00FF
    EXPECT_EQ(d.State().Window(24 | 64, 0x91), Bits(0.0f));
}

// --- Output stage ----------------------------------------------------------

TEST_F(StateTest, Group6TargetsAndBlocks) {
    Make();
    Record rec;
    HwStateGroup6& g6 = rec.g6;
    DmaTagRecord r;
    g6.aoColorTarget[0] = SurfaceAddress::OfResource(&r, 0);
    g6.uiInUse = 1;
    // Nothing dirty: nothing written, the target still referenced.
    tb::render::StreamDecoder d = Written([&] { g6.Emit(*emitter); });
    EXPECT_TRUE(Registers(d).empty());
    EXPECT_EQ(emitter->WriteList().Size(), 1u);
    // A fresh part, all dirty: one colour-target packet with patch type 2 and word 0xCC010100.
    g6.uiDirty = 0x1FFF;
    d = Written([&] { g6.Emit(*emitter); });
    ASSERT_EQ(d.Writes(0xB0).size(), 1u);
    EXPECT_EQ(d.Writes(0xB1)[0].value, 0xCC010100u);
    EXPECT_EQ(writer->Patches()[0].uiPatchType, 2u);
    EXPECT_EQ(d.Writes(0xAD).size(), 4u);
    EXPECT_EQ(d.Writes(0xAF).size(), 1u);
    EXPECT_EQ(d.Writes(0xF1).size(), 1u);
    EXPECT_EQ(g6.uiDirty & (1u << 6), 1u << 6);  // block 6 waits for its surface
    // With the count at 1, a dirty third target is neither written nor cleared.
    g6.uiDirty = 1u << 2;
    d = Written([&] { g6.Emit(*emitter); });
    EXPECT_TRUE(d.Writes(0xB4).empty());
    EXPECT_EQ(g6.uiDirty, 1u << 2);
}

TEST_F(StateTest, Group6PendingSyncFlag) {
    Make();
    Record rec;
    HwStateGroup6& g6 = rec.g6;
    g6.uiColorTargetCount = 2;
    g6.auColorTargetReg[0] = 0x00020000;
    g6.auColorTargetReg[1] = 0x00010000;
    g6.uiInUse = 3;
    g6.uiDirty = 3;
    emitter->m_bPendingSync = 1;
    std::vector<MUINT32> w = Dwords([&] { g6.Emit(*emitter); });
    // The tag write comes first, in its flagged form (the old flag was set).
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[1], 0x45E3E6E6u);
    EXPECT_EQ(emitter->m_bPendingSync, 1u);
    // Block 6 with its surface: the extra surfaces and the command words.
    g6.oReg24Surface = Space(3, 0x40);
    g6.oRegBCSurface = Space(3, 0x80);
    g6.uiDirty = 1u << 6;
    tb::render::StreamDecoder d = Written([&] { g6.Emit(*emitter); });
    EXPECT_EQ(Registers(d), (Regs{0x24, 0xE6, 0xE6, 0xE6, 0xBC, 0xBD}));
    EXPECT_EQ(d.Writes(0xE6)[0].value, 0x6DC00000u);
    EXPECT_EQ(g6.uiDirty, 0u);
}

// --- Program and constant part ----------------------------------------------

TEST_F(StateTest, ProgramPartBlocksAndSlots) {
    Make();
    Record rec;
    HwStateGroup9& p = rec.g9;
    for (MUINT32& b : p.abBlockPresent) b = 1;
    p.uiDirty = 1u << 2;
    tb::render::StreamDecoder d = Written([&] { p.Emit(*emitter); });
    EXPECT_EQ(d.Packets(), 4u);
    for (MUINT32 k = 0; k < 4; ++k) {
        const std::vector<Event> r = d.Writes(0x55 + k);
        ASSERT_EQ(r.size(), 3u) << k;
        EXPECT_EQ(r[1].value, 0x3F800000u);  // the second packet ends in 1.0
        EXPECT_EQ(r[2].value, 0u);
    }
    EXPECT_EQ(d.Writes(0x4E)[2].value, 0x3F800000u);  // the third packet's 0x4E word
    // Slot 130 low then high half: one address packet; high then low: two.
    p.aConstant[0] = {4, {1, 2, 3, 4}, 1, 1};
    p.aConstant[1] = {5, {5, 6, 7, 8}, 1, 1};
    p.uiDirty = 1u << 15;
    d = Written([&] { p.Emit(*emitter); });
    ASSERT_EQ(d.Writes(0x68).size(), 1u);
    EXPECT_EQ(d.Writes(0x68)[0].value, 0x80001040u);
    EXPECT_EQ(d.Writes(0x64)[0].value, 5u);
    EXPECT_EQ(p.aConstant[0].bDirty, 0u);
    p.aConstant[0] = {5, {}, 1, 1};
    p.aConstant[1] = {4, {}, 1, 1};
    p.uiDirty = 1u << 15;
    d = Written([&] { p.Emit(*emitter); });
    EXPECT_EQ(d.Writes(0x68).size(), 2u);
    // Program bits with no program: nothing written, yet cleared.
    p.uiDirty = 7u << 7;
    d = Written([&] { p.Emit(*emitter); });
    EXPECT_TRUE(Registers(d).empty());
    EXPECT_EQ(p.uiDirty, 0u);
}

TEST_F(StateTest, ProgramPartSourcesAndSlot168) {
    Make();
    Record rec;
    HwStateGroup9& p = rec.g9;
    MUINT32 block[16];
    for (MUINT32 i = 0; i < 16; ++i) block[i] = i;
    p.pCpuBlock = block;
    p.uiCpuBlockBytes = 64;
    p.uiTrailerA = 0x12;
    p.uiTrailerB = 0x34;
    p.uiDirty = 1u << 7;
    tb::render::StreamDecoder d = Written([&] { p.Emit(*emitter); });
    EXPECT_EQ(d.Writes(0x68).size(), 2u);
    EXPECT_EQ(d.Writes(0x68)[1].value, 0x80000020u);
    EXPECT_EQ(d.Writes(0x67)[1].value, 15u);
    EXPECT_EQ(d.Writes(0x6A)[0].value, 0x00340012u);
    EXPECT_EQ(d.Writes(0x69)[0].value, 4u);
    p.bSplitReg6D = 1;
    p.uiDirty = 1u << 7;
    d = Written([&] { p.Emit(*emitter); });
    EXPECT_EQ(d.Writes(0x6D)[0].value, 0x34u);
    EXPECT_EQ(d.Writes(0x6A)[0].value, 0x12u);
    // A constant surface forces bits of 0x6B.
    p.oConstantSurface = Space(3, 0x200);
    p.uiReg6B = 0xFFFFFFFF;
    p.uiDirty = 1u << 10;
    d = Written([&] { p.Emit(*emitter); });
    EXPECT_EQ(p.uiReg6B, 0xFFFF91B0u | 0x1030u);
    EXPECT_EQ(d.Writes(0x6C)[0].value, 0x200u + tb::render::FakeServices::kSpaceBase[0]);
    // Slot 168: coordinates converted toward zero, clamped first.
    p.fAuxX = -2.75f;
    p.fAuxY = 1e20f;
    p.oAuxSurfaceA = Space(3, 0x10);
    p.oAuxSurfaceB = Space(3, 0x20);
    p.uiDirty = 1u << 14;
    d = Written([&] { p.Emit(*emitter); });
    EXPECT_EQ(d.Writes(0x68).back().value, 0x80001500u);
    EXPECT_EQ(d.Writes(0x61).back().value, (0x7FFFFFFFu << 16) | 0xFFFEu);
    EXPECT_EQ(d.Writes(0x67).back().value, 0x20u + tb::render::FakeServices::kSpaceBase[0]);
    EXPECT_EQ(writer->Patches()[writer->PatchesUsed() - 1].uiPatchType, 0x14u);
}

}  // namespace
