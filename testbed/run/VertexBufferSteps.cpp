// r7v-run step of the vertex buffer: immediate-mode primitives gathered in
// the staging area (a fan, a strip long enough to wrap twice, a line loop
// across a wrap), moved into a GL DMA buffer on the simulated board and
// drawn by the GL link's device record; the command buffer read back from
// board memory shows one range draw of the application's vertices per list
// range (each drawn once per pass of the programs), its stream naming the
// list's block in the vertex buffer. Then the same through
// the GL entry points: a context's hardware path builds its vertices in a
// vertex buffer on the same link, and arrays drawn from client memory, from a
// buffer object in stream mode (one range draw of the bound vertex stream)
// and through 16-bit indices (one indexed draw record of the range method).
// Every allocation is given back at the end.
#include <cstdio>
#include <cstring>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/ImmediateRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

constexpr MUINT32 kStride = 16;

struct Drawn {
    MUINT32 submissions = 0;
    MUINT32 vertices = 0;
};

// glBegin, n vertices of four floats, glEnd.
void Draw(VertexBuffer& b, MUINT32 mode, MUINT32 n, Drawn* d) {
    b.OpenPrimitive(mode);
    for (MUINT32 i = 0; i < n; ++i) {
        const float v[4] = {float(i % 64), float(i / 64), 0.0f, 1.0f};
        MUINT8* at = b.Reserve(1);
        if (at != nullptr) std::memcpy(at, v, sizeof v);
    }
    b.ClosePrimitive();
    d->vertices += n;
}

// The board address of a DMA buffer's allocation (0 when it has none).
MUINT32 DmaBoardAddress(GLCoreLink& link, MUINT32 uiHandle) {
    DeviceLockScope lock;
    RsDrawObject* r = link.FindResourceByHandle(uiHandle);
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (r == nullptr || !r->GetAddress(0, &a)) return 0;
    if (a.Kind() == kSurfAddrResource && a.Record() != nullptr) return a.Record()->m_uiBaseAddress + a.Field();
    const auto* p = reinterpret_cast<const SurfaceAddressPair*>(a.m_uTarget);
    if (a.Kind() != kSurfAddrIndirect || p == nullptr || p->m_poRecord == nullptr) return 0;
    return p->m_poRecord->m_uiBaseAddress + p->m_uiOffset + a.Field();
}

// The bytes of a DMA buffer's resource that the engine may read (0 when
// it has none).
MUINT32 DmaBufferBytes(GLCoreLink& link, MUINT32 uiHandle) {
    DeviceLockScope lock;
    RsDrawObject* r = link.FindResourceByHandle(uiHandle);
    return r != nullptr ? r->GetCapacity() : 0;
}

bool VertexRoad(GLCoreLink& link, RsContext&, render::CountingCapture& capture,
                const render::RenderRoad::Memory& memory) {
    GLRoadLink road(link, nullptr);
    bool ok = road.Ready();
    GLDmaBuffer &vertices = road.vertices, &mirror = road.mirror, &list = road.list;
    GlDeviceRecord& record = road.Record();
    // The wraps hand buffers over before the last list is drawn: every
    // buffer from here on is read.
    const size_t first = capture.submitted.size();
    Drawn d;
    MUINT32 lastOffset = 0;
    if (ok) {
        LinkVertexBufferDevice device(&link, &record);
        device.SetVertexSource(&vertices, kStride);
        VertexBuffer buffer(&device, &vertices, &mirror, &list);
        ok = RenderCheck(buffer.IsUsable(), "the 64 KiB staging area");
        if (ok) {
            buffer.AttachContext(nullptr);
            buffer.SetStride(kStride);
            std::printf("   stride %u bytes: capacity %u vertices\n", buffer.stride, buffer.capacity);
            Draw(buffer, 6, 6, &d);     // GL_TRIANGLE_FAN
            Draw(buffer, 5, 9000, &d);  // GL_TRIANGLE_STRIP over two wraps
            Draw(buffer, 2, 4100, &d);  // GL_LINE_LOOP over one
            if (!buffer.ListEmpty()) buffer.Submit();
            lastOffset = buffer.vertexOffset;
            std::printf("   %u vertices written; the last submission at DMA offset %u\n", d.vertices, lastOffset);
            ok = RenderCheck(!link.DeviceError(), "every list accepted");
        }
    }
    BoardSubmission sent;
    if (ok && (ok = SubmitAndDecode(link, capture, memory, &sent, first))) {
        // Each list is drawn once per pass of the fixed-function programs;
        // the application's vertices once per list range, from the vertex
        // buffer in board memory where the list's block was copied.
        // The stream's readable bytes (register 0xDA) cover the range and
        // end at the buffer's end, wherever in the buffer the stream starts.
        const MUINT32 base = DmaBoardAddress(link, vertices.AllocationHandle());
        const MUINT32 bytes = DmaBufferBytes(link, vertices.AllocationHandle());
        MUINT32 drawn = 0;
        bool inBuffer = base != 0 && bytes >= MUINT32(vertices.End() - vertices.Start());
        for (size_t k = 0; k < sent.drawnRanges.size(); ++k) {
            const std::array<MUINT32, 2>& g = sent.drawnRanges[k];
            const std::array<MUINT32, 3>& st = sent.drawnStreams[k];
            std::printf(
                "   range draw %zu: vertices %u-%u, stream at DMA offset %d, %u bytes readable of the buffer's %u, "
                "stride %u\n",
                k + 1, g[0], g[1], int(st[0] - base), st[1], bytes, st[2] & 0xFFFF);
            drawn += g[1] - g[0];
            inBuffer = inBuffer && st[0] >= base && (st[2] & 0xFFFF) == kStride &&
                       MUINT64{st[0] - base} + MUINT64{g[1]} * kStride <= MUINT64(vertices.End() - vertices.Start()) &&
                       MUINT64{g[1]} * kStride <= st[1] && MUINT64{st[0] - base} + st[1] == bytes;
        }
        std::printf("   %zu range draws (%zu with the programs' passes) of %u vertices\n", sent.drawnRanges.size(),
                    sent.ranges.size(), drawn);
        // Fan; strip in three lists; loop in two (its strip, then the rest and the closing segment).
        ok = RenderCheck(sent.drawnRanges.size() == 6, "six range draws");
        // Each later list of the strip starts again with its last two
        // vertices; the loop's second with its last vertex and its first.
        ok = ok && RenderCheck(drawn == d.vertices + 2 * 2 + 2, "every vertex drawn, the carried ones again") &&
             RenderCheck(
                 inBuffer && sent.drawnStreams.back()[0] == base + lastOffset,
                 "each range read from the vertex buffer, up to its end, the last from the last submission's offset");
    }
    // glBegin/glEnd through the entry points on the same link.
    ImmediateRoadCounts counts;
    const size_t mark = capture.submitted.size();
    if (ok) {
        LinkVertexBufferDevice device(&link, &record);
        device.SetVertexSource(&vertices, 0);
        ok = RenderCheck(DrawImmediateThroughGL(&device, &vertices, &mirror, &list, &road.indices, &counts),
                         "a context current, its hardware path drawing into the vertex buffer");
        std::printf(
            "   the context's buffer set: vertices %u bytes (placement %u), indices %u (%u), commands %u (%u), "
            "%u mirror(s); the context's command view %s\n",
            counts.setBytes[0], counts.setPlacements[0], counts.setBytes[1], counts.setPlacements[1],
            counts.setBytes[2], counts.setPlacements[2], counts.setMirrors,
            counts.commandView ? "on the command buffer" : "empty");
        // One adapter whose monitor lacks capability byte B: the long command buffer in the CPU block.
        ok = ok && RenderCheck(counts.setBytes[0] == 1638400 && counts.setBytes[1] == 344064 &&
                                   counts.setBytes[2] == 4194304 && counts.setPlacements[0] == 2 &&
                                   counts.setPlacements[1] == 4 && counts.setPlacements[2] == 4 &&
                                   counts.setMirrors == 0 && counts.commandView,
                               "the buffer set as the buffer table gives it for one adapter");
        std::printf("   through the GL entry points: %u vertices, %u list(s) with %u range(s), %u vertex size(s)\n",
                    counts.vertices, counts.lists, counts.ranges, counts.strides);
        std::printf(
            "   the strip from a buffer object in stream mode: %u range draw(s) of its vertex stream; through "
            "16-bit indices: %u queued indexed draw(s)\n",
            counts.bypass.streamRanges, counts.bypass.records);
        ok = ok && RenderCheck(!link.DeviceError() && counts.lists >= 2, "every list accepted");
        ok = ok && RenderCheck(counts.bypass.streamRanges == 1 && counts.bypass.records == 1,
                               "one stream draw from the buffer object, one indexed draw by the range method");
    }
    // The draws went to the record's render context; the context's own may be current now.
    if (ok) {
        DeviceLockScope lock;
        link.SetCurrentContext(record.Context());
    }
    if (ok && (ok = SubmitAndDecode(link, capture, memory, &sent, mark))) {
        std::printf(
            "   %zu range draws and %u indexed draw(s) of the application's vertices read back from board memory "
            "(%zu and %u with the programs' passes)\n",
            sent.drawnRanges.size(), sent.drawnIndexed, sent.ranges.size(), sent.indexed);
        ok = RenderCheck(sent.drawnRanges.size() == counts.ranges + counts.bypass.streamRanges,
                         "one range draw per list range and per stream draw") &&
             RenderCheck(sent.drawnIndexed == counts.bypass.records, "one indexed draw per record");
    }
    return ok;
}

bool Road(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick&) {
    return RunOnCoreLink(services, memory, VertexRoad);
}

}  // namespace

bool RunVertexBuffer() { return RunOnRenderBoard(Road); }

}  // namespace tb
