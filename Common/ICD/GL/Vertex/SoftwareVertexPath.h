// The software vertex path: the context's third vertex path, current in
// feedback and selection mode and whenever the hardware cannot process the
// vertices. Every drawing command becomes a stream of four-float vertices
// handed to the current primitive stage, which stores them with their
// attributes in the buffer set's stream set (one batch at a time) and
// assembles the primitives; at a flush the current driver runs the batch
// through the current vertex stage: in GL_RENDER mode it writes processed
// window-space vertices into the buffer set's vertex buffer and draws them
// as ranges; in GL_FEEDBACK and GL_SELECT mode it fills the feedback or
// selection buffer instead.
#pragma once

#include <tuple>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/swtnl/SwPrimitiveStages.h"
#include "Common/ICD/GL/swtnl/SwVertexStages.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"

class GLApiExec;
class GLAttribSink;
class GLHwStateEmitter;
struct CurrentAttribRecord;
struct GLBufferSet;
struct GLCurrentRecord;

// ---- Processed-vertex output format ------------------------------------------------

// The state the output format is derived from.
struct SwOutputInputs {
    MUINT8 separateSpecular = 0;  // the light model's colour control is GL_SEPARATE_SPECULAR_COLOR
    MUINT8 fogEnabled = 0;
    MUINT8 fogSecondFlag = 0;
    MUINT8 fogCoordFromDepth = 1;  // the fog coordinate source is GL_FRAGMENT_DEPTH
    MUINT8 lightingEnabled = 0;
    MUINT8 colorSumEnabled = 0;
    MUINT8 pointSize = 0;  // the point-size flag
    MUINT8 textureEnabled[4] = {};
    MUINT8 depthCompare[4] = {};   // a depth texture with a compare mode on the unit
    MUINT8 compareLequal[4] = {};  // its compare function is GL_LEQUAL
    MUINT8 fragmentShaderExt = 0;  // the fragment-shader extension is enabled
    MUINT8 lineStipple = 0;        // GL_LINE_STIPPLE with a pattern other than 0xFFFF
    MUINT8 polygonStipple = 0;
};

// The derived format: word 0 of the output record, the vertex size and the options.
struct SwOutputFormat {
    MUINT32 word0 = 0;
    MUINT32 size = 0;
    MUINT8 depthEncode = 0;
    MUINT8 depthSign = 0;
    MUINT32 depthUnit = 0;
    MINT32 depthSet = -1;     // the coordinate set that receives the encoding; -1: none
    MINT32 extraSet = -1;     // the extra coordinate set of stipple; -1: stipple off
    MUINT8 clearStipple = 0;  // no set was left for stipple: both enables are cleared
};

constexpr MUINT32 kSwRecordWord0 = 0x0852;
constexpr MUINT32 kSwRecordSecondary = 13u << 8;
constexpr MUINT32 kSwRecordPointSize = 1u << 28;
constexpr MUINT32 SwSetCodeShift(MUINT32 k) { return 16 + 3 * k; }

SwOutputFormat DeriveSwOutputFormat(const SwOutputInputs& r);

// The depth encoding of a texture coordinate's r and q with scale s, in
// single precision: (hi, mid, lo) of floor(2^24 t), t = (r - bias) s with
// bias = +-q / 1024, each byte x written as x * 257 / 65536, and q s.
// t is clamped to [0, 1] before the integer conversion (NaN gives 0).
void SwDepthEncode(GLfloat r, GLfloat q, GLfloat s, MUINT8 ucSign, GLfloat* pfOut);

// One view of the output: a DMA buffer (the set's vertex buffer or its mirror)
// and its reservation counters.
struct SwOutputView {
    GLDmaBuffer dma;
    MUINT32 remaining = 0;
    MUINT32 capacity = 0;
    MUINT32 firstIndex = 0;  // the first vertex not yet submitted
    MUINT32 nextIndex = 0;
    MUINT32 reservationOffset = 0;
    // The start of the set's buffer when the view took it: a view whose
    // start differs has had fresh memory since.
    MUINT8* borrowedStart = nullptr;
    // Takes a view of the set's buffer b.
    void Borrow(const GLDmaBuffer& b) {
        dma.Assign(b);
        borrowedStart = b.Start();
    }
};

// The viewport as the software pipeline's transform reads it.
struct SoftwareViewport {
    GLfloat width = 0.0f, height = 0.0f, depthSpan = 0.0f, x = 0.0f, topY = 0.0f, nearZ = 0.0f;
    GLfloat monitorWidth = 0.0f, monitorHeight = 0.0f;  // the primary monitor's, taken once
    GLfloat clipX = 1.0f, clipY = 1.0f, one = 1.0f;     // how far the drawable reaches past the viewport
};

class SoftwareVertexPath final : public GLDrawTable {
public:
    static constexpr MINT32 kIndexBudget = 4608;
    // The clip storage of the two-mode drivers: 9216 four-float elements.
    static constexpr MUINT32 kTwoModeClipBytes = 147456;
    static constexpr MUINT32 kNoPrimitive = 1280;
    static constexpr MUINT32 kMinReservation = 1000;

    SoftwareVertexPath(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter = nullptr);
    ~SoftwareVertexPath() override;

    // ---- Draw-table operations ----
    void ExecuteListNode(const MUINT32*) override {}
    // Ends the fills of the views and hands their positions back to the set.
    void Flush() override;
    void Validate() override;
    // The viewport block from the viewport state and the drawable origin.
    void UpdateViewport();
    void FlushAll() override { Flush(); }
    bool InBeginEnd() override { return m_ucInBegin != 0; }
    // The path has just been selected: the views take the set's buffer positions again.
    void Activate() override;
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override {}
    void EmitRenderTargets() override {}

    // ---- Binding ----
    void Bind(GLCurrentRecord* poRecord);
    // The set the path stores into and writes its output to (null: none;
    // without a usable set the path draws nothing).
    void AttachBufferSet(GLBufferSet* poSet);
    // The set's buffer (its vertex buffer or mirror) continues where the
    // output view of it stopped, in the memory the view holds.
    static void ReturnView(SwOutputView& roView, GLDmaBuffer& roBuffer);
    // The device the processed vertices are drawn through, at the current vertex size.
    void SetOutputDevice(VertexBufferDevice* poDevice) {
        m_oSubmitter.Init(poDevice);
        if (poDevice == nullptr || format.size == 0) return;
        poDevice->SetVertexStride(format.size);
        poDevice->SetVertexLayout(format.word0);
    }

    // ---- Commands ----
    template <auto Member, class... A>
    void Handle(A... args);
    // The vertex forms outside glBegin/glEnd.
    template <auto Member, class... A>
    void IgnoreVertex(A...) {}
    void Begin(GLenum eMode);
    void End();
    void Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w);

    // Rectangles, evaluators and array draws.
    void Rect(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
    void EvalCoord1f(GLfloat u);
    void EvalCoord2f(GLfloat u, GLfloat v);
    void EvalPoint1(GLint i);
    void EvalPoint2(GLint i, GLint j);
    void EvalMesh1(GLenum eMode, GLint i1, GLint i2);
    void EvalMesh2(GLenum eMode, GLint i1, GLint i2, GLint j1, GLint j2);
    void ArrayElement(GLint i);
    void DrawArrays(GLenum eMode, GLint iFirst, GLsizei iCount);
    void DrawElements(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices);
    void DrawRangeElements(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                           const void* pvIndices);
    void DrawElementArray(GLenum eMode, GLsizei iCount);
    void DrawRangeElementArray(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount);
    void MultiDrawArrays(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount);
    void MultiDrawElements(GLenum eMode, const GLsizei* piCount, GLenum eType, const void* const* ppvIndices,
                           GLsizei iPrimcount);
    // Whether count vertices make a primitive of the mode; count is rounded
    // down to whole primitives where the mode has them. A mode above 9
    // records GL_INVALID_ENUM.
    bool CheckPrimitiveCount(GLenum eMode, GLsizei* piCount);

    static bool IsPolygonMode(MUINT32 uiMode) { return uiMode >= 4 && uiMode <= 9; }

    // ---- The vertex store (called by the primitive stages) ----
    void AddVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w);
    void DuplicateVertex(MUINT32 i);
    void RewindStreams(MUINT32 n);
    void SaveVertex(MUINT32 uiSlot, MUINT32 i);
    void RestoreVertex(MUINT32 uiSlot);
    void FillMaterial(MUINT32 uiFirst, MUINT32 uiEnd, const MaterialRecord& oFront, const MaterialRecord& oBack);
    // A material given between glBegin and glEnd lights the vertices that
    // follow it: the batch takes per-vertex materials, the vertices stored so
    // far keep the one they were given with.
    void TakeMaterialChange();
    void FlushStage();
    void ResetVertexStore();

    // ---- The output (called by the render stage) ----
    void UpdateOutputFormat();
    // The format from explicit inputs (UpdateOutputFormat gathers them from the state).
    void ApplyOutputFormat(const SwOutputInputs& r);
    void SetPrimitiveMode(MUINT32 uiCode);
    // Room for n processed vertices in every view in use; false when the
    // views could not reserve it (the batch then emits nothing).
    bool EnsureCapacity(MUINT32 n);
    void EmitProcessedVertex(MUINT32 i, bool bBack, GLfloat fDepthOffset, GLfloat fDepthScale, MUINT32 uiEdge);
    // The vertices of n indices in order, as n calls of EmitProcessedVertex
    // with the same side, depth offset, scale and edge write them, with the
    // layout resolved once; those past the reservation are dropped.
    void EmitProcessedVertices(const MUINT32* puiIndices, MUINT32 n, bool bBack, GLfloat fDepthOffset,
                               GLfloat fDepthScale, MUINT32 uiEdge);
    GLfloat ReciprocalOfLargestZ(MUINT32 i0, MUINT32 i1, MINT32 i2) const;
    void SubmitPending();
    void CommitAndFlush();

    // ---- State the primitive and vertex stages share ----
    SwVertexStreamSet* Streams() const { return m_poStreams; }
    GLApiExec* Exec() const { return m_poExec; }
    GLenum RenderMode() const;

    MUINT32 storedVertices = 0;
    MUINT32 indexCount = 0;
    // The batch's remaining capacity in index positions, signed: a primitive
    // whose estimate does not fit flushes the batch first.
    MINT32 indexBudget = kIndexBudget;
    MUINT8 perVertexMaterial = 0;
    // The attributes a vertex of the primitive stores beside its position
    // and edge flag, as kStore bits, set from glBegin by what its batch
    // reads: GL_RENDER reads them all; GL_SELECT and GL_FEEDBACK read the
    // normal and colour only for lighting or normal-based texture
    // generation, and GL_FEEDBACK the colour and unit 0's coordinate of the
    // feedback types that hold them. Copies, rewinds and saved vertices keep
    // to the same streams.
    enum : MUINT8 {
        kStoreColor = 1,       // front and back colour
        kStoreSecondary = 2,   // front and back secondary colour
        kStoreFog = 4,         // fog coordinate
        kStoreNormal = 8,      // normal
        kStoreTexCoord0 = 16,  // unit 0's coordinate
        kStoreTexCoords = 32,  // units 1 to 3
        kStoreAll = 63
    };
    MUINT8 storedAttributes = kStoreAll;
    // The streams of storedAttributes with the position and edge flag.
    MUINT8 storedStreamCount = 0;
    MUINT8 storedStreams[12] = {};
    MaterialRecord currentMaterial[2];  // front, back
    MUINT32 primitiveMode = kNoPrimitive;
    SoftwareViewport viewport;
    // The vertex glEvalCoord is about to store: kind 1 or 2 (0: none), its
    // parameters and, with auto-normal, the surface normal.
    struct {
        MUINT32 kind = 0;
        GLfloat u = 0.0f, v = 0.0f;
        GLfloat normal[3] = {};
    } pendingEval;

    // Output state.
    MUINT32 outputRecord[7] = {0x40000000u, 0, 0, ~0u, ~0u, ~0u, ~0u};
    MUINT32 recordEmissions = 0;  // times a changed record went to the render context
    SwOutputFormat format;
    MUINT32 hwPrimitive = kHwCodeNone;
    MUINT32 outputDirty = 0;
    MUINT8 pointSizeFlag = 0;
    // Set while a GL_FEEDBACK batch's stages run on unlit colours kept in
    // the front streams only: unlit, a vertex's back colour is its front
    // colour, so the records take the front one for either facing.
    MUINT8 frontColoursOnly = 0;
    MUINT8 mirrorInUse = 0;
    SwOutputView views[2];
    // Drawable origin added to x and y while draw buffer 0 is not available.
    GLfloat originX = 0.0f, originY = 0.0f;
    MUINT8 drawBufferAvailable = 1;
    // The sampler shadow of units 0-3: a depth texture with a compare mode,
    // and whether its compare function is GL_LEQUAL.
    MUINT8 depthCompare[4] = {};
    MUINT8 compareLequal[4] = {};
    PrimitiveSubmitter m_oSubmitter;

    // ---- The stages (built with the path, selected at glBegin) ----
    SwRenderModeStageSet drivers;
    SwVertexStageSet vertexStages;
    SwPrimitiveStageSet primitiveStages;
    // Polygons drawn as smooth points wider than 1.5 go through the point
    // stage only when the device reports both of these.
    MUINT8 smoothPointCaps[2] = {};
    // Wide lines as quads of the line width (else 8-pixel quads with the
    // smoothing unit's edge selectors).
    MUINT8 lineQuads = 1;
    // Line stipple: the position reached, in pattern lengths, and the reset
    // flag of the current stage run.
    GLfloat stippleCounter = 0.0f;
    MUINT8 stippleReset = 0;
    // The two-mode drivers' own clip storage and the saved lists of a batch
    // of n index positions, allocated once with the path's first two-mode
    // batch; null when they cannot be had.
    MUINT16* TwoModeStorage(MUINT32 n);
    SwVertexStream twoModeClip;
    SwVertexStream twoModeLists;
    // Room for one plane distance per vertex of a batch (9216), allocated
    // once with the path's first batch under a user plane; null when it
    // cannot be had (user clipping then measures each triangle's corners).
    GLfloat* PlaneDistances();
    static constexpr MUINT32 kPlaneDistances = 9216;
    SwVertexStream planeDistances;

private:
    struct SavedVertex {
        GLfloat position[4], color[4], secondaryColor[4], fog[4], normal[4], texCoords[4][4];
        MUINT16 edgeFlag;
        MaterialRecord material[2];
    };
    // The vertex forms 17-40 as four floats, in or out of glBegin/glEnd.
    void InstallVertexEntries(bool bInside);
    void WriteVertexAttributes(const CurrentAttribRecord& c);
    // The attributes of storedAttributes, from the current values or, for a
    // vertex of glEvalCoord, from the maps of its kind.
    void WriteStoredAttributes(const CurrentAttribRecord& c, bool bEvaluated);
    void SelectStoredAttributes();
    void SetStoredAttributes(MUINT8 ucStored);
    bool Usable() const { return m_poStreams != nullptr && m_poSet != nullptr; }

    GLApiExec* m_poExec;
    GLAttribSink* m_poSink;
    GLHwStateEmitter* m_poEmitter;
    CurrentAttribRecord* m_poCurrent;
    GLCurrentRecord* m_poRecord = nullptr;
    GLBufferSet* m_poSet = nullptr;
    SwVertexStreamSet* m_poStreams = nullptr;
    MUINT8 m_ucInBegin = 0;
    SavedVertex m_aoSaved[2];
};

// The converting vertex commands: entry Member of glVertex as four floats
// (missing z 0, missing w 1) to Vertex4f.
template <class T>
inline GLfloat SwFloat(T v) {
    return static_cast<GLfloat>(v);
}

template <auto Member, class... A>
void SoftwareVertexPath::Handle(A... args) {
    constexpr MUINT32 kIndex = kDrawEntryIndex<Member>;
    if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::Begin>) {
        Begin(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::End>) {
        End();
    } else if constexpr (kIndex >= kDrawEntryIndex<&GLDrawEntries::Rectd> &&
                         kIndex <= kDrawEntryIndex<&GLDrawEntries::Rectsv>) {
        if constexpr (sizeof...(A) == 4) {
            const GLfloat af[4] = {SwFloat(args)...};
            Rect(af[0], af[1], af[2], af[3]);
        } else {
            const auto t = std::tuple<A...>(args...);
            const auto* a = std::get<0>(t);
            const auto* b = std::get<1>(t);
            Rect(SwFloat(a[0]), SwFloat(a[1]), SwFloat(b[0]), SwFloat(b[1]));
        }
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::EvalCoord1f>) {
        EvalCoord1f(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::EvalMesh1>) {
        EvalMesh1(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::EvalPoint1>) {
        EvalPoint1(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::EvalCoord2f>) {
        EvalCoord2f(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::EvalMesh2>) {
        EvalMesh2(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::EvalPoint2>) {
        EvalPoint2(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::Accum>) {
        // glAccum does nothing on this path.
    } else if constexpr (kIndex >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&
                         kIndex <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>) {
        // Entries 17-40 run in groups of eight per component count: four
        // scalar forms, then four vector forms.
        constexpr MUINT32 kN = 2 + (kIndex - kDrawEntryIndex<&GLDrawEntries::Vertex2s>) / 8;
        GLfloat af[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if constexpr (sizeof...(A) == 1) {
            const auto* p = std::get<0>(std::tuple<A...>(args...));
            for (MUINT32 k = 0; k < kN; ++k) af[k] = SwFloat(p[k]);
        } else {
            static_assert(sizeof...(A) == kN);
            MUINT32 k = 0;
            ((af[k++] = SwFloat(args)), ...);
        }
        Vertex4f(af[0], af[1], af[2], af[3]);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::ArrayElement>) {
        ArrayElement(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::DrawElements>) {
        DrawElements(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::DrawRangeElements>) {
        DrawRangeElements(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::DrawArrays>) {
        DrawArrays(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::DrawElementArray>) {
        DrawElementArray(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::DrawRangeElementArray>) {
        DrawRangeElementArray(args...);
    } else if constexpr (kIndex == kDrawEntryIndex<&GLDrawEntries::MultiDrawArrays>) {
        MultiDrawArrays(args...);
    } else {
        static_assert(kIndex == kDrawEntryIndex<&GLDrawEntries::MultiDrawElements>);
        MultiDrawElements(args...);
    }
}
