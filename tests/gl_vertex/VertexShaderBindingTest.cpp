// The vertex shader binding of a context's hardware state shadow: the
// hardware vertex shader of a vertex-program cache entry is made in the
// render context at the entry's first bind (once per id, also when its
// creation cannot be recorded it is made again), made current, and its
// edge-flag switch set; each value goes out only when it changes while the
// state filter is on, every time while it is off.
#include <gtest/gtest.h>

#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "gl_immediate/ImmediateSupport.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/RationedAllocator.h"

namespace gltest {
namespace {

class BindingTest : public ImmediateTest {
public:
    // Calls of creation, of the current shader and of the switch since the last Sent().
    struct Counts {
        MUINT32 created, set, edge;
        bool operator==(const Counts&) const = default;
    };

protected:
    HwStateShadow& Shadow() { return *Record()->hwShadow; }
    HwStateTarget& Target() { return Device()->HwState(); }
    Counts Sent() {
        const Counts now{Target().Calls(HwStateTarget::kVertexShaderCreate),
                         Target().Calls(HwStateTarget::kVertexProgram), Target().Calls(HwStateTarget::kVertexMode)};
        const Counts d{now.created - m_oLast.created, now.set - m_oLast.set, now.edge - m_oLast.edge};
        m_oLast = now;
        return d;
    }
    static DeclarationEntry Entry(MUINT32 uiNumber, MUINT8 ucSwitch, MUINT32 uiElements) {
        DeclarationEntry e;
        e.number = uiNumber;
        e.specialElement = ucSwitch;
        for (MUINT32 i = 0; i < uiElements; ++i) e.elements[i] = {0, MUINT16(4 * i), 0, 0, 0, 0};
        e.count = uiElements;
        return e;
    }
    void SetUp() override {
        ImmediateTest::SetUp();
        ASSERT_NE(Record()->hwShadow, nullptr);
        Sent();
    }
    void TearDown() override {
        WGLContextManager::Instance().m_ucStateFilter = 1;
        ImmediateTest::TearDown();
    }
    Counts m_oLast{};
};

std::ostream& operator<<(std::ostream& o, const BindingTest::Counts& c) {
    return o << "{created " << c.created << ", set " << c.set << ", edge " << c.edge << "}";
}

TEST_F(BindingTest, AnEntryIsMadeOnceAndSentOnlyWhenItChanges) {
    const DeclarationEntry a = Entry(501, 1, 3);
    Shadow().vertexModeBit = 0;
    Shadow().BindVertexShader(&a);
    EXPECT_EQ(Sent(), (Counts{1, 1, 1}));
    EXPECT_EQ(Shadow().pendingVertexProgram, 501u);
    EXPECT_EQ(Shadow().vertexModeBit, 1);
    EXPECT_TRUE(Device()->CreatedShaders().Contains(501));
    Shadow().BindVertexShader(&a);
    EXPECT_EQ(Sent(), (Counts{0, 0, 0})) << "bound already";
    // The filter off: every bind is sent, the shader still made once.
    WGLContextManager::Instance().m_ucStateFilter = 0;
    Shadow().BindVertexShader(&a);
    Shadow().BindVertexShader(&a);
    EXPECT_EQ(Sent(), (Counts{0, 2, 2}));
}

TEST_F(BindingTest, AnEntryWithoutElementsIsBoundByIdAndNeverMade) {
    const DeclarationEntry empty = Entry(502, 0, 0);
    Shadow().BindVertexShader(&empty);
    EXPECT_EQ(Sent().created, 0u);
    EXPECT_EQ(Shadow().pendingVertexProgram, 502u);
    EXPECT_TRUE(Device()->CreatedShaders().Contains(502)) << "entered, so never made later";
}

TEST_F(BindingTest, NoEntryBindsShaderZeroAndTheStoredLayoutsSwitch) {
    const DeclarationEntry a = Entry(503, 0, 2);
    Shadow().BindVertexShader(&a);
    Shadow().vertexRecord[0] = 1u << 31;
    Sent();
    Shadow().BindVertexShader(nullptr);
    EXPECT_EQ(Sent(), (Counts{0, 1, 1}));
    EXPECT_EQ(Shadow().pendingVertexProgram, 0u);
    EXPECT_EQ(Shadow().vertexModeBit, 1);
    EXPECT_EQ(Target().VertexMode(), 1u);
}

// The fault the binding leaves open: an id the set cannot take for lack of
// memory is made now and again at the next bind, until the set takes it.
TEST_F(BindingTest, AnIdTheSetCannotTakeIsMadeAgainAtTheNextBind) {
    const DeclarationEntry a = Entry(504, 0, 2);
    IAllocator* real = g_poAllocator;
    testalloc::RationedAllocator refusing(real, 0);
    g_poAllocator = &refusing;
    Shadow().BindVertexShader(&a);
    g_poAllocator = real;
    EXPECT_EQ(Sent().created, 1u);
    EXPECT_FALSE(Device()->CreatedShaders().Contains(504));
    Shadow().pendingVertexProgram = 0;
    Shadow().BindVertexShader(&a);
    EXPECT_EQ(Sent().created, 1u) << "made again";
    EXPECT_TRUE(Device()->CreatedShaders().Contains(504));
    Shadow().pendingVertexProgram = 0;
    Shadow().BindVertexShader(&a);
    EXPECT_EQ(Sent().created, 0u);
}

// The set takes an id or refuses it with the set as it was, whatever
// allocation runs out: an empty set (its first memory), a set with room,
// and a set whose next id makes it grow, each under rations 0, 1, 2, ...
class CreatedShaderSetTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

TEST_F(CreatedShaderSetTest, AnIdWithoutMemoryIsRefusedAndTheSetKeptWhole) {
    struct Row {
        MUINT32 filled;    // ids 1..filled entered first
        bool needsMemory;  // whether the next id takes memory
    };
    for (const Row& r : {Row{0, true}, Row{3, false}, Row{8, true}, Row{16, true}}) {
        SCOPED_TRACE(r.filled);
        CreatedShaderSet oSet;
        for (MUINT32 id = 1; id <= r.filled; ++id) ASSERT_TRUE(oSet.TryInsert(id));
        const MUINT32 uiNew = 1000 + r.filled;
        IAllocator* real = g_poAllocator;
        long n = 0;
        bool bTaken = false;
        for (; n < 8 && !bTaken; ++n) {
            testalloc::RationedAllocator ration(real, n);
            g_poAllocator = &ration;
            bTaken = oSet.TryInsert(uiNew);
            g_poAllocator = real;
            if (!bTaken) {
                EXPECT_FALSE(oSet.Contains(uiNew)) << "ration " << n;
                EXPECT_EQ(oSet.Size(), r.filled);
            }
            for (MUINT32 id = 1; id <= r.filled; ++id) ASSERT_TRUE(oSet.Contains(id)) << "ration " << n;
        }
        ASSERT_TRUE(bTaken);
        EXPECT_TRUE(oSet.Contains(uiNew));
        EXPECT_EQ(oSet.Size(), r.filled + 1);
        EXPECT_EQ(n > 1, r.needsMemory) << "refusals before the id was taken: " << n - 1;
        // An id already there takes no memory.
        testalloc::RationedAllocator none(real, 0);
        g_poAllocator = &none;
        EXPECT_TRUE(oSet.TryInsert(uiNew));
        g_poAllocator = real;
    }
    // Many ids, in and out of order, are all found; others are not.
    CreatedShaderSet oSet;
    for (MUINT32 i = 0; i < 300; ++i) ASSERT_TRUE(oSet.TryInsert(i * 7919u % 1000u + 1));
    for (MUINT32 i = 0; i < 300; ++i) EXPECT_TRUE(oSet.Contains(i * 7919u % 1000u + 1));
    EXPECT_EQ(oSet.Size(), 300u);
    MUINT32 uiAbsent = 0;
    for (MUINT32 id = 1; id <= 1000; ++id) uiAbsent += oSet.Contains(id) ? 0 : 1;
    EXPECT_EQ(uiAbsent, 700u);
}

}  // namespace
}  // namespace gltest
