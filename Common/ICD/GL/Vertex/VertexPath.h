// Vertex submission as the dispatch layer and immediate mode drive it: the
// per-context record that chooses the vertex path by the render-mode bits,
// the choice itself, and the vertex paths' draw tables.
//
// The hardware path builds every vertex of a primitive into its vertex
// buffer: its glVertex entries (installed at glBegin, by position mode) read
// the current attributes of the context's immediate-mode sink and hand them
// to the attribute writers of the current vertex layout. The layout follows
// the sink's format words, the path's position mode and which attributes the
// state lets the vertex carry; a full buffer, a format change inside a
// primitive and glEnd submit the gathered vertices. Submission to the render
// core comes with the back end: a submitted batch goes to the observer set
// with SetSubmitObserver. The generic and software paths keep the
// glBegin/glEnd contract and count what reaches them.
#pragma once

#include "Common/ICD/GL/API/GLCheckingFront.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Vertex/ArrayDraw.h"
#include "Common/ICD/GL/Vertex/RequiredAttributes.h"
#include "Common/ICD/GL/Vertex/VertexEmitters.h"

class GLAttribSink;
class GeometryBatch;
class GlDeviceAggregate;
class VertexBuffer;
class VertexBufferDevice;
struct CurrentAttribRecord;

// Six words: the mode bits, then the objects the choice works with.
struct VertexPathSelector {
    MUINT32 m_uiModeBits;
    GLApiExec* m_poExec;
    GLAttribSink* m_poSink;
    void* m_pvListCompiler;
    GLCurrentRecord* m_poRecord;
    GlDeviceAggregate* m_poDevice;
};

// Mode bits: all clear selects the hardware path, bit 31 alone the generic
// path, any of bits 0-30 the software path.
constexpr MUINT32 kModeBitNoHwVertices = 0x8;     // the device cannot process vertices
constexpr MUINT32 kModeBitRenderMode = 0x10;      // a render mode other than GL_RENDER
constexpr MUINT32 kModeBitSplitPrimitive = 0x40;  // an open primitive went on without the hardware path
constexpr MUINT32 kModeBitManyLights = 0x20;      // fixed-function lighting past the board's vertex program
// Culling on with GL_FRONT_AND_BACK: every polygon is culled, lines and
// points are drawn. The board's cull word culls one winding only; the
// software path culls both before anything reaches it.
constexpr MUINT32 kModeBitCullsEveryPolygon = 0x100;
// Whether culling removes a primitive of mode eMode whatever its facing:
// a polygon (modes 4-9, whatever its polygon mode) while culling is on
// with GL_FRONT_AND_BACK.
bool CullsEveryPolygon(GLApiExec& roExec, GLenum eMode);
// Polygons drawn as lines or points whose vertices may carry an edge flag of
// GL_FALSE (a glEdgeFlag(GL_FALSE) made in the context, or an edge-flag
// array enabled): the hardware path's vertices carry the flag but nothing
// the board runs reads it, so fixed-function draws in that state take the
// software path, which leaves flagged-off edges undrawn.
constexpr MUINT32 kModeBitEdgeFlags = 0x200;
bool EdgeFlagsMayHideEdges(GLApiExec& roExec);
// Whether a draw of mode eMode under a vertex program is drawn as the
// segments (or points, *pbPoints) of its polygons' flagged edges: separate
// triangles, separate quads and polygons (the modes whose vertices' edge
// flags GL reads), both faces in one polygon mode of lines or points, edge
// flags that may be GL_FALSE, and nothing that needs the polygon itself:
// no face culling, smooth shading (a flat segment takes its own last
// vertex, not the polygon's), no polygon offset of that mode and, for
// lines, no line stipple (its count runs on over a polygon's edges). The
// board reads no vertex's edge flag, and the software path runs no vertex
// program: these draws stay on the board as segments or points.
bool ExpandsFlaggedEdges(GLApiExec& roExec, GLenum eMode, bool* pbPoints);
// Whether a face of polygons is drawn as lines or points: a GL_POLYGON is
// then drawn whole, since a polygon split into parts would show the parts'
// inner edges and their shared vertices again.
bool DrawsPolygonOutlines(GLApiExec& roExec);
// Whether every polygon is drawn as smooth-shaded points (both faces
// GL_POINT, GL_SMOOTH): a polygon too large for one buffer is then split
// with each vertex in one part only.
bool DrawsPolygonsAsSmoothPoints(GLApiExec& roExec);
// The most enabled lights whose fixed-function vertex program fits the
// passes a pipeline holds on every primitive (three spot lights on points
// or lines need more).
constexpr MUINT32 kBoardLightLimit = 2;
constexpr MUINT32 kModeBitGeneric = 0x80000000u;  // a vertex shader or an ARB vertex program

// The width of the position in the hardware path's vertex format.
enum PositionMode : MUINT32 { kPositionXY = 0, kPositionXYZ = 1, kPositionXYZW = 2 };
constexpr MUINT32 kPositionFormatCodeXY = 24;  // + mode: the low six bits of the first format word

// One attribute of the current vertex layout, written at its place in a
// vertex from four (or fewer) floats.
class AttributeWriter {
public:
    virtual void Write(const GLfloat* pfSource, MUINT8* pucDest) const = 0;
};

// Which attributes a vertex carries, as float component counts (0: absent).
struct VertexLayout {
    MUINT8 position = 2;
    MUINT8 normal = 0;
    MUINT8 color = 0;
    MUINT8 secondaryColor = 0;
    MUINT8 fogCoord = 0;
    MUINT8 texCoord[4] = {};
    MUINT8 edgeFlag = 0;
    bool operator==(const VertexLayout&) const = default;
};

// The layout word of a layout (the position as floats, colours as three or
// four floats).
MUINT32 PackLayout(const VertexLayout& oLayout);

// The attributes the state lets a vertex carry (set by state validation).
struct AttributePresence {
    bool normal = false;
    bool color = true;
    bool secondaryColor = false;
    bool fogCoord = false;
    bool texCoord[4] = {};
    bool operator==(const AttributePresence&) const = default;
};

// Writer slots, in the order the vertex commands call them.
enum WriterSlot : MUINT32 {
    kWriterPosition,
    kWriterNormal,
    kWriterColor,
    kWriterSecondaryColor,
    kWriterFogCoord,
    kWriterTexCoord0,
    kWriterTexCoord1,
    kWriterTexCoord2,
    kWriterTexCoord3,
    kWriterEdgeFlag,
    kWriterCount
};
// Destination offsets: one per writer slot after the position.
constexpr MUINT32 kDestinationOffsets = kWriterCount - 1;
constexpr MUINT32 OffsetIndex(WriterSlot eSlot) { return eSlot - 1; }

// The largest vertex: 32 floats.
constexpr MUINT32 kMaxVertexBytes = 4 * (4 + 3 + 4 + 3 + 1 + 4 * 4 + 1);

// A run of submitted vertices, in the layout they were written in.
struct VertexBatch {
    GLenum mode;
    VertexLayout layout;
    MUINT32 stride;
    MUINT32 count;
    const MUINT8* data;
};
using VertexBatchObserver = void (*)(void* pvContext, const VertexBatch& oBatch);

// The vertex buffer of a path.
struct StagedVertices {
    MUINT32 count = 0;
    MUINT32 capacity = 0;
    MUINT32 stride = 0;
    MUINT8* base = nullptr;
};

// The pipeline choice of a path, as far as vertices see it.
struct PipelineSelection {
    MUINT8 m_ucEdgeFlag = 0;  // set once the selected pipeline handles edge flags
};

// The saved glVertex3fv, glVertex3dv and glVertex4fv emitters.
struct SavedVertexEmitters {
    decltype(GLDrawEntries::Vertex3fv) vertex3fv = nullptr;
    decltype(GLDrawEntries::Vertex3dv) vertex3dv = nullptr;
    decltype(GLDrawEntries::Vertex4fv) vertex4fv = nullptr;
};

class VertexPath final : public GLDrawTable {
public:
    enum class Kind : MUINT8 { Hardware, Generic, Software };

    static constexpr MUINT32 kDefaultCapacity = 192;
    static constexpr MUINT8 kAttribStateChanged = 16;     // m_ucStateFlags
    static constexpr MUINT32 kDirtyVertexFormat = 0x300;  // m_uiDirty

    explicit VertexPath(Kind eKind);
    ~VertexPath() override;

    void Bind(GLApiExec* poExec, GLCurrentRecord* poRecord) {
        m_poExec = poExec;
        m_poRecord = poRecord;
    }
    // The context's immediate-mode sink, whose current attributes the
    // hardware path's vertices carry.
    void AttachSink(GLAttribSink* poSink);

    void ExecuteListNode(const MUINT32*) override;
    void Flush() override;
    void Validate() override;
    void FlushAll() override { Flush(); }
    bool InBeginEnd() override { return m_ucOpen != 0; }
    void Activate() override;
    // The hardware path's SetVertexFormat; the other paths ignore it.
    void Configure(MUINT32 uiWord0, MUINT32 uiWord1) override;
    // The hardware path's ReinstallGenericEmitters.
    void ReselectEmitters() override;
    void EmitRenderTargets() override {}

    // Counting handler of the entries the paths do not carry out themselves.
    template <auto Member, class... A>
    void Handle(A... args) {
        constexpr MUINT32 uiIndex = kDrawEntryIndex<Member>;
        if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::Begin>) {
            Begin(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::End>) {
            End();
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::Accum>) {
            Accum(args...);
        } else if constexpr (uiIndex >= kDrawEntryIndex<&GLDrawEntries::Rectd> &&
                             uiIndex <= kDrawEntryIndex<&GLDrawEntries::Rectsv>) {
            Rect(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::EvalMesh1>) {
            EvalMesh1(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::EvalMesh2>) {
            EvalMesh2(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::EvalPoint1>) {
            EvalPoint1(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::EvalPoint2>) {
            EvalPoint2(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::EvalCoord1f>) {
            if (m_eKind == Kind::Hardware)
                EvalCoord1(args...);
            else
                m_uiDraws += 1;
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::EvalCoord2f>) {
            if (m_eKind == Kind::Hardware)
                EvalCoord2(args...);
            else
                m_uiDraws += 1;
        } else if constexpr (uiIndex >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&
                             uiIndex <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>) {
            m_uiVertices += 1;
        } else if constexpr (uiIndex >= kDrawEntryIndex<&GLDrawEntries::ArrayElement>) {
            // The array entries before a source mode installed them.
            if (m_eKind == Kind::Hardware) {
                ReselectSourceMode();
                CallDrawEntry<Member>(this, args...);
            } else {
                m_uiDraws += 1;
            }
        } else {
            m_uiDraws += 1;
        }
    }

    // ---- Rectangles and evaluators (through the path's own entries) ----
    // glRect: GL_QUADS with the corners (x1, y1), (x2, y1), (x2, y2), (x1, y2)
    // through the glBegin, glVertex2f and glEnd entries.
    template <class T>
    void Rect(T x1, T y1, T x2, T y2) {
        RectFloat(static_cast<GLfloat>(x1), static_cast<GLfloat>(y1), static_cast<GLfloat>(x2),
                  static_cast<GLfloat>(y2));
    }
    template <class T>
    void Rect(const T* v1, const T* v2) {
        RectFloat(static_cast<GLfloat>(v1[0]), static_cast<GLfloat>(v1[1]), static_cast<GLfloat>(v2[0]),
                  static_cast<GLfloat>(v2[1]));
    }
    void RectFloat(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
    void EvalMesh1(GLenum eMode, GLint i1, GLint i2);
    void EvalMesh2(GLenum eMode, GLint i1, GLint i2, GLint j1, GLint j2);
    void EvalPoint1(GLint i);
    void EvalPoint2(GLint i, GLint j);
    // One vertex from the enabled maps (hardware path, inside a primitive,
    // with an active vertex map), written straight into the buffer.
    void EvalCoord1(GLfloat u);
    void EvalCoord2(GLfloat u, GLfloat v);
    // Position mode 2 for a four-component vertex map, else 1; with a colour
    // map, colours of four components.
    void SelectVertexModeForEval(bool bFour, bool bColorMap = false);

    // ---- The hardware path's format and emitters ----
    // Stores the first word except its low six bits, and the second word;
    // inside a primitive the gathered vertices are submitted at once (those
    // the primitive still needs carried over in the new layout), otherwise
    // the format is validated again before the next draw.
    void SetVertexFormat(MUINT32 uiWord0, MUINT32 uiWord1);
    // Installs mode uiMode's vertex commands (0-2); unless ucInstallOnly,
    // also makes it the format's position and publishes the format to itself.
    void SetPositionMode(MUINT32 uiMode, MUINT8 ucInstallOnly);
    // Chooses the layout, the writers and the saved emitters (a fixed-layout
    // emitter when the layout is one of the thirteen).
    void SelectEmitters();
    // The colour the colour writer reads: the colour-material colour (1) or
    // the sink's current colour (0).
    void SetColorSource(MUINT8 ucRouted);
    // The colour writer reads the front diffuse material from the next
    // vertex on, in a layout of four-component colours.
    void UseMaterialColor();
    // Sets the attribute-state-changed flag of the hardware path of the device.
    static void MarkAttribStateDirty(GlDeviceAggregate** ppoDevice);
    // Decides the pipeline again; with the context's edge flag in use the
    // pipeline handles edge flags from then on.
    void SelectVertexPipeline();
    // A colour-state validation to run with the next state validation:
    // bit kColorStateBit asks for a constant colour (mode 4 with bit 0, else 5).
    static constexpr MUINT32 kColorStateBit = 0x2;
    void RequestColorState(MUINT32 uiRequest) { m_uiColorRequest = uiRequest | kColorRequestPending; }
    // Pins the attributes a vertex carries, in place of those the GL state
    // requires (which the hardware path otherwise derives at every validation).
    void SetAttributePresence(const AttributePresence& oPresence);
    void SetSubmitObserver(VertexBatchObserver pfnObserver, void* pvContext) {
        m_pfnObserver = pfnObserver;
        m_pvObserverContext = pvContext;
    }
    // Vertices the buffer holds (at most its allocation).
    void SetCapacity(MUINT32 uiCapacity);
    // The vertex buffer the hardware path builds its vertices in from now on
    // (null: the path's own staging area and the observer). Its lists go to
    // the buffer's device at glEnd when the buffer is nearly full, at a
    // wrap and at every flush of the path.
    void AttachVertexBuffer(VertexBuffer* poBuffer);
    VertexBuffer* AttachedVertexBuffer() const { return m_poVertexBuffer; }

    // ---- The vertex buffer ----
    // Submits every gathered vertex and carries over, converted to the current
    // layout, those the open primitive still needs.
    void FlushVertices(MUINT8 ucFlag);
    // ---- A change inside the open primitive the layout cannot take ----
    // GL_LINES, GL_TRIANGLES and GL_QUADS holding whole primitives since glBegin.
    bool IsPrimitiveRestartable() const;
    // The complete primitives the buffer holds go out; the open primitive
    // keeps only the vertices it still needs.
    void SubmitPendingCommands();
    // For a change (a material between glBegin and glEnd) that the hardware
    // path cannot apply to part of a primitive: the complete primitives are
    // submitted (ucFlag); a primitive of whole lines, triangles or quads
    // starts again; any other is split: the context's split-primitive flag
    // makes the software path the path of the rest, and the pending
    // vertices are handed to it. Nothing open or pending: submitting only.
    void FinishPrimitive(MUINT8 ucFlag);
    // Ends the open primitive here without drawing its pending vertices, then
    // issues glBegin and each pending vertex with its attributes through the
    // GL entry points, so that the path the state selects now receives them;
    // the current attribute values are as before afterwards.
    void ReplayPending();
    // The render context's vertex record for vertices of a layout (its word,
    // 0, 0, then four words of all ones) and the texture-coordinate
    // transform flags of its units, through the current record's shadow.
    void EmitVertexRecord(const VertexLayout& oLayout);
    // Makes room by submitting and returns the first of n reserved vertices,
    // or null when the buffer cannot hold them (nothing is reserved).
    MUINT8* ReserveVertices(MUINT32 uiCount);

    // ---- Vertex commands (entries 17-40) and emitters ----
    // The command of entry Entry in the set of position mode Mode.
    template <MUINT32 Mode, MUINT32 Entry, class... A>
    void PathVertex(A... args);
    // What the vertex entries hold outside a primitive.
    template <class... A>
    void IgnoreVertex(A...) {}
    // The glVertex3fv (T = GLfloat) and glVertex3dv emitter of fixed layout Row (0-12).
    template <MUINT32 Row, class T>
    void FixedLayoutVertex(const T* v);
    // The position quadruple done: edge-flag check, reservation, the ten writers.
    void EmitVertex(const GLfloat* pfPosition);
    // The emitter of one form, row and cell of the emitter tables: position
    // and colour, then the attributes of the row's bits, then (cell 1) the
    // edge flag, each through its writer, into one reserved vertex.
    template <EmitterForm Form, MUINT32 Row, MUINT32 Cell, class T>
    void EmitVertexCell(const T* v);
    // Position mode 2's glVertex4fv: every attribute, the caller's w kept.
    void EmitFullVertex4fv(const GLfloat* v) { EmitVertexCell<EmitterForm::Float4W, 127, 1>(v); }
    // The array range emitter of a row and cell: elements [uiFirst, uiEnd)
    // of the arrays into the vertices reserved from pucDest on.
    template <MUINT32 Row, MUINT32 Cell>
    void EmitArrayRange(MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd);
    // The first vertex after the context's first GL_FALSE edge flag, on a
    // pipeline that does not carry edge flags yet, flushes what the buffer
    // holds and selects the pipeline again (once per path).
    void FlushIfDirty();
    // The seven emitter tables, the same for every path.
    static const VertexEmitterTables& EmitterTables();
    // The layout word of the immediate-mode layout.
    MUINT32 LayoutWord() const { return PackLayout(m_oLayout); }
    // The array layout's emitter: table 0's cell of the word's row and
    // edge-flag bit.
    void SelectArrayEmitter(MUINT32 uiLayoutWord);
    // Calls the array emitter entry.
    void EmitArrayElements(MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
        (this->*m_pfnArrayEmitter)(pucDest, uiFirst, uiEnd);
    }
    // Copies elements [uiFirst, uiEnd) of the draw's arrays in the copy
    // layout: through the fast routine when the layout has one, else the
    // table-0 emitter.
    void CopyArrayElements(MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
        if (m_oArrays.routine != nullptr)
            m_oArrays.routine(m_oArrays.copy, pucDest, uiFirst, uiEnd);
        else
            EmitArrayElements(pucDest, uiFirst, uiEnd);
    }
    // The vertex commands of mode 0-2; set 3 does nothing (outside a primitive).
    static const GLDrawEntries& PositionSet(MUINT32 uiSet);
    static constexpr MUINT32 kIdleSet = 3;
    // The fixed-layout emitters of a layout, when it is one of the thirteen.
    static bool FixedLayoutEmitters(const VertexLayout& oLayout, SavedVertexEmitters* poEmitters);

    // The record of a context: zeroed with its command implementation and sink.
    static void InitSelection(VertexPathSelector* poSelector, GLApiExec* poExec, GLAttribSink* poSink);
    // Completes the record at context initialisation and applies the choice once.
    static void SelectForContext(VertexPathSelector* poSelector, void* pvListCompiler, GLCurrentRecord* poRecord,
                                 GlDeviceAggregate* poDevice);
    // Recomputes the mode bits when an area that bears on them is dirty.
    static MUINT32 DeriveRenderModeBits(VertexPathSelector* poSelector, MUINT32 uiModeWord);
    // Installs the path and front the mode bits call for.
    static void ApplyRenderModeBits(VertexPathSelector* poSelector);
    // A vector glMaterial inside a primitive without matching tracking: 0
    // when the hardware path now feeds that material colour itself.
    static MUINT32 OnColorMaterialChange(GlDeviceAggregate* poDevice, GLApiExec* poExec, GLenum eFace, GLenum ePname);

    // ---- Array draws (entries 42-49) ----
    // The mode the arrays call for: stream mode needs every enabled array
    // fetchable by the hardware; this path draws arrays in copy mode.
    void ChooseSourceMode(MUINT32* puiMode);
    // Installs entries 42-49 of the mode and sets up its layout.
    void SetSourceMode(MUINT32 uiMode, MUINT32 uiForce);
    void ReselectSourceMode();
    // glArrayElement: the selector picks a fast routine for three common
    // layouts or the general one, which feeds the arrays through the sink.
    void ArrayElementSelect(GLint i);
    void ArrayElementGeneral(GLint i);
    void ArrayElementPosition(GLint i);
    void ArrayElementPositionNormal(GLint i);
    void ArrayElementPositionNormalTex(GLint i);
    void DrawArraysCopy(GLenum eMode, GLint iFirst, GLsizei iCount);
    void MultiDrawArraysCopy(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount);
    void DrawElementsCopy(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices);
    void DrawRangeElementsCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                               const void* pvIndices);
    void DrawElementArrayCopy(GLenum eMode, GLsizei iCount);
    void DrawRangeElementArrayCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount);
    void MultiDrawElements(GLenum eMode, const GLsizei* piCount, GLenum eType, const void* const* ppvIndices,
                           GLsizei iPrimcount);
    // The copy layout, its converters and its copy routine from the arrays
    // and the immediate-mode layout.
    void SetupCopyLayout();
    // The copy layout's emitter of table 0 as its copy routine (any layout
    // that no fast routine serves).
    void UseTableEmitter();
    // The array sources of a draw, bounded by their storage; false when an
    // enabled array the layout reads has no data.
    bool ResolveArraySources();
    // Brings the vertex buffer to the copy layout before vertices are copied.
    void PrepareArrayDraw();
    // Vertices [first, first + count) as a primitive of the mode.
    void CopyArrayRange(GLenum eMode, MUINT32 uiFirst, MUINT32 uiCount);
    // The indices (trimmed to whole primitives) drawn through the indexed copy.
    template <class Index>
    void DrawIndexed(GLsizei iCount, const Index* pIndices, GLenum eMode);
    // The range method: the vertices [m, e) into the vertex DMA buffer, the
    // indices rebased into the index DMA buffer, one queued draw record;
    // false when the DMA buffers cannot take them (the caller replays).
    template <class Index>
    bool DrawIndexRange(MUINT32 uiCount, const Index* pIndices, GLenum eMode, MUINT32 m, MUINT32 e);
    // An element draw replayed through glBegin, glArrayElement and glEnd.
    template <class Index>
    void ReplayIndexed(GLenum eMode, GLsizei iCount, const Index* pIndices);
    // The layout the vertex buffer's vertices are written in, back to the
    // immediate-mode one once the array vertices are submitted.
    void EndArrayDraw();
    // The program objects of the binding that fail validation.
    bool ProgramFailsValidation();

    // ---- Display-list geometry ----
    // A list's geometry batch: drawn from its list buffer while the path
    // draws stored geometry (a vertex buffer's device, fewer than 51 misses),
    // else replayed through the sink.
    void ExecuteListGeometry(GeometryBatch* poBatch);
    // The batch's list buffer drawn: the declaration of its stored format
    // (with the attributes the state requires but the batch lacks from a
    // constant stream of the current values), its vertex shader bound for
    // the draw; false, nothing drawn, when that cannot be had.
    bool DrawStoredGeometry(GeometryBatch& oBatch);
    MUINT8 m_ucListGeometry = 1;  // cleared after more than 50 misses
    MUINT32 m_uiListMisses = 0;

    // ---- Stream mode: the arrays read in place from their buffer objects ----
    // The buffer object of the constant block and the DMA buffer of copied
    // indices (null: stream mode is not chosen, indices are not copied).
    void AttachConstantBlock(ConstantBlockBuffer* poBlock) { m_oArrays.constantBlock = poBlock; }
    void AttachIndexBuffer(GLDmaBuffer* poIndices) { m_oArrays.indexDma = poIndices; }
    // Every enabled array a stream, the other attributes of the layout in the constant block.
    void SetupStreamLayout();
    // The current values of the constant attributes into the block, uploaded.
    void UploadConstantAttributes();
    // The layout key and the streams to the device.
    void ApplyStreamState();
    // Before every stream draw: the vertex buffer submitted, the constant
    // block uploaded, the stream state applied. Always true.
    bool StreamPrologue();
    // What the stream draws read of the path.
    bool StreamFetchable() const { return m_oArrays.allFetchable != 0; }
    bool StreamVertexEnabled() const { return m_oArrays.vertexEnabled != 0; }
    void StreamToCopy();
    // A device draws the streams, and the constant block, when one is needed, has its buffer object.
    bool StreamDrawable();
    // The vertices every array stream's buffer storage holds.
    MUINT64 StreamedVertices() const;
    VertexBufferDevice* StreamDevice() const;
    GLDmaBuffer* StreamIndices() const { return m_oArrays.indexDma; }
    void DrawArraysStream(GLenum eMode, GLint iFirst, GLsizei iCount);
    void MultiDrawArraysStream(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount);
    void DrawElementsStream(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices);
    void DrawRangeElementsStream(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                                 const void* pvIndices);
    // The element-array draws have no stream form: GL_INVALID_OPERATION.
    template <class... A>
    void RefuseElementArrayDraw(A...) {
        RefuseStreamDraw();
    }
    void RefuseStreamDraw();
    // After a copy-mode element-array draw: stream mode for the following
    // commands while a buffer is bound to GL_ELEMENT_ARRAY_BUFFER.
    void SwitchToStreamForElementBuffer();
    ArrayDrawState m_oArrays;

    Kind m_eKind;
    GLApiExec* m_poExec = nullptr;
    GLCurrentRecord* m_poRecord = nullptr;
    MUINT8 m_ucOpen = 0;
    MUINT8 m_ucHandedOver = 0;  // the open primitive went on on the software path
    GLenum m_eMode = 0;
    MUINT32 m_uiVertices = 0;  // vertices built since the path was made
    MUINT32 m_uiDraws = 0;
    MUINT32 m_uiFormatUpdates = 0;  // SetVertexFormat calls since the path was made

    // The hardware path's state.
    GLAttribSink* m_poSink = nullptr;
    CurrentAttribRecord* m_poCurrent = nullptr;
    const GLfloat* m_pfColorSource = nullptr;
    MUINT8 m_ucColorRouted = 0;
    StagedVertices m_oBuffer;
    const AttributeWriter* m_apoWriters[kWriterCount];
    MUINT32 m_auiOffsets[kDestinationOffsets] = {};
    // The attribute slots (1 to 9) the layout carries, in slot order: a
    // vertex command calls only their writers.
    MUINT8 m_aucLiveSlots[kDestinationOffsets] = {};
    MUINT32 m_uiLiveSlots = 0;
    AttributePresence m_oPresence;
    RequiredAttributes m_oRequired;
    bool m_bPresencePinned = false;
    VertexLayout m_oLayout;         // of the vertices written from now on
    VertexLayout m_oWrittenLayout;  // of the vertices in the buffer
    PipelineSelection m_oPipeline;
    MUINT32 m_uiPositionMode = kPositionXY;
    MUINT32 m_auiFormat[2] = {kPositionFormatCodeXY, 0};
    SavedVertexEmitters m_oSaved;
    // The array layout's writers, offsets, steps and normal stream, and the
    // array emitter entry (every attribute and the edge flag until the array
    // layout is first set up).
    ArrayEmitterState m_oArrayEmitter;
    ArrayRangeEmitter m_pfnArrayEmitter = nullptr;
    MUINT8 m_ucStateFlags = 0;
    MUINT32 m_uiDirty = kDirtyVertexFormat;

private:
    static constexpr MUINT32 kColorRequestPending = 0x80000000u;

    void Begin(GLenum eMode);
    void End();
    void Accum(GLenum eOp, GLfloat fValue);
    void WriteEvaluatedVertex(const GLfloat* pfPosition, const GLfloat* pfNormal, const GLfloat* pfColor,
                              const GLfloat* pfTexCoord0);
    void ValidateState();
    // A fragment program (ARB or GLSL) supplies the fragment stage.
    bool FragmentProgramActive() const;
    // The attributes the GL state consumes, as the presence of the layout.
    void UpdateRequiredPresence();
    void InstallEntries(const GLDrawEntries& oSet);
    void InstallSavedEmitters();
    // Recomputes m_oLayout, the offsets and the writers from the state.
    void UpdateLayout();
    // UpdateLayout, then brings the buffer's vertices into the new layout.
    void SyncLayout();
    MUINT8* ReserveOne() {
        if (m_poVertexBuffer != nullptr) return ReserveInVertexBuffer(1);
        StagedVertices& b = m_oBuffer;
        if (b.count + 1 <= b.capacity) {
            MUINT8* pucVertex = b.base + b.count * b.stride;
            b.count += 1;
            m_uiVertices += 1;
            return pucVertex;
        }
        return ReserveVertices(1);
    }
    void Submit(MUINT32 uiCount);
    MUINT8* ReserveInVertexBuffer(MUINT32 uiCount);
    // A polygon drawn as lines that outgrows the vertex buffer goes on,
    // whole, on the software path: its vertices so far are replayed there
    // and the reservation fails. The emitter that asked then hands its own
    // vertex on through the GL entry points (TakeHandedOverVertex).
    bool HandsOverOutline(MUINT32 uiCount);
    bool TakeHandedOverVertex() {
        const bool b = m_ucHandedOver != 0;
        m_ucHandedOver = 0;
        return b;
    }
    // An array draw of a polygon drawn as lines of more vertices than the
    // vertex buffer holds: drawn on the software path instead,
    // through the entry points once ChooseTheSoftwarePath has run.
    bool OutlinePastTheBuffer(GLenum eMode, MUINT64 ullCount) const;
    void ChooseTheSoftwarePath();
    // The sources of the writer slots for a vertex at pfPosition: the
    // current attributes, the colour source and the edge pair.
    void CurrentSources(const GLfloat* pfPosition, const GLfloat* pfEdgePair, const GLfloat** ppfSources) const;
    // Writes a vertex decoded from oFrom in the current layout; attributes
    // oFrom lacks come from the current values.
    void WriteDecoded(const GLfloat (*pafVertex)[4], const VertexLayout& oFrom, MUINT8* pucDest) const;
    // A layout change inside a primitive on the vertex buffer: what is
    // complete goes out, the primitive starts again in the new layout and
    // the vertices it still needs are converted into it.
    void RestartPrimitive();

    VertexBuffer* m_poVertexBuffer = nullptr;
    MUINT32 m_uiRecordWord = ~0u;  // the layout word of the last vertex record emitted
    MUINT8* m_pucMemory = nullptr;
    MUINT32 m_uiAllocated = 0;
    MUINT32 m_uiColorRequest = 0;
    VertexBatchObserver m_pfnObserver = nullptr;
    void* m_pvObserverContext = nullptr;
};

// Parameter i of a grid of n segments from a to b: b itself at i = n.
GLfloat GridParameter(MINT64 i, MINT32 n, GLfloat a, GLfloat b);

// Reads the vertex at pucVertex, written in oLayout, back into a quadruple of
// each attribute (absent components as their defaults: z 0, w 1, alpha 1,
// r 0, q 1), in the writer-slot order; the edge pair in slot 9.
void DecodeVertex(const VertexLayout& oLayout, const MUINT8* pucVertex, GLfloat (*pafOut)[4]);
// The byte offset of each slot's attribute within a vertex of the layout, and its size.
MUINT32 LayoutOffsets(const VertexLayout& oLayout, MUINT32* puiOffsets);
