// r7v-run step of a display list on the board: the back end's textured,
// lit quad drawn at once, then the quad and a glDrawPixels compiled into a
// list under the tracking option that keeps batches in video memory and
// called three times through the GL entry points. The first call rebuilds
// the list into a geometry batch (replayed) and gives the DrawPixels node its
// cache record, in which the pixel engine keeps the converted image; the
// second makes the batch's list buffer (one allocation escape) and draws
// from it, the third draws from it again. Each call's command buffer is
// submitted, read back from board memory and decoded; the render context
// holds the immediate draw's state with the list buffer as stream 0, whose
// vertices are read back from board memory at its address, and the image is
// drawn from the surface kept in the node's record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsDrawLink.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/PacketDecode.h"
#include "testbed/run/ListRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
    MUINT32 firstHandle = 0;
    const void* pixelSurface = nullptr;
    size_t from = 0;                           // the first submission not decoded yet
    std::map<MUINT8, MUINT32> immediate = {};  // the immediate quad's registers at its range draw
    BoardPrograms immediatePrograms = {};      // its pipeline's programs and constants on the board
    // The registers as the board holds them after the buffers decoded so
    // far: a buffer need not write again what an earlier one left there.
    std::map<MUINT8, MUINT32> board = {};
    // Submits and decodes every buffer sent since the last decode (the
    // pixel engine's surface locks may have sent one before); each range
    // draw's registers are completed with those the board held before.
    bool Decode(BoardSubmission* poSent) {
        const bool ok = SubmitAndDecode(*link, *capture, *memory, poSent, from);
        from = capture->submitted.size();
        for (auto& m : poSent->rangeRegisters) m.insert(board.begin(), board.end());
        for (const auto& [reg, value] : poSent->lastWrites) board[reg] = value;
        return ok;
    }
};

// The quad's corners and texture coordinates, as the list recorded them.
const float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
// A batch's vertex record of the quad: the position's four floats, the
// normal's three, unit 0's two texture coordinates.
constexpr MUINT32 kRecordBytes = 16 + 12 + 8, kTexCoordAt = 16 + 12;
// Colour target 0's address.
constexpr MUINT8 kRegTarget = 0xB0;

MUINT32 BoardAddress(const SurfaceAddress& a) {
    return a.Record() != nullptr ? a.Record()->m_uiBaseAddress + a.Field() : 0;
}
MUINT32 AddressOf(RsDrawResource* po) {
    SurfaceAddress a = kDefaultSurfaceAddress;
    return po != nullptr && po->GetAddress(0, &a) ? BoardAddress(a) : 0;
}

// The programs and constants of the pipeline the last draw ran, as board
// memory holds them.
BoardPrograms DrawnPrograms(const Road& r) {
    const RsDrawEngine* e = r.link->DrawEngine();
    const RsPipeline* p = e != nullptr ? e->CurrentPipeline() : nullptr;
    return p != nullptr ? ReadProgramsFromBoard(*p, *r.memory) : BoardPrograms{};
}

bool SamePrograms(const BoardPrograms& a, const BoardPrograms& b) {
    if (a.base == 0 || b.base == 0 || a.words == 0 || a.matched != a.words || b.matched != b.words ||
        a.pixel != b.pixel || a.vertex != b.vertex || a.records.size() != b.records.size())
        return false;
    // Bit for bit: a constant may be a NaN.
    for (size_t i = 0; i < a.records.size(); ++i) {
        const auto &x = a.records[i].pairs, &y = b.records[i].pairs;
        if (x.size() != y.size() || (!x.empty() && std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) != 0))
            return false;
    }
    return true;
}

bool Immediate(void* pv, GlDeviceRecord* poRecord, const HwRoadQuad& q) {
    auto* r = static_cast<Road*>(pv);
    std::printf(
        "   the quad drawn at once: %u setter calls, %u listed vertices, %u read back from the DMA memory as "
        "given\n",
        q.setterCalls, q.vertices, q.matching);
    BoardSubmission sent;
    if (!r->Decode(&sent)) return false;
    if (!sent.rangeRegisters.empty()) r->immediate = sent.rangeRegisters.back();
    r->immediatePrograms = DrawnPrograms(*r);
    return RenderCheck(!sent.ranges.empty() && q.vertices >= 4 && q.matching == q.vertices, "the quad drawn") &&
           CheckQuadState(*r->link, poRecord, q);
}

// Stream 0 of the render context is the list buffer; its vertex records,
// read back from board memory at the buffer's address, are the quad's.
bool CheckListBuffer(Road& r, GlDeviceRecord* poRecord, const DlListBuffer& b) {
    const VertexFetchRecord* f = poRecord->MainContext().VertexFetch();
    const PackedElement* s = f != nullptr ? f->ElementOfStream(0) : nullptr;
    const MUINT32 uiAddress = AddressOf(b.Resource());
    const MUINT32 uiStream = s != nullptr ? BoardAddress(s->oAddress) : 0;
    const MUINT8* p = uiAddress != 0 && b.Stride() >= kRecordBytes ? (*r.memory)(uiAddress, 4 * b.Stride()) : nullptr;
    MUINT32 uiCorners = 0;
    for (MUINT32 k = 0; p != nullptr && k < 4; ++k) {
        float v[4], t[2];
        std::memcpy(v, p + k * b.Stride(), sizeof v);
        std::memcpy(t, p + k * b.Stride() + kTexCoordAt, sizeof t);
        uiCorners += v[0] == kCorners[k][0] && v[1] == kCorners[k][1] && v[2] == 0 && v[3] == 1 &&
                             t[0] == kCorners[k][0] + 0.5f && t[1] == kCorners[k][1] + 0.5f
                         ? 1
                         : 0;
    }
    std::printf(
        "   render context stream 0: the list buffer at board address 0x%X %s, stride %u; %u of 4 vertex "
        "records read back from board memory as the quad's\n",
        uiAddress,
        s != nullptr && s->poBinding->m_poBuffer == b.Resource() && uiStream == uiAddress ? "bound" : "NOT bound",
        s != nullptr ? s->uiStride : 0, uiCorners);
    return RenderCheck(uiAddress != 0 && s != nullptr && s->poBinding->m_poBuffer == b.Resource() &&
                           uiStream == uiAddress && b.Stride() == kRecordBytes && s->uiStride == kRecordBytes &&
                           b.VertexCount() == 4 && uiCorners == 4,
                       "the list buffer of the quad's 4 vertices bound as stream 0");
}

// The list buffer's draw on the window's target goes out under the
// registers the immediate quad's draw had, the tag counter and the tag the
// engine waits for aside. The list buffer's vertex layout takes a pipeline
// of its own, whose sub-programs, constants and the blocks beside them lie
// in its own placement: registers naming those blocks are moved by the
// distance between the two pipelines' instruction buffers, and the words
// there are the immediate draw's.
bool CheckImmediateRegisters(const Road& r, const BoardSubmission& sent) {
    constexpr MUINT8 kRegWaitTag = 0x43;
    const auto target = r.immediate.find(kRegTarget);
    const std::map<MUINT8, MUINT32>* poDraw = nullptr;
    for (const auto& m : sent.rangeRegisters) {
        const auto t = m.find(kRegTarget);
        if (target != r.immediate.end() && t != m.end() && t->second == target->second) poDraw = &m;
    }
    const BoardPrograms now = DrawnPrograms(r);
    const bool bSamePrograms = SamePrograms(r.immediatePrograms, now);
    const MUINT32 uiMoved = now.base - r.immediatePrograms.base;
    MUINT32 uiSame = 0, uiCompared = 0, uiWithPrograms = 0;
    for (const auto& [reg, value] : r.immediate) {
        if (reg == render::kRegTagValue || reg == kRegWaitTag || poDraw == nullptr) continue;
        const auto it = poDraw->find(reg);
        uiCompared += 1;
        if (it == poDraw->end()) continue;
        if (it->second == value) {
            uiSame += 1;
        } else if (bSamePrograms && uiMoved != 0 && it->second == value + uiMoved) {
            uiSame += 1;
            uiWithPrograms += 1;
        }
    }
    std::printf(
        "   the draw on the window's target at 0x%X: %u of the immediate draw's %u registers as it had them, %u of "
        "them moved with the programs from 0x%X to 0x%X (%u of %u program words and %zu constant records the "
        "same)\n",
        target != r.immediate.end() ? target->second : 0, uiSame, uiCompared, uiWithPrograms, r.immediatePrograms.base,
        now.base, bSamePrograms ? now.words : 0, now.words, now.records.size());
    return RenderCheck(poDraw != nullptr && uiCompared != 0 && uiSame == uiCompared,
                       "the list buffer drawn under the immediate draw's registers");
}

bool Called(void* pv, MUINT32 n, GlDeviceRecord* poRecord, const ListRoadState& s) {
    auto* r = static_cast<Road*>(pv);
    static const char* const kWhat[] = {"", "first glCallList, rebuilding the list",
                                        "second glCallList, the batch's list buffer made", "third glCallList"};
    std::printf(
        "   call %u (%s): %u nodes, %u geometry batch(es), %u vertices, %s, list buffer %u, %u setter calls, "
        "%u draw(s) from the list buffer\n",
        n, kWhat[n], s.nodes, s.batches, s.batchVertices, s.videoMemory ? "video memory" : "system memory",
        s.bufferHandle, s.quad.setterCalls, s.listDraws);
    BoardSubmission sent;
    if (!r->Decode(&sent)) return false;
    std::string ranges;
    for (const auto& g : sent.ranges) ranges += " [" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ")";
    std::printf("   decoded stream: %u packets, %u register writes, %zu range draw(s)%s\n", sent.packets, sent.writes,
                sent.ranges.size(), ranges.c_str());
    bool ok = RenderCheck(s.batches == 1 && s.batchVertices == 4 && s.videoMemory,
                          "the quad rebuilt into one batch of 4 vertices for video memory") &&
              RenderCheck(!sent.ranges.empty(), "the quad drawn");
    if (n == 1)
        ok = ok && RenderCheck(s.quad.matching == 4 && s.listDraws == 0 && s.bufferHandle == 0,
                               "the batch replayed through the vertex buffer");
    if (n >= 2) {
        const DlListBuffer* b = r->link->GetListBuffer(s.bufferHandle);
        ok = ok &&
             RenderCheck(s.listDraws == 1 && s.quad.vertices == 0 && b != nullptr,
                         "the batch drawn at glCallList from its list buffer") &&
             CheckListBuffer(*r, poRecord, *b) && CheckQuadState(*r->link, poRecord, s.quad) &&
             CheckImmediateRegisters(*r, sent);
        if (n == 2) r->firstHandle = s.bufferHandle;
        ok = ok && RenderCheck(s.bufferHandle == r->firstHandle, "the same list buffer, no new allocation");
    }
    // The DrawPixels node's record and the converted image the engine keeps in it.
    std::printf(
        "   DrawPixels node: cache record %s, surface %u holding %u of %u texels as given, %u scratch "
        "conversion(s)\n",
        s.pixelRecord != nullptr ? "attached" : "NONE", s.pixelSurfaceHandle, s.pixelTexels, kListImageTexels,
        s.scratchConversions);
    const MUINT32 uiSurface = TextureAddress(*r->link, s.pixelSurfaceHandle);
    const bool bSampled = uiSurface != 0 && std::find(sent.unitSurfaces.begin(), sent.unitSurfaces.end(), uiSurface) !=
                                                sent.unitSurfaces.end();
    std::printf("   decoded stream: %s texture unit reads the surface at board address 0x%X\n", bSampled ? "a" : "NO",
                uiSurface);
    ok = ok && RenderCheck(s.pixelRecord != nullptr && s.pixelSurface != nullptr && s.pixelTexels == kListImageTexels &&
                               s.scratchConversions == 0 && bSampled,
                           "the image converted into the node's cached surface and drawn from it");
    if (n == 1) r->pixelSurface = s.pixelSurface;
    return ok && RenderCheck(s.pixelSurface == r->pixelSurface, "the image drawn from the same cached surface");
}

bool CallListHalf(void* pvHooks, GLCoreLink* poLink, IGLCoreLink* poDevice, GLRoadLink& road) {
    return RenderCheck(CallTexturedQuadListThroughGL(poLink, poDevice, &road.vertices, &road.mirror, &road.list,
                                                     *static_cast<const ListRoadHooks*>(pvHooks)),
                       "the quad and a glDrawPixels in a tracked list called three times through the GL entry points");
}

bool ListRoad(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
              const render::RenderRoad::Memory& memory) {
    Road hooked{&link, &capture, &memory};
    ListRoadHooks hooks;
    hooks.user = &hooked;
    hooks.bound = BindQuadTarget;
    hooks.immediate = Immediate;
    hooks.called = Called;
    return RunQuadRoad(link, context, &hooks, CallListHalf);
}

}  // namespace

bool RunGLDisplayList() { return RunOnCoreLinkBoard<ListRoad>(); }

}  // namespace tb
