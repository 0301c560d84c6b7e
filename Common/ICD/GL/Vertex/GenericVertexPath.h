// GenericVertexPath: the vertex path of a context while a program object
// supplies the vertex stage. A vertex is laid out by the program's vertex
// inputs instead of the fixed-function layout: the immediate-mode entries
// fill it from the current attributes through the program's copy plan
// (ProgramVertexLayout), and for array draws every input gets a source,
// decided once per program and array configuration and kept in the
// program's ProgramSourceRecord: in copy mode a converter that writes the
// input into one interleaved vertex, in stream mode a hardware stream read in
// place from a buffer object or a slot of the constant stream 0 that carries
// the current value.
#pragma once

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"
#include "Common/ICD/GL/Vertex/EntryCommands.h"
#include "Common/ICD/GL/Vertex/PolygonEdgeExpander.h"
#include "Common/ICD/GL/Vertex/ProgramVertexDeclaration.h"
#include "Common/ICD/GL/Vertex/ProgramVertexLayout.h"
#include "Common/ICD/GL/Vertex/VertexStreams.h"

class ConstantBlockBuffer;
class GLApiExec;
class GLAttribSink;
class GLDmaBuffer;
class VertexBuffer;
class VertexBufferDevice;
class VertexProgramCache;
struct ClientArrayFormat;
struct CurrentAttribRecord;
struct DeclarationEntry;
struct GLCurrentRecord;
struct ProgramBinding;

// Where one program input's values come from.
struct InputSource {
    const AttributeArrayConverter* converter = nullptr;
    const ClientArrayFormat* array = nullptr;  // the client array feeding the input, or null
    MUINT32 inputIndex = 0;                    // position in the input list (stream mode)
    const void* valueAddress = nullptr;
    const void* const* addressCell = nullptr;  // holds the source address (no array)
    const MUINT32* strideCell = nullptr;       // holds the source stride (no array)
};

// The normal's shared source: an array's stride and data, or stride 0 and
// the current normal.
struct NormalSource {
    MUINT32 stride = 0;
    const void* address = nullptr;
};

// The generic path's record of one program in a context: the sources and
// streams of its inputs and the declaration cache entries of its layouts.
struct ProgramSourceRecord {
    const DeclarationEntry* programLayout = nullptr;  // the program's own input list
    MUINT32 linkSerial = 0;                           // the link the program layout belongs to
    MUINT32 arraysSerial = 0;
    MUINT32 savedSourceMode = 0;
    MUINT8 allArraysFetchable = 0;
    MUINT8 constantStreamNeeded = 0;
    MUINT8 sourcesValid = 0;
    MUINT16 constantSize = 0;
    InputSource* sources = nullptr;
    MUINT32 sourceCount = 0;  // entries of sources (one per program input)
    MUINT32 currentValueSources = 0;
    MUINT16 vertexSize = 0;
    MUINT32 streamCount = 0;
    StreamDescriptor streams[kMaxStreams] = {};
    const ClientArrayFormat* streamArrays[kMaxStreams] = {};  // the array each stream reads (none: constant)
    const DeclarationEntry* arrayLayout = nullptr;            // the input list with the chosen formats
};

// The vertex layouts the path hands to the render core: the immediate-mode
// vertex of the program and the array vertex.
struct GenericVertexFormat {
    const DeclarationEntry* layout = nullptr;
    MUINT32 vertexSize = 0;
    MUINT32 streamCount = 0;
    StreamDescriptor streams[kMaxStreams] = {};
};

// Source modes.
constexpr MUINT32 kSourceCopy = 1;
constexpr MUINT32 kSourceStream = 4;

class GenericVertexPath final : public GLDrawTable {
public:
    // Dirty bits: the program-layout vertex shader, the array-layout vertex
    // shader, the vertex streams (bit 3 also a source-mode change).
    static constexpr MUINT32 kDirtyProgramShader = 0x2000;
    static constexpr MUINT32 kDirtyArrayShader = 0x4000;
    static constexpr MUINT32 kDirtyStreams = 0xC;
    static constexpr MUINT32 kDirtySourceMode = 0x8;
    static constexpr MUINT32 kDirtyMask = 0x2004;
    static constexpr MUINT32 kGroupMasks[3] = {0x4028, 0x4018, 0x4048};
    static constexpr MUINT32 kConstantBlockBytes = 464;

    GenericVertexPath();
    ~GenericVertexPath() override;

    // Once per context: the command object, the record, the sink; then the
    // bind tag and the shared constant block at every bind.
    void Attach(GLApiExec* poExec, GLCurrentRecord* poRecord, GLAttribSink* poSink);
    void Bind(MUINT32 uiTag, MUINT32 uiSharedBlock);
    void SetSharedBlock(MUINT32 uiHandle) { m_uiSharedBlock = uiHandle; }
    // The vertex buffer the path builds its vertices in (null: vertices are
    // only counted).
    void AttachVertexBuffer(VertexBuffer* poBuffer) { m_poVertexBuffer = poBuffer; }
    VertexBuffer* AttachedVertexBuffer() const { return m_poVertexBuffer; }

    // ---- Draw-table operations ----
    void ExecuteListNode(const MUINT32*) override { m_uiUnhandled += 1; }
    void Flush() override;
    void Validate() override;
    void FlushAll() override { Flush(); }
    bool InBeginEnd() override { return m_ucOpen != 0; }
    // State areas changed inside the open primitive, marked dirty at glEnd:
    // the vertices pending until then are drawn with the state they were
    // given under.
    void HoldStateChangeUntilEnd(MUINT32 uiAreas) { m_uiHeldAreas |= uiAreas; }
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    // The context's first edge flag of GL_FALSE, inside the open primitive:
    // a polygon drawn as outlines goes on as its flagged edges.
    void ReselectEmitters() override;
    void EmitRenderTargets() override {}

    template <auto Member, class... A>
    void Handle(A... args);
    template <auto Member, class... A>
    void IgnoreVertex(A...) {}
    // Vertex entry Member: the position converted to four floats, then the
    // program's attributes from the current values.
    template <auto Member, class... A>
    void VertexEntry(A... args);

    // ---- Program and source mode ----
    GLSLProgramObject* Program() const;
    ProgramBinding* Binding() const;
    VertexProgramCache* Cache() const;
    // The record of the bound program (made on first use); null without one.
    ProgramSourceRecord* SourceRecord() const;
    // The program's own layout entry into the immediate-mode vertex format.
    void RebindProgram();
    // 1 (copy) or 4 (stream) for the bound program and the array state.
    MUINT32 ChooseSourceMode();
    void SetSourceMode(MUINT32 uiMode, bool bForce);
    // ChooseSourceMode, then SetSourceMode with force.
    void ReselectSourceMode() { SetSourceMode(ChooseSourceMode(), true); }
    // Sends the vertex shader of the dirty layout and the edge-flag switch.
    // False, with GL_OUT_OF_MEMORY recorded and the state left dirty, when
    // the render context cannot make the layout's shader: the draw is dropped.
    bool ApplyDirtyState(const GenericVertexFormat& oFormat, MUINT32 uiMask);
    // The current values of the inputs no array feeds, into the constant block.
    void UploadConstantAttributes();

    // ---- Sources ----
    // What both source builders start with: the program and its source
    // record, every source emptied, the declaration copied into poList and
    // checked; false (the sources left invalid where there is a record) when
    // nothing can be built.
    bool StartSources(GLSLProgramObject** ppoProgram, ProgramSourceRecord** ppoRecord, VertexInputElement* poList,
                      MUINT32* puiInputs);
    void BuildCopySources();
    void BuildStreamSources();
    void UseCopySources(const ProgramSourceRecord& oRecord);
    void UseStreamSources(const ProgramSourceRecord& oRecord);
    // Vertices [first, end) of the sources, one vertex size apart.
    void ConvertSourceRange(MUINT8* pucDestination, MUINT32 uiFirst, MUINT32 uiEnd);
    // The vertices named by entries [first, end) of the index list.
    void GatherSourceIndices(MUINT8* pucDestination, MUINT32 uiFirst, MUINT32 uiEnd);
    void SetIndexList(const GLuint* puiIndices, MUINT32 uiCount) {
        m_puiIndices = puiIndices;
        m_uiIndexCount = uiCount;
    }
    // The declaration that feeds the program from a stored vertex; the constant stream's size.
    MUINT32 BuildVertexDeclaration(const MUINT8* pucVertexMap, StoredVertexDeclaration& oElements,
                                   MUINT32* puiConstantSize, MUINT32* puiNeedsConstantStream, MUINT8* pucElementIndex);
    // Fills a declaration's constant block from the current values.
    void WriteCurrentAttributes(MUINT8* pucBlock, const VertexInputElement* poElements, const MUINT8* pucElementIndex);

    // ---- Array draws (entries 42-49) ----
    // glArrayElement: element i of the program's array-fed inputs and of the
    // position array as one vertex of the open primitive.
    void ArrayElementGeneral(GLint i);
    void DrawArraysCopy(GLenum eMode, GLint iFirst, GLsizei iCount);
    void MultiDrawArraysCopy(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount);
    void DrawElementsCopy(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices);
    void DrawRangeElementsCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                               const void* pvIndices);
    void DrawElementArrayCopy(GLenum eMode, GLsizei iCount);
    void DrawRangeElementArrayCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount);
    void MultiDrawElements(GLenum eMode, const GLsizei* piCount, GLenum eType, const void* const* ppvIndices,
                           GLsizei iPrimcount);
    // An array draw of polygons drawn as outlines whose edge flags hide
    // edges: the vertices of draw positions [0, count), element
    // ElementOf(k) each, as the segments or points of their flagged edges.
    // False when the draw is not one of those (nothing drawn then).
    template <class ElementOf>
    bool DrawFlaggedEdges(GLenum eMode, MUINT32 uiCount, ElementOf fnElementOf);
    // The vertices every array source can supply (all ones when none lies
    // in a buffer object); 0 when an array's data cannot be resolved.
    MUINT64 ReadableVertices() const;

    // ---- Stream mode: inputs read in place from their buffer objects ----
    void AttachConstantBlock(ConstantBlockBuffer* poBlock) { m_poConstantBlock = poBlock; }
    void AttachIndexBuffer(GLDmaBuffer* poIndices) { m_poIndexDma = poIndices; }
    void DrawArraysStream(GLenum eMode, GLint iFirst, GLsizei iCount);
    void MultiDrawArraysStream(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount);
    void DrawElementsStream(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices);
    void DrawRangeElementsStream(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                                 const void* pvIndices);
    template <class... A>
    void RefuseElementArrayDraw(A...) {
        RefuseStreamDraw();
    }
    void RefuseStreamDraw();
    // What the stream draws read of the path.
    bool StreamFetchable() const { return m_ucAllArraysFetchable != 0; }
    bool StreamVertexEnabled() const { return m_ucArraysEnabled != 0; }
    void StreamToCopy();
    // A device draws the streams, and the constant block, when one is needed, has its buffer object.
    bool StreamDrawable();
    MUINT64 StreamedVertices() const;
    VertexBufferDevice* StreamDevice() const;
    GLDmaBuffer* StreamIndices() const { return m_poIndexDma; }
    // The vertex buffer submitted, the constant block uploaded, the array
    // layout's vertex shader and streams bound; false (nothing to draw)
    // when the layout's shader cannot be made.
    bool StreamPrologue();
    MUINT32 m_uiDraws = 0;  // array draw commands that reached the path

    // ---- Immediate mode ----
    void EvalCoord1(GLfloat u);
    void EvalCoord2(GLfloat u, GLfloat v);
    void SetVertexMode();
    // One vertex reserved in the vertex buffer (a scratch vertex without
    // one); null when the program's vertex cannot be had.
    MUINT8* ReserveVertex();
    // The position and the program's attributes from the current values.
    void WriteAttributes(const GLfloat* pfPosition, MUINT8* pucVertex);

    // ---- State ----
    GLApiExec* m_poExec = nullptr;
    GLCurrentRecord* m_poRecord = nullptr;
    GLAttribSink* m_poSink = nullptr;
    CurrentAttribRecord* m_poCurrent = nullptr;
    MUINT32 m_uiSourceCount = 0;
    const InputSource* m_poSources = nullptr;
    const VertexInputElement* m_poElements = nullptr;
    MUINT32 m_uiBindTag = 0;
    MUINT32 m_uiDirty = ~0u;
    MUINT32 m_uiSourceMode = 0;
    MUINT8 m_ucArraysEnabled = 0;  // the sources in use are valid
    MUINT8 m_ucConstantStreamNeeded = 0;
    MUINT8 m_ucAllArraysFetchable = 0;
    MUINT32 m_uiSharedBlock = 0;
    ConstantBlockBuffer* m_poConstantBlock = nullptr;
    GLDmaBuffer* m_poIndexDma = nullptr;
    MUINT32 m_uiBoundStreams = 0;
    const ClientArrayFormat* m_apoStreamArrays[kMaxStreams] = {};  // the array read by each stream
    MUINT32 m_uiArraysSerial = 1;                                  // bumped when the client-array state changed
    MUINT32 m_uiVertexBufferHandle = 0;                            // stream 0's resource in copy mode (none owned yet)
    GenericVertexFormat m_oProgramFormat;                          // the immediate-mode vertex
    GenericVertexFormat m_oArrayFormat;                            // the array vertex
    NormalSource m_oNormalSource;
    alignas(16) MUINT8 m_aucConstantBlock[kConstantBlockBytes] = {};
    MUINT32 m_uiConstantUploads = 0;
    MUINT8 m_ucOpen = 0;
    MUINT32 m_uiHeldAreas = 0;  // state areas to mark dirty at glEnd
    GLenum m_eMode = 0;
    MUINT32 m_uiVertices = 0;   // vertices reserved since the path was made
    MUINT32 m_uiUnhandled = 0;  // commands of entries this path does not carry out
    AttributeConverterSet m_oConverters;

private:
    void Begin(GLenum eMode);
    void End();
    void InstallVertexEntries(bool bInside);
    void InstallArrayEntries(MUINT32 uiMode);
    // The data address of an array (client memory, or its buffer object's
    // storage with the bytes readable from there), null when unresolved.
    const MUINT8* ArrayData(const ClientArrayFormat& oArray, MUINT64* puiReadable) const;
    void ResolveSource(const InputSource& oSource, const MUINT8** ppucAddress, MUINT32* puiStride, MUINT64* puiReadable,
                       MUINT32* puiElementBytes) const;
    void RecordLayout(ProgramSourceRecord& oRecord, const VertexInputElement* poList, MUINT32 uiCount);
    // The program's declaration copied into a draw-time list of bounded
    // size, without an allocation; false when it does not fit.
    static bool CopyDeclaration(const GLSLProgramObject& oProgram, VertexInputElement* poList, MUINT32* puiCount);
    // The vertex buffer set to the array vertex before an array draw; false
    // when the draw cannot take place (no valid sources, no usable buffer).
    bool PrepareArrayDraw();
    template <class Index>
    void DrawIndexed(GLenum eMode, const Index* pIndices, MUINT32 uiCount);
    // Starts the expander and opens the buffer's segment or point primitive.
    bool BeginFlaggedEdges(GLenum eMode, bool bPoints, MUINT32 uiStride);
    void EndFlaggedEdges();
    // The edge flag of array element i: the edge-flag array's when it is
    // enabled (TRUE when its element cannot be read), else the current one.
    bool ElementEdgeFlag(MUINT32 i) const;
    bool CurrentEdgeFlag() const;

    VertexBuffer* m_poVertexBuffer = nullptr;
    const GLuint* m_puiIndices = nullptr;
    MUINT32 m_uiIndexCount = 0;
    MUINT8 m_ucClientIndices = 0;  // the indices of the draw are an address, not an element-buffer offset
    MUINT8 m_ucCulled = 0;         // the open primitive is a polygon culling removes whatever its facing
    PolygonEdgeExpander m_oEdges;  // the open primitive's polygons as their flagged edges
    alignas(16) MUINT8 m_aucScratchVertex[512] = {};
};

template <auto Member, class... A>
void GenericVertexPath::Handle(A... args) {
    constexpr MUINT32 i = kDrawEntryIndex<Member>;
    if constexpr (i == kDrawEntryIndex<&GLDrawEntries::Begin>) {
        Begin(args...);
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::End>) {
        End();
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::EvalCoord1f>) {
        EvalCoord1(args...);
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::EvalCoord2f>) {
        EvalCoord2(args...);
    } else if constexpr (i >= kDrawEntryIndex<&GLDrawEntries::Rectd> && i <= kDrawEntryIndex<&GLDrawEntries::Rectsv>) {
        entrycommands::Rect(this, m_poExec, args...);
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::EvalMesh1>) {
        if (m_poExec != nullptr) entrycommands::EvalMesh1(this, *m_poExec, m_ucOpen != 0, args...);
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::EvalMesh2>) {
        if (m_poExec != nullptr) entrycommands::EvalMesh2(this, *m_poExec, m_ucOpen != 0, args...);
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::EvalPoint1>) {
        if (m_poExec != nullptr) entrycommands::EvalPoint1(this, *m_poExec, m_ucOpen != 0, args...);
    } else if constexpr (i == kDrawEntryIndex<&GLDrawEntries::EvalPoint2>) {
        if (m_poExec != nullptr) entrycommands::EvalPoint2(this, *m_poExec, m_ucOpen != 0, args...);
    } else if constexpr (i >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&
                         i <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>) {
        VertexEntry<Member>(args...);
    } else {
        m_uiUnhandled += 1;
    }
}

template <auto Member, class... A>
void GenericVertexPath::VertexEntry(A... args) {
    constexpr MUINT32 i = kDrawEntryIndex<Member>;
    constexpr MUINT32 uiComponents = i <= 24 ? 2 : i <= 32 ? 3 : 4;
    GLfloat afPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if constexpr (sizeof...(A) == 1) {
        const auto* pv = (args, ...);
        for (MUINT32 k = 0; k < uiComponents; ++k) afPosition[k] = static_cast<GLfloat>(pv[k]);
    } else {
        MUINT32 k = 0;
        ((afPosition[k++] = static_cast<GLfloat>(args)), ...);
    }
    MUINT8* pucVertex = ReserveVertex();
    if (pucVertex != nullptr) WriteAttributes(afPosition, pucVertex);
}
