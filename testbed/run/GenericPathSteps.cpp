// r7v-run step of the generic vertex path: with a GLSL program current, a
// context's immediate-mode fan is built in the layout of the program's
// inputs in a vertex buffer on the simulated board; every listed vertex is
// read back from the DMA memory and compared with the values given (the fan
// drawn again from client arrays and through 16-bit indices from a buffer
// object in the array layout of the program's copy sources), and the
// command buffer read back from board memory shows one range draw per list
// range. Then GL_FEEDBACK and GL_SELECT through the software path, and back
// in GL_RENDER the hardware path draws on the same link.
#include <cstdio>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/GenericRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

bool GenericRoad(GLCoreLink& link, RsContext&, render::CountingCapture& capture,
                 const render::RenderRoad::Memory& memory) {
    GLRoadLink road(link, nullptr);
    bool ok = road.Ready();
    GLDmaBuffer &vertices = road.vertices, &mirror = road.mirror, &list = road.list;
    GlDeviceRecord& record = road.Record();
    GenericRoadCounts counts;
    const size_t mark = capture.submitted.size();
    if (ok) {
        LinkVertexBufferDevice device(&link, &record);
        device.SetVertexSource(&vertices, 0);
        ok = RenderCheck(DrawProgramThroughGL(&device, &vertices, &mirror, &list, &road.indices, &counts),
                         "a program linked and current, the generic path drawing into the vertex buffer");
        std::printf(
            "   the program's vertex: %u bytes; %u of %u vertices read back as given, %u list(s), %u range(s)\n",
            counts.vertexSize, counts.matching, counts.vertices, counts.lists, counts.ranges);
        std::printf(
            "   GL_FEEDBACK: %u values; GL_SELECT: %u hit(s); back in GL_RENDER the hardware path built %u vertices\n",
            counts.feedbackValues, counts.hits, counts.hardwareVertices);
        ok = ok && RenderCheck(counts.vertexSize == 40 && counts.vertices == 8 && counts.matching == 8,
                               "every fan vertex carries position, colour and the generic pair");
        std::printf(
            "   the fan from client arrays: %u of %u vertices read back as given; from a buffer object "
            "in stream mode: %u indexed draw(s) of the bound streams\n",
            counts.arrayMatching, counts.arrayVertices, counts.bypass.streamIndexed);
        ok = ok &&
             RenderCheck(counts.arrayVertices == 8 && counts.arrayMatching == 8,
                         "the fan from client arrays in the program's array layout") &&
             RenderCheck(counts.bypass.streamIndexed == 1,
                         "the fan through 16-bit indices in an element buffer: one indexed stream draw");
        ok = ok && RenderCheck(counts.feedbackValues == 8 && counts.hits == 1, "a polygon fed back, one hit");
        ok = ok && RenderCheck(counts.hardwareVertices == 3 && !link.DeviceError(), "every list accepted");
    }
    BoardSubmission sent;
    // The draws went to the record's render context; the context's own may be current now.
    if (ok) {
        DeviceLockScope lock;
        link.SetCurrentContext(record.Context());
    }
    if (ok && (ok = SubmitAndDecode(link, capture, memory, &sent, mark))) {
        // Each draw runs once per pass of its programs; the application's
        // vertices are drawn once per list range.
        std::printf(
            "   %zu range draws and %u indexed draw(s) of the application's vertices read back from board memory "
            "(%zu and %u with the programs' passes)\n",
            sent.drawnRanges.size(), sent.drawnIndexed, sent.ranges.size(), sent.indexed);
        ok = RenderCheck(sent.drawnRanges.size() == counts.ranges, "one range draw per list range") &&
             RenderCheck(sent.drawnIndexed == counts.bypass.streamIndexed, "the indexed stream draw");
    }
    return ok;
}

}  // namespace

bool RunGenericPath() { return RunOnCoreLinkBoard<GenericRoad>(); }

}  // namespace tb
