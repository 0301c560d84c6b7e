// r7v-run step of the vertex buffer: immediate-mode primitives gathered in
// the staging area (a fan, a strip long enough to wrap twice, a line loop
// across a wrap), moved into a GL DMA buffer on the simulated board and
// drawn by the GL link's device record; the command buffer read back from
// board memory shows one range draw per list range. Then the same through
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

bool VertexRoad(GLCoreLink& link, RsContext&, render::CountingCapture& capture,
                const render::RenderRoad::Memory& memory) {
    GLRoadLink road(link, nullptr);
    bool ok = road.Ready();
    GLDmaBuffer &vertices = road.vertices, &mirror = road.mirror, &list = road.list;
    GlDeviceRecord& record = road.Record();
    if (ok) {
        LinkVertexBufferDevice device(&link, &record);
        device.SetVertexSource(&vertices, kStride);
        VertexBuffer buffer(&device, &vertices, &mirror, &list);
        ok = RenderCheck(buffer.IsUsable(), "the 64 KiB staging area");
        if (ok) {
            buffer.AttachContext(nullptr);
            buffer.SetStride(kStride);
            std::printf("   stride %u bytes: capacity %u vertices\n", buffer.stride, buffer.capacity);
            Drawn d;
            Draw(buffer, 6, 6, &d);     // GL_TRIANGLE_FAN
            Draw(buffer, 5, 9000, &d);  // GL_TRIANGLE_STRIP over two wraps
            Draw(buffer, 2, 4100, &d);  // GL_LINE_LOOP over one
            if (!buffer.ListEmpty()) buffer.Submit();
            std::printf("   %u vertices written; the last submission at DMA offset %u\n", d.vertices,
                        buffer.vertexOffset);
            ok = RenderCheck(!link.DeviceError(), "every list accepted");
        }
    }
    BoardSubmission sent;
    if (ok && (ok = SubmitAndDecode(link, capture, memory, &sent))) {
        for (size_t k = 0; k < sent.ranges.size(); ++k)
            std::printf("   range draw %zu: vertices %u-%u\n", k + 1, sent.ranges[k][0], sent.ranges[k][1]);
        // Fan; strip in three lists; loop in two (its strip, then the rest and the closing segment).
        ok = RenderCheck(sent.ranges.size() == 6, "six range draws");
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
        std::printf("   %zu range draws and %u indexed draw(s) read back from board memory\n", sent.ranges.size(),
                    sent.indexed);
        ok = RenderCheck(sent.ranges.size() == counts.ranges + counts.bypass.streamRanges,
                         "one range draw per list range and per stream draw") &&
             RenderCheck(sent.indexed == counts.bypass.records, "one indexed draw per record");
    }
    return ok;
}

bool Road(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick&) {
    return RunOnCoreLink(services, memory, VertexRoad);
}

}  // namespace

bool RunVertexBuffer() { return RunOnRenderBoard(Road); }

}  // namespace tb
