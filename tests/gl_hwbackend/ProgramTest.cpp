// The program steps: hardware programs bound by handle, rebuilt after a
// relink, and queued constants sent in chunks of 300 under their own lock
// holds.
#include <vector>

#include "Common/ICD/GL/HwBackEnd/HwProgramSource.h"
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

// Runs the emitter's program and constant steps against a fake program and a fake source that
// record what they are asked to do. A test places one FakeProgram in both slots of the source,
// runs a step, then compares the recorded rebuilds, links and uploads with the calls that reached
// the device. The fixture connects the source after the base setup and disconnects it before the
// base teardown. The slots are plain pointers to programs local to a test, so the source owns
// nothing.
class FakeProgram final : public HwProgramObject {
public:
    FakeProgram(MUINT32 uiHandle, bool bVertex, bool bFragment)
        : m_uiHandle(uiHandle), m_bVertex(bVertex), m_bFragment(bFragment) {}
    MUINT32 Handle() const override { return m_uiHandle; }
    bool HasVertexShader() const override { return m_bVertex; }
    bool HasFragmentShader() const override { return m_bFragment; }
    MUINT32 LinkStamp() const override { return stamp; }
    HwProgramBinding* GetHardwareProgram(MUINT32 uiStage) override { return &bindings[uiStage]; }
    void Rebuild(MUINT32 eType) override { rebuilt.push_back(eType); }
    void LinkHardwarePrograms() override { links += 1; }
    void UploadBuiltinUniforms(GLContext*, MUINT32, MUINT32) override { uploads += 1; }
    HwConstantQueue& Constants(MUINT32 uiStage) override { return queues[uiStage]; }

    // Stays at 1 throughout these tests, so only the first emission can find a new link.
    MUINT32 stamp = 1;
    // Slot 0 is the vertex stage and slot 1 the fragment stage. The stage number is used as the
    // index without a check, so it must be 0 or 1.
    HwProgramBinding bindings[2];
    HwConstantQueue queues[2];
    std::vector<MUINT32> rebuilt;
    MUINT32 links = 0, uploads = 0;

private:
    MUINT32 m_uiHandle;
    bool m_bVertex, m_bFragment;
};

class FakeSource final : public HwProgramSource {
public:
    HwProgramObject* ActiveProgram(MUINT32 uiStage) override { return active[uiStage]; }
    void ClearPendingConstants() override { cleared += 1; }
    HwProgramObject* active[2] = {nullptr, nullptr};
    MUINT32 cleared = 0;
};

class ProgramTest : public BackEndTest {
protected:
    void SetUp() override {
        BackEndTest::SetUp();
        Emitter().SetProgramSource(&source);
    }
    void TearDown() override {
        // The source is a member of the fixture, so the emitter lets go of it before the fixture
        // is destroyed.
        Emitter().SetProgramSource(nullptr);
        BackEndTest::TearDown();
    }
    void EmitPrograms() {
        // The step does nothing without this bit, so it is set again for each pass.
        Exec().m_uiDirtyA = kDirtyPrograms;
        calls.clear();
        Emitter().EmitPrograms();
    }
    FakeSource source;
};

TEST_F(ProgramTest, HandlesByStageAndPair) {
    struct Row {
        const char* what;
        bool vertex, fragment;
        MUINT32 vertexHandle, fragmentHandle, pairHandle;
    };
    // The pair handle needs both stages: it is 301 in the second row and 0 in the two rows where
    // one stage is missing.
    const Row rows[] = {
        {"fragment shader only", false, true, 0, 301, 0},
        {"both shaders", true, true, 301, 301, 301},
        {"vertex shader only", true, false, 301, 0, 0},
    };
    for (const Row& r : rows) {
        FakeProgram p(301, r.vertex, r.fragment);
        source.active[0] = source.active[1] = &p;
        EmitPrograms();
        EXPECT_EQ(Sent(HwStateTarget::kProgram), (std::vector<MUINT32>{0, 1, 2})) << r.what;
        EXPECT_EQ(Target().ProgramPair(), r.pairHandle) << r.what;
        // The stamps differed at first: the stages in use were rebuilt.
        std::vector<MUINT32> expected;
        // GL_VERTEX_SHADER comes before GL_FRAGMENT_SHADER. The vectors are compared element by
        // element, so the rebuild order is checked too.
        if (r.vertex) expected.push_back(0x8B31);
        if (r.fragment) expected.push_back(0x8B30);
        EXPECT_EQ(p.rebuilt, expected) << r.what;
        EXPECT_EQ(p.links, 1u) << r.what;
        // A second draw with the same link rebuilds nothing.
        EmitPrograms();
        // The list keeps growing over both passes, so an unchanged size means the second pass
        // added no rebuild.
        EXPECT_EQ(p.rebuilt.size(), expected.size()) << r.what;
        // The program goes out of scope with this row, so the slots must not keep its address.
        source.active[0] = source.active[1] = nullptr;
    }
    // Without the programs dirty bit nothing is bound.
    Exec().m_uiDirtyA = 0;
    calls.clear();
    Emitter().EmitPrograms();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

TEST_F(ProgramTest, ConstantsGoInChunksOfThreeHundred) {
    FakeProgram p(7, true, true);
    // One more than a chunk holds, so the last update has to open a second chunk.
    std::vector<HwConstantUpdate> updates(301);
    const float afValues[4] = {1, 2, 3, 4};
    // The first field wraps at 200: updates 200 to 300 repeat the values 0 to 100. All 301 calls
    // are still expected below, so repeats are not merged.
    for (MUINT32 k = 0; k < updates.size(); ++k) updates[k] = {k % 200, 1, afValues, 0};
    p.queues[0] = {updates.data(), 301};
    HwConstantUpdate pixel = {3, 1, afValues, 0};
    p.queues[1] = {&pixel, 1};
    source.active[0] = source.active[1] = &p;
    std::vector<MUINT32> holds;
    Target().SetTrace(
        [](void* pv, HwStateTarget::Family e, MUINT32) {
            // The single pixel constant would otherwise add a 302nd entry and break the count.
            if (e == HwStateTarget::kVertexConstants)
                static_cast<std::vector<MUINT32>*>(pv)->push_back(DeviceLock::Holds());
        },
        &holds);
    Emitter().EmitProgramConstants();
    ASSERT_EQ(holds.size(), 301u);
    EXPECT_EQ(holds[0], holds[299]) << "the first 300 under one hold";
    EXPECT_NE(holds[299], holds[300]) << "the 301st under its own";
    // Emptied queues keep the next draw from sending the same updates again.
    EXPECT_EQ(p.queues[0].count, 0u);
    EXPECT_EQ(p.queues[1].count, 0u);
    EXPECT_EQ(p.uploads, 1u) << "one object for both stages uploads once";
    EXPECT_EQ(source.cleared, 1u);
    EXPECT_EQ(Target().Calls(HwStateTarget::kPixelConstants), 1u);
}

TEST_F(ProgramTest, NoActiveProgramOnlyClearsThePendingFlags) {
    Emitter().EmitProgramConstants();
    EXPECT_EQ(source.cleared, 1u);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace hwtest
