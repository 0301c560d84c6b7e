// Geometry batches in video memory on the simulated board: the first draw
// of a batch marked for it sends one allocation escape (a list buffer of the
// batch's vertices and primitives under an id of the list-buffer pool),
// later draws reuse it; the geometry cache gives every buffer up under
// memory pressure and the next draw allocates again; a failed allocation
// returns the id and leaves the batch replayed; the list going away sends
// one release escape.
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "tests/gl_link/LinkRoad.h"

namespace listgeo {
namespace {

using rsroad::Mode;

std::vector<MUINT32> Bits(std::initializer_list<GLfloat> values) {
    std::vector<MUINT32> w;
    for (GLfloat f : values) {
        MUINT32 ui;
        memcpy(&ui, &f, 4);
        w.push_back(ui);
    }
    return w;
}

// A sink that keeps the three floats of every vector call (the batch here
// carries a three-float colour only).
class ColorSink : public AttributeSinkTable {
public:
    ColorSink() {
        Clear();
        FillSinkEntries<ColorSink>(*this);
    }
    template <class... A>
    void Handle(A... args) {
        if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, const GLfloat*> && ...)) {
            const GLfloat* p = (args, ...);
            colors.push_back({p[0], p[1], p[2]});
        } else {
            others += 1;
        }
    }
    std::vector<std::vector<GLfloat>> colors;
    MUINT32 others = 0;
};

// What the vertex path's draw from a list buffer was given.
struct Device {
    static bool Draw(void* pv, GeometryBatch& b) {
        static_cast<Device*>(pv)->handles.push_back(b.GetBufferHandle());
        return true;
    }
    std::vector<MUINT32> handles;
};

class VideoMemory : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        if (batch != nullptr) batch->OnListReleased();
        batch = nullptr;
        if (link != nullptr) {
            WGLICDLink::Instance().Teardown();
            WGLICDLink::Instance().SetCoreLink(nullptr);
        }
        EndLink();
    }
    void SetUp() override {
        LinkRoad::SetUp();
        if (HasFatalFailure()) return;
        StartLink();
        if (HasFatalFailure()) return;
        WGLICDLink::Instance().SetCoreLink(link);
        ASSERT_TRUE(WGLICDLink::Instance().Init());
        // Two triangles of position and colour: 6 records of 28 bytes.
        memset(codes, attribslot::kAbsent, sizeof codes);
        codes[attribslot::kPosition] = 3;
        codes[attribslot::kColor] = 2;
        const GeometryGroup g{codes, glenum::TRIANGLES, 3, 2, 6, 0};
        storage.assign(GeometryBatch::NodeBytes(g, false) / 8 + 1, 0);
        MUINT8* w = reinterpret_cast<MUINT8*>(storage.data());
        batch = GeometryBatch::Create(g, &w, false, DlOpGeometryBatch);
        GeometryScan s(false);
        s.BeginBatch(batch);
        for (MUINT32 p = 0; p < 2; ++p) {
            s.BeginPrimitive(glenum::TRIANGLES);
            for (MUINT32 v = 0; v < 3; ++v) {
                const GLfloat c = static_cast<GLfloat>(3 * p + v);
                Feed(s, listnode::kColor3f, Bits({c, 0, 0}));
                Feed(s, listnode::kVertex3f, Bits({c, 1, 0}));
            }
            s.FinishPrimitive();
        }
        batch->m_bVideoMemory = true;
    }
    static void Feed(GeometryScan& s, MUINT32 uiHeader, std::vector<MUINT32> payload) {
        std::vector<MUINT32> node = {uiHeader, listnode::Opcode(uiHeader)};
        node.insert(node.end(), payload.begin(), payload.end());
        s.Feed(node.data());
    }
    bool Draw() { return DrawListBatch(batch, &sink, &Device::Draw, &device); }

    MUINT8 codes[attribslot::kCount];
    std::vector<MUINT64> storage;
    GeometryBatch* batch = nullptr;
    ColorSink sink;
    Device device;
};

TEST_P(VideoMemory, OneAllocationServesEveryDraw) {
    ASSERT_TRUE(Draw());
    const MUINT32 uiHandle = batch->GetBufferHandle();
    ASSERT_NE(uiHandle, 0u);
    DlListBuffer* b = link->GetListBuffer(uiHandle);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->VertexCount(), 6u);
    EXPECT_EQ(b->Stride(), 28u);
    // The two triangle entries share one (first, end) range.
    EXPECT_EQ(std::vector<MUINT32>(b->MergedList(), b->MergedList() + b->MergedWords()),
              (std::vector<MUINT32>{glenum::TRIANGLES, 1, 0, 6, DlListBuffer::kListEnd, 0}));
    EXPECT_TRUE(GeometryCache::Instance().Contains(batch));
    EXPECT_TRUE(Draw());
    EXPECT_TRUE(Draw());
    EXPECT_EQ(link->GetListBuffer(uiHandle), b) << "no second allocation";
    EXPECT_EQ(device.handles, (std::vector<MUINT32>{uiHandle, uiHandle, uiHandle}));
    EXPECT_EQ(GeometryCache::Instance().Count(), 1u);
    // After each draw the current colour is the last vertex's.
    EXPECT_EQ(sink.colors, (std::vector<std::vector<GLfloat>>(3, {5, 0, 0})));
    EXPECT_EQ(sink.others, 0u);
}

TEST_P(VideoMemory, ReleaseAllGivesTheBufferUpAndTheNextDrawAllocatesAgain) {
    ASSERT_TRUE(Draw());
    const MUINT32 uiHandle = batch->GetBufferHandle();
    GeometryCache::Instance().ReleaseAll();
    EXPECT_EQ(link->GetListBuffer(uiHandle), nullptr) << "one release escape";
    EXPECT_FALSE(GeometryCache::Instance().Contains(batch));
    EXPECT_EQ(batch->GetBufferHandle(), 0u);
    EXPECT_TRUE(batch->m_bNeedsAllocation);
    EXPECT_TRUE(Draw());
    ASSERT_NE(batch->GetBufferHandle(), 0u);
    EXPECT_NE(link->GetListBuffer(batch->GetBufferHandle()), nullptr);
    EXPECT_EQ(GeometryCache::Instance().Count(), 1u);
}

TEST_P(VideoMemory, AFailedAllocationReturnsTheIdAndReplaysForGood) {
    // The id the pool hands out next already has a list buffer: the escape fails.
    WGLICDLink& l = WGLICDLink::Instance();
    const MUINT32 uiNext = l.AllocateId(kIdListBuffer);
    l.FreeId(kIdListBuffer, uiNext);
    const std::vector<DlPrimitive> prims = {{0, glenum::TRIANGLES, 0, 3}};
    const GLfloat afVertices[12] = {};
    ASSERT_EQ(link->AllocListBuffer({1, prims.data(), 3, 16, afVertices, uiNext, 0, 0}, uiNext), 0u);
    DlListBuffer* poOther = link->GetListBuffer(uiNext);
    EXPECT_FALSE(Draw()) << "replayed";
    EXPECT_EQ(batch->GetBufferHandle(), 0u);
    EXPECT_FALSE(batch->m_bBufferAllocated);
    EXPECT_FALSE(batch->m_bNeedsAllocation) << "no further attempt";
    EXPECT_FALSE(GeometryCache::Instance().Contains(batch));
    EXPECT_EQ(link->GetListBuffer(uiNext), poOther);
    EXPECT_EQ(sink.colors.size(), 6u) << "every vertex replayed";
    EXPECT_EQ(l.AllocateId(kIdListBuffer), uiNext) << "the id went back to the pool";
    l.FreeId(kIdListBuffer, uiNext);
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(device.handles.empty());
    EXPECT_EQ(link->ReleaseListBuffer(uiNext), 0u);
}

TEST_P(VideoMemory, TheListGoingAwaySendsOneReleaseEscape) {
    ASSERT_TRUE(Draw());
    const MUINT32 uiHandle = batch->GetBufferHandle();
    DisplayList* poList = MNew<DisplayList>();
    ASSERT_TRUE(poList->AttachObject(batch));
    MDelete(poList);  // its batch is told
    batch = nullptr;
    EXPECT_EQ(link->GetListBuffer(uiHandle), nullptr);
    EXPECT_EQ(GeometryCache::Instance().Count(), 0u) << "no registration left";
    WGLICDLink& l = WGLICDLink::Instance();
    EXPECT_EQ(l.AllocateId(kIdListBuffer), uiHandle) << "the id is free again";
    l.FreeId(kIdListBuffer, uiHandle);
}

INSTANTIATE_TEST_SUITE_P(Direct, VideoMemory, ::testing::Values(Mode::Direct), rsroad::ModeName);

}  // namespace
}  // namespace listgeo
