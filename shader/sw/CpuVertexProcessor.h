// The fixed-function work after a geometry shader run on the CPU: triangles
// are assembled from the run's output (lists and strips), culled by cull
// distances, clipped against the frustum and the clip distances, mapped to
// one of 16 viewports, snapped to 1/256 pixel, culled by facing, depth
// biased, and emitted for the hardware either as they are (vertices on the
// 1/16-pixel grid) or as one thin triangle per covered pixel row, with the
// plane values of depth, 1/w and the two perspective-divided barycentrics.
// The emitted vertices go into an output vertex store that the draw path
// draws in batches. Float arithmetic flushes denormals (FlushedFloat).
#pragma once

#include "core/runtime/MTypes.h"

class RsContextHolder;
class RsDrawPacketBuilder;
class RsDrawResource;
class RsPipeline;

// A screen-space vertex: x, y, depth, 1/w, b0/w, b1/w (float bits).
struct ScreenVertex {
    MUINT32 v[6];
};

// A vertex of the clipper: clip-space x, y, z, w; one distance per plane
// (0-5 the frustum, then the clip distances, then the cull distances); the
// barycentric pair b0, b1.
struct ClipVertex {
    static constexpr MUINT32 kMaxPlanes = 14;
    static constexpr MUINT32 kB0 = 18, kB1 = 19;
    MUINT32 v[20];
    MUINT32& Distance(MUINT32 i) { return v[4 + i]; }
};

// One entry of a run's output declaration.
struct CpuDeclEntry {
    MUINT8 ucRegister;  // low 6 bits
    MUINT8 ucPad;
    MUINT16 usUsageWord;  // usage code in bits 5-14
    MUINT8 ucMask;        // low 4 bits, bit 0 x
    MUINT8 aucPad[3];
};
static_assert(sizeof(CpuDeclEntry) == 8);

// Where the rasterizer's triangles go: room for n vertices, then three
// screen vertices.
class CpuTriangleSink {
public:
    virtual MBOOL ReserveOutput(MUINT32 n) = 0;
    virtual void EmitTriangle(const ScreenVertex* paVertices) = 0;

protected:
    ~CpuTriangleSink() = default;
};

// What the processor needs of the draw path that owns it: the output vertex
// store, the draw of a batch it holds, the device's primitive hook and its
// triangle counter.
class CpuBatchTarget {
public:
    virtual RsDrawResource* OutputStore() = 0;
    virtual void DrawBatch(RsDrawResource* poStore, MUINT32 uiVertices) = 0;
    virtual void PrimitiveHook() = 0;
    virtual MUINT64* TriangleCounter() = 0;

protected:
    ~CpuBatchTarget() = default;
};

// The render-context state of one draw that the processing reads.
struct CpuViewportRecord {
    MINT32 iTopLeftX, iTopLeftY, iWidth, iHeight;
    float fMinDepth, fMaxDepth;
};
struct CpuRasterizerRecord {
    MUINT32 uiCullMode;  // 2 bits: 2 drops positive area, 3 negative
    MUINT32 bDepthBias;  // depth bias enabled
    float fSlopeScaledBias;
    MINT32 iDepthBias;
    float fBiasClamp;
    float fBiasUnit;  // the depth format's unit; 0 selects the floating-point mode
    MUINT32 bDepthClip;
};
struct CpuDrawState {
    static constexpr MUINT32 kViewports = 16;
    MUINT32 bExtraAttribute;
    MUINT32 uiViewportCount;
    CpuViewportRecord aViewports[kViewports];
    CpuRasterizerRecord oRasterizer;
    MUINT32 uiForceScanValue;  // above 255: every triangle is scan-converted
};

class CpuTriangleRasterizer {
public:
    void SetState(MUINT32 uiCullMode, MUINT32 bFloatMode, MUINT32 uiConstantBias, MUINT32 uiSlopeFactor,
                  MUINT32 uiClamp, MUINT32 bForceScan);
    void SetDepthRange(MUINT32 uiMin, MUINT32 uiMax) {
        m_uiMinDepth = uiMin;
        m_uiMaxDepth = uiMax;
    }
    void SetSink(CpuTriangleSink* p) { m_poSink = p; }
    // 1 when the triangle was drawn or culled, 0 when no output room was had.
    MBOOL DrawTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);

    // 24.8 fixed point: NaN 0, 32767.99609375 and above 0x7FFFFF, -65536
    // and below -65536, magnitudes below 2^-9 0, else rounded to nearest even.
    static MINT32 FloatToFixed24_8(MUINT32 uiBits);
    static MUINT32 Fixed24_8ToFloat(MINT32 i);
    static double Fixed48_16ToDouble(MINT64 i);

    MUINT32 Flags() const { return m_uiFlags; }
    MUINT32 PlaneValue(MUINT32 uiPlane, MUINT32 x, MUINT32 y) const;

private:
    MBOOL Setup(ScreenVertex* v);
    void ApplyDepthBias(ScreenVertex* v);
    void SetupPlane(MUINT32 uiPlane, MUINT32 a0, MUINT32 a1, MUINT32 a2);
    void Derivatives(MUINT32 a0, MUINT32 a1, MUINT32 a2, MUINT32* dx, MUINT32* dy) const;
    MBOOL Rasterize(const ScreenVertex* v);
    ScreenVertex At(MUINT32 x, MUINT32 y) const;

    MUINT32 m_uiFlags = 0;
    MUINT32 m_uiConstantBias = 0, m_uiSlopeFactor = 0, m_uiClamp = 0;
    MUINT32 m_uiMinDepth = 0, m_uiMaxDepth = 0;
    CpuTriangleSink* m_poSink = nullptr;
    MINT64 m_llArea = 0;
    MUINT32 m_uiReciprocalArea = 0;
    MUINT32 m_aauiPlane[4][3] = {};
    MUINT32 m_bForceScan = 0;
    MUINT32 m_aauiSetup[3][4] = {};
    MINT32 m_aiFixed[6] = {};
    MUINT32 m_auiEdge[4] = {};  // x1 - x0, x0 - x2, y0 - y1, y2 - y0
};

class CpuClipper {
public:
    static constexpr MUINT32 kPolygon = 17;
    static constexpr MUINT32 kViewports = 16;

    void SetViewports(MUINT32 uiCount, const CpuViewportRecord* paViewports);
    void SelectViewport(MUINT32 uiIndex);
    MBOOL SetDistanceCounts(MUINT32 uiClip, MUINT32 uiCull);
    // 1 when the triangle is handled (drawn, culled or clipped away), 0 when
    // the output ran out of room.
    MBOOL ProcessTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);
    ScreenVertex ToScreen(const ClipVertex& c) const;

    CpuTriangleRasterizer* m_poRasterizer = nullptr;
    MUINT32 m_bDepthClip = 1;
    MUINT32 m_uiPlaneCount = 6;
    MUINT32 m_uiCullCount = 0;
    MUINT64* m_pullTriangles = nullptr;

private:
    bool IsCulledByDistances(const ClipVertex* r) const;
    MBOOL Draw(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);

    ClipVertex m_aaPolygon[2][kPolygon];
    MUINT32 m_uiOutcodes = 0;
    MUINT32 m_aauiViewport[kViewports][6] = {};  // scale x, y, z, offset x, y, z
    MUINT32 m_uiViewportCount = 0;
    MUINT32 m_uiViewport = 0;
};

// The registers a run's declaration names (-1 when none).
struct CpuDistanceLayout {
    MUINT32 uiPosition;
    MUINT32 auiClip[2], auiCull[2];
    MUINT32 auiClipMask[2], auiCullMask[2];
};
struct CpuSpecialRegisters {
    MUINT32 uiScreen, uiBarycentric, uiStep;
};

class CpuVertexProcessor;

class CpuPrimitiveAssembler {
public:
    static constexpr MUINT32 kRegisters = 34;
    static constexpr MUINT32 kMaxDistances = 8;
    using Vertex = MUINT32[kRegisters][4];

    MBOOL Begin(MUINT32 uiType, MUINT32 uiRegisters, const CpuDistanceLayout* poLayout,
                const CpuSpecialRegisters* poSpecial);
    MBOOL AddVertex(const Vertex& v);
    void BuildClipVertices(MUINT32 uiFirst, ClipVertex* r);
    void EmitTriangle(const ScreenVertex* s);

    CpuClipper* m_poClipper = nullptr;
    CpuVertexProcessor* m_poProcessor = nullptr;
    MUINT32 m_uiType = 0;
    MUINT32 m_uiRegisters = 0;
    const CpuDistanceLayout* m_poLayout = nullptr;
    const CpuSpecialRegisters* m_poSpecial = nullptr;
    MUINT32 m_uiDistanceCount = 0;
    MUINT32 m_auiDistance[kMaxDistances] = {};
    Vertex m_aRing[3] = {};
    MUINT32 m_uiRing = 0;
    MUINT32 m_bStripStarted = 0;
    MUINT32 m_uiParity = 1;
    MUINT32 m_uiFirst = 0;
    MUINT32 m_uiOrigin = 0;
};

class CpuVertexProcessor final : public CpuTriangleSink {
public:
    static constexpr MUINT32 kBatchLimit = 60;

    CpuVertexProcessor();
    ~CpuVertexProcessor() = default;
    CpuVertexProcessor(const CpuVertexProcessor&) = delete;
    CpuVertexProcessor& operator=(const CpuVertexProcessor&) = delete;

    // Takes the draw path's output store, batch draw, hook and counter.
    MBOOL Init(CpuBatchTarget* poTarget);
    // Per draw: viewports, depth clip, extra attribute, rasterizer state.
    void ProcessVertices(const CpuDrawState& roState);
    // One run of a triangle list (5) or strip (6); 1 when it was processed
    // to its end.
    MBOOL Run(MUINT32 uiType, MUINT32 uiViewport, MUINT32 uiVertices, RsDrawResource* poInput,
              const MUINT32* puiDeclaration, const MUINT32* puiExtra, MUINT32 bBatchLimit);

    // CpuTriangleSink
    MBOOL ReserveOutput(MUINT32 n) override;
    void EmitTriangle(const ScreenVertex* s) override { m_oAssembler.EmitTriangle(s); }

    void WriteOutputVertex(const CpuPrimitiveAssembler::Vertex& v);
    MUINT32 OutputRegisterCount() const { return m_uiOutputRegisters; }

    CpuPrimitiveAssembler m_oAssembler;
    CpuClipper m_oClipper;
    CpuTriangleRasterizer m_oRasterizer;

private:
    MBOOL ParseOutputDecl(const MUINT32* puiDeclaration);
    void ReadInputVertex(CpuPrimitiveAssembler::Vertex& v);
    MBOOL LockOutput();
    void EndRun();

    CpuBatchTarget* m_poTarget = nullptr;
    RsDrawResource* m_poOutput = nullptr;
    RsDrawResource* m_poInput = nullptr;
    MUINT32 m_uiInputRegisters = 0;
    MUINT32 m_uiOutputRegisters = 0;
    MUINT32 m_uiBatch = 0;
    MUINT32 m_uiBatchCapacity = 0;
    MUINT8* m_pbInput = nullptr;
    MUINT32 m_uiInputStride = 0;
    MUINT8* m_pbOutput = nullptr;
    MUINT32 m_uiOutputStride = 0;
    const MUINT32* m_puiExtra = nullptr;
    MUINT32 m_bExtraAttribute = 0;
    CpuDistanceLayout m_oLayout{};
    CpuSpecialRegisters m_oSpecial{};
};
