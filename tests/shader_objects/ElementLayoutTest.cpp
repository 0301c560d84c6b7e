// Element layouts of program outputs: one slot per output entry (also for
// an entry whose bindings have empty masks), a refusal for an entry without
// binding, values carried between the set's programs (output declarations)
// left out, the range clamped to the set, and the layouts of CPU
// geometry-shader modules.
#include <gtest/gtest.h>

#include "shader/frontend/VertexDeclaration.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/sw/GsEmulator.h"
#include "tests/shader_store/StoreSupport.h"

namespace {

namespace B = VertexElementBits;

// A set of programs, each writing the output registers given (0xFFC2 + 2i)
// through output pairs.
class OutputSet {
public:
    explicit OutputSet(std::initializer_list<std::initializer_list<MUINT32>> programs) {
        set.Init(nullptr, 0);
        for (const auto& regs : programs) {
            HwProgram* p = HwProgram::Create();
            EXPECT_NE(p, nullptr);
            MUINT32 r = 0;
            for (MUINT32 v : regs) {
                EXPECT_TRUE(p->AddOutputPair(r, r + 1, v));
                r += 2;
            }
            EXPECT_EQ(set.AddProgram(set.m_usCount, p, nullptr), 0u);
            HwProgram::Destroy(p);
        }
    }
    ~OutputSet() { set.Release(); }
    void Bind(MUINT32 index, MUINT32 mask, MUINT32 usage, MUINT32 usageIndex) {
        set.InsertBinding(6, index, mask, usage, usageIndex, 0, ~0u);
    }
    HwProgramSet set;
};

struct Expected {
    MUINT32 slot, type, usage, index, mask, reg;
};

void ExpectLayout(const NotifierB& d, std::initializer_list<Expected> rows) {
    ASSERT_EQ(d.uiElementCount, rows.size());
    MUINT32 i = 0;
    for (const Expected& e : rows) {
        SCOPED_TRACE(i);
        const MUINT32 w = d.aElements[i].uiPacked, c = d.aElements[i].uiComponents;
        EXPECT_EQ(B::kStream.Get(w), e.slot);
        EXPECT_EQ(B::kOffset.Get(w), 0u);
        EXPECT_EQ(B::kType.Get(w), e.type);
        EXPECT_EQ(B::kMethod.Get(w), 0u);
        EXPECT_EQ(B::kUsage.Get(w), e.usage);
        EXPECT_EQ(B::kUsageIndex.Get(w), e.index);
        EXPECT_EQ(c & 15, e.mask);
        EXPECT_EQ((c >> 4) & 31, e.reg);
        ++i;
    }
}

TEST(ProgramOutputLayout, EverySlotCountsAndUsage16TakesType22) {
    storetest::LiveAllocator live;
    OutputSet s({{0xFFC2, 0xFFC4, 0xFFC6}, {0xFFFE}});
    s.Bind(0, 15, 0, 0);   // position
    s.Bind(1, 0, 5, 0);    // bound, but nothing written: its slot stays empty
    s.Bind(2, 3, 5, 1);    // texture coordinate 1, xy
    s.Bind(2, 4, 10, 0);   // a second binding of the same output
    s.Bind(17, 1, 16, 0);  // register 0xFFFE is output 17
    NotifierB d;
    // A range past the set's end reads both programs.
    ASSERT_TRUE(d.SetFromProgramOutputs(&s.set, 0, 5));
    ExpectLayout(d, {{0, 3, 0, 0, 15, 0}, {2, 3, 5, 1, 3, 2}, {2, 3, 10, 0, 4, 2}, {3, 22, 16, 0, 1, 17}});
    // A filled layout is refused.
    EXPECT_FALSE(d.SetFromProgramOutputs(&s.set, 0, 1));
}

// A program of a set that hands values to a later program of the set stores
// them under link values through output declarations, also under the output
// registers' numbers (a compiled shader's program, whose values the set's
// last programs write out through their pairs): they are no outputs of the
// stage, take no slot and need no binding. So do pairs of values below the
// output registers.
TEST(ProgramOutputLayout, ValuesCarriedToALaterProgramAreNoOutputs) {
    storetest::LiveAllocator live;
    OutputSet s({{0x0003, 0xFFC2}, {0xFFC4}});
    HwProgram& first = s.set.m_pPrograms[0];
    ASSERT_TRUE(first.AddOutputDeclaration(8, 0xFFC6, 0));
    ASSERT_TRUE(first.AddOutputDeclaration(9, 0x004C, 0));
    s.Bind(0, 15, 0, 0);
    s.Bind(1, 15, 10, 0);
    s.Bind(2, 15, 5, 0);
    NotifierB d;
    ASSERT_TRUE(d.SetFromProgramOutputs(&s.set, 0, 1));
    ExpectLayout(d, {{0, 3, 0, 0, 15, 0}, {1, 3, 10, 0, 15, 1}});
}

TEST(ProgramOutputLayout, Refusals) {
    storetest::LiveAllocator live;
    OutputSet s({{0xFFC2, 0xFFC4}});
    s.Bind(0, 15, 0, 0);  // output 1 has no binding at all
    NotifierB a, b, c, e;
    EXPECT_FALSE(a.SetFromProgramOutputs(&s.set, 0, 0));
    EXPECT_FALSE(b.SetFromProgramOutputs(nullptr, 0, 0));
    EXPECT_FALSE(c.SetFromProgramOutputs(&s.set, 1, 0));
    // A first program above the set's last gives an empty layout.
    EXPECT_TRUE(e.SetFromProgramOutputs(&s.set, 3, 7));
    EXPECT_EQ(e.uiElementCount, 0u);
}

TEST(GsOutputLayout, UsageCodesMapToTypesAndIndices) {
    storetest::LiveAllocator live;
    GsModule m;
    for (GsOutputRecord r : {GsOutputRecord{0, 0, 15, 0}, GsOutputRecord{1, 3, 3, 14}, GsOutputRecord{2, 4, 0, 14},
                             GsOutputRecord{3, 5, 1, 16}, GsOutputRecord{4, 6, 1, 17}})
        ASSERT_TRUE(m.aOutputs.Append(r));
    NotifierB d;
    ASSERT_TRUE(d.SetFromGsOutputs(&m));
    ExpectLayout(d, {{0, 3, 0, 0, 15, 0}, {1, 3, 14, 3, 3, 0}, {3, 22, 16, 0, 1, 0}, {4, 20, 17, 7, 1, 0}});
}

}  // namespace
