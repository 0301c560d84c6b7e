// The generic vertex path of a context with a linked GLSL program current:
// the sources its inputs get for array draws in copy and stream mode (vertex
// sizes, element formats, stream numbering, the constant stream), what the
// sequential and indexed fetch routines convert (reads of buffer objects
// stay inside their storage), the source-mode choice, the vertex-shader and
// edge-flag shadow, and the front table's validation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "gl_immediate/ImmediateSupport.h"
#include "testbed/gl/GlslProgramLink.h"

namespace gltest {
namespace {

namespace E = GLEntry;

constexpr GLenum kVertexShader = 0x8B31, kFragmentShader = 0x8B30;
constexpr GLenum kVertexArray = 0x8074, kColorArray = 0x8076, kNormalArray = 0x8075;
constexpr GLenum kArrayBuffer = 0x8892, kElementBuffer = 0x8893, kStaticDraw = 0x88E4;
constexpr GLenum kFloat = 0x1406, kUByte = 0x1401, kShort = 0x1402;

// Reads position, colour and a two-component generic attribute bound to GL
// index 4 (generic slot 3).
constexpr char kPositionColourGeneric[] =
    "attribute vec2 a;\n"
    "void main() { gl_Position = gl_Vertex + gl_Color + vec4(a, 0.0, 0.0); }";
constexpr char kPositionNormal[] = "void main() { gl_Position = gl_Vertex + vec4(gl_Normal, 0.0); }";
constexpr char kPositionOnlyForFront[] = "void main() { gl_Position = gl_Vertex; }";
constexpr char kFragment[] = "void main() { gl_FragColor = vec4(1.0); }";

// Usages of the input elements.
constexpr MUINT8 kUsePosition = 0, kUseNormal = 3, kUseColour = 10, kUseGeneric = 15;

class GenericPathTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
    }
    void TearDown() override {
        E::glUseProgram(0);
        ImmediateTest::TearDown();
    }
    GenericVertexPath* Path() { return Device()->GetGenericVertexPath(); }
    GLuint Link(const char* pszVertex) {
        bool bLinked = false;
        const GLuint p =
            tb::gl::LinkedProgram({{kVertexShader, pszVertex}, {kFragmentShader, kFragment}}, {{4, "a"}}, &bLinked);
        EXPECT_TRUE(bLinked) << "the program links";
        return p;
    }
    // The program current and the generic path selected, as the path
    // selection does while a program supplies the vertex stage.
    void UseGeneric(const char* pszVertex) {
        E::glUseProgram(Link(pszVertex));
        m_poContext->Get()->m_oSelection.m_uiModeBits = kModeBitGeneric;
        VertexPath::ApplyRenderModeBits(&m_poContext->Get()->m_oSelection);
        ASSERT_EQ(Record()->directDrawTable, Path());
    }
    // What the first draw after a state change runs.
    void Validate() { Device()->GetGenericDrawFront()->Validate(); }
    ProgramSourceRecord* Sources() { return Path()->SourceRecord(); }
    const VertexInputElement* ArrayElement(MUINT8 ucUsage) {
        const ProgramSourceRecord* r = Sources();
        if (r == nullptr || r->arrayLayout == nullptr) return nullptr;
        for (const VertexInputElement& e : r->arrayLayout->Declaration())
            if (e.usage == ucUsage) return &e;
        return nullptr;
    }
    // A buffer object whose device copy stands (this context has no board
    // to take it: the object is marked as a device that took it would).
    GLuint Buffer(const void* pv, GLsizeiptr n, GLenum eTarget = kArrayBuffer) {
        GLuint ui = 0;
        E::glGenBuffers(1, &ui);
        E::glBindBuffer(eTarget, ui);
        E::glBufferData(eTarget, n, pv, kStaticDraw);
        if (GLObjectBuffer* po = m_poContext->Exec().VertexArrays().SharedObjects()->RetainArb(ui)) {
            po->m_uiDeviceId = 0x100 + ui;
            po->m_ucDeviceLost = 0;
            po->m_uiAllocStatus = 0;
            po->Release();
        }
        return ui;
    }

    // Four vertices: positions, byte colours, generic pairs.
    const GLfloat m_afPositions[16] = {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, 0.5f, 0.25f, 0.125f, 2};
    const MUINT8 m_aucColours[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 40};
    const GLfloat m_afPairs[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
};

// The copy-mode vertex of a program reading position, colour and a generic
// vec2 at slot 3 with a float vertex array, a byte colour array and no
// generic array: four floats, four normalised bytes, two floats from the
// current value; a three-float position takes twelve bytes.
struct CopyRow {
    const char* name;
    GLint positionSize;
    MUINT32 vertexSize;
    MUINT8 positionType;
    MUINT16 colourOffset, genericOffset;
};
const CopyRow kCopyRows[] = {
    {"FourFloatPosition", 4, 28, 3, 16, 20},
    {"ThreeFloatPosition", 3, 24, 2, 12, 16},
};

TEST_F(GenericPathTest, CopySourcesLayTheArrayVertexOutAndConvertItsInputs) {
    for (const CopyRow& row : kCopyRows) {
        SCOPED_TRACE(row.name);
        UseGeneric(kPositionColourGeneric);
        E::glVertexPointer(row.positionSize, kFloat, 16, m_afPositions);
        E::glColorPointer(4, kUByte, 0, m_aucColours);
        E::glEnableClientState(kVertexArray);
        E::glEnableClientState(kColorArray);
        E::glVertexAttrib2f(4, 9.0f, -9.0f);
        Validate();
        ASSERT_EQ(Path()->m_uiSourceMode, kSourceCopy) << "client memory without an element buffer is copied";
        const ProgramSourceRecord* r = Sources();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->vertexSize, row.vertexSize);
        EXPECT_EQ(r->sourcesValid, 1);
        const VertexInputElement* p = ArrayElement(kUsePosition);
        const VertexInputElement* c = ArrayElement(kUseColour);
        const VertexInputElement* g = ArrayElement(kUseGeneric);
        ASSERT_TRUE(p && c && g);
        EXPECT_EQ(p->offset, 0);
        EXPECT_EQ(p->type, row.positionType);
        EXPECT_EQ(c->offset, row.colourOffset);
        EXPECT_EQ(c->type, 8) << "four normalised unsigned bytes";
        EXPECT_EQ(g->offset, row.genericOffset);
        EXPECT_EQ(g->type, 1) << "two floats";

        // Vertices 1 and 2 of the arrays, converted.
        std::vector<MUINT8> out(2 * row.vertexSize, 0xEE);
        Path()->ConvertSourceRange(out.data(), 1, 3);
        for (MUINT32 v = 0; v < 2; ++v) {
            const MUINT8* d = out.data() + v * row.vertexSize;
            EXPECT_EQ(std::memcmp(d, m_afPositions + 4 * (v + 1), 4 * row.positionSize), 0) << "position " << v;
            EXPECT_EQ(std::memcmp(d + row.colourOffset, m_aucColours + 4 * (v + 1), 4), 0) << "colour " << v;
            GLfloat af[2];
            std::memcpy(af, d + row.genericOffset, 8);
            EXPECT_EQ(af[0], 9.0f);
            EXPECT_EQ(af[1], -9.0f);
        }
        E::glDisableClientState(kVertexArray);
        E::glDisableClientState(kColorArray);
        E::glUseProgram(0);
    }
}

// A program deleted while current goes with its sources: a validation
// without a program leaves the path reading nothing (the path selection
// leaves the generic path then; its own validation still runs when it
// becomes the path again).
TEST_F(GenericPathTest, TheSourcesOfADeletedProgramAreNotReadAgain) {
    UseGeneric(kPositionColourGeneric);
    E::glVertexPointer(4, kFloat, 0, m_afPositions);
    E::glEnableClientState(kVertexArray);
    Validate();
    ASSERT_NE(Path()->m_poSources, nullptr);
    GLint iProgram = 0;
    E::glGetIntegerv(0x8B8D, &iProgram);  // GL_CURRENT_PROGRAM
    E::glDeleteProgram(static_cast<GLuint>(iProgram));
    E::glUseProgram(0);
    Validate();
    EXPECT_EQ(Record()->directDrawTable, static_cast<GLDrawTable*>(Device()->GetVertexPath()))
        << "without a program the hardware path draws";
    Path()->Validate();
    EXPECT_EQ(Path()->m_poSources, nullptr);
    EXPECT_EQ(Path()->m_uiSourceCount, 0u);
    std::vector<MUINT8> out(64, 0xEE);
    Path()->ConvertSourceRange(out.data(), 0, 1);
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(GenericPathTest, ADisabledVertexArrayLeavesTheSourcesInvalid) {
    UseGeneric(kPositionColourGeneric);
    E::glColorPointer(4, kUByte, 0, m_aucColours);
    E::glEnableClientState(kColorArray);
    Validate();
    ASSERT_NE(Sources(), nullptr);
    EXPECT_EQ(Sources()->sourcesValid, 0);
    EXPECT_EQ(Path()->m_ucArraysEnabled, 0) << "the array draws draw nothing";
}

// A normal array of any type is converted with three normalised components.
TEST_F(GenericPathTest, ANormalArrayIsReadAsThreeNormalisedComponents) {
    UseGeneric(kPositionNormal);
    const GLshort asNormals[8] = {32767, 0, -32767, 0, 0, 32767, 0, 0};
    E::glVertexPointer(4, kFloat, 0, m_afPositions);
    E::glNormalPointer(kShort, 8, asNormals);
    E::glEnableClientState(kVertexArray);
    E::glEnableClientState(kNormalArray);
    Validate();
    const VertexInputElement* n = ArrayElement(kUseNormal);
    ASSERT_NE(n, nullptr);
    const ProgramSourceRecord* r = Sources();
    std::vector<MUINT8> out(2 * r->vertexSize, 0);
    Path()->ConvertSourceRange(out.data(), 0, 2);
    // Decode the normal by its element format: signed 16-bit normalised.
    const MUINT32 uiBytes = ElementTypeBytes(n->type);
    EXPECT_EQ(n->offset, 16);
    EXPECT_GE(uiBytes, 6u) << "three components";
    EXPECT_EQ(r->vertexSize, 16 + uiBytes);
    GLshort as[3];
    std::memcpy(as, out.data() + n->offset, 6);
    EXPECT_EQ(as[0], 32767);
    EXPECT_EQ(as[1], 0);
    EXPECT_EQ(as[2], -32767);
    std::memcpy(as, out.data() + r->vertexSize + n->offset, 6);
    EXPECT_EQ(as[1], 32767);
}

// Arrays in a buffer object read only what lies inside the storage; vertices
// and indices past it keep what the destination held.
TEST_F(GenericPathTest, BufferObjectReadsStayInsideTheStorage) {
    UseGeneric(kPositionColourGeneric);
    Buffer(m_afPositions, sizeof m_afPositions);  // four vertices
    E::glVertexPointer(4, kFloat, 0, nullptr);
    E::glBindBuffer(kArrayBuffer, 0);
    E::glEnableClientState(kVertexArray);
    Validate();
    Path()->SetSourceMode(kSourceCopy, true);
    const MUINT32 V = Sources()->vertexSize;
    ASSERT_EQ(V, 16u + 16u + 8u) << "current colour as four floats, the generic pair";

    std::vector<MUINT8> out(6 * V, 0xEE);
    Path()->ConvertSourceRange(out.data(), 2, 8);
    EXPECT_EQ(std::memcmp(out.data(), m_afPositions + 8, 16), 0);
    EXPECT_EQ(std::memcmp(out.data() + V, m_afPositions + 12, 16), 0);
    for (MUINT32 v = 2; v < 6; ++v) EXPECT_EQ(out[v * V], 0xEE) << "vertex " << v + 2 << " lies past the storage";

    const GLuint auiIndices[4] = {3, 1000, 0, 0xFFFFFFFFu};
    Path()->SetIndexList(auiIndices, 4);
    std::vector<MUINT8> gathered(4 * V, 0xEE);
    Path()->GatherSourceIndices(gathered.data(), 0, 4);
    EXPECT_EQ(std::memcmp(gathered.data(), m_afPositions + 12, 16), 0);
    EXPECT_EQ(gathered[V], 0xEE) << "index 1000 is outside the storage";
    EXPECT_EQ(std::memcmp(gathered.data() + 2 * V, m_afPositions, 16), 0);
    EXPECT_EQ(gathered[3 * V], 0xEE) << "the largest index is outside the storage";
    // An end past the index list is trimmed to it.
    Path()->GatherSourceIndices(gathered.data(), 0, 400);
}

// A buffer-object offset of 2^32 or more lies past the end of the buffer:
// the array reads nothing there (its low 32 bits name the buffer's start or
// another vertex of it, which must not be read instead).
TEST_F(GenericPathTest, AnOffsetPastFourGigabytesReadsNothing) {
    static_assert(sizeof(void*) == 8, "pointers that hold such an offset");
    struct Row {
        bool generic;  // glVertexAttribPointer of the generic pair, else glVertexPointer
        MUINT64 offset;
    };
    for (const Row& r : {Row{false, 1ull << 32}, Row{false, (1ull << 32) + 16}, Row{false, ~0ull - 15},
                         Row{true, 1ull << 32}, Row{true, (5ull << 32) + 8}}) {
        SCOPED_TRACE(::testing::Message() << (r.generic ? "generic " : "vertex ") << std::hex << r.offset);
        UseGeneric(kPositionColourGeneric);
        const void* pvAt = reinterpret_cast<const void*>(static_cast<uintptr_t>(r.offset));
        if (r.generic) {
            E::glVertexPointer(4, kFloat, 0, m_afPositions);
            const GLuint ui = Buffer(m_afPairs, sizeof m_afPairs);
            E::glVertexAttribPointer(4, 2, kFloat, 0, 0, pvAt);
            E::glEnableVertexAttribArray(4);
            E::glBindBuffer(kArrayBuffer, 0);
            (void)ui;
        } else {
            const GLuint ui = Buffer(m_afPositions, sizeof m_afPositions);
            E::glVertexPointer(4, kFloat, 0, pvAt);
            E::glBindBuffer(kArrayBuffer, 0);
            (void)ui;
        }
        E::glEnableClientState(kVertexArray);
        EXPECT_EQ(E::glGetError(), 0u) << "an offset is not checked against the buffer when it is given";
        Validate();
        Path()->SetSourceMode(kSourceCopy, true);
        const MUINT32 V = Sources()->vertexSize;
        const VertexInputElement* e = ArrayElement(r.generic ? kUseGeneric : kUsePosition);
        ASSERT_NE(e, nullptr);
        const MUINT32 uiBytes = r.generic ? 8 : 16;

        std::vector<MUINT8> out(4 * V, 0xEE);
        Path()->ConvertSourceRange(out.data(), 0, 4);
        for (MUINT32 v = 0; v < 4; ++v)
            for (MUINT32 b = 0; b < uiBytes; ++b)
                ASSERT_EQ(out[v * V + e->offset + b], 0xEE) << "vertex " << v << " byte " << b << " was read";
        if (r.generic) {
            EXPECT_EQ(std::memcmp(out.data() + ArrayElement(kUsePosition)->offset, m_afPositions, 16), 0)
                << "the client-memory position is read as usual";
            E::glDisableVertexAttribArray(4);
        }
        E::glDisableClientState(kVertexArray);
        E::glUseProgram(0);
    }
}

// Stream mode: arrays in buffer objects are streams numbered from 0; with a
// current value the constant stream is stream 0 and the arrays follow.
TEST_F(GenericPathTest, StreamSourcesNumberTheStreamsAroundTheConstantStream) {
    UseGeneric(kPositionColourGeneric);
    const GLuint uiPositions = Buffer(m_afPositions, sizeof m_afPositions);
    E::glVertexPointer(4, kFloat, 0, nullptr);
    const GLuint uiColours = Buffer(m_aucColours, sizeof m_aucColours);
    E::glColorPointer(4, kUByte, 0, reinterpret_cast<const void*>(4));
    E::glEnableClientState(kVertexArray);
    E::glEnableClientState(kColorArray);
    E::glBindBuffer(kArrayBuffer, 0);
    E::glVertexAttrib2f(4, 3.0f, -3.0f);
    Path()->SetSharedBlock(0x77);
    Validate();
    ASSERT_EQ(Path()->m_uiSourceMode, kSourceStream);
    ProgramSourceRecord* r = Sources();
    ASSERT_EQ(r->constantStreamNeeded, 1);
    ASSERT_EQ(r->streamCount, 3u);
    EXPECT_EQ(r->streams[0].stream, 0u);
    EXPECT_EQ(r->streams[0].handle, 0x77u) << "the shared constant block";
    EXPECT_EQ(r->streams[0].stride, kStreamUnset);
    EXPECT_EQ(r->streams[1].stream, 1u);
    EXPECT_EQ(r->streams[1].stride, 16u);
    EXPECT_EQ(r->streams[2].stream, 2u);
    EXPECT_EQ(r->streams[2].stride, 4u);
    EXPECT_EQ(r->streams[2].offset, 4u);
    EXPECT_NE(r->streams[1].handle, r->streams[2].handle);
    EXPECT_EQ(ArrayElement(kUsePosition)->stream, 1);
    EXPECT_EQ(ArrayElement(kUseColour)->stream, 2);
    const VertexInputElement* g = ArrayElement(kUseGeneric);
    EXPECT_EQ(g->stream, 0);
    EXPECT_EQ(g->offset, 0);
    EXPECT_EQ(r->constantSize, 8) << "the generic pair";
    EXPECT_EQ(r->currentValueSources, 1u);
    Path()->UploadConstantAttributes();
    GLfloat af[2];
    std::memcpy(af, Path()->m_aucConstantBlock + g->offset, 8);
    EXPECT_EQ(af[0], 3.0f);
    EXPECT_EQ(af[1], -3.0f);

    // The generic pair from a buffer object too: no constant stream.
    const GLuint uiPairs = Buffer(m_afPairs, sizeof m_afPairs);
    E::glVertexAttribPointer(4, 2, kFloat, 0, 0, nullptr);
    E::glEnableVertexAttribArray(4);
    E::glBindBuffer(kArrayBuffer, 0);
    Validate();
    EXPECT_EQ(r->constantStreamNeeded, 0);
    ASSERT_EQ(r->streamCount, 3u);
    for (MUINT32 s = 0; s < 3; ++s) EXPECT_EQ(r->streams[s].stream, s);
    EXPECT_EQ(ArrayElement(kUsePosition)->stream, 0);
    EXPECT_EQ(r->currentValueSources, 0u);
    (void)uiPositions, (void)uiColours, (void)uiPairs;
}

// The source-mode choice by where the arrays lie.
struct ModeRow {
    const char* name;
    bool vertexInBuffer, colourEnabled, colourInBuffer, elementBuffer, fetchCap;
    MUINT32 mode;
};
const ModeRow kModeRows[] = {
    // Only a disabled vertex array, everything else current: the constant
    // stream alone, all arrays fetchable.
    {"NoArraysTakesTheConstantStream", false, false, false, false, true, kSourceStream},
    {"NoArraysWithoutHardwareFetch", false, false, false, false, false, kSourceCopy},
    {"ClientMemoryIsCopied", false, true, false, false, true, kSourceCopy},
    {"ClientMemoryWithAnElementBuffer", false, true, false, true, true, kSourceStream},
    {"EveryArrayInABufferStreams", true, true, true, false, true, kSourceStream},
    {"OneArrayInClientMemory", true, true, false, false, true, kSourceCopy},
};

TEST_F(GenericPathTest, TheSourceModeFollowsWhereTheArraysLie) {
    const AdapterCaps oSaved = WGLICDLink::Instance().m_oPrimaryCaps;
    for (const ModeRow& row : kModeRows) {
        SCOPED_TRACE(row.name);
        WGLICDLink::Instance().m_oPrimaryCaps.vertexBufferObjects = row.fetchCap ? 1 : 0;
        UseGeneric(kPositionColourGeneric);
        if (row.vertexInBuffer) {
            Buffer(m_afPositions, sizeof m_afPositions);
            E::glVertexPointer(4, kFloat, 0, nullptr);
            E::glBindBuffer(kArrayBuffer, 0);
            E::glEnableClientState(kVertexArray);
        }
        if (row.colourEnabled) {
            if (row.colourInBuffer) Buffer(m_aucColours, sizeof m_aucColours);
            E::glColorPointer(4, kUByte, 0, row.colourInBuffer ? nullptr : m_aucColours);
            E::glBindBuffer(kArrayBuffer, 0);
            E::glEnableClientState(kColorArray);
        }
        const GLuint auiIndices[1] = {0};
        if (row.elementBuffer) Buffer(auiIndices, sizeof auiIndices, kElementBuffer);
        E::glVertexAttribPointer(4, 2, kFloat, 0, 0, m_afPairs);
        if (row.vertexInBuffer && row.colourInBuffer) {
            Buffer(m_afPairs, sizeof m_afPairs);
            E::glVertexAttribPointer(4, 2, kFloat, 0, 0, nullptr);
            E::glBindBuffer(kArrayBuffer, 0);
            E::glEnableVertexAttribArray(4);
        }
        EXPECT_EQ(Path()->ChooseSourceMode(), row.mode);
        E::glDisableClientState(kVertexArray);
        E::glDisableClientState(kColorArray);
        E::glDisableVertexAttribArray(4);
        E::glBindBuffer(kElementBuffer, 0);
        E::glUseProgram(0);
    }
    WGLICDLink::Instance().m_oPrimaryCaps = oSaved;
}

TEST_F(GenericPathTest, SetSourceModeReloadsWithoutReinstallingTheEntries) {
    UseGeneric(kPositionColourGeneric);
    E::glVertexPointer(4, kFloat, 0, m_afPositions);
    E::glEnableClientState(kVertexArray);
    Validate();
    GenericVertexPath* p = Path();
    p->SetSourceMode(kSourceStream, true);
    const MUINT32 uiDirty = p->m_uiDirty;
    const GLDrawEntries oEntries = p->entries;
    const InputSource* poSources = p->m_poSources;
    p->SetSourceMode(kSourceStream, false);
    EXPECT_EQ(p->m_uiDirty, uiDirty);
    EXPECT_EQ(std::memcmp(&p->entries, &oEntries, sizeof oEntries), 0);
    EXPECT_EQ(p->m_poSources, poSources);
    EXPECT_EQ(Sources()->savedSourceMode, kSourceStream);
    // A change of mode marks the streams dirty.
    p->m_uiDirty = 0;
    p->SetSourceMode(kSourceCopy, false);
    EXPECT_EQ(p->m_uiDirty & GenericVertexPath::kDirtySourceMode, GenericVertexPath::kDirtySourceMode);
    EXPECT_EQ(p->m_uiSourceMode, kSourceCopy);
}

// The vertex shader of a layout is made in the render context once per id;
// binding it and the edge-flag switch go out only when they change; the
// dirty bits outside the mask become dirty again.
TEST_F(GenericPathTest, ApplyDirtyStateMakesEachShaderOnceAndShadowsTheSwitches) {
    GenericVertexPath* p = Path();
    HwStateShadow* s = Record()->hwShadow;
    ASSERT_NE(s, nullptr);
    HwStateTarget& t = Device()->HwState();
    const auto Sent = [&] {
        return t.Calls(HwStateTarget::kVertexProgram) + t.Calls(HwStateTarget::kVertexShaderCreate);
    };
    GenericVertexFormat oNone;
    p->m_uiDirty = ~0u;
    s->pendingVertexProgram = 7;
    s->vertexRecord[0] = 1u << 31;
    s->vertexModeBit = 0;
    p->ApplyDirtyState(oNone, GenericVertexPath::kDirtyMask);
    EXPECT_EQ(s->pendingVertexProgram, 0u) << "no layout binds shader 0";
    EXPECT_EQ(s->vertexModeBit, 1) << "the switch of the shadowed layout word";
    EXPECT_EQ(t.VertexMode(), 1u);
    EXPECT_EQ(p->m_uiDirty, ~0x2004u);

    UseGeneric(kPositionColourGeneric);
    Validate();
    p->RebindProgram();
    const DeclarationEntry* poFirst = p->m_oProgramFormat.layout;
    ASSERT_NE(poFirst, nullptr);
    MUINT32 uiSent = Sent();
    p->m_uiDirty = ~0u;
    p->ApplyDirtyState(p->m_oProgramFormat, GenericVertexPath::kDirtyMask);
    EXPECT_EQ(s->pendingVertexProgram, poFirst->number);
    EXPECT_TRUE(Device()->CreatedShaders().Contains(poFirst->number));
    EXPECT_EQ(Sent() - uiSent, 2u) << "made, then made current";
    // A second program with the same inputs finds the shader made and only binds it.
    E::glUseProgram(Link(kPositionColourGeneric));
    p->RebindProgram();
    EXPECT_EQ(p->m_oProgramFormat.layout, poFirst) << "the same input list shares the cache entry";
    s->pendingVertexProgram = 0;
    uiSent = Sent();
    p->ApplyDirtyState(p->m_oProgramFormat, GenericVertexPath::kDirtyMask);
    EXPECT_EQ(Sent() - uiSent, 1u) << "a known id is never made again";
    // Bound already: nothing goes out; clean bits do nothing either.
    uiSent = Sent();
    p->m_uiDirty = ~0u;
    p->ApplyDirtyState(p->m_oProgramFormat, GenericVertexPath::kDirtyMask);
    p->m_uiDirty = 0;
    p->ApplyDirtyState(p->m_oProgramFormat, GenericVertexPath::kDirtyMask);
    EXPECT_EQ(Sent(), uiSent);
}

// The front: an incomplete framebuffer refuses the command (glEvalMesh2
// excepted); a render mode that needs the software path hands over; a
// validation makes the generic path the live table.
TEST_F(GenericPathTest, TheFrontValidatesOnceAndHandsOverWhenThePathChanges) {
    UseGeneric(kPositionColourGeneric);
    EXPECT_EQ(Record()->drawTable, Device()->GetGenericDrawFront());
    E::glBegin(0);
    EXPECT_EQ(Record()->drawTable, Path()) << "the path is live after the first command";
    EXPECT_TRUE(Device()->GetGenericDrawFront()->InBeginEnd());
    E::glVertex2f(1, 2);
    E::glEnd();
    EXPECT_EQ(E::glGetError(), 0u);

    GLfloat afBuffer[64];
    E::glFeedbackBuffer(64, 0x0600, afBuffer);
    E::glRenderMode(0x1C01);  // GL_FEEDBACK
    E::glBegin(0);
    EXPECT_EQ(Record()->directDrawTable, static_cast<GLDrawTable*>(Device()->GetSoftwareVertexPath()))
        << "feedback goes to the software path";
    E::glEnd();
    E::glRenderMode(0x1C00);
}

// A stored vertex with position and colour feeding a program that reads
// position, normal and texture unit 0: the position from stream 0, the
// normal and unit 0 from the constant stream, whose block takes their
// current values.
TEST_F(GenericPathTest, AStoredVertexDeclarationTakesMissingInputsFromTheConstantBlock) {
    UseGeneric("void main() { gl_Position = gl_Vertex + vec4(gl_Normal, 0.0) + gl_MultiTexCoord0; }");
    MUINT8 aucMap[kDeclarationSlots];
    std::memset(aucMap, kSlotAbsent, sizeof aucMap);
    aucMap[0] = 3;  // four-float position
    aucMap[2] = 8;  // four normalised bytes of colour
    StoredVertexDeclaration oDeclaration;
    const VertexInputElement* aoElements = oDeclaration.elements;
    MUINT32 uiSize = 0, uiNeeds = 0;
    MUINT8 aucIndex[kDeclarationSlots];
    std::memset(aucIndex, kSlotAbsent, sizeof aucIndex);
    EXPECT_EQ(Path()->BuildVertexDeclaration(aucMap, oDeclaration, &uiSize, &uiNeeds, aucIndex), 28u);
    ASSERT_EQ(oDeclaration.count, 3u);
    const MUINT32 want[3][3] = {{0, 0, 3}, {1, 0, 2}, {1, 12, 3}};
    for (MUINT32 i = 0; i < 3; ++i) {
        EXPECT_EQ(aoElements[i].stream, want[i][0]);
        EXPECT_EQ(aoElements[i].offset, want[i][1]);
        EXPECT_EQ(aoElements[i].type, want[i][2]);
    }
    EXPECT_EQ(uiSize, 28u);
    EXPECT_EQ(uiNeeds, 1u);

    E::glNormal3f(0.25f, -0.5f, 1.0f);
    E::glMultiTexCoord4f(0x84C0, 1, 2, 3, 4);
    E::glColor4f(9, 9, 9, 9);  // stored in the vertex: not in the block
    std::vector<MUINT8> block(28, 0xEE);
    Path()->WriteCurrentAttributes(block.data(), aoElements, aucIndex);
    GLfloat af[7];
    std::memcpy(af, block.data(), sizeof af);
    EXPECT_EQ(std::vector<GLfloat>(af, af + 7), (std::vector<GLfloat>{0.25f, -0.5f, 1.0f, 1, 2, 3, 4}));
}

// A program bound again takes back the sources it had, without a rebuild.
TEST_F(GenericPathTest, AReboundProgramTakesBackItsSources) {
    E::glVertexPointer(4, kFloat, 0, m_afPositions);
    E::glEnableClientState(kVertexArray);
    UseGeneric(kPositionColourGeneric);
    GLint iFirst = 0;
    E::glGetIntegerv(0x8B8D, &iFirst);  // GL_CURRENT_PROGRAM
    Validate();
    const InputSource* poFirst = Path()->m_poSources;
    const MUINT32 uiMode = Path()->m_uiSourceMode;
    ASSERT_NE(poFirst, nullptr);
    E::glUseProgram(Link(kPositionNormal));
    Validate();
    EXPECT_NE(Path()->m_poSources, poFirst);
    E::glUseProgram(static_cast<GLuint>(iFirst));
    Validate();
    EXPECT_EQ(Path()->m_poSources, poFirst);
    EXPECT_EQ(Path()->m_uiSourceMode, uiMode);
    EXPECT_EQ(Path()->m_ucArraysEnabled, 1);
}

// An incomplete framebuffer object drops every checked command with
// GL_INVALID_FRAMEBUFFER_OPERATION, once, keeping an earlier pending error;
// glEvalMesh2 is not checked; glAccum's entry does nothing.
TEST_F(GenericPathTest, AnIncompleteFramebufferDropsTheCheckedCommands) {
    UseGeneric(kPositionOnlyForFront);
    GenericPathDrawTable* poFront = Device()->GetGenericDrawFront();
    GLDrawTable* t = poFront;
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 3);
    ASSERT_EQ(E::glGetError(), 0u);
    const GLfloat afVertex[3] = {1, 2, 3};
    struct Row {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Row rows[] = {
        {"glBegin", [&] { (t->*t->entries.Begin)(0); }, 0x506},
        {"glVertex3fv", [&] { (t->*t->entries.Vertex3fv)(afVertex); }, 0x506},
        {"glRectf", [&] { (t->*t->entries.Rectf)(0, 0, 1, 1); }, 0x506},
        {"glDrawArrays", [&] { (t->*t->entries.DrawArrays)(0, 0, 0); }, 0x506},
        {"glEvalMesh1", [&] { (t->*t->entries.EvalMesh1)(0x1B01, 0, 0); }, 0x506},
        {"glEvalMesh2 is not checked", [&] { (t->*t->entries.EvalMesh2)(0x1B01, 0, 0, 0, 0); }, 0},
        {"glAccum does nothing", [&] { (t->*t->entries.Accum)(0x0100, 1.0f); }, 0},
    };
    for (const Row& r : rows) {
        Record()->drawTable = poFront;
        const MUINT32 uiVertices = Path()->m_uiVertices;
        r.call();
        EXPECT_EQ(E::glGetError(), r.error) << r.what;
        EXPECT_EQ(E::glGetError(), 0u) << r.what << ": one error";
        EXPECT_EQ(Path()->m_uiVertices, uiVertices) << r.what;
        EXPECT_FALSE(Path()->InBeginEnd()) << r.what;
    }
    // A pending error is kept.
    E::glEnable(0x1234);
    Record()->drawTable = poFront;
    (t->*t->entries.Begin)(0);
    EXPECT_EQ(E::glGetError(), 0x500u);
    EXPECT_EQ(E::glGetError(), 0u);
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 0);
}

}  // namespace
}  // namespace gltest
