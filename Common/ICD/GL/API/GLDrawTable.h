// GLDrawTable: the interface of the drawing commands. A draw table carries
// 49 entries, native pointers to member functions of its own class (function
// and this-adjust), through which the entry points of glBegin, glEnd, the
// glVertex family, glRect, the evaluator drawing commands, glAccum,
// glArrayElement and the array drawing commands reach the thread's live table,
// and nine virtual operations with which the driver flushes, validates and
// queries whatever stands behind the table.
//
// Implementations: the vertex paths, the front tables that validate before a
// path draws (HwDrawFront), the display-list compiler, the flushing forwarder
// (GLCallForwarder), and the tables that ignore (NoContextDrawTable,
// DeviceNullDrawTable) or refuse (InvalidOperationDrawTable) everything.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"

class GLDrawTable;

// The 49 entries in order: X(Index, Entry, Params).
#define R7V_GL_DRAW_ENTRIES(X)                                                                                         \
    X(0, Begin, (GLenum mode))                                                                                         \
    X(1, End, ())                                                                                                      \
    X(2, Rectd, (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2))                                                  \
    X(3, Rectdv, (const GLdouble* v1, const GLdouble* v2))                                                             \
    X(4, Rectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2))                                                      \
    X(5, Rectfv, (const GLfloat* v1, const GLfloat* v2))                                                               \
    X(6, Recti, (GLint x1, GLint y1, GLint x2, GLint y2))                                                              \
    X(7, Rectiv, (const GLint* v1, const GLint* v2))                                                                   \
    X(8, Rects, (GLshort x1, GLshort y1, GLshort x2, GLshort y2))                                                      \
    X(9, Rectsv, (const GLshort* v1, const GLshort* v2))                                                               \
    X(10, EvalCoord1f, (GLfloat u))                                                                                    \
    X(11, EvalMesh1, (GLenum mode, GLint i1, GLint i2))                                                                \
    X(12, EvalPoint1, (GLint i))                                                                                       \
    X(13, EvalCoord2f, (GLfloat u, GLfloat v))                                                                         \
    X(14, EvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2))                                            \
    X(15, EvalPoint2, (GLint i, GLint j))                                                                              \
    X(16, Accum, (GLenum op, GLfloat value))                                                                           \
    X(17, Vertex2s, (GLshort x, GLshort y))                                                                            \
    X(18, Vertex2i, (GLint x, GLint y))                                                                                \
    X(19, Vertex2f, (GLfloat x, GLfloat y))                                                                            \
    X(20, Vertex2d, (GLdouble x, GLdouble y))                                                                          \
    X(21, Vertex2sv, (const GLshort* v))                                                                               \
    X(22, Vertex2iv, (const GLint* v))                                                                                 \
    X(23, Vertex2fv, (const GLfloat* v))                                                                               \
    X(24, Vertex2dv, (const GLdouble* v))                                                                              \
    X(25, Vertex3s, (GLshort x, GLshort y, GLshort z))                                                                 \
    X(26, Vertex3i, (GLint x, GLint y, GLint z))                                                                       \
    X(27, Vertex3f, (GLfloat x, GLfloat y, GLfloat z))                                                                 \
    X(28, Vertex3d, (GLdouble x, GLdouble y, GLdouble z))                                                              \
    X(29, Vertex3sv, (const GLshort* v))                                                                               \
    X(30, Vertex3iv, (const GLint* v))                                                                                 \
    X(31, Vertex3fv, (const GLfloat* v))                                                                               \
    X(32, Vertex3dv, (const GLdouble* v))                                                                              \
    X(33, Vertex4s, (GLshort x, GLshort y, GLshort z, GLshort w))                                                      \
    X(34, Vertex4i, (GLint x, GLint y, GLint z, GLint w))                                                              \
    X(35, Vertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w))                                                      \
    X(36, Vertex4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w))                                                  \
    X(37, Vertex4sv, (const GLshort* v))                                                                               \
    X(38, Vertex4iv, (const GLint* v))                                                                                 \
    X(39, Vertex4fv, (const GLfloat* v))                                                                               \
    X(40, Vertex4dv, (const GLdouble* v))                                                                              \
    X(41, ArrayElement, (GLint i))                                                                                     \
    X(42, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))                                \
    X(43, DrawRangeElements, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)) \
    X(44, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                                       \
    X(45, DrawElementArray, (GLenum mode, GLsizei count))                                                              \
    X(46, DrawRangeElementArray, (GLenum mode, GLuint start, GLuint end, GLsizei count))                               \
    X(47, MultiDrawArrays, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount))                 \
    X(48, MultiDrawElements,                                                                                           \
      (GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei primcount))

constexpr MUINT32 kDrawEntryCount = 49;

struct GLDrawEntries {
#define R7V_GL_DRAW_MEMBER(Index, Entry, Params) void(GLDrawTable::*Entry) Params;
    R7V_GL_DRAW_ENTRIES(R7V_GL_DRAW_MEMBER)
#undef R7V_GL_DRAW_MEMBER
};
static_assert(sizeof(GLDrawEntries) == kDrawEntryCount * 2 * sizeof(void*), "49 entries of two pointer-width words");

class GLDrawTable : public MObject {
public:
    // Virtual operations, in slot order.
    // 0: a compiled geometry node of a display list (the front tables copy
    // its thirteenth 32-bit word into modeWord first).
    virtual void ExecuteListNode(const MUINT32* puiNode) = 0;
    // 1: send the geometry gathered but not yet submitted.
    virtual void Flush() = 0;
    // 2: the path is about to become current after state emission.
    virtual void Validate() = 0;
    // 3: every vertex path calls its own Flush.
    virtual void FlushAll() = 0;
    // 4: whether a primitive is open (glBegin seen, glEnd not yet).
    virtual bool InBeginEnd() = 0;
    // 5: the path a change of render mode has just selected.
    virtual void Activate() = 0;
    // 6: two values for the hardware and generic vertex paths.
    virtual void Configure(MUINT32 uiFirst, MUINT32 uiSecond) = 0;
    // 7: choose the vertex entries anew from the path's mode bits.
    virtual void ReselectEmitters() = 0;
    // 8: emit the render-target registers (front tables).
    virtual void EmitRenderTargets() = 0;
    // 9, 10: destructor pair.
    virtual ~GLDrawTable();

    MUINT32 modeWord = 255;
    GLDrawEntries entries{};

    GLDrawTable(const GLDrawTable&) = delete;
    GLDrawTable& operator=(const GLDrawTable&) = delete;

protected:
    constexpr GLDrawTable() = default;
};

// The index of an entry: kDrawEntryIndex<&GLDrawEntries::Vertex3fv> == 31.
template <auto Member>
inline constexpr MUINT32 kDrawEntryIndex = ~0u;
#define R7V_GL_DRAW_INDEX(Index, Entry, Params) \
    template <>                                 \
    inline constexpr MUINT32 kDrawEntryIndex<&GLDrawEntries::Entry> = Index;
R7V_GL_DRAW_ENTRIES(R7V_GL_DRAW_INDEX)
#undef R7V_GL_DRAW_INDEX
static_assert(kDrawEntryIndex<&GLDrawEntries::Vertex3fv> == 31 && kDrawEntryIndex<&GLDrawEntries::Accum> == 16);

// The entry of an index: kDrawEntryMember<31> == &GLDrawEntries::Vertex3fv.
// One specialisation per entry rather than one tuple of all of them: a tuple
// of 49 member-pointer types costs every file that includes this header most
// of a second of compile time.
template <MUINT32 Index>
struct DrawEntryMemberAt;
#define R7V_GL_DRAW_ADDRESS(Index, Entry, Params)            \
    template <>                                              \
    struct DrawEntryMemberAt<Index> {                        \
        static constexpr auto value = &GLDrawEntries::Entry; \
    };
R7V_GL_DRAW_ENTRIES(R7V_GL_DRAW_ADDRESS)
#undef R7V_GL_DRAW_ADDRESS
template <MUINT32 Index>
inline constexpr auto kDrawEntryMember = DrawEntryMemberAt<Index>::value;

// Calls entry Member of a table with the given arguments.
template <auto Member, class... A>
inline void CallDrawEntry(GLDrawTable* poTable, A... args) {
    (poTable->*(poTable->entries.*Member))(args...);
}

// Fills every entry with Table::Handle<Member, A...>, the table's handler
// template instantiated for the entry (Member: pointer to the entry in
// GLDrawEntries; A: its parameter types).
template <class Table, auto Member, class... A>
constexpr auto DrawHandlerFor(void (GLDrawTable::*)(A...)) {
    return static_cast<void (GLDrawTable::*)(A...)>(&Table::template Handle<Member, A...>);
}

template <class Table>
constexpr void FillDrawEntries(GLDrawEntries& e) {
#define R7V_GL_FILL_DRAW(Index, Entry, Params) e.Entry = DrawHandlerFor<Table, &GLDrawEntries::Entry>(e.Entry);
    R7V_GL_DRAW_ENTRIES(R7V_GL_FILL_DRAW)
#undef R7V_GL_FILL_DRAW
}

// A draw table whose nine operations do nothing (InBeginEnd answers false):
// the base of the tables that ignore or refuse every drawing command.
class GLInertDrawTable : public GLDrawTable {
public:
    void ExecuteListNode(const MUINT32*) override {}
    void Flush() override {}
    void Validate() override {}
    void FlushAll() override {}
    bool InBeginEnd() override { return false; }
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override {}
    void EmitRenderTargets() override {}

protected:
    constexpr GLInertDrawTable() = default;
};

// The draw table of a thread without a context: every entry and operation
// does nothing. One static instance.
class NoContextDrawTable final : public GLInertDrawTable {
public:
    constexpr NoContextDrawTable() { FillDrawEntries<NoContextDrawTable>(entries); }
    ~NoContextDrawTable() override;

    template <auto Member, class... A>
    void Handle(A...) {}

    static constexpr NoContextDrawTable* Instance() { return &s_oInstance; }

private:
    static NoContextDrawTable s_oInstance;
};

class GLApiExec;

// The device aggregate's do-nothing table: like NoContextDrawTable, plus the
// command implementation it was built with (kept, never used).
class DeviceNullDrawTable final : public GLInertDrawTable {
public:
    explicit DeviceNullDrawTable(GLApiExec* poApiExec) : apiExec(poApiExec) {
        FillDrawEntries<DeviceNullDrawTable>(entries);
    }
    ~DeviceNullDrawTable() override;

    template <auto Member, class... A>
    void Handle(A...) {}

    GLApiExec* apiExec;
};
