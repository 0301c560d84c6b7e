// The simulated board of the render core's r7v-run steps: a road runs over
// LinuxServices through the kernel requester, or the direct requester with
// R7V_RUN_MODE=direct, with access to board memory and a clock tick.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "Linux/lib/services/LinuxServices.h"
#include "testbed/render/RenderRoad.h"

class GLCoreLink;
class GlDeviceRecord;
struct GlDrawRecordBatch;
class RsContext;
class RsPipeline;
namespace tb::render {
class CountingCapture;
}

namespace tb {

// LinuxServices that count the allocations they hand out and take back, so
// that a road can show every allocation given back whichever requester runs.
class RunServices : public LinuxServices {
public:
    using LinuxServices::LinuxServices;
    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* poInfo, MHANDLE* phValue) override {
        const MResult r = LinuxServices::Allocate(a, b, c, d, poInfo, phValue);
        if (r == kServicesOk) ++m_uiLive;
        return r;
    }
    MBOOL Deallocate(MHANDLE hAllocation) override {
        const MBOOL ok = LinuxServices::Deallocate(hAllocation);
        if (ok) --m_uiLive;
        return ok;
    }
    using LinuxServices::Deallocate;
    MUINT32 LiveAllocations() const { return m_uiLive; }

private:
    MUINT32 m_uiLive = 0;
};

using RenderRoadFn = bool (*)(RunServices* services, const render::RenderRoad::Memory& memory,
                              const render::RenderRoad::Tick& tick);

// Runs the road on a fresh board; false when it failed or the board could not be set up.
bool RunOnRenderBoard(RenderRoadFn road);
// Runs `body` on a GL core link whose services count the allocations
// (through the board's drawing buffer), with a render context for it; true
// when the body succeeded and every allocation was given back.
using CoreLinkBody = bool (*)(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
                              const render::RenderRoad::Memory& memory);
bool RunOnCoreLink(RunServices* services, const render::RenderRoad::Memory& memory, CoreLinkBody body);
// Runs `Body` on the core link of a fresh board.
template <CoreLinkBody Body>
bool RunOnCoreLinkBoard() {
    return RunOnRenderBoard([](RunServices* services, const render::RenderRoad::Memory& memory,
                               const render::RenderRoad::Tick&) { return RunOnCoreLink(services, memory, Body); });
}
// What one submission of the link's command buffer showed once read back
// from board memory: its packets, register writes and range draws (the
// first and last vertex of each).
struct BoardSubmission {
    std::vector<std::array<MUINT32, 2>> ranges;
    // Per range draw, the registers written before it in its buffer with
    // the last value each was given.
    std::vector<std::map<MUINT8, MUINT32>> rangeRegisters;
    // Every register written in the decoded buffers, with its last value.
    std::map<MUINT8, MUINT32> lastWrites;
    // The surface addresses the texture units were given (register 0x78).
    std::vector<MUINT32> unitSurfaces;
    MUINT32 indexed = 0;  // 16- and 32-bit indexed draws
    // A draw of linked programs runs once per pass: the range draws (first
    // and last vertex) and indexed draws of the application's vertices, once
    // each, with the first vertex stream each names (address, readable
    // bytes, stride word of registers 0xD9 to 0xDB).
    std::vector<std::array<MUINT32, 2>> drawnRanges;
    std::vector<std::array<MUINT32, 3>> drawnStreams;
    MUINT32 drawnIndexed = 0;
    MUINT32 packets = 0;
    MUINT32 writes = 0;
    // Texture unit 0's sampling words (register 0x7C) in the last buffer, in order.
    std::vector<MUINT32> samplingWords;
};
// Submits the link's current command buffer, reads it back from board
// memory and decodes it; with uiFrom, every submission captured from that
// one on (a resource lock may have sent the buffer before). False, with the
// failing step printed, when any step fails.
bool SubmitAndDecode(GLCoreLink& link, render::CountingCapture& capture, const render::RenderRoad::Memory& memory,
                     BoardSubmission* pOut, size_t uiFrom = ~size_t{0});

// A draw's linked programs as board memory holds them: the words of the
// pipeline's sub-programs read from its instruction buffer (pixel programs
// first, then vertex programs, in record order), and the constant pairs
// gathered into its constant buffer for each program record.
struct BoardPrograms {
    MUINT32 base = 0;     // the instruction buffer's board address (0: not placed)
    MUINT32 words = 0;    // words of the linked programs
    MUINT32 matched = 0;  // of them, words board memory holds as linked
    std::vector<std::vector<MUINT64>> pixel, vertex;
    struct Constants {
        MUINT32 address = 0;
        std::vector<std::array<float, 2>> pairs;
    };
    std::vector<Constants> records;  // empty when the constant buffer is not placed
};
BoardPrograms ReadProgramsFromBoard(const RsPipeline& p, const render::RenderRoad::Memory& memory);

// The GL link singleton over a core link for a GL road, with the 64x64
// render target and the DMA buffers the road draws through (1 MiB of
// vertices in board memory, as the GL side's buffer sets place their vertex
// buffer, their mirror, 256 KiB of lists). Over a device record of its
// own (made current on the link and bound to the target), or, given the
// core's render context, for a GL context whose own record binds the
// target (`BindTarget`). Everything goes back when the object goes.
class GLRoadLink {
public:
    static constexpr MUINT32 kTarget = 21;
    GLRoadLink(GLCoreLink& link, RsContext* poCoreContext);
    ~GLRoadLink();
    GLRoadLink(const GLRoadLink&) = delete;
    GLRoadLink& operator=(const GLRoadLink&) = delete;
    bool Ready() const { return m_bReady; }
    GlDeviceRecord& Record() { return *m_poRecord; }
    // The record's draw instance and the target bound as its only framebuffer target.
    static bool BindTarget(GlDeviceRecord& oRecord);

    GLDmaBuffer vertices, mirror, list, indices;

private:
    GLCoreLink& m_oLink;
    GlDeviceRecord* m_poRecord = nullptr;  // null over a GL context's record
    GlDrawRecordBatch* m_poBatch = nullptr;
    bool m_bReady = false;
};
// Prints "what: FAILED" when not ok; answers ok.
bool RenderCheck(bool ok, const char* what);

}  // namespace tb
