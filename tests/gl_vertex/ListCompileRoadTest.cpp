// Array draws compiled into display lists, end to end on the simulated board:
// while a list is compiled, glArrayElement, glDrawArrays, glDrawElements and
// their sisters are resolved into the vertices and attributes the arrays hold
// then. Compiling draws nothing (GL_COMPILE) or draws once
// (GL_COMPILE_AND_EXECUTE); calling the list draws on the board what the same
// command drew immediately, even after the arrays changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"
#include "Common/ICD/GL/Lists/ListNodes.h"
#include "gl_vertex/VertexRoadRig.h"

namespace {

using rsroad::Mode;
using namespace vertexroad;

constexpr GLenum kVertexArray = 0x8074, kColorArray = 0x8076;
constexpr GLenum kUByte = 0x1401, kUShort = 0x1403, kUInt = 0x1405, kFloat = 0x1406;
constexpr GLenum kElementBuffer = 0x8893, kStaticDraw = 0x88E4;
constexpr GLenum kCompile = 0x1300, kCompileAndExecute = 0x1301;

// What one draw put on the board: its primitives (sorted) and the colour
// each decoded vertex carried, keyed by its position.
struct Drawn {
    std::vector<Prim> prims;
    std::vector<std::pair<Position, std::array<GLfloat, 4>>> colors;
    bool operator==(const Drawn&) const = default;
};

class ListRoad : public VertexRoad {
protected:
    static constexpr MUINT32 kVertices = 40;

    void SetUpArrays() {
        for (MUINT32 i = 0; i < kVertices; ++i) {
            positions.insert(positions.end(), {GLfloat(i), GLfloat(i % 7) * 0.5f, 0.25f});
            colors.insert(colors.end(), {GLubyte(i * 5), GLubyte(255 - i), GLubyte(i * 3), 255});
        }
        GLEntry::glVertexPointer(3, kFloat, 0, positions.data());
        GLEntry::glEnableClientState(kVertexArray);
        GLEntry::glColorPointer(4, kUByte, 0, colors.data());
        GLEntry::glEnableClientState(kColorArray);
    }
    Position At(MUINT32 i) const { return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], 1.0f}; }
    // GL's primitives of the elements the indices name, and each element's
    // colour as GL 2.0 converts unsigned bytes (c / 255).
    Drawn Expected(GLenum mode, const std::vector<MUINT32>& indices) const {
        Drawn d;
        std::vector<Position> p;
        for (MUINT32 i : indices) p.push_back(At(i));
        Decompose(GlShape(mode), p, &d.prims);
        std::sort(d.prims.begin(), d.prims.end());
        for (MUINT32 i : indices) {
            std::array<GLfloat, 4> c;
            for (MUINT32 k = 0; k < 4; ++k) c[k] = GLfloat(colors[4 * i + k] / 255.0);
            d.colors.push_back({At(i), c});
        }
        return d;
    }
    // What reached the board since the last call.
    Drawn Take() {
        GLEntry::glFinish();
        EXPECT_EQ(device->badCodes, 0u);
        EXPECT_FALSE(board->DeviceError());
        Drawn d;
        d.prims = device->prims;
        std::sort(d.prims.begin(), d.prims.end());
        for (const Attributes& a : device->vertices)
            d.colors.push_back({Position{a[0][0], a[0][1], a[0][2], a[0][3]}, a[kWriterColor]});
        device->prims.clear();
        device->vertices.clear();
        return d;
    }
    // The colour each position carried; a position drawn twice must carry
    // one colour.
    static std::map<Position, std::array<GLfloat, 4>> ColorsByPosition(const Drawn& d) {
        std::map<Position, std::array<GLfloat, 4>> m;
        for (const auto& [p, c] : d.colors) {
            auto [it, fresh] = m.emplace(p, c);
            EXPECT_TRUE(fresh || it->second == c) << "one position drawn with two colours";
        }
        return m;
    }
    // The same primitives, and every vertex of them with the colour it has
    // in want (vertices outside whole primitives are not compared).
    void ExpectSame(const Drawn& got, const Drawn& want) {
        EXPECT_EQ(got.prims.size(), want.prims.size());
        EXPECT_TRUE(got.prims == want.prims) << "the drawn primitives differ";
        const auto gotColors = ColorsByPosition(got), wantColors = ColorsByPosition(want);
        for (const Prim& prim : got.prims)
            for (const Position& p : prim) {
                const auto g = gotColors.find(p), w = wantColors.find(p);
                ASSERT_TRUE(g != gotColors.end() && w != wantColors.end());
                EXPECT_EQ(g->second, w->second) << "colour of the vertex at x " << p[0];
            }
    }
    GLuint Buffer(GLenum target, const void* data, size_t bytes) {
        GLuint name = 0;
        GLEntry::glGenBuffers(1, &name);
        GLEntry::glBindBuffer(target, name);
        GLEntry::glBufferData(target, static_cast<GLsizeiptr>(bytes), data, kStaticDraw);
        return name;
    }

    std::vector<GLfloat> positions;
    std::vector<GLubyte> colors;
};

// One array command, and the elements GL 2.0 draws for it (several
// primitives for the multi forms).
struct CommandRow {
    const char* name;
    std::function<void()> call;
    std::vector<std::pair<GLenum, std::vector<MUINT32>>> draws;
};

std::vector<CommandRow> Commands() {
    static const GLushort u16[] = {9, 2, 30, 4, 4, 17, 0, 39, 12};
    static const GLuint u32[] = {5, 6, 7, 8, 1, 2};
    static const GLint firsts[] = {0, -1, 4, 30};
    static const GLsizei counts[] = {3, 3, 0, 6};
    static const GLubyte a8[] = {1, 2, 3}, b8[] = {20, 21, 22, 23};
    static const void* const lists[] = {a8, b8, a8};
    static const GLsizei listCounts[] = {3, 4, 0};
    return {
        {"DrawArrays triangle strip",
         [] { GLEntry::glDrawArrays(TRIANGLE_STRIP, 3, 9); },
         {{TRIANGLE_STRIP, {3, 4, 5, 6, 7, 8, 9, 10, 11}}}},
        {"DrawArrays line loop", [] { GLEntry::glDrawArrays(LINE_LOOP, 10, 5); }, {{LINE_LOOP, {10, 11, 12, 13, 14}}}},
        {"DrawArrays quads, incomplete last",
         [] { GLEntry::glDrawArrays(QUADS, 0, 10); },
         {{QUADS, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}},
        {"DrawElements 16-bit",
         [] { GLEntry::glDrawElements(TRIANGLES, 9, kUShort, u16); },
         {{TRIANGLES, {9, 2, 30, 4, 4, 17, 0, 39, 12}}}},
        {"DrawRangeElements 32-bit",
         [] { GLEntry::glDrawRangeElements(TRIANGLE_FAN, 1, 8, 6, kUInt, u32); },
         {{TRIANGLE_FAN, {5, 6, 7, 8, 1, 2}}}},
        {"MultiDrawArrays",
         [] { GLEntry::glMultiDrawArrays(LINE_STRIP, firsts, counts, 4); },
         {{LINE_STRIP, {0, 1, 2}}, {LINE_STRIP, {30, 31, 32, 33, 34, 35}}}},
        {"MultiDrawElements",
         [] { GLEntry::glMultiDrawElements(POLYGON, listCounts, kUByte, lists, 3); },
         {{POLYGON, {1, 2, 3}}, {POLYGON, {20, 21, 22, 23}}}},
        {"ArrayElement",
         [] {
             GLEntry::glBegin(QUAD_STRIP);
             for (GLint i : {7, 8, 9, 10, 11, 12}) GLEntry::glArrayElement(i);
             GLEntry::glEnd();
         },
         {{QUAD_STRIP, {7, 8, 9, 10, 11, 12}}}},
        {"DrawElementArrayATI",
         [] {
             GLEntry::glElementPointerATI(kUShort, u16);
             GLEntry::glDrawElementArrayATI(TRIANGLE_STRIP, 5);
         },
         {{TRIANGLE_STRIP, {9, 2, 30, 4, 4}}}},
        {"DrawRangeElementArrayATI",
         [] {
             GLEntry::glElementPointerATI(kUInt, u32);
             GLEntry::glDrawRangeElementArrayATI(TRIANGLES, 1, 8, 3);
         },
         {{TRIANGLES, {5, 6, 7}}}},
    };
}

TEST_P(ListRoad, ACompiledArrayCommandDrawsWhatItsImmediateCallDraws) {
    Start();
    if (HasFatalFailure()) return;
    SetUpArrays();
    GLuint list = 1;
    for (const CommandRow& r : Commands()) {
        SCOPED_TRACE(r.name);
        Drawn want;
        for (const auto& [mode, indices] : r.draws) {
            Drawn d = Expected(mode, indices);
            want.prims.insert(want.prims.end(), d.prims.begin(), d.prims.end());
            want.colors.insert(want.colors.end(), d.colors.begin(), d.colors.end());
        }
        std::sort(want.prims.begin(), want.prims.end());

        r.call();
        const Drawn immediate = Take();
        ExpectSame(immediate, want);

        // GL_COMPILE: nothing reaches the board until the list is called.
        GLEntry::glNewList(list, kCompile);
        r.call();
        GLEntry::glEndList();
        EXPECT_TRUE(Take().prims.empty()) << "compiling drew";
        GLEntry::glCallList(list);
        ExpectSame(Take(), immediate);
        // Calling it again draws it again, the same.
        GLEntry::glCallList(list);
        ExpectSame(Take(), immediate);

        // GL_COMPILE_AND_EXECUTE draws once while compiling, and the list
        // draws the same afterwards.
        GLEntry::glNewList(list + 1, kCompileAndExecute);
        r.call();
        GLEntry::glEndList();
        EXPECT_EQ(GLEntry::glGetError(), 0u) << "the executed call reported what the immediate one did not";
        ExpectSame(Take(), immediate);
        GLEntry::glCallList(list + 1);
        ExpectSame(Take(), immediate);
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        list += 2;
    }
}

// The list holds the values the arrays had when it was compiled.
TEST_P(ListRoad, AListKeepsTheArrayValuesOfItsCompileTime) {
    Start();
    if (HasFatalFailure()) return;
    SetUpArrays();
    const Drawn want = Expected(TRIANGLES, {0, 1, 2, 3, 4, 5});
    GLEntry::glNewList(7, kCompile);
    GLEntry::glDrawArrays(TRIANGLES, 0, 6);
    GLEntry::glEndList();
    for (GLfloat& f : positions) f += 100.0f;
    for (GLubyte& c : colors) c = 0;
    GLEntry::glDisableClientState(kColorArray);
    GLEntry::glCallList(7);
    ExpectSame(Take(), want);
}

// Indices in a bound element buffer are read from its data at the byte
// offset given; a range past the end of the data records nothing.
TEST_P(ListRoad, IndicesFromAnElementBufferAreReadAtCompileTime) {
    Start();
    if (HasFatalFailure()) return;
    SetUpArrays();
    const GLushort idx[] = {0, 11, 12, 13, 14, 15};
    const GLuint ebo = Buffer(kElementBuffer, idx, sizeof idx);
    GLEntry::glNewList(3, kCompile);
    GLEntry::glDrawElements(TRIANGLE_FAN, 5, kUShort, reinterpret_cast<const void*>(std::uintptr_t(2)));
    GLEntry::glDrawElements(TRIANGLES, 6, kUShort, reinterpret_cast<const void*>(std::uintptr_t(2)));  // past the end
    GLEntry::glEndList();
    GLEntry::glBindBuffer(kElementBuffer, 0);
    GLEntry::glDeleteBuffers(1, &ebo);
    EXPECT_TRUE(Take().prims.empty());
    GLEntry::glCallList(3);
    ExpectSame(Take(), Expected(TRIANGLE_FAN, {11, 12, 13, 14, 15}));
    EXPECT_EQ(GLEntry::glGetError(), 0u);
}

// Commands that draw nothing immediately record nothing that draws.
TEST_P(ListRoad, RefusedArrayCommandsCompileToNothing) {
    Start();
    if (HasFatalFailure()) return;
    SetUpArrays();
    static const GLushort idx[] = {1, 2, 3};
    GLEntry::glNewList(4, kCompile);
    GLEntry::glDrawArrays(TRIANGLES, 0, 0);
    GLEntry::glDrawArrays(10, 0, 3);
    GLEntry::glDrawArrays(TRIANGLES, -3, 3);
    GLEntry::glDrawElements(TRIANGLES, 3, kFloat, idx);
    GLEntry::glDrawElements(TRIANGLES, -1, kUShort, idx);
    GLEntry::glEndList();
    GLEntry::glGetError();
    GLEntry::glCallList(4);
    EXPECT_TRUE(Take().prims.empty());
    // In compile-and-execute mode the executed call reports its error.
    GLEntry::glNewList(5, kCompileAndExecute);
    GLEntry::glDrawArrays(10, 0, 3);
    GLEntry::glEndList();
    EXPECT_EQ(GLEntry::glGetError(), 0x500u);
}

// A list rebuilt into geometry at its first execution (stored vertices in
// system or device memory) reaches the hardware path as stored geometry and
// draws there what its commands drew immediately.
TEST_P(ListRoad, StoredGeometryDrawsWhatTheImmediateCommandsDraw) {
    Start();
    if (HasFatalFailure()) return;
    SetUpArrays();
    const DisplayListOptions saved = g_oDisplayListOptions;
    auto holdsGeometry = [&](GLuint name) {
        GLNameTable* names = &context->Get()->m_oListCompiler.ListTable()->names;
        const DisplayListEntry* entry = GLNameTable::Find(names, name);
        const DisplayList* l = entry != nullptr ? static_cast<const DisplayList*>(entry->poList) : nullptr;
        for (const MUINT32* p = l != nullptr ? l->FirstNode() : nullptr; p != nullptr; p = DisplayList::NextNode(p))
            if (p[0] != listnode::kNextBlock && listnode::Opcode(p[0]) == DlOpGeometryBatch) return true;
        return false;
    };
    static const GLushort idx[] = {3, 1, 4, 1, 5, 9, 2, 6, 5};
    Drawn want;
    for (const Drawn& d : {Expected(TRIANGLE_STRIP, {0, 1, 2, 3, 4, 5, 6}),
                           Expected(TRIANGLES, {3, 1, 4, 1, 5, 9, 2, 6, 5}), Expected(LINE_LOOP, {20, 21, 22, 23})}) {
        want.prims.insert(want.prims.end(), d.prims.begin(), d.prims.end());
        want.colors.insert(want.colors.end(), d.colors.begin(), d.colors.end());
    }
    std::sort(want.prims.begin(), want.prims.end());
    // Option byte 2 keeps the stored vertices in system memory, 0 lets them
    // go to device memory.
    GLuint name = 20;
    for (MUINT8 options : {MUINT8(2), MUINT8(0)}) {
        SCOPED_TRACE(testing::Message() << "options " << int(options));
        g_oDisplayListOptions.optionByte = options;
        GLEntry::glNewList(name, kCompile);
        GLEntry::glDrawArrays(TRIANGLE_STRIP, 0, 7);
        GLEntry::glDrawElements(TRIANGLES, 9, kUShort, idx);
        GLEntry::glBegin(LINE_LOOP);
        for (GLint i = 20; i < 24; ++i) GLEntry::glArrayElement(i);
        GLEntry::glEnd();
        GLEntry::glEndList();
        // The first call rebuilds the list; the later ones draw its stored geometry.
        for (int call = 0; call < 3; ++call) {
            GLEntry::glCallList(name);
            ExpectSame(Take(), want);
            EXPECT_TRUE(holdsGeometry(name));
        }
        ++name;
    }
    g_oDisplayListOptions = saved;
    EXPECT_EQ(GLEntry::glGetError(), 0u);
}

// glAccum reaches the draw table; compiled, it is kept in the list as a node
// of its operation and value.
TEST_P(ListRoad, AccumIsRecordedInTheList) {
    Start();
    if (HasFatalFailure()) return;
    constexpr GLenum kAccum = 0x0100, kReturn = 0x0102;
    // The context takes a pixel format with an accumulation buffer (the list
    // is only compiled: nothing is drawn into it).
    WGLPixelFormatMgr& formats = WGLPixelFormatMgr::Instance();
    MINT32 accumFormat = 0;
    for (MINT32 i = 1; i <= MINT32(formats.Size()) && accumFormat == 0; ++i)
        if (formats.Format(i)->descriptor.cAccumBits != 0) accumFormat = i;
    ASSERT_NE(accumFormat, 0);
    MINT32& format = context->Get()->m_oBinding.m_iPixelFormatIndex;
    const MINT32 savedFormat = format;
    format = accumFormat;
    GLEntry::glNewList(30, kCompile);
    GLEntry::glAccum(kAccum, 0.5f);
    GLEntry::glAccum(kReturn, 2.0f);
    GLEntry::glEndList();
    format = savedFormat;
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    GLNameTable* names = &context->Get()->m_oListCompiler.ListTable()->names;
    const DisplayListEntry* entry = GLNameTable::Find(names, 30);
    ASSERT_TRUE(entry != nullptr && entry->poList != nullptr);
    std::vector<std::pair<MUINT32, GLfloat>> accums;
    static_cast<const DisplayList*>(entry->poList)->ForEachNode([&](MUINT32 header, const MUINT32* p) {
        if (listnode::Opcode(header) != DlOpAccum) return;
        GLfloat value;
        std::memcpy(&value, p + 1, sizeof value);
        accums.push_back({p[0], value});
    });
    EXPECT_EQ(accums, (std::vector<std::pair<MUINT32, GLfloat>>{{kAccum, 0.5f}, {kReturn, 2.0f}}));
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, ListRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
