/*
 * Runs a core link on the simulated board and turns the command buffers it submits into draw
 * packets that tests can compare. Start puts a counting capture in front of the caller's services,
 * brings the link and its device record up on it, and makes the target and the DMA buffers. A
 * submission through the link then adds a buffer to the capture, and SubmitAndReadDraws decodes
 * what has gathered since a stored read position. The lookups by handle take the device lock
 * themselves and answer null, zero, false or empty when the handle finds nothing. Start has to
 * succeed before Device or the submitting methods are used.
 */
#include "gl_vertex/BoardVertexLink.h"

#include <gtest/gtest.h>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "shader/program/ShaderStore.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"

namespace {
constexpr MUINT32 kTarget = 1, kSystemMemory = 2;
}

struct BoardVertexLink::State {
    LinuxServices* services;
    tb::render::RenderRoad::Memory memory;
    std::unique_ptr<tb::render::CountingCapture> capture;
    GLCoreLink* link = nullptr;
    GlDeviceRecord record;
    GlDrawRecordBatch batch;
    std::unique_ptr<LinkVertexBufferDevice> device;
    // Set once AcquireDrawingBuffer has succeeded, so that the destructor gives back a drawing
    // buffer only when Start really got one.
    bool drawingBuffer = false;
    size_t read = 0;                     // submitted buffers already read
    tb::render::FetchDrawFilter passes;  // draws of the application's vertices, once each
};

BoardVertexLink::BoardVertexLink(LinuxServices* poServices, tb::render::RenderRoad::Memory oMemory)
    : m(std::make_unique<State>()) {
    m->services = poServices;
    m->memory = std::move(oMemory);
}

// Undoes Start from the top down: the DMA buffers, the record and the target go while the link
// still exists, then the process-wide link is torn down and forgets the core link before that is
// deleted. A Start that failed before making the link leaves just the drawing buffer and the
// capture to end.
BoardVertexLink::~BoardVertexLink() {
    if (m->link != nullptr) {
        vertices.Release();
        list.Release();
        indices.Release();
        m->record.Free();
        m->link->ReleaseSurfaceResource(kTarget);
        WGLICDLink::Instance().Teardown();
        WGLICDLink::Instance().SetCoreLink(nullptr);
        delete m->link;
    }
    if (m->drawingBuffer) m->services->ReleaseDrawingBuffer();
    // The link was given the capture as its services, so the capture has to outlive the link.
    m->capture.reset();
}

bool BoardVertexLink::Start() {
    // The ASSERT macros return from the function they stand in and need it to return void, so the
    // steps sit in a lambda and the outer function turns a fatal failure into false.
    [&] {
        ASSERT_TRUE(m->services->AcquireDrawingBuffer());
        m->drawingBuffer = true;
        m->capture.reset(MNew<tb::render::CountingCapture>(m->services));
        m->link = MNew<GLCoreLink>();
        ASSERT_NE(m->link, nullptr);
        m->link->SetServices(m->capture.get());
        m->record.Init(m->link);
        {
            DeviceLockScope lock;
            ASSERT_TRUE(m->link->InitDevice(&m->record.MainContext()));
        }
        WGLICDLink::Instance().SetCoreLink(m->link);
        ASSERT_TRUE(WGLICDLink::Instance().Init());
        ASSERT_EQ(m->record.AttachUploadRecord(&m->batch), 1u);
        const MUINT32 words[8] = {0, 0, 2, 21, 64, 64, 1, 0};
        ASSERT_EQ(m->link->CreateSurfaceResource(words, kTarget), kGlStatusOk);
        m->record.Context()->SetDrawInstance(1, 0);
        const DrawPass one{kTarget, 0, 0, 0, 0, 0};
        ASSERT_EQ(m->record.SetFramebufferTargets(1, &one), 1u);
        // All four are initialised, but three are mapped below: vertices with 1u << 20 (1048576),
        // list and indices with 1u << 18 (262144).
        for (GLDmaBuffer* b : {&vertices, &mirror, &list, &indices}) {
            b->Init();
            b->SetKind(1);
        }
        ASSERT_EQ(vertices.Map(kBufferSetVertices.usage, 1u << 20, 1), 1u);
        ASSERT_EQ(list.Map(kSystemMemory, 1u << 18, 1), 1u);
        ASSERT_EQ(indices.Map(kSystemMemory, 1u << 18, 1), 1u);
        m->device = std::make_unique<LinkVertexBufferDevice>(m->link, &m->record);
        m->device->SetVertexSource(&vertices, 0);
        // Whatever was submitted during the bring-up counts as read, so the first
        // SubmitAndReadDraws does not return it.
        m->read = m->capture->submitted.size();
    }();
    return !::testing::Test::HasFatalFailure();
}

bool BoardVertexLink::DrawToTarget(GlDeviceRecord* poRecord) {
    if (poRecord == nullptr) return false;
    DeviceLockScope lock;
    // The same instance and target calls that Start makes on its own record.
    poRecord->Context()->SetDrawInstance(1, 0);
    const DrawPass one{kTarget, 0, 0, 0, 0, 0};
    return poRecord->SetFramebufferTargets(1, &one) == 1;
}

VertexBufferDevice* BoardVertexLink::Device() { return m->device.get(); }

MUINT32 BoardVertexLink::DmaResourceBytes(GLCoreLink* poDevice, MUINT32 uiHandle) {
    DeviceLockScope lock;
    RsDrawObject* r = poDevice != nullptr ? poDevice->FindResourceByHandle(uiHandle) : nullptr;
    return r != nullptr ? r->GetSize() : 0;
}

bool BoardVertexLink::KeepsMapping(GLCoreLink* poDevice, MUINT32 uiHandle) {
    DeviceLockScope lock;
    RsDrawObject* r = poDevice != nullptr ? poDevice->FindResourceByHandle(uiHandle) : nullptr;
    // False also stands for a missing device, an unknown handle and a resource without a stream.
    return r != nullptr && r->Stream() != nullptr && r->Stream()->IsKeptLocked();
}

const MUINT8* BoardVertexLink::DmaBytesOnBoard(MUINT32 uiHandle, MUINT32 uiOffset, MUINT32 uiBytes) {
    DeviceLockScope lock;
    RsDrawObject* r = m->link != nullptr ? m->link->FindResourceByHandle(uiHandle) : nullptr;
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (r == nullptr || !r->GetAddress(0, &a)) return nullptr;
    // The address is summed in 64 bits so that an overflow shows instead of wrapping. In the
    // indirect case the target field holds a pointer to a pair: with a record base of 0x1000, a
    // pair offset of 0x200, a field of 0x10 and uiOffset 4, the result is 0x1214.
    MUINT64 at = 0;
    if (a.Kind() == kSurfAddrResource && a.Record() != nullptr) {
        at = MUINT64(a.Record()->m_uiBaseAddress) + a.Field();
    } else if (a.Kind() == kSurfAddrIndirect) {
        const SurfaceAddressPair* p = reinterpret_cast<const SurfaceAddressPair*>(a.m_uTarget);
        if (p == nullptr || p->m_poRecord == nullptr) return nullptr;
        at = MUINT64(p->m_poRecord->m_uiBaseAddress) + p->m_uiOffset + a.Field();
    } else {
        return nullptr;
    }
    at += uiOffset;
    // The end must fit in 32 bits before the cast narrows the start: from 0xFFFFFFF0, 15 bytes are
    // accepted and 16 give null.
    return at + uiBytes <= 0xFFFFFFFFu ? m->memory(static_cast<MUINT32>(at), uiBytes) : nullptr;
}

bool BoardVertexLink::SameDmaResource(GLCoreLink* poA, GLCoreLink* poB, MUINT32 uiHandle) {
    DeviceLockScope lock;
    // Compares pointers, so a handle that neither device knows gives true as well. Both devices
    // must be non-null.
    return poA->FindResourceByHandle(uiHandle) == poB->FindResourceByHandle(uiHandle);
}

// Having no link counts as an error, so this is true before Start.
bool BoardVertexLink::DeviceError() const { return m->link == nullptr || m->link->DeviceError(); }

std::vector<std::vector<MUINT32>> BoardVertexLink::SubmitAndReadRanges(RsContext* poContext) {
    std::vector<std::vector<MUINT32>> out;
    // The fetch flag is masked out of the header before the compare, and the header is then
    // dropped: {header, 0, 3} becomes {0, 3}.
    for (std::vector<MUINT32>& p : SubmitAndReadDraws(poContext))
        if ((p[0] & ~kPacketFetchFlag) == kPacketRange) out.emplace_back(p.begin() + 1, p.end());
    return out;
}

std::vector<std::vector<MUINT32>> BoardVertexLink::SubmitAndReadDraws(RsContext* poContext) {
    std::vector<std::vector<MUINT32>> out;
    const size_t before = m->capture->submitted.size();
    EXPECT_EQ(m->link->Submit(poContext != nullptr ? poContext : m->record.Context()), 1u);
    // A submission has to add exactly one buffer. Otherwise the result is empty and the read
    // position stays, leaving those buffers to the next call.
    if (m->capture->submitted.size() != before + 1) return out;
    // Every buffer submitted since the last read (a long draw fills more
    // than one): the earlier ones as they were handed over, since board
    // memory has taken later buffers in their place; this submission read
    // back from board memory.
    const size_t last = m->capture->submitted.size() - 1;
    // With read at 3 and six buffers submitted, last is 5: buffers 3 and 4 come from the capture
    // and 5 from board memory.
    for (size_t i = m->read < last ? m->read : last; i <= last; ++i) {
        tb::render::CapturedBuffer board;
        tb::render::StreamDecoder d;
        if (i == last) {
            EXPECT_TRUE(tb::render::ReadBackFromBoard(m->capture->submitted[i], m->memory, &board));
        } else {
            board = m->capture->submitted[i];
        }
        EXPECT_TRUE(d.Decode(board)) << d.Error();
        // One filter lives as long as the link and sees the buffers in submission order, so its
        // state carries over from buffer to buffer and from call to call.
        for (const tb::render::DrawPacket& p : m->passes.Take(d)) {
            std::vector<MUINT32> w{p.header};
            w.insert(w.end(), p.data.begin(), p.data.end());
            out.push_back(std::move(w));
        }
    }
    m->read = m->capture->submitted.size();
    return out;
}

std::vector<MUINT8> BoardVertexLink::ReadBuffer(MUINT32 uiHandle) {
    std::vector<MUINT8> out;
    DeviceLockScope lock;
    RsDrawObject* r = m->link != nullptr ? m->link->FindBufferByHandle(uiHandle) : nullptr;
    if (r == nullptr) return out;
    RsDrawLock l{0, 0, r->GetSize(), nullptr, 0};
    if (r->Lock(&l) != 1) return out;
    // The bytes are copied out before Unlock, as the locked pointer is not to be used after it.
    out.assign(static_cast<const MUINT8*>(l.pvData), static_cast<const MUINT8*>(l.pvData) + r->GetSize());
    r->Unlock();
    return out;
}

const MUINT8* BoardVertexLink::BoardMemory(MUINT32 uiAddress, MUINT32 uiBytes) { return m->memory(uiAddress, uiBytes); }

bool BoardVertexLink::ReadListDraw(MUINT32 uiListBuffer, RsContext* poShaderContext, ListDraw* poOut) {
    DeviceLockScope lock;
    DlListBuffer* b = m->link != nullptr ? m->link->GetListBuffer(uiListBuffer) : nullptr;
    if (b == nullptr || b->Resource() == nullptr || b->MergedList() == nullptr || poShaderContext == nullptr)
        return false;
    RsDrawObject* r = b->Resource();
    RsDrawLock l{0, 0, r->GetSize(), nullptr, 0};
    if (r->Lock(&l) != 1) return false;
    poOut->vertices.assign(static_cast<const MUINT8*>(l.pvData), static_cast<const MUINT8*>(l.pvData) + r->GetSize());
    r->Unlock();
    poOut->stride = b->Stride();
    poOut->list.assign(b->MergedList(), b->MergedList() + b->MergedWords());
    poOut->elements = ShaderElements(poShaderContext);
    // By now vertices, stride and list are filled, so false here means that the current vertex
    // shader gave no elements, not that poOut is untouched.
    return !poOut->elements.empty();
}

std::vector<MUINT64> BoardVertexLink::ShaderElements(RsContext* poContext) {
    // Goes from the context through its holder to the shader store, then looks up the current
    // vertex shader there. A gap at any step gives an empty vector.
    ShaderStore* s = poContext != nullptr && poContext->Holder() != nullptr ? poContext->Holder()->Store() : nullptr;
    bool found = false;
    const ShaderObject* o = s != nullptr ? s->FindShaderObject(poContext->Vertex()->uiShader, &found) : nullptr;
    if (o == nullptr || o->pullElements == nullptr) return {};
    return std::vector<MUINT64>(o->pullElements, o->pullElements + o->uiElementCount);
}
