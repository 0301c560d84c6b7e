// The draw packet builder: writes one validated draw into the main engine's
// command stream. It repeats the draw once per instance, splits it into
// batches that fit the command buffer and the pipeline's vertex output
// buffer, emits the state of each program pass and the draw packets of every
// batch, and afterwards stamps what the draw read.
//
// Draw packets: a header word (top byte the operation, bit 30 the per-draw
// fetch flag, the low bits the count of data words minus one), then the
// data words; in the writer's counted framing a count word goes first.
#pragma once

#include <string.h>

#include "core/runtime/RecordArray.h"
#include "WDDM/Interface/RsPassRecords.h"
#include "WDDM/Draw/RsDrawRecord.h"
#include "WDDM/RsDeviceConfig.h"
#include "shader/setup/RsDrawSubmitter.h"
#include "shader/sw/CpuVertexProcessor.h"
#include "shader/sw/GsEmulator.h"

// One index of a draw's index data: 1, 2 or 4 bytes, read unaligned.
inline MUINT32 ReadDrawIndex(const MUINT8* p, MUINT32 uiSize) {
    if (uiSize == 1) return p[0];
    if (uiSize == 2) {
        MUINT16 v;
        memcpy(&v, p, 2);
        return v;
    }
    MUINT32 v;
    memcpy(&v, p, 4);
    return v;
}

class RsContextHolder;
class RsDrawEngine;
class RsStateEmitter;
class StreamWriterSubclass;
class RsPipeline;
struct PipelineDrawInfo;

// Draw packet headers.
enum : MUINT32 {
    kPacketRange = 0x23000001u,      // {first, end}: the vertex range [first, end)
    kPacketVertices = 0x22000003u,   // four vertex numbers
    kPacketIndex16 = 0x26000001u,    // {index data, end of index data}: 16-bit indices
    kPacketIndex32 = 0x27000001u,    // the same with 32-bit indices
    kPacketFetchFlag = 0x40000000u,  // bit 30: the draw's fetch flag
    kDrawFlagOn = 0x60000000u,
    kDrawFlagOff = 0x20000000u,
};

class RsDrawPacketBuilder final : public MObject, public CpuBatchTarget {
public:
    static constexpr MUINT32 kOutputBufferBytes = 0x80000;
    static constexpr MUINT32 kMinDwordLimit = 2048;
    static constexpr MUINT32 kUnlimited = 0xFFFFFFFFu;

    // One entry of the routine table: main-pass draw, output-pass draw,
    // index copy, sub-draw index and sub-draw fit.
    using DrawRoutine = void (*)(RsDrawPacketBuilder&, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32 bLast, MUINT32 n,
                                 MUINT32 uiFlag);
    using CopyRoutine = MBOOL (*)(RsDrawPacketBuilder&);
    using FitRoutine = MUINT32 (*)(RsDrawPacketBuilder&, MUINT32 n);
    struct RoutineTable {
        DrawRoutine pfnMain;
        DrawRoutine pfnOutput;
        CopyRoutine pfnIndexCopy;
        CopyRoutine pfnSubDrawIndex;
        FitRoutine pfnSubDrawFit;
    };
    struct ExtraResource {
        RsDrawResource* poResource;
        MUINT32 bKeep;
    };

    RsDrawPacketBuilder() = default;
    ~RsDrawPacketBuilder();

    MBOOL Init(RsContextHolder* poHolder, StreamWriterSubclass* poEngine, RsStateEmitter* poWriter,
               RsDrawEngine* poDrawEngine, RsDeviceConfig* poConfig);
    DrawRecord* GetDrawRecord() { return &m_oRecord; }

    MBOOL DrawHardware();
    void DrawCpu();

    // Batch sizing and the routine table.
    void SelectRoutines(MUINT32 bIndexedOutputPass);
    void ComputeBatch(MUINT32 bUnlimited, MUINT32 uiDwordLimit, MUINT32 bFit);
    void ComputeFanBatch(MUINT32 uiDwordLimit);
    // The elements a batch of one primitive of type t takes, with the ones
    // a continued primitive takes over from the batch before; 0 for the
    // types whose batches are not cut so (line strips and loops, cut a
    // segment a batch unless stippled, PrimitiveCut; polygons, drawn whole
    // anyway). A triangle strip takes two triangles, which share an edge,
    // so that every batch starts on a triangle of the first one's winding;
    // PrimitiveCut cuts it a triangle a batch, each odd one kept in its
    // winding (bOddTriangle).
    static constexpr MUINT32 OnePrimitive(MUINT32 t) {
        return t <= 1                                    ? 1
               : (t == 2 || t == 11 || t == 14)          ? 2
               : (t == 5 || t == 7 || t == 8 || t == 12) ? 3
               : (t == 6 || t == 9 || t == 10)           ? 4
                                                         : 0;
    }
    // The most elements a batch of this draw takes (uiElementLimit): one
    // primitive (OnePrimitive) while the pixel passes hand each other values
    // through the pixel link store, whatever the draw's elements come from
    // (a range, indices in a buffer or the client's, vertices the CPU
    // fetches); 0, no limit, otherwise.
    MUINT32 PrimitiveCut(const PipelineDrawInfo& info) const;
    // The packet of a batch with bOddTriangle set, its vertices from s: the
    // first triangle (s, s, s + 1) covers no pixel, the second is
    // (s + 1, s, s + 2), s + 2 provoking both (flat shading).
    void OddStripTriangle(MUINT32 s, MUINT32 uiHeader);
    // The packets of a fan or polygon continued in a new batch of c
    // vertices from s: the list (centre, s + 1, s + 2, s + 3), its last
    // vertex repeated where the batch has fewer, then the range from s + 4
    // that continues it.
    void ContinuedFan(MUINT32 uiCentre, MUINT32 s, MUINT32 c, MUINT32 uiHeader);
    // The elements the next batch takes at most: those left, up to the limit.
    MUINT32 BatchElements() const {
        return uiElementLimit != 0 && uiRemaining > uiElementLimit ? uiElementLimit : uiRemaining;
    }
    // The count of a hardware-indexed batch's first n entries (the indices
    // a continued primitive repeats, then those from the cursor) whose
    // indices span no more vertices than the store holds (uiCapacity);
    // *puiRepeats takes the count of repeated ones.
    MUINT32 StoreFit(MUINT32 n, MUINT32* puiRepeats) const;
    void RewindPartialPrimitive();
    MBOOL Reserve(MUINT32 uiDwords, MUINT32 uiExtra, MUINT32 uiProgramWord);
    void CountMainPassState();
    void CountOutputPassState(MUINT32 bIndexedOutputPass);
    MBOOL BeginExtraResources();
    void EndExtraResources();
    MBOOL AddExtraResource(RsDrawResource* poResource, MUINT32 bKeep);
    void EmitMainPasses(MUINT32 uiFirstPass, MUINT32 uiCount, MUINT32 uiArgument);
    void EmitLineStripTail();
    MBOOL CopyVertices();
    MBOOL CopyVerticesStrided();
    MBOOL CopySubDrawIndices();
    // The CPU and geometry-shader paths.
    MBOOL RunCpuVertexProgram();
    MBOOL PrepareEmulation();
    MBOOL RunOutputPasses(MUINT32 bFirst, MUINT32 bBounded);
    void EmitOutputPasses();
    void FlushEmulationOutput(RsDrawResource* poBuffer, MUINT32 uiCount);
    // The CPU primitive processing's per-draw state: the geometry stage's
    // viewports and the raster group's cull mode, depth bias and clipping.
    void TakeCpuDrawState(RsPipeline* poPipeline);
    // The geometry stage's triangles through the CPU primitive processing,
    // which draws them in batches of pre-transformed slivers.
    MBOOL ProcessEmulationOutput(GsEmulator* poEmulator);

    // CpuBatchTarget: the first output store takes the processed vertices,
    // each batch is drawn as emulation output.
    RsDrawResource* OutputStore() override { return apOutput[0]; }
    // The vertex store (the first output buffer) the vertex programs of a
    // linked pipeline write and its output passes draw from. Level-6 devices
    // make it at initialisation; others make it here when a linked pipeline
    // first needs it. Null when it cannot be made.
    RsDrawResource* VertexStore();
    // The vertices one batch of a linked pipeline's passes reaches at most:
    // the vertex store's capacity with a single output element.
    static constexpr MUINT32 kStoreVertices = (kOutputBufferBytes / (16 + 4)) & ~63u;
    // The link store: the buffer through which the programs of one vertex
    // set hand each other their values, one 16-byte link slot after another
    // for every vertex the store holds (kStoreVertices x uiSlots x 16 bytes).
    // Made when a set first needs it and grown for a set of more slots; a
    // store it replaces stays alive with the builder, since command buffers
    // still in flight may name it. Null when it cannot be made.
    RsDrawResource* LinkStore(MUINT32 uiSlots);
    MUINT32 LinkStoreSlots() const { return uiLinkSlots; }
    // The pixel link store: the buffer through which the programs of one
    // pixel set hand each other their values, the link slots of every
    // fragment of the draw bounds one entry after another (the bounds'
    // pixels x the set's slots x 16 bytes). Made when a set first needs it
    // and grown by doubling from kPixelLinkFirstBytes to at most
    // kPixelLinkMostBytes; a store it replaces stays alive with the builder,
    // as the vertex link store's do. Null when uiBytes is larger or the
    // store cannot be made.
    static constexpr MUINT64 kPixelLinkFirstBytes = 1u << 20, kPixelLinkMostBytes = 1u << 26;
    RsDrawResource* PixelLinkStore(MUINT64 ullBytes);
    MUINT64 PixelLinkStoreBytes() const { return ullPixelLinkBytes; }
    void DrawBatch(RsDrawResource* poStore, MUINT32 uiVertices) override {
        ++uiEmulationBatches;
        FlushEmulationOutput(poStore, uiVertices);
    }
    void PrimitiveHook() override;
    MUINT64* TriangleCounter() override { return nullptr; }

    // Writes a draw packet (header and data words) at the writer's position;
    // false when no room could be made.
    bool WritePacket(MUINT32 uiHeader, const MUINT32* puiData, MUINT32 uiCount);
    // The minimum element count of a primitive type.
    static constexpr MUINT32 MinimumCount(MUINT32 t) {
        return t <= 1 ? 1 : (t == 2 || t == 3 || t == 4 || t == 11 || t == 14) ? 2 : t <= 14 ? 3 : 0;
    }

    // Batch state, read by the routines.
    MUINT32 uiRemaining = 0;
    MUINT32 uiBatchStart = 0;
    // Set from the second batch of a draw on: a fan's packets then name its
    // centre apart from the batch's own vertices.
    MUINT32 bContinuedBatch = 0;
    // Set for a batch of one triangle of a strip at an odd place in it (a
    // strip cut a triangle a batch): GL draws it as (1, 0, 2) of the
    // batch's three vertices, and a batch's strip starts anew with the even
    // winding, so the passes that draw it name its vertices as the list
    // (0, 0, 1, 2) (OddStripTriangle), or, hardware-indexed, the index
    // copy writes its indices (a, b, c) as (a, a, b, c).
    MUINT32 bOddTriangle = 0;
    // Set for a continued batch of a fan or polygon drawn from a vertex
    // range through the vertex store: the main passes' packets name the
    // fan's centre and the batch's vertices by their numbers, and the store
    // holds them by number from the centre, the lowest of them. The output
    // passes draw the same fan from the store: its centre at entry 0, the
    // batch's first vertex at entry uiStoreFanStart.
    MUINT32 bStoreFan = 0;
    MUINT32 uiStoreFanStart = 0;
    // The place in its strip of the next batch's triangle (a strip cut a
    // triangle a batch), from 0.
    MUINT32 uiStripTriangle = 0;
    MUINT32 uiBatchCount = 0;
    MUINT32 uiPadding = 0;
    MUINT32 uiIndexDwords = 0;
    MUINT32 uiSubDraw = 0;
    MUINT32 uiSubDrawCount = 0;
    MUINT32 uiCapacity = kUnlimited;
    // The most elements a batch takes (0: no limit). Pixel passes that hand
    // each other values through the pixel link store keep one entry a
    // pixel: every pass of a batch runs over all of its primitives before
    // the next pass, so two primitives of one batch over the same pixel
    // would hand on through one entry. While they do, a batch holds one
    // primitive (OnePrimitive).
    MUINT32 uiElementLimit = 0;
    SurfaceAddress oBatchData = kDefaultSurfaceAddress;
    // Where the last data block opened at oBatchData lies in the command
    // buffer (its dwords as written).
    MUINT32* puiBatchBlock = nullptr;
    // The output passes of a hardware-indexed batch read the store the main
    // passes wrote from its first entry on, the batch's lowest vertex: they
    // draw a second copy of the indices, less that vertex, when it is not 0
    // (bRebasedOutput set, the copy at oOutputIndices).
    SurfaceAddress oOutputIndices = kDefaultSurfaceAddress;
    MUINT32 bRebasedOutput = 0;
    const MUINT8* pbIndexCursor = nullptr;
    // The client indices of an indexed draw as the submitter's rewriters
    // copy them batch by batch; bRewritten: the last batch went through
    // them (its remaining count is theirs).
    RsDrawSubmitter oClientIndices;
    MUINT32 bRewritten = 0;
    MUINT32 auiStateSize[4] = {};  // main size, main extra, output size, output extra
    MUINT32 auiPatchCount[2] = {};  // the main and the output passes' patches
    MUINT32 auiSubDrawExtra[2] = {};
    RoutineTable oRoutines{};
    // The engine's pass setting, the writer's draw flag and program word.
    MUINT32 auiPassSetting[2] = {1, 1};
    MUINT32 uiDrawFlag = 0;
    MUINT32 uiProgramWord = 0;
    MUINT32 uiClosedDraws = 0;
    MUINT32 uiOpenedPasses = 0;
    // The CPU path's state.
    MUINT32 bCpuPath = 0;
    RsDrawResource* apOutput[3] = {};
    // The link store in use with the slots it holds per vertex, and the
    // ones it replaced (one per doubling from 8 to 128 slots).
    RsDrawResource* poLinkStore = nullptr;
    MUINT32 uiLinkSlots = 0;
    RsDrawResource* apRetiredLinkStores[4] = {};
    // The pixel link store in use with its size, and the ones it replaced
    // (one per doubling).
    RsDrawResource* poPixelLinkStore = nullptr;
    MUINT64 ullPixelLinkBytes = 0;
    RsDrawResource* apRetiredPixelLinkStores[6] = {};
    RsDrawResource* poCurrentOutput = nullptr;
    RsDrawResource* poEmulationBuffer = nullptr;
    const MUINT32* puiEmulationCounts = nullptr;
    MUINT32 uiEmulationCount = 0;
    MUINT32 uiProcessed = 0;
    MUINT32 uiEmulationRemaining = 0;  // vertices the geometry-shader emulation still has to take
    MUINT32 uiOutputPosition = 0;
    // The output passes' element records: the vertex-store plane each output
    // register of the emulation output is read from (its size code in the
    // size word, a 16-byte stride), and the extra element.
    static constexpr MUINT32 kOutputRegisters = 64;
    // The vertices one batch reaches at least, whatever the vertex program
    // writes: the store's capacity with an output element for every
    // register. A primitive whose batches share its first vertex fits in
    // one batch up to this count.
    static constexpr MUINT32 kFewestStoreVertices = (kOutputBufferBytes / (16 * kOutputRegisters + 4)) & ~63u;
    PassElement aoOutputElement[kOutputRegisters]{};
    // The bytes of the plane each output register reads (the vertex
    // fetch reads no further than these).
    MUINT32 auiOutputBytes[kOutputRegisters]{};
    PassElement oOutputExtra{0, kDefaultSurfaceAddress, 0};
    // The geometry stage's input: the vertex-stage output register r lies
    // in plane r of the input store and feeds input register r.
    GsInputLayout oEmulationLayout{};
    // What the geometry stage did in the last step: nothing, a run whose
    // output the output passes draw, or a run the CPU processing drew.
    enum : MUINT32 { kEmulationNone, kEmulationRan, kEmulationDrawn };
    MUINT32 uiEmulationState = kEmulationNone;
    MUINT32 uiEmulationBatches = 0;  // batches the CPU processing handed over

    RsContextHolder* Holder() const { return m_poHolder; }
    StreamWriterSubclass* Engine() const { return m_poEngine; }
    RsStateEmitter* Writer() const { return m_poWriter; }
    RsDrawEngine* DrawEngine() const { return m_poDrawEngine; }
    RsDeviceConfig* Config() const { return m_poConfig; }
    MUINT32 ConfigWord(MUINT32 n) const { return m_poConfig->Word(n); }
    bool IsLevel6() const;
    bool HwIndexed() const { return m_oRecord.bRecordMode && !m_oRecord.bCpuFetch; }
    bool RangeDraw() const { return !m_oRecord.bRecordMode && !m_oRecord.bCpuFetch; }
    // Draws whose batches take the vertices that follow the last batch's:
    // range draws, and CPU-fetched ones that copy them in order (not by
    // index, nor as a fan's triangles).
    bool AdvancesBatchStart() const {
        return RangeDraw() || (m_oRecord.bCpuFetch && !m_oRecord.bRecordMode && !m_oRecord.bFanConversion);
    }
    // The first vertex a batch's packets name: a CPU-fetched batch is read
    // from its own data block, whose first vertex is the batch's first.
    MUINT32 PacketStart() const { return m_oRecord.bCpuFetch ? 0 : uiBatchStart; }
    MUINT32 MarkCount() const { return m_uiMarkCount; }
    RsPipeline* Pipeline() const;

private:
    // The link stores' growth and release (the vertex one and the pixel one).
    template <size_t N>
    RsDrawResource* ReplaceStore(RsDrawResource*& rpStore, RsDrawResource* (&apRetired)[N], MUINT32 bytes);
    template <size_t N>
    static void DropStores(RsDrawResource*& rpStore, RsDrawResource* (&apRetired)[N]);
    void StampAfterDraw(RsPipeline* poPipeline);
    MUINT32 PassCount(MUINT32 uiPasses) const { return uiPasses < 2 ? 1 : 2; }
    void SetPassSetting(MUINT32 b) {
        auiPassSetting[0] = 1;
        auiPassSetting[1] = b;
    }
    // The dwords a batch may take: the free room less uiKeep (kept for the
    // state written after the batch's data), halved when asked, at least
    // kMinDwordLimit.
    MUINT32 DwordLimit(bool bHalve, MUINT32 uiKeep) const;
    MBOOL PlaceBatchData(MUINT32 bIndexedOutputPass);
    // The second copy of a hardware-indexed batch's indices for its output
    // passes (see oOutputIndices); false when it cannot be placed.
    MBOOL RebaseOutputIndices();
    // A continued primitive takes over the last vertices of the batch before.
    void ContinuePrimitives();

    RsContextHolder* m_poHolder = nullptr;
    StreamWriterSubclass* m_poEngine = nullptr;
    RsStateEmitter* m_poWriter = nullptr;
    RsDrawEngine* m_poDrawEngine = nullptr;
    RsDeviceConfig* m_poConfig = nullptr;
    DrawRecord m_oRecord{};
    RecordArray<ExtraResource> m_oExtra;
    MUINT8* m_pbMarkTable = nullptr;
    MUINT32 m_uiMarkCount = 0;
    CpuVertexProcessor m_oCpu;
};
