// A context whose hardware context cannot be made on the board: the display
// lists' video buffers are given up and the hardware context is tried once
// more; a second failure fails the context's creation and leaves nothing.
// Memory is short while a list buffer holds it: the allocator refuses the
// device's record on the render core as long as the geometry cache holds an
// object (or always, for the second failure).
#include <cstring>

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Lists/ListNodes.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_lists/BoardCore.h"
#include "testbed/glboard/BoardGL.h"

namespace listtest {
namespace {

// Refuses blocks of the device record's size while the geometry cache holds
// an object (bAlways: in every case); counts the refusals.
class ShortMemory : public IAllocator {
public:
    ShortMemory(IAllocator* poReal, bool bAlways) : real(poReal), always(bAlways) {}
    void* Alloc(MUINT32 uiSize) override {
        if (uiSize == DeviceRecordBytes() && (always || GeometryCache::Instance().Count() != 0)) {
            refusals += 1;
            return nullptr;
        }
        return real->Alloc(uiSize);
    }
    void Free(void* pv) override { real->Free(pv); }
    // The board's allocations of other forms pass through.
    void* AllocAligned(MUINT32 uiSize, MUINT32 uiAlignment) override { return real->AllocAligned(uiSize, uiAlignment); }
    void* AllocFill(MUINT32 uiSize, MUINT32 a, MUINT32 b) override { return real->AllocFill(uiSize, a, b); }
    void* AllocReserved(MUINT32 uiSize) override { return real->AllocReserved(uiSize); }
    void* AllocTagged(MUINT32 uiSize, MUINT32 p, MUINT32 t) override { return real->AllocTagged(uiSize, p, t); }
    void* AllocTaggedFill(MUINT32 uiSize, MUINT32 p, MUINT32 t, MUINT32 a, MUINT32 b) override {
        return real->AllocTaggedFill(uiSize, p, t, a, b);
    }
    void FreeAligned(void* pv) override { real->FreeAligned(pv); }
    IAllocator* real;
    bool always;
    MUINT32 refusals = 0;
};

// Where the list buffer was drawn from.
bool DrawBuffer(void* pv, GeometryBatch& b) {
    static_cast<std::vector<MUINT32>*>(pv)->push_back(b.GetBufferHandle());
    return true;
}

class ContextRetryTest : public ctxtest::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(board.Start());
        // One triangle of positions: a batch marked for video memory, whose
        // first draw allocates its list buffer on the board.
        std::memset(codes, attribslot::kAbsent, sizeof codes);
        codes[attribslot::kPosition] = 3;
        const GeometryGroup g{codes, glenum::TRIANGLES, 3, 1, 3, 0};
        storage.assign(GeometryBatch::NodeBytes(g, false) / 8 + 1, 0);
        MUINT8* w = reinterpret_cast<MUINT8*>(storage.data());
        batch = GeometryBatch::Create(g, &w, false, DlOpGeometryBatch);
        GeometryScan s(false);
        s.BeginBatch(batch);
        s.BeginPrimitive(glenum::TRIANGLES);
        for (MUINT32 v = 0; v < 3; ++v) {
            const GLfloat afVertex[3] = {GLfloat(v), GLfloat(v & 1), 0};
            MUINT32 auiNode[5] = {listnode::kVertex3f, listnode::Opcode(listnode::kVertex3f)};
            std::memcpy(auiNode + 2, afVertex, sizeof afVertex);
            s.Feed(auiNode);
        }
        s.FinishPrimitive();
        batch->m_bVideoMemory = true;
        ASSERT_TRUE(Draw()) << "drawn from its list buffer";
        handle = batch->GetBufferHandle();
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(ListBufferLive(handle));
        ASSERT_EQ(GeometryCache::Instance().Count(), 1u);
    }
    void TearDown() override {
        if (context != nullptr) tb::ICDDeleteContext(context);
        if (batch != nullptr) batch->OnListReleased();
    }
    bool Draw() { return DrawListBatch(batch, &sink, &DrawBuffer, &drawn); }
    GLContext* Create(bool bAlways, MUINT32* puiRefusals) {
        IAllocator* poReal = g_poAllocator;
        ShortMemory oShort(poReal, bAlways);
        g_poAllocator = &oShort;
        GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        g_poAllocator = poReal;
        *puiRefusals = oShort.refusals;
        return poContext;
    }

    BoardGL board;
    MUINT8 codes[attribslot::kCount];
    std::vector<MUINT64> storage;
    GeometryBatch* batch = nullptr;
    MUINT32 handle = 0;
    NullAttributeSink sink;
    std::vector<MUINT32> drawn;
    GLContext* context = nullptr;
};

TEST_F(ContextRetryTest, AFailedHardwareContextGivesTheListBuffersUpAndTriesOnceMore) {
    MUINT32 uiRefusals = 0;
    context = Create(false, &uiRefusals);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(uiRefusals, 1u) << "the first attempt failed, the second did not";
    EXPECT_NE(context->m_poDevice->CoreRecord(), nullptr) << "the device reaches the render core";
    EXPECT_FALSE(ListBufferLive(handle)) << "the list buffer was released on the board";
    EXPECT_EQ(batch->GetBufferHandle(), 0u);
    EXPECT_FALSE(batch->m_bBufferAllocated);
    EXPECT_EQ(GeometryCache::Instance().Count(), 0u);
    // The batch allocates again at its next draw and is drawn from the new buffer.
    ASSERT_TRUE(Draw());
    const MUINT32 uiAgain = batch->GetBufferHandle();
    EXPECT_NE(uiAgain, 0u);
    EXPECT_TRUE(ListBufferLive(uiAgain));
    EXPECT_EQ(drawn, (std::vector<MUINT32>{handle, uiAgain}));
}

TEST_F(ContextRetryTest, ASecondFailureFailsTheCreationAndLeavesNothing) {
    MUINT32 uiRefusals = 0;
    EXPECT_EQ(Create(true, &uiRefusals), nullptr);
    EXPECT_EQ(uiRefusals, 2u) << "one retry, no more";
    EXPECT_FALSE(ListBufferLive(handle));
    EXPECT_EQ(GeometryCache::Instance().Count(), 0u);
    EXPECT_EQ(WGLContextManager::Instance().Count(), 0u);
    EXPECT_EQ(Link().LiveSurfaces(), 0u);
    // With memory back, a context is made and reaches the render core.
    context = Create(false, &uiRefusals);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(uiRefusals, 0u);
    EXPECT_NE(context->m_poDevice->CoreRecord(), nullptr);
}

TEST_F(ContextRetryTest, AMadeHardwareContextLeavesTheListBuffersAlone) {
    context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context->m_poDevice->CoreRecord(), nullptr);
    EXPECT_TRUE(ListBufferLive(handle));
    EXPECT_EQ(batch->GetBufferHandle(), handle);
    EXPECT_EQ(GeometryCache::Instance().Count(), 1u);
}

}  // namespace
}  // namespace listtest
