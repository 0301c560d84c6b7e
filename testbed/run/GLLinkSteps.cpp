// r7v-run step of the GL device link: GLCoreLink brought up on the
// simulated board through LinuxServices; escapes create a 64x64 planar
// surface of FormatID 12, a mipmapped texture, a buffer object and a DMA
// buffer; the surface is locked, written and unlocked, read back as RGBA and
// BGRA; a copy whose destination box leaves the surface is clipped; a
// released render target stays bound nowhere. The link singleton comes up
// with its pseudo monitor; a GL DMA buffer mapped by lock and filled past
// its end takes fresh memory apart from what the engine reads; a draw with
// two destination passes goes out as two draws, decoded from board memory.
// Every allocation is given back at the end.
#include <cstdio>
#include <cstring>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "WDDM/Resources/RsTexture.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// The first vertex stream of the last pass that named any (the address,
// readable bytes and stride word of registers 0xD9 to 0xDB), buffer after
// buffer: a write of 0xD8 starts a pass's list with its element count. A
// looped program's first pass reads the application's vertices, its later
// passes name none; the loop may go on in the next buffer.
class StreamTracker {
public:
    void Start(const render::StreamDecoder& d) {
        m_poEvents = &d.Events();
        m_uiNext = 0;
    }
    // The stream named before byte offset `to` of the current buffer.
    std::array<MUINT32, 3> Before(MUINT32 to) {
        for (; m_uiNext < m_poEvents->size() && (*m_poEvents)[m_uiNext].offset < to; ++m_uiNext) {
            const render::Event& e = (*m_poEvents)[m_uiNext];
            if (e.kind != render::Event::Write) continue;
            if (e.reg == 0xD8) {
                m_uiCount = e.value;
                m_uiSeen = 0;
            } else if (e.reg >= 0xD9 && e.reg <= 0xDB && m_uiCount != 0 && m_uiSeen < 3) {
                m_aNamed[e.reg - 0xD9] = e.value;
                if (++m_uiSeen == 3) m_aStream = m_aNamed;
            }
        }
        return m_aStream;
    }

private:
    const std::vector<render::Event>* m_poEvents = nullptr;
    size_t m_uiNext = 0;
    MUINT32 m_uiCount = 0, m_uiSeen = 0;
    std::array<MUINT32, 3> m_aNamed{}, m_aStream{};
};

using namespace GlResourceDesc;

constexpr MUINT32 kPixel(MUINT32 x, MUINT32 y) { return 0xFF000000u | y << 8 | x; }

bool Surface(GLCoreLink& link, MUINT32 handle, MUINT32 w, MUINT32 h) {
    CQelOglEscCreateSurfaceResource e;
    const MUINT32 words[8] = {kFlagPlanar, 0, 0, 21, w, h, 0, 0};
    std::memcpy(e.auiCreate, words, sizeof words);
    e.uiHandle = handle;
    return RunEscape(link, e) == kGlStatusOk;
}

bool Write(GLCoreLink& link, MUINT32 handle, MUINT32 w, MUINT32 h, MUINT32 base) {
    CQelOglEscLockSurface lock;
    lock.uiHandle = handle;
    lock.bWrite = 1;
    if (RunEscape(link, lock) != kGlStatusOk) return false;
    for (MUINT32 y = 0; y < h; ++y)
        for (MUINT32 x = 0; x < w; ++x) {
            const MUINT32 v = base | kPixel(x, y);
            std::memcpy(static_cast<MUINT8*>(lock.pvData) + y * lock.uiRowPitch + 4 * x, &v, 4);
        }
    CQelOglEscUnlockSurface unlock;
    unlock.uiHandle = handle;
    return RunEscape(link, unlock) == kGlStatusOk;
}

// The link singleton over the device, a DMA buffer run past its end, and a
// draw of two destination passes decoded from board memory.
bool LinkDrawRoad(GLCoreLink& link, render::CountingCapture& capture, const render::RenderRoad::Memory& memory) {
    WGLICDLink& l = WGLICDLink::Instance();
    l.SetCoreLink(&link);
    bool ok = RenderCheck(l.Init() && l.MonitorCount() == 1 && l.GetPrimaryMonitor() == l.GetSecondMonitor(),
                          "the link singleton with one pseudo monitor");
    if (ok)
        std::printf("   link ready: display device \"%s\", %u monitor in group %u, DMA-buffer id %u\n",
                    l.DisplayDeviceName(), l.MonitorCount(), l.GetPrimaryMonitor()->m_uiGroup,
                    l.AllocateId(kIdDmaBuffer));
    GlDeviceRecord device;
    GlDrawRecordBatch batch;
    GLDmaBuffer dma;
    dma.Init();
    device.Init(&link);
    if (ok) {
        DeviceLockScope lock;
        ok = RenderCheck(link.InitDevice(&device.MainContext()) && device.AttachUploadRecord(&batch) == 1,
                         "the device record's render context current");
    }
    if (ok) {
        dma.SetKind(1);
        ok = RenderCheck(dma.Map(GLDmaBuffer::kMapByLock, 16384, 1) == 1, "a DMA buffer of 16 KiB mapped by lock");
    }
    if (ok) {
        MUINT8* old = dma.Start();
        RsDrawObject* r = link.FindResourceByHandle(dma.AllocationHandle());
        // The engine is still reading it: its tag lies ahead of the board's.
        r->StampTag(link.GetMainWriter()->GetNextTag() + (MUINT64(1) << 36), 0, 1);
        dma.Advance(16384 - 64);
        ok = dma.Reserve(128) == 1 && (dma.Start() + 16384 <= old || dma.Start() >= old + 16384);
        std::printf("   filled past its end: fresh memory %s the memory the engine reads, committed %u bytes\n",
                    ok ? "apart from" : "NOT apart from", static_cast<MUINT32>(dma.CommittedLimit() - dma.Start()));
        r->GetTagRecord()->SetTag(0, kDmaTagBoth, 1);
        ok = RenderCheck(ok, "fresh memory for a full DMA buffer");
    }
    dma.Release();
    // Two texture targets and a vertex buffer; one list entry, two passes.
    MUINT32 address = 0, size = 0;
    const MUINT32 target[8] = {0, 0, 2, 21, 64, 64, 1, 0};
    ok = ok && RenderCheck(link.CreateSurfaceResource(target, 11) == kGlStatusOk &&
                               link.CreateSurfaceResource(target, 12) == kGlStatusOk &&
                               link.AllocDmaBuffer(64 * 16, 1, 13, &address, &size) == kGlStatusOk &&
                               link.SetStreamSource(0, 13, 16, 0xFFFFFFFFu) == 1,
                           "two render targets and a vertex buffer");
    if (ok) {
        device.Context()->SetDrawInstance(1, 0);
        const DrawPass passes[2] = {{11, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}};
        device.Context()->SetRenderState(56, 7);
        ok = RenderCheck(device.SetFramebufferTargets(2, passes) == 1, "two destination passes");
        const MUINT32 list[] = {4, 1, 0, 6, kPrimitiveListEnd, 0};
        device.SubmitPrimitiveList(0, list);
        ok = ok && RenderCheck(!link.DeviceError() && device.Context()->RenderState(56) == 7,
                               "the draw ran once per pass, the saved states back");
        ok = ok && RenderCheck(link.Submit(device.Context()) == 1, "submitted");
        render::CapturedBuffer board;
        render::StreamDecoder d;
        ok = ok &&
             RenderCheck(!capture.submitted.empty() &&
                             render::ReadBackFromBoard(capture.submitted.back(), memory, &board) && d.Decode(board),
                         "the buffer read back from board memory decodes");
        if (ok) {
            MUINT32 draws = 0, exact = 0;
            for (const render::DrawPacket& p : d.Draws())
                if ((p.header & ~kPacketFetchFlag) == kPacketRange) {
                    std::printf("   pass %u: range %u-%u\n", ++draws, p.data[0], p.data[1]);
                    exact += p.data[0] == 0 && p.data[1] == 6;
                }
            // The last buffer holds the last destination pass's draw: a pass
            // per program of the pipeline (the vertex programs' passes that
            // hand each other their values, then the pixel program's), each
            // drawing the six vertices.
            ok = RenderCheck(draws >= 2 && exact == draws, "the six vertices drawn in every pass");
        }
    }
    for (MUINT32 h : {11u, 12u}) link.ReleaseSurfaceResource(h);
    link.ReleaseDmaBuffer(13);
    device.Free();
    l.Teardown();
    l.SetCoreLink(nullptr);
    return ok;
}

bool LinkSteps(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
               const render::RenderRoad::Memory& memory) {
    bool ok = true;
    {
        DeviceLockScope lock;
        ok = RenderCheck(link.InitDevice(&context), "the link brings the device up");
    }
    if (ok)
        std::printf("   device up: GL side %u, level %u, render context current\n", link.IsGLSide(),
                    link.DeviceOptions()->Word(0));
    ok = ok &&
         RenderCheck(Surface(link, 1, 64, 64) && Surface(link, 2, 64, 64), "two 64x64 planar surfaces, FormatID 12");
    CQelOglEscCreateSurfaceResource tex;
    const MUINT32 words[8] = {kFlagMipmapped, 0, 2, 21, 64, 64, 1, 6};
    std::memcpy(tex.auiCreate, words, sizeof words);
    tex.uiHandle = 3;
    ok = ok && RenderCheck(RunEscape(link, tex) == kGlStatusOk, "a texture of seven levels");
    const MUINT32 data[64] = {};
    CQelOglEscBufferAlloc buffer;
    buffer.uiSize = sizeof data;
    buffer.pvData = data;
    buffer.uiUsage = 1;
    buffer.uiHandle = 4;
    CQelOglEscDmaBufferAlloc dma;
    dma.uiSize = 65536;
    dma.uiUsage = 1;
    dma.uiHandle = 5;
    ok = ok && RenderCheck(RunEscape(link, buffer) == kGlStatusOk && RunEscape(link, dma) == kGlStatusOk,
                           "a buffer object and a DMA buffer");
    if (ok) std::printf("   DMA buffer of %u bytes at board address 0x%X\n", dma.uiResultSize, dma.uiAddress);
    ok = ok && RenderCheck(Write(link, 1, 64, 64, 0) && Write(link, 2, 64, 64, 0x00110000u), "lock, write, unlock");
    if (ok) {
        MUINT32 rgba = 0, bgra = 0;
        CQelOglEscPixelBlit e;
        e.oRequest = GlReadRequest{1, &rgba, 1, {0, 3, 0}, 0x1908, 5, 63 - 7, 6, 64 - 7, 0};
        ok = RunEscape(link, e) == kGlStatusOk;
        e.oRequest.uiGlFormat = 0x80E1;
        e.oRequest.pvDestination = &bgra;
        ok = ok && RunEscape(link, e) == kGlStatusOk;
        std::printf("   pixel (5, 7) read back: RGBA %08X, BGRA %08X (written %08X)\n", rgba, bgra, kPixel(5, 7));
        ok = RenderCheck(ok && bgra == kPixel(5, 7) && rgba == 0xFF050700u, "read back in both pixel orders");
    }
    if (ok) {
        // The clipping of a copy whose destination box leaves the surface;
        // the engine copy between planar surfaces comes with the blit engine.
        GlCopyRequest q{1, 2, {0, 0, 0, 32, 32, 1}, {48, 8, 0, 80, 40, 1}};
        Rect32 from{}, to{};
        ok = RenderCheck(ClipSurfaceCopy(q, 64, 64, 64, 64, &from, &to) && to == (Rect32{48, 8, 64, 40}) &&
                             from == (Rect32{0, 0, 16, 32}),
                         "a 32x32 copy to (48, 8) lands as 16x32");
        std::printf("   copy of (0, 0)-(32, 32) to (48, 8): source (%d, %d)-(%d, %d) lands at (%d, %d)-(%d, %d)\n",
                    from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom);
        ok = ok && RenderCheck(link.Submit(&context) == 1, "the context's command buffer submitted");
    }
    if (ok) {
        // An accumulation buffer (a planar surface of half floats) cleared by
        // the engine in a rectangle; its lock reads the fill.
        const MUINT32 accum[8] = {kFlagPlanar, 0, 1, 103, 16, 8, 0, 0};
        const float value[4] = {0.5f, -0.25f, 1.0f, 0.0f};
        const MINT32 rect[4] = {2, 1, 40, 3};
        ok = RenderCheck(link.CreateSurfaceResource(accum, 6) == kGlStatusOk &&
                             link.ClearSurfaceRects(0, value, 6, 1, rect) == 1 && link.Submit(&context) == 1,
                         "an accumulation buffer cleared in a rectangle");
        GlLockResult r{};
        MUINT16 in[4] = {}, out[4] = {};
        if (ok && link.LockSurface(6, 0, 0, nullptr, 0, &r) == kGlStatusOk) {
            std::memcpy(in, static_cast<const MUINT8*>(r.pvData) + 2 * r.uiRowPitch + 8 * 15, 8);
            std::memcpy(out, static_cast<const MUINT8*>(r.pvData) + 5 * r.uiRowPitch + 8 * 15, 8);
            link.UnlockSurface(6, 0, 0);
        }
        std::printf("   accumulation pixel (15, 2): %04X %04X %04X %04X, (15, 5): %04X %04X %04X %04X\n", in[0], in[1],
                    in[2], in[3], out[0], out[1], out[2], out[3]);
        ok = RenderCheck(ok && in[0] == 0x3800 && in[1] == 0xB400 && in[2] == 0x3C00 && out[0] == 0,
                         "the accumulation fill read back through the buffer's lock");
        CQelOglEscReleaseResource a(6);
        RunEscape(link, a);
    }
    ok = ok && RenderCheck(link.SetRenderTarget(0, 2, 0, 0) == 1, "surface 2 bound as render target");
    RsDrawObject* target = link.FindSurfaceByHandle(2);
    CQelOglEscReleaseResource release(2);
    ok = ok && RenderCheck(RunEscape(link, release) == kGlStatusOk && !link.IsBound(kSlotRenderTarget, target, 0) &&
                               context.Main()->apTarget[0] == nullptr,
                           "the released render target is bound nowhere");
    for (MUINT32 h : {1u, 3u}) {
        CQelOglEscReleaseResource r(h);
        RunEscape(link, r);
    }
    CQelOglEscBufferRelease b(4);
    CQelOglEscDmaBufferRelease d(5);
    RunEscape(link, b);
    RunEscape(link, d);
    ok = ok && LinkDrawRoad(link, capture, memory);
    link.RemoveContext(&context);
    return ok;
}

}  // namespace

bool SubmitAndDecode(GLCoreLink& link, render::CountingCapture& capture, const render::RenderRoad::Memory& memory,
                     BoardSubmission* pOut, size_t uiFrom) {
    const size_t before = capture.submitted.size();
    // A buffer that holds nothing new is not submitted: the context's work
    // went out with the last submission, which is decoded then.
    const bool bSubmitted = link.Submit(link.CurrentContext()) == 1;
    const size_t after = capture.submitted.size();
    if (!RenderCheck(bSubmitted && (after == before + 1 || (after == before && before != 0)),
                     "the command buffer submitted"))
        return false;
    *pOut = BoardSubmission{};
    render::FetchDrawFilter passes;
    StreamTracker streams;
    size_t first = uiFrom < before ? uiFrom : before;
    if (first == after) --first;
    for (size_t i = first; i < capture.submitted.size(); ++i) {
        // The last submission is read back from board memory; the earlier
        // ones' memory may hold later commands by now: they are decoded as
        // the services received them.
        render::CapturedBuffer board;
        render::StreamDecoder d;
        const bool bLast = i + 1 == capture.submitted.size();
        const bool bRead = !bLast || render::ReadBackFromBoard(capture.submitted[i], memory, &board);
        if (!RenderCheck(bRead && d.Decode(bLast ? board : capture.submitted[i]),
                         "the buffer read back from board memory decodes"))
            return false;
        pOut->packets += d.Packets();
        // A draw runs once per pass of its programs: its draws of the
        // application's vertices, once each, are counted apart.
        streams.Start(d);
        for (const render::DrawPacket& p : passes.Take(d)) {
            const MUINT32 op = p.header & ~kPacketFetchFlag;
            if (op == kPacketRange) {
                pOut->drawnRanges.push_back({p.data.size() > 0 ? p.data[0] : 0, p.data.size() > 1 ? p.data[1] : 0});
                pOut->drawnStreams.push_back(streams.Before(p.offset));
            }
            if (op == kPacketIndex16 || op == kPacketIndex32) pOut->drawnIndexed += 1;
        }
        for (const render::DrawPacket& p : d.Draws()) {
            const MUINT32 op = p.header & ~kPacketFetchFlag;
            if (op == kPacketRange) {
                pOut->ranges.push_back({p.data.size() > 0 ? p.data[0] : 0, p.data.size() > 1 ? p.data[1] : 0});
                std::map<MUINT8, MUINT32> registers;
                for (const render::Event& e : d.Events())
                    if (e.kind == render::Event::Write && e.offset < p.offset) registers[e.reg] = e.value;
                pOut->rangeRegisters.push_back(std::move(registers));
            }
            if (op == kPacketIndex16 || op == kPacketIndex32) pOut->indexed += 1;
        }
        // A write of 0x70 + u opens texture unit u; its surface address (0x78)
        // and the words after it follow until a register that is not a unit's.
        bool bUnitOpen = false;
        for (const render::Event& e : d.Events()) {
            if (e.kind != render::Event::Write) continue;
            pOut->writes += 1;
            pOut->lastWrites[e.reg] = e.value;
            if (bUnitOpen && e.reg == 0x78) {
                pOut->unitSurfaces.push_back(e.value);
            }
            bUnitOpen =
                (e.reg >= 0x70 && e.reg <= 0x73) ||
                (bUnitOpen && (e.reg == 0x78 || e.reg == 0x79 || e.reg == 0x7A || e.reg == 0x7C || e.reg == 0x7D));
        }
        // Unit 0's sampling words in the buffer read back: unit 0 is the
        // bank's low two bits (the unit-select word); a pixel program's pass
        // selects the auxiliary bank with the top bit of its set-up mode.
        if (bLast)
            for (const render::Event& e : d.Writes(0x7C))
                if ((e.bank & 3) == 0) pOut->samplingWords.push_back(e.value);
    }
    return true;
}

GLRoadLink::GLRoadLink(GLCoreLink& link, RsContext* poCoreContext) : m_oLink(link) {
    WGLICDLink& l = WGLICDLink::Instance();
    l.SetCoreLink(&link);
    bool ok = RenderCheck(l.Init() == 1, "the link singleton");
    if (poCoreContext == nullptr) {
        m_poRecord = new GlDeviceRecord;
        m_poBatch = new GlDrawRecordBatch;
        m_poRecord->Init(&link);
    }
    if (ok) {
        DeviceLockScope lock;
        ok = m_poRecord != nullptr ? RenderCheck(link.InitDevice(&m_poRecord->MainContext()) &&
                                                     m_poRecord->AttachUploadRecord(m_poBatch) == 1,
                                                 "the device record's render context current")
                                   : RenderCheck(link.InitDevice(poCoreContext), "the link's render core");
    }
    const MUINT32 target[8] = {0, 0, 2, 21, 64, 64, 1, 0};
    ok = ok && RenderCheck(link.CreateSurfaceResource(target, kTarget) == kGlStatusOk, "a 64x64 render target");
    if (ok && m_poRecord != nullptr) ok = RenderCheck(BindTarget(*m_poRecord), "the target bound");
    for (GLDmaBuffer* b : {&vertices, &mirror, &list, &indices}) {
        b->Init();
        b->SetKind(1);
    }
    // The vertex buffer where the GL side's buffer sets place theirs, in
    // board memory, so that the board reads the vertices where they lie.
    constexpr MUINT32 kSystemMemory = 2;
    m_bReady =
        ok && RenderCheck(vertices.Map(kBufferSetVertices.usage, 1u << 20, 1) == 1 &&
                              list.Map(kSystemMemory, 1u << 18, 1) == 1 && indices.Map(kSystemMemory, 1u << 18, 1) == 1,
                          "a 1 MiB vertex DMA buffer in board memory, 256 KiB list and index buffers");
}

GLRoadLink::~GLRoadLink() {
    vertices.Release();
    list.Release();
    indices.Release();
    m_oLink.ReleaseSurfaceResource(kTarget);
    if (m_poRecord != nullptr) m_poRecord->Free();
    WGLICDLink& l = WGLICDLink::Instance();
    l.Teardown();
    l.SetCoreLink(nullptr);
    delete m_poRecord;
    delete m_poBatch;
}

bool GLRoadLink::BindTarget(GlDeviceRecord& oRecord) {
    oRecord.Context()->SetDrawInstance(1, 0);
    const DrawPass one{kTarget, 0, 0, 0, 0, 0};
    return oRecord.SetFramebufferTargets(1, &one) == 1;
}

bool RunOnCoreLink(RunServices* services, const render::RenderRoad::Memory& memory, CoreLinkBody body) {
    if (!RenderCheck(services->AcquireDrawingBuffer(), "the drawing buffer")) return false;
    const MUINT32 before = services->LiveAllocations();
    bool ok = true;
    {
        render::CountingCapture capture(services);
        RsContext context;
        GLCoreLink link;
        link.SetServices(&capture);
        ok = body(link, context, capture, memory);
    }
    const MUINT32 after = services->LiveAllocations();
    services->ReleaseDrawingBuffer();
    std::printf("   allocations: %u before the link, %u after its shutdown\n", before, after);
    return RenderCheck(ok && after == before, "every allocation given back");
}

bool RunGLDeviceLink() { return RunOnCoreLinkBoard<LinkSteps>(); }

}  // namespace tb
