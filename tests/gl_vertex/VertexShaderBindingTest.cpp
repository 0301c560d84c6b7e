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

}  // namespace
}  // namespace gltest
