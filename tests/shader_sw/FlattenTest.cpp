// Program preparation and compile-time flattening: counted-loop annotation,
// the flattening decision, register access of the walk and the walk itself.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "shader/sw/Sm4BindingInfo.h"
#include "shader/sw/Sm4Flatten.h"
#include "shader/sw/Sm4Program.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace sm4tb;

class Flatten : public storetest::WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        // Fifteen buffers of 2048 four-word elements, all zero. The windows point into the inner
        // vectors, so a test may change elements at any time before the walk but must not resize a
        // buffer.
        cb.assign(15, std::vector<uint32_t>(2048 * 4, 0));
        for (int k = 0; k < 15; ++k) windows[k] = cb[k].data();
    }
    void TearDown() override {
        // The program is released before the base class's TearDown runs, so the allocator fixture
        // finishes without it.
        delete program;
        program = nullptr;
        WithCountingAllocator::TearDown();
    }
    Sm4Program* Parse(const Builder& b) {
        // The fixture owns one program at a time. A pointer returned by an earlier Parse, or a
        // record taken from that program, is dead after this line.
        delete program;
        program = MNew<Sm4Program>();
        const std::vector<uint32_t> t = b.Tokens();
        EXPECT_TRUE(program->Parse(t.data(), static_cast<MUINT32>(t.size() * 4)));
        return program;
    }
    // Flattens with the constant buffers of the fixture; the program's list
    // then holds the kept records.
    MBOOL Run(const Builder& b, bool withWindows = true) {
        Parse(b);
        Sm4FlattenState* s = MNew<Sm4FlattenState>();
        EXPECT_NE(s, nullptr);
        // Without this the state has no constant data, and a value read from a buffer within range
        // stays unknown to the walk.
        if (withWindows) s->m_ppWindows = windows;
        const MBOOL r = program->Flatten(s);
        // The state is needed only during the walk. The kept records belong to the program, so the
        // tests go on reading them after this.
        delete s;
        return r;
    }
    std::vector<uint32_t> Opcodes() const {
        std::vector<uint32_t> v;
        for (MUINT32 i = 0; i < program->Count(); ++i) v.push_back(program->At(i)->m_ucOpcode);
        return v;
    }
    // The immediate a kept move writes to register type/index.
    const Sm4Instruction* MoveTo(uint32_t type, uint32_t index, uint32_t nth = 0) const {
        for (MUINT32 i = 0; i < program->Count(); ++i) {
            const Sm4Instruction& in = *program->At(i);
            // The decrement stands last in the && chain, so nth counts only moves that pass all
            // the other tests. A move whose source is not an immediate is passed over, and null
            // therefore also means that the value was not folded.
            if (in.m_ucOpcode == kSm4Mov && in.m_aDest[0].m_ucType == type &&
                in.m_aDest[0].m_aIndex[0].m_uiValue == index && in.m_aSrc[0].m_ucType == kSm4Immediate32 && nth-- == 0)
                return &in;
        }
        return nullptr;
    }
    std::vector<std::vector<uint32_t>> cb;
    const MUINT32* windows[15];
    Sm4Program* program = nullptr;
};

// ---- preparation

TEST_F(Flatten, CountedLoopAnnotation) {
    // MOV r0.x, 0; LOOP; IGE r1.x, r0.x, 8; BREAKC_NZ r1.x; body; IADD r0.x, r0.x, 1; ENDLOOP
    auto loop = [](Builder& b, Operand init, uint32_t cmp, Operand limit, uint32_t inc, Operand step,
                   std::function<void(Builder&)> body = nullptr) {
        // This is the shape the annotation looks for: the counter set to zero, compared with the
        // limit at the top, a conditional break on that result, and a step of one at the end.
        b.Op(kSm4Mov, {R(0).Mask(1), init})
            .Op(kSm4Loop)
            .Op(cmp, {R(1).Mask(1), R(0).Swz("x"), limit})
            .Op(kSm4BreakC, {R(1).Swz("x")}, Builder::Nz())
            .Op(kSm4Add, {R(2), R(2).Swz("xyzw"), ImmF(1, 1, 1, 1)});
        // The extra body comes before the counter's step, so a continue or break placed in it can
        // keep the step from being reached.
        if (body) body(b);
        b.Op(inc, {R(0).Mask(1), R(0).Swz("x"), step}).Op(kSm4EndLoop);
    };
    struct Row {
        const char* name;
        std::function<void(Builder&)> write;
        bool annotated;
        // These three are read only for rows that expect an annotation. For a buffer limit, value
        // is the element index and not the limit itself.
        uint32_t type, value, integer;
    };
    const Row rows[] = {
        {"integer immediate", [&](Builder& b) { loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1)); }, true,
         kSm4Immediate32, 8, 1},
        {"float 7.9", [&](Builder& b) { loop(b, ImmU(0), kSm4Ge, ImmF(7.9f), kSm4Add, ImmF(1)); }, true,
         kSm4Immediate32, 7, 1},
        {"buffer limit", [&](Builder& b) { loop(b, ImmU(0), kSm4IGe, CB(2, 5).Swz("z"), kSm4IAdd, ImmU(1)); }, true,
         kSm4ConstantBuffer, 5, 1},
        {"float buffer limit through FTOI",
         [&](Builder& b) {
             // The limit reaches the compare through r3.y. The annotation looks through the
             // conversion and names cb1[4].w itself, with the integer mark 0 because the buffer
             // holds a float. A float immediate can be converted on the spot, so 7.9 becomes 7
             // with the mark 1.
             b.Op(kSm4FtoI, {R(3).Mask(2), CB(1, 4).Swz("w")});
             loop(b, ImmU(0), kSm4IGe, R(3).Swz("y"), kSm4IAdd, ImmU(1));
         },
         true, kSm4ConstantBuffer, 4, 0},
        {"counter starts at 1", [&](Builder& b) { loop(b, ImmU(1), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1)); }, false, 0, 0,
         0},
        {"float step on integer compare", [&](Builder& b) { loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4Add, ImmF(1)); },
         false, 0, 0, 0},
        {"second write",
         [&](Builder& b) {
             // The counter is set to 3 in each pass, so its start, step and limit no longer tell
             // how many passes there are.
             loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1), [](Builder& c) {
                 c.Op(kSm4Mov, {R(0).Mask(1), ImmU(3)});
             });
         },
         false, 0, 0, 0},
        {"continue",
         [&](Builder& b) {
             // A continue jumps over the step, so the counter no longer follows the number of
             // passes.
             loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1), [](Builder& c) { c.Op(kSm4Continue); });
         },
         false, 0, 0, 0},
        {"break",
         [&](Builder& b) {
             loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1), [](Builder& c) { c.Op(kSm4Break); });
         },
         false, 0, 0, 0},
        {"break in if",
         [&](Builder& b) {
             loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1),
                  [](Builder& c) { c.Op(kSm4If, {R(4).Swz("x")}, Builder::Nz()).Op(kSm4Break).Op(kSm4EndIf); });
         },
         false, 0, 0, 0},
        {"call",
         [&](Builder& b) {
             // The body of a subroutine may write the counter or leave the loop's pattern in other
             // ways, so a call is enough to refuse the annotation.
             loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1), [](Builder& c) { c.Op(kSm4Call, {L(0)}); });
         },
         false, 0, 0, 0},
        {"break in switch",
         [&](Builder& b) {
             loop(b, ImmU(0), kSm4IGe, ImmU(8), kSm4IAdd, ImmU(1), [](Builder& c) {
                 // This break leaves the switch and not the loop. The pass count is unaffected and
                 // the annotation stands, unlike a break inside an if.
                 c.Op(kSm4Switch, {R(4).Swz("x")}).Op(kSm4Default).Op(kSm4Break).Op(kSm4EndSwitch);
             });
         },
         true, kSm4Immediate32, 8, 1},
    };
    for (const Row& r : rows) {
        Builder b(1);
        b.DclTemps(5);
        r.write(b);
        b.Op(kSm4Ret);
        Sm4Program* p = Parse(b);
        // A new info for each row, so the limit list checked below holds at most this row's own
        // entry.
        Sm4BindingInfo info;
        ASSERT_TRUE(p->AnnotateCountedLoops(&info)) << r.name;
        const Sm4Instruction* lp = nullptr;
        for (MUINT32 i = 0; i < p->Count(); ++i)
            if (p->At(i)->m_ucOpcode == kSm4Loop) lp = p->At(i);
        ASSERT_NE(lp, nullptr);
        EXPECT_EQ(lp->m_ucSourceCount, r.annotated ? 1u : 0u) << r.name;
        // The second condition matters when the expectation above has failed: without a source
        // there is nothing to inspect in m_aSrc[0].
        if (!r.annotated || lp->m_ucSourceCount == 0) continue;
        EXPECT_EQ(lp->m_aSrc[0].m_ucType, r.type) << r.name;
        EXPECT_EQ(lp->m_ucIntegerSources, r.integer) << r.name;
        if (r.type == kSm4Immediate32) {
            EXPECT_EQ(lp->m_aSrc[0].m_auiValue[0], r.value) << r.name;
        }
        if (r.type == kSm4ConstantBuffer) {
            // For a constant buffer operand, index 0 is the buffer slot and index 1 the element.
            EXPECT_EQ(lp->m_aSrc[0].m_aIndex[1].m_uiValue, r.value) << r.name;
            ASSERT_EQ(info.m_aLoopLimits.Size(), 1u);
        }
    }
}

TEST_F(Flatten, BufferLimitsAreListedOnceAndAtMostSixteen) {
    Builder b(1);
    b.DclTemps(2);
    for (uint32_t k = 0; k < 18; ++k) {
        // Eighteen loops name 17 different limits: element 5 twice, then elements 12 to 27. The
        // list holds 16, so one loop finds no room for its limit and stays without annotation.
        const uint32_t elem = k == 1 ? 5 : k + 10;  // loops 0 and 1 share cb2[5].z
        b.Op(kSm4Mov, {R(0).Mask(1), ImmU(0)})
            .Op(kSm4Loop)
            .Op(kSm4IGe, {R(1).Mask(1), R(0).Swz("x"), CB(2, k == 0 ? 5 : elem).Swz("z")})
            .Op(kSm4BreakC, {R(1).Swz("x")}, Builder::Nz())
            .Op(kSm4IAdd, {R(0).Mask(1), R(0).Swz("x"), ImmU(1)})
            .Op(kSm4EndLoop);
    }
    Sm4Program* p = Parse(b);
    Sm4BindingInfo info;
    ASSERT_TRUE(p->AnnotateCountedLoops(&info));
    ASSERT_EQ(info.m_aLoopLimits.Size(), 16u);
    // The first entry stands for cb2[5].z as an integer: slot 2, element 5, component 2, integer
    // mark 1.
    EXPECT_EQ(info.m_aLoopLimits[0], Sm4BindingInfo::MakeLimit(2, 5, 2, 1));
    MUINT32 annotated = 0;
    for (MUINT32 i = 0; i < p->Count(); ++i)
        if (p->At(i)->m_ucOpcode == kSm4Loop && p->At(i)->m_ucSourceCount == 1) ++annotated;
    EXPECT_EQ(annotated, 17u);  // 16 distinct limits plus the shared one
}

TEST_F(Flatten, FlatteningDecision) {
    struct Row {
        const char* name;
        std::function<void(Builder&)> write;
        bool needs;
    };
    auto ifs = [](Builder& b, int n) {
        // Each IF is closed at once, so the blocks are counted one after another and never nest.
        for (int i = 0; i < n; ++i) b.Op(kSm4If, {R(0).Swz("x")}, Builder::Nz()).Op(kSm4EndIf);
    };
    // Rows come in pairs around a threshold where they can: 31 and 32 ifs, and an indexable array
    // of 64 and 65 registers next to two loops. A single loop is enough once an index range is
    // declared.
    const Row rows[] = {
        {"empty", [](Builder&) {}, false},
        {"31 ifs", [&](Builder& b) { ifs(b, 31); }, false},
        {"32 ifs", [&](Builder& b) { ifs(b, 32); }, true},
        {"loop and index range",
         [](Builder& b) { b.Op(kSm4DclIndexRange, {O(1)}, 0, {2}).Op(kSm4Loop).Op(kSm4EndLoop); }, true},
        {"two loops and x0[65]",
         [](Builder& b) { b.DclIndexableTemp(0, 65).Op(kSm4Loop).Op(kSm4EndLoop).Op(kSm4Loop).Op(kSm4EndLoop); }, true},
        {"two loops and x0[64]",
         [](Builder& b) { b.DclIndexableTemp(0, 64).Op(kSm4Loop).Op(kSm4EndLoop).Op(kSm4Loop).Op(kSm4EndLoop); },
         false},
        {"4096 instructions",
         [](Builder& b) {
             for (int i = 0; i < 4096; ++i) b.Op(kSm4Nop);
         },
         true},
    };
    for (const Row& r : rows) {
        Builder b(1);
        r.write(b);
        EXPECT_EQ(Parse(b)->NeedsFlattening(), r.needs ? 1u : 0u) << r.name;
    }
}

TEST_F(Flatten, ConstantBufferSizes) {
    Builder b(1);
    // A declared size of 0 is recorded as 2048, and 5000 is cut down to the same 2048, the largest
    // size recorded here.
    b.DclConstantBuffer(0, 0)
        .DclConstantBuffer(1, 5000)
        .DclConstantBuffer(3, 7, true)
        .DclConstantBuffer(14, 9)
        .Op(kSm4Ret);
    // A slot past the table is recorded nowhere.
    b.DclConstantBuffer(15, 3);
    Sm4BindingInfo info;
    // The mask starts with a stale bit. The result must be bit 3 alone, from the one buffer
    // declared with the extra argument, so the collection replaces the mask and does not add to
    // it.
    info.m_usDynamicIndexMask = 1;
    Parse(b)->CollectConstantBuffers(&info);
    EXPECT_EQ(info.m_auiConstantBufferSize[0], 2048u);
    EXPECT_EQ(info.m_auiConstantBufferSize[1], 2048u);
    EXPECT_EQ(info.m_auiConstantBufferSize[3], 7u);
    EXPECT_EQ(info.m_auiConstantBufferSize[14], 9u);
    EXPECT_EQ(info.m_usDynamicIndexMask, 1u << 3);
}

TEST_F(Flatten, UnitBinding) {
    Sm4BindingInfo info;
    // A unit stands for one pair of register and sampler. The same pair gets its unit back, and a
    // new pair takes the next free number.
    EXPECT_EQ(info.BindRegister(4, 2, 0), 0u);
    EXPECT_EQ(info.BindRegister(4, 2, 0), 0u);
    EXPECT_EQ(info.BindRegister(4, 3, 0), 1u);     // another sampler: a new unit
    // Sampler 1023 means none. The unit is marked in the samplerless mask, and the next binding of
    // register 5 with a real sampler fills it in without using another unit.
    EXPECT_EQ(info.BindRegister(5, 1023, 1), 2u);  // without sampler
    EXPECT_EQ(info.m_uiSamplerlessMask, 1u << 2);
    EXPECT_EQ(info.BindRegister(5, 7, 1), 2u);  // takes the unassigned sampler
    EXPECT_EQ(Sm4BindingInfo::Sampler(info.m_aUnits[2]), 7u);
    info.MarkUsed(1);
    EXPECT_EQ(Sm4BindingInfo::Used(info.m_aUnits[1]), 1u);
    // Three units exist already, and these 28 registers bring the count to 31. One more fits as
    // unit 31, and the one after that is refused with kNone.
    for (uint32_t r = 100; r < 128; ++r) info.BindRegister(r, 0, 0);
    EXPECT_EQ(info.m_aUnits.Size(), 31u);
    EXPECT_EQ(info.BindRegister(200, 0, 0), 31u);                    // the 32nd entry
    EXPECT_EQ(info.BindRegister(201, 0, 0), Sm4BindingInfo::kNone);  // the 33rd has no unit
    EXPECT_EQ(info.Reset(), 0u);
    EXPECT_EQ(info.m_aUnits.Size(), 0u);
}

// ---- register access

TEST_F(Flatten, RegisterAccess) {
    Sm4FlattenState* s = MNew<Sm4FlattenState>();
    ASSERT_NE(s, nullptr);
    ValueSlot v[4];
    auto reset = [&] {
        // Lanes go back to unknown before a fetch, so a value left by the previous one cannot
        // satisfy the next check.
        for (auto& x : v) x = {ValueSlot::kUnknown, -1, 0};
    };
    // r5.yyyy negated, r5.y known 2.5: four -2.5 in state 2, operand rewritten.
    s->m_aTemps[5][1] = {ValueSlot::kKnown, 7, F(2.5f)};
    Sm4Operand o;
    o.Set(kSm4Temp, 5);
    o.m_ucComponents = 4;
    o.m_ucSelection = kSm4SelectSwizzle;
    // Two bits select the component for each lane, so 0x55 is 01 four times and all lanes read y.
    o.m_ucSwizzle = 0x55;
    o.m_ucModifier = kSm4ModNeg;
    reset();
    ASSERT_TRUE(s->FetchOperand(&o, v, 0, 0));
    for (auto& x : v) {
        EXPECT_EQ(x.ucState, ValueSlot::kKnownFloat);
        EXPECT_EQ(x.uiValue, F(-2.5f));
        // The producer recorded with r5.y travels with the value, even though the operand itself
        // has become a literal.
        EXPECT_EQ(x.iProducer, 7);
    }
    EXPECT_EQ(o.m_ucType, kSm4Immediate32);
    EXPECT_EQ(o.m_auiValue[3], F(-2.5f));
    EXPECT_EQ(o.m_ucModifier, 0u);
    // r5 with x unknown: the register's slots, operand untouched.
    Sm4Operand r5;
    r5.Set(kSm4Temp, 5);
    r5.m_ucComponents = 4;
    reset();
    // The operand can become a literal only when its lanes are all known. Here only y is, so the
    // lanes report what is known and the operand keeps naming r5.
    ASSERT_TRUE(s->FetchOperand(&r5, v, 0, 0));
    EXPECT_EQ(v[0].ucState, ValueSlot::kUnknown);
    EXPECT_EQ(v[1].uiValue, F(2.5f));
    EXPECT_EQ(r5.m_ucType, kSm4Temp);
    // A negated denormal reads as -0; with integer negate as its two's complement.
    s->m_aTemps[6][0] = {ValueSlot::kKnown, -1, 1};
    Sm4Operand d;
    d.Set(kSm4Temp, 6);
    d.m_ucComponents = 1;
    d.m_ucModifier = kSm4ModNeg;
    // The copy is taken before the first fetch, because fetching a known operand rewrites it into
    // a literal and clears its modifier.
    Sm4Operand d2 = d;
    reset();
    ASSERT_TRUE(s->FetchOperand(&d, v, 0, 0));
    EXPECT_EQ(v[0].uiValue, 0x80000000u);
    reset();
    // The last argument asks for integer treatment. Bits 1 become 0xFFFFFFFF, and the state stays
    // kKnown and does not turn into kKnownFloat.
    ASSERT_TRUE(s->FetchOperand(&d2, v, 0, 1));
    EXPECT_EQ(v[0].uiValue, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].ucState, ValueSlot::kKnown);
    // x1[r0.x + 2] with r0.x known 3: index folded to 5.
    ASSERT_TRUE(s->m_aIndexableBases.Resize(2, 0));
    // x1 starts at slot 10 of the shared array, so x1[5] is slot 15, where the value 42 is placed
    // in component 2.
    s->m_aIndexableBases[1] = 10;
    s->m_aIndexable[15][2] = {ValueSlot::kKnown, -1, 42};
    s->m_aTemps[0][0] = {ValueSlot::kKnown, -1, 3};
    s->m_aTemps[9][0] = {ValueSlot::kUnknown, -1, 0};
    auto xop = [](uint32_t relReg) {
        Sm4Operand* x = MNew<Sm4Operand>();
        x->Set(kSm4IndexableTemp, 1, 2);
        x->m_ucComponents = 1;
        x->m_ucSelection = kSm4SelectSwizzle;
        x->m_ucSwizzle = 2;
        x->m_aIndex[1].m_poRelative = MNew<Sm4Operand>();
        x->m_aIndex[1].m_poRelative->Set(kSm4Temp, relReg);
        x->m_aIndex[1].m_poRelative->m_ucComponents = 1;
        return x;
    };
    Sm4Operand* x = xop(0);
    reset();
    ASSERT_TRUE(s->FetchOperand(x, v, 1, 0));
    EXPECT_EQ(x->m_aIndex[1].m_uiValue, 5u);
    EXPECT_EQ(x->m_aIndex[1].m_poRelative, nullptr);
    // The operand selects a single component, and its value must show up in the last lane too, not
    // just in the first.
    EXPECT_EQ(v[3].uiValue, 42u);
    delete x;
    x = xop(9);  // unknown index: success, lanes untouched, relative kept
    reset();
    // The 77 is a marker. An unknown index reports success without filling the lanes, so a caller
    // must not take success to mean that the values are known.
    v[0].uiValue = 77;
    ASSERT_TRUE(s->FetchOperand(x, v, 0, 0));
    EXPECT_EQ(v[0].uiValue, 77u);
    EXPECT_NE(x->m_aIndex[1].m_poRelative, nullptr);
    // Writing through an unknown relative index fails.
    EXPECT_FALSE(s->WriteDestination(x, v));
    delete x;
    // Saturated write of (-0, 0.5, 2, NaN) to o2: (+0, 0.5, 1, 1) in state 2.
    Sm4Operand o2;
    o2.Set(kSm4Output, 2);
    o2.m_ucComponents = 4;
    o2.m_ucSelection = kSm4SelectMask;
    o2.m_ucMask = 0xF;
    o2.m_ucSaturate = 1;
    ValueSlot w[4] = {{1, 3, 0x80000000u}, {1, 3, F(0.5f)}, {1, 3, F(2.0f)}, {1, 3, 0x7FC00000u}};
    ASSERT_TRUE(s->WriteDestination(&o2, w));
    const uint32_t sat[4] = {0, F(0.5f), F(1.0f), F(1.0f)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->m_aOutputs[2][i].uiValue, sat[i]);
        EXPECT_EQ(s->m_aOutputs[2][i].ucState, ValueSlot::kKnownFloat);
    }
    // Out-of-range registers: writes dropped, reads of zeros.
    Sm4Operand far;
    far.Set(kSm4Temp, 5000);
    far.m_ucComponents = 4;
    far.m_ucSelection = kSm4SelectMask;
    far.m_ucMask = 0xF;
    // A dropped write still returns success. Only a write the walk cannot place is a failure.
    EXPECT_TRUE(s->WriteDestination(&far, w));
    Sm4Operand o40 = far;
    o40.m_ucType = kSm4Output;
    o40.m_aIndex[0].m_uiValue = 40;
    EXPECT_TRUE(s->WriteDestination(&o40, w));
    reset();
    ASSERT_TRUE(s->FetchOperand(&far, v, 0, 0));
    // Zeros from an out-of-range register are known values, and the reset just before shows that
    // the fetch set this state.
    for (auto& z : v) EXPECT_EQ(z.ucState, ValueSlot::kKnown);
    // cb3[4000] reads zeros; cb3[10] without a window for slot 3 is unknown.
    const MUINT32* some[15] = {};
    // The table exists but its entries are null. Element 4000 lies past the 2048 a buffer can
    // have, so it is known to be zero without any data, while element 10 would need the missing
    // window.
    s->m_ppWindows = some;
    Sm4Operand c;
    c.Set(kSm4ConstantBuffer, 3, 4000);
    c.m_ucComponents = 4;
    reset();
    ASSERT_TRUE(s->FetchOperand(&c, v, 1, 0));
    EXPECT_EQ(v[2].ucState, ValueSlot::kKnown);
    c.m_aIndex[1].m_uiValue = 10;
    reset();
    ASSERT_TRUE(s->FetchOperand(&c, v, 1, 0));
    EXPECT_EQ(v[2].ucState, ValueSlot::kUnknown);
    // Reading an output fails; an input is unknown.
    Sm4Operand out;
    out.Set(kSm4Output, 1);
    // An output cannot be read at all, so this is a failure and not an unknown value.
    EXPECT_FALSE(s->FetchOperand(&out, v, 0, 0));
    delete s;
}

// ---- the walk

TEST_F(Flatten, StraightLineProgramBecomesConstantMoves) {
    cb[0][4 * 2 + 0] = F(3.0f);
    cb[0][4 * 2 + 1] = F(4.0f);
    Builder b(1);
    b.DclConstantBuffer(0, 4)
        .DclInput(V(0))
        .DclOutput(O(0))
        .DclOutput(O(1))
        .DclTemps(3)
        .Op(kSm4Mul, {R(0), CB(0, 2).Swz("xyxy"), CB(0, 2).Swz("yyxx")})      // (12, 16, 9, 12)
        .Op(kSm4Add, {R(1), R(0).Swz("xyzw"), ImmF(1, 1, 1, 1)})              // unused
        .Op(kSm4Dp2, {R(2).Mask(1), R(0).Swz("xyzw"), CB(0, 2).Swz("xyzw")})  // 12*3 + 16*4 = 100
        .Op(kSm4Mov, {O(0), R(0).Swz("xyzw")})
        .Op(kSm4Add, {O(1), V(0).Swz("xyzw"), R(2).Swz("xxxx")})
        .Op(kSm4Ret);
    // Everything computed from cb0[2] = (3, 4) folds into literals. Only the add that uses the
    // input depends on run-time data.
    ASSERT_TRUE(Run(b));
    // Declarations first, then the kept moves: r0 (read by the emitted add),
    // r2 ... no: r2 feeds the emitted add, r0 feeds o0 through its own move.
    const Sm4Instruction* o0 = MoveTo(kSm4Output, 0);
    ASSERT_NE(o0, nullptr);
    EXPECT_EQ(o0->m_aSrc[0].m_auiValue[1], F(16.0f));
    EXPECT_EQ(MoveTo(kSm4Temp, 1), nullptr);  // nothing reads r1
    // The add of the input stays, its known source rewritten into a literal.
    const Sm4Instruction* add = nullptr;
    // Two adds were written. The first had known sources and was evaluated, so the one found here
    // is the add that reads the input.
    for (MUINT32 i = 0; i < program->Count(); ++i)
        if (program->At(i)->m_ucOpcode == kSm4Add) add = program->At(i);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->m_aSrc[1].m_ucType, kSm4Immediate32);
    EXPECT_EQ(add->m_aSrc[1].m_auiValue[0], F(100.0f));
    // The top-level RET is flow control the walk decided: it is not kept.
    EXPECT_NE(program->At(program->Count() - 1)->m_ucOpcode, kSm4Ret);
}

// Whether an instruction is evaluated depends on the lanes it really uses. Mask 6 writes y and z,
// so the unknown x does no harm, while mask 3 needs x. DP3 reads the first three lanes after the
// swizzle: yzwx avoids x, but yzxw has it third.
TEST_F(Flatten, NeededLanesDecideEvaluation) {
    struct Row {
        const char* name;
        Operand dest;
        uint32_t op;
        Operand a, b;
        bool evaluated;
    };
    // r1.x unknown (from the input), r1.yzw known.
    const Row rows[] = {
        {"add yz", R(2).Mask(6), kSm4Add, R(1).Swz("xyzw"), ImmF(1, 1, 1, 1), true},
        {"add xy", R(2).Mask(3), kSm4Add, R(1).Swz("xyzw"), ImmF(1, 1, 1, 1), false},
        {"dp3 w unknown", R(2).Mask(1), kSm4Dp3, R(1).Swz("yzwx"), ImmF(1, 1, 1, 1), true},
        {"dp3 z unknown", R(2).Mask(1), kSm4Dp3, R(1).Swz("yzxw"), ImmF(1, 1, 1, 1), false},
    };
    for (const Row& r : rows) {
        Builder b(1);
        b.DclInput(V(0))
            .DclOutput(O(0))
            .DclTemps(3)
            .Op(kSm4Mov, {R(1), ImmF(1, 2, 3, 4)})
            .Op(kSm4Mov, {R(1).Mask(1), V(0).Swz("x")})
            .Op(r.op, {r.dest, r.a, r.b})
            .Op(kSm4Mov, {O(0), R(2).Swz("xyzw")})
            .Op(kSm4Ret);
        ASSERT_TRUE(Run(b)) << r.name;
        bool emitted = false;
        for (MUINT32 i = 0; i < program->Count(); ++i) emitted = emitted || program->At(i)->m_ucOpcode == r.op;
        // An evaluated instruction is replaced by moves, so its opcode must be gone from the kept
        // list. If it could not be evaluated, it must still be there.
        EXPECT_EQ(emitted, !r.evaluated) << r.name;
    }
}

TEST_F(Flatten, LoopsUnrollIntoIterationBlocks) {
    // Three iterations of a known loop, each adding the input: three IF/ENDIF
    // blocks with the input add in each; the counter's moves fold away.
    Builder b(1);
    b.DclInput(V(0))
        .DclOutput(O(0))
        .DclTemps(3)
        .Op(kSm4Mov, {R(0), V(0).Swz("xyzw")})
        .Op(kSm4Mov, {R(1).Mask(1), ImmU(0)})
        .Op(kSm4Loop)
        .Op(kSm4IGe, {R(2).Mask(1), R(1).Swz("x"), CB(0, 0).Swz("x")})
        .Op(kSm4BreakC, {R(2).Swz("x")}, Builder::Nz())
        .Op(kSm4Add, {R(0), R(0).Swz("xyzw"), V(0).Swz("xyzw")})
        .Op(kSm4IAdd, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)})
        .Op(kSm4EndLoop)
        .Op(kSm4Mov, {O(0), R(0).Swz("xyzw")})
        .Op(kSm4Ret);
    // The limit is stored as the integer 3 and not as a float, because IGE compares integers. The
    // body runs for counters 0, 1 and 2.
    cb[0][0] = 3;
    ASSERT_TRUE(Run(b));
    const std::vector<uint32_t> ops = Opcodes();
    int ifs = 0, endifs = 0, adds = 0;
    for (uint32_t o : ops) {
        ifs += o == kSm4If;
        endifs += o == kSm4EndIf;
        adds += o == kSm4Add;
    }
    EXPECT_EQ(ifs, 3);
    EXPECT_EQ(endifs, 3);
    EXPECT_EQ(adds, 3);
    // Without windows the limit is unknown: the walk fails and the program stays.
    Parse(b);
    const MUINT32 before = program->Count();
    Sm4FlattenState* s = MNew<Sm4FlattenState>();
    // The break depends on the unknown limit, so the walk cannot tell whether to go on. It gives
    // up and must leave the instruction list as it was, so that the program can still be used
    // unflattened.
    ASSERT_FALSE(program->Flatten(s));
    delete s;
    EXPECT_EQ(program->Count(), before);
}

TEST_F(Flatten, BranchesSwitchesAndCalls) {
    // IF on cb0[0].x: one branch leaves no record; a folded-away IF block vanishes.
    for (uint32_t taken : {0u, 1u}) {
        // The same source is flattened with two buffer contents. The result is valid only for the
        // constants seen during the walk.
        cb[0][0] = taken;
        Builder b(1);
        b.DclInput(V(0))
            .DclOutput(O(0))
            .DclTemps(2)
            .Op(kSm4If, {CB(0, 0).Swz("x")}, Builder::Nz())
            .Op(kSm4Mov, {O(0), V(0).Swz("xyzw")})
            .Op(kSm4Else)
            .Op(kSm4Mov, {O(0), ImmF(5, 5, 5, 5)})
            .Op(kSm4EndIf)
            .Op(kSm4Ret);
        ASSERT_TRUE(Run(b));
        const std::vector<uint32_t> ops = Opcodes();
        const size_t n = ops.size();
        ASSERT_GE(n, 1u);
        EXPECT_EQ(ops[n - 1], kSm4Mov);
        const Sm4Instruction& mov = *program->At(static_cast<MUINT32>(n - 1));
        // With the value 1 the first branch is kept, a move from the input. With 0 it is the ELSE
        // branch, a move of the literal 5.
        EXPECT_EQ(mov.m_aSrc[0].m_ucType, taken ? kSm4Input : kSm4Immediate32) << taken;
        for (uint32_t o : ops) EXPECT_NE(o, kSm4If);
    }
    // IF on an input fails the walk.
    Builder in(1);
    in.DclInput(V(0)).Op(kSm4If, {V(0).Swz("x")}, Builder::Nz()).Op(kSm4EndIf).Op(kSm4Ret);
    // The condition is an input, so neither branch can be chosen during the walk.
    EXPECT_FALSE(Run(in));

    // SWITCH: no match and no default resumes at ENDSWITCH; a DEFAULT ahead of
    // a later matching CASE loses to it.
    struct Row {
        uint32_t selector;
        float expect;
    } rows[] = {{9, 0.0f}, {2, 2.0f}, {7, 1.0f}};
    // Selector 7 enters at its case and falls through into DEFAULT, giving 1. Selector 2 passes
    // over DEFAULT to its own case and gives 2. Selector 9 uses the version without DEFAULT and
    // keeps the initial 0.
    for (const Row& r : rows) {
        cb[0][0] = r.selector;
        Builder b(1);
        b.DclOutput(O(0))
            .DclTemps(1)
            .Op(kSm4Mov, {O(0), ImmF(0, 0, 0, 0)})
            .Op(kSm4Switch, {CB(0, 0).Swz("x")})
            .Op(kSm4Case, {ImmU(7)})
            .Op(kSm4Default)
            .Op(kSm4Mov, {O(0), ImmF(1, 1, 1, 1)})
            .Op(kSm4Break)
            .Op(kSm4Case, {ImmU(2)})
            .Op(kSm4Mov, {O(0), ImmF(2, 2, 2, 2)})
            .Op(kSm4Break)
            .Op(kSm4EndSwitch)
            .Op(kSm4Ret);
        if (r.selector == 9) {
            // no default: rebuild without it
            b = Builder(1);
            b.DclOutput(O(0))
                .Op(kSm4Mov, {O(0), ImmF(0, 0, 0, 0)})
                .Op(kSm4Switch, {CB(0, 0).Swz("x")})
                .Op(kSm4Case, {ImmU(7)})
                .Op(kSm4Mov, {O(0), ImmF(1, 1, 1, 1)})
                .Op(kSm4Break)
                .Op(kSm4EndSwitch)
                .Op(kSm4Ret);
        }
        ASSERT_TRUE(Run(b)) << r.selector;
        const Sm4Instruction* last = nullptr;
        // The last move is taken because an earlier write to o0, such as the initial zero, may
        // come before it in the list. The last one decides the final value.
        for (MUINT32 i = 0; i < program->Count(); ++i)
            if (program->At(i)->m_ucOpcode == kSm4Mov) last = program->At(i);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->m_aSrc[0].m_auiValue[0], F(r.expect)) << r.selector;
    }

    // A recursive subroutine: followed 32 levels deep, then skipped.
    Builder rec(1);
    rec.DclOutput(O(0))
        .DclTemps(1)
        .Op(kSm4Mov, {R(0).Mask(1), ImmU(0)})
        .Op(kSm4Call, {L(0)})
        .Op(kSm4Mov, {O(0), R(0).Swz("xxxx")})
        .Op(kSm4Ret)
        .Op(kSm4Label, {L(0)})
        .Op(kSm4IAdd, {R(0).Mask(1), R(0).Swz("x"), ImmU(1)})
        .Op(kSm4Call, {L(0)})
        .Op(kSm4Ret);
    ASSERT_TRUE(Run(rec));
    const Sm4Instruction* o0 = MoveTo(kSm4Output, 0);
    ASSERT_NE(o0, nullptr);
    // Each level adds 1 to r0.x before calling again, so 32 levels give the integer 32. The call
    // beyond that depth is skipped without failing the walk, and the levels return normally.
    EXPECT_EQ(o0->m_aSrc[0].m_auiValue[0], 32u);
}

TEST_F(Flatten, EvaluatedArithmetic) {
    struct Row {
        const char* name;
        uint32_t op;
        Operand a, b;
        uint32_t x;       // lane x of destination 0
        uint32_t second;  // lane x of destination 1 (two-destination opcodes)
    };
    // Expected results are raw bits. ISHL uses the low five bits of the amount, so 33 shifts by 1
    // and gives 2. IMUL writes the high word first: 2^30 * 4 is 2^32, high 1 and low 0. MOVC tests
    // bits, so -0 counts as true. FRC subtracts the floor: -0.25 + 1 = 0.75.
    const Row rows[] = {
        {"udiv by zero", kSm4UDiv, ImmU(7), ImmU(0), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"ishl by 33", kSm4IShl, ImmU(1), ImmU(33), 2, 0},
        {"ftoi nan", kSm4FtoI, ImmU(0x7FC00000u), ImmU(0), 0x80000000u, 0},
        {"ftou nan", kSm4FtoU, ImmU(0x7FC00000u), ImmU(0), 0, 0},
        {"min +0 -0", kSm4Min, ImmU(0), ImmU(0x80000000u), 0x80000000u, 0},
        {"max -0 +0", kSm4Max, ImmU(0x80000000u), ImmU(0), 0, 0},
        {"min nan 1", kSm4Min, ImmU(0x7FC00000u), ImmF(1), F(1), 0},
        {"min 1 nan", kSm4Min, ImmF(1), ImmU(0x7FC00000u), F(1), 0},
        {"add denormal 0", kSm4Add, ImmU(1), ImmU(0), 0, 0},
        {"imul 2^30 by 4", kSm4IMul, ImmU(1u << 30), ImmU(4), 1, 0},
        {"round_ne 2.5", kSm4RoundNe, ImmF(2.5f), ImmU(0), F(2.0f), 0},
        {"round_ne -0.4", kSm4RoundNe, ImmF(-0.4f), ImmU(0), 0x80000000u, 0},
        {"movc -0 true", kSm4Movc, ImmU(0x80000000u), ImmU(5), 5, 0},
        {"frc -0.25", kSm4Frc, ImmF(-0.25f), ImmU(0), F(0.75f), 0},
    };
    for (const Row& r : rows) {
        // UDIV and IMUL write two destinations, and the rest write one. An opcode added to the
        // table must be sorted into these counts as well, or it is built with the wrong operands.
        const uint32_t dests = r.op == kSm4UDiv || r.op == kSm4IMul ? 2 : 1;
        uint32_t srcs = 2;
        if (r.op == kSm4FtoI || r.op == kSm4FtoU || r.op == kSm4RoundNe || r.op == kSm4Frc) srcs = 1;
        // MOVC takes the row's first operand as its condition and the second as the value if true.
        // The 9 added below is the value if false, so it would show up if the condition were read
        // wrongly.
        if (r.op == kSm4Movc) srcs = 3;
        Builder b(1);
        b.DclOutput(O(0)).DclOutput(O(1));
        if (dests == 2 && srcs == 2)
            b.Op(r.op, {O(0).Mask(1), O(1).Mask(1), r.a, r.b});
        else if (srcs == 1)
            b.Op(r.op, {O(0).Mask(1), r.a});
        else if (srcs == 3)
            b.Op(r.op, {O(0).Mask(1), r.a, r.b, ImmU(9)});
        else
            b.Op(r.op, {O(0).Mask(1), r.a, r.b});
        b.Op(kSm4Ret);
        ASSERT_TRUE(Run(b)) << r.name;
        const Sm4Instruction* m0 = MoveTo(kSm4Output, 0);
        ASSERT_NE(m0, nullptr) << r.name;
        EXPECT_EQ(m0->m_aSrc[0].m_auiValue[0], r.x) << r.name;
        if (dests == 2) {
            const Sm4Instruction* m1 = MoveTo(kSm4Output, 1);
            ASSERT_NE(m1, nullptr) << r.name;
            EXPECT_EQ(m1->m_aSrc[0].m_auiValue[0], r.second) << r.name;
        }
    }
}

TEST_F(Flatten, IndexableBasesFollowDeclarationOrder) {
    // x0[4], x1[8], x2[2] in the stream are met as x2, x1, x0.
    Builder b(1);
    b.DclIndexableTemp(0, 4)
        .DclIndexableTemp(1, 8)
        .DclIndexableTemp(2, 2)
        .DclOutput(O(0))
        .DclTemps(1)
        .Op(kSm4Mov, {X(0, 3), ImmF(1, 2, 3, 4)})
        .Op(kSm4Mov, {X(1, 7), ImmF(5, 6, 7, 8)})
        .Op(kSm4Mov, {O(0), X(0, 3).Swz("xyzw")})
        .Op(kSm4Ret);
    Parse(b);
    // Run is not used here because it deletes the state, and this test looks at the state after
    // the walk.
    Sm4FlattenState* s = MNew<Sm4FlattenState>();
    ASSERT_TRUE(program->Flatten(s));
    ASSERT_EQ(s->m_aIndexableBases.Size(), 3u);
    EXPECT_EQ(s->m_aIndexableBases[2], 0u);
    EXPECT_EQ(s->m_aIndexableBases[1], 2u);
    // Bases add up in the order the arrays are met: x2 at 0 with 2 registers, x1 at 2 with 8, and
    // x0 at 10. So x0[3] is slot 13 and x1[7] is slot 9.
    EXPECT_EQ(s->m_aIndexableBases[0], 10u);
    EXPECT_EQ(s->m_aIndexable[13][0].uiValue, F(1.0f));
    EXPECT_EQ(s->m_aIndexable[9][3].uiValue, F(8.0f));
    delete s;
    const Sm4Instruction* o0 = MoveTo(kSm4Output, 0);
    ASSERT_NE(o0, nullptr);
    EXPECT_EQ(o0->m_aSrc[0].m_auiValue[2], F(3.0f));
}

TEST_F(Flatten, EndlessKnownLoopIsBounded) {
    Builder b(1);
    b.DclOutput(O(0))
        .DclTemps(1)
        .Op(kSm4Loop)
        .Op(kSm4Add, {R(0), R(0).Swz("xyzw"), ImmF(1, 1, 1, 1)})
        .Op(kSm4EndLoop)
        .Op(kSm4Ret);
    Parse(b);
    const MUINT32 before = program->Count();
    // The loop has no exit, so the walk must stop by its own limit and report failure, with the
    // program unchanged. A null state is accepted, as nothing here reads a constant buffer.
    EXPECT_FALSE(program->Flatten(nullptr));
    EXPECT_EQ(program->Count(), before);
    // Unbalanced flow fails the scan.
    Builder u(1);
    // ENDLOOP without a LOOP must be rejected before any instruction is walked.
    u.Op(kSm4EndLoop).Op(kSm4Ret);
    Parse(u);
    EXPECT_FALSE(program->Flatten(nullptr));
}

TEST_F(Flatten, AllocationFailuresLeakNothing) {
    Builder b(1);
    b.DclInput(V(0))
        .DclOutput(O(0))
        .DclTemps(3)
        .DclIndexableTemp(0, 4)
        .Op(kSm4Mov, {R(1).Mask(1), ImmU(0)})
        .Op(kSm4Loop)
        .Op(kSm4IGe, {R(2).Mask(1), R(1).Swz("x"), ImmU(2)})
        .Op(kSm4BreakC, {R(2).Swz("x")}, Builder::Nz())
        .Op(kSm4Add, {R(0), R(0).Swz("xyzw"), V(0).Swz("xyzw")})
        .Op(kSm4IAdd, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)})
        .Op(kSm4EndLoop)
        .Op(kSm4Mov, {O(0), R(0).Swz("xyzw")})
        .Op(kSm4Ret);
    Parse(b);
    // The baseline includes the fixture's own parsed program, which stays alive throughout. Each
    // pass must come back to exactly this count.
    const size_t base = Live();
    bool passed = false;
    // Each pass allows one more allocation than the one before, so the failure moves step by step
    // through Flatten until it succeeds. The cap of 400 keeps the test finite if it never does.
    for (long ration = 0; ration < 400 && !passed; ++ration) {
        Sm4Program* p = MNew<Sm4Program>();
        ASSERT_NE(p, nullptr);
        const std::vector<uint32_t> t = b.Tokens();
        ASSERT_TRUE(p->Parse(t.data(), static_cast<MUINT32>(t.size() * 4)));
        // The limit is set after the program has been created and parsed, so only allocations made
        // by Flatten can fail.
        Ration(ration);
        passed = p->Flatten(nullptr) != 0;
        Ration(-1);
        delete p;
        EXPECT_EQ(Live(), base) << ration;
    }
    // Without this check the loop could run out on failures alone, and the successful end of the
    // walk would not have been tested for leaks.
    EXPECT_TRUE(passed);
}

}  // namespace
