// The attribute-sink table: the 361 {member function, this-adjust} entries at
// the head of every attribute sink, through which the attribute entry points
// reach the thread's current sink (the context's immediate-mode sink, the
// display-list compiler's, the sink that refuses attributes while a vendor
// fragment shader is defined, or the do-nothing NullAttribSink of a thread
// without a context).
//
// Each entry is a native pointer to a member function of the table's class;
// a sink class fills it with its own handlers (the pointer carries the
// this-adjust to the handler's class and, for a virtual handler, its slot).
// Entry i receives the arguments of its GL commands; its meaning is fixed by
// the entry points (GLCommandList.h). The entries lie in index order, so the
// table is an array of 361 two-word entries; sinks switch modes by copying
// whole blocks of it (the 32 colour forms, a unit's 32 texture forms).
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

struct AttributeSinkTable;

// Entries 0-31, the colour forms, in index order: X(Index, Entry, Params).
// Entry 16 (n - 3) + 8 v + k: n components, v 1 for the pointer forms, k the
// type in the order b, ub, s, us, i, ui, f, d.
#define R7V_GL_COLOR_ENTRIES(X)                                                    \
    X(0, Color3b, (GLbyte red, GLbyte green, GLbyte blue))                         \
    X(1, Color3ub, (GLubyte red, GLubyte green, GLubyte blue))                     \
    X(2, Color3s, (GLshort red, GLshort green, GLshort blue))                      \
    X(3, Color3us, (GLushort red, GLushort green, GLushort blue))                  \
    X(4, Color3i, (GLint red, GLint green, GLint blue))                            \
    X(5, Color3ui, (GLuint red, GLuint green, GLuint blue))                        \
    X(6, Color3f, (GLfloat red, GLfloat green, GLfloat blue))                      \
    X(7, Color3d, (GLdouble red, GLdouble green, GLdouble blue))                   \
    X(8, Color3bv, (const GLbyte* v))                                              \
    X(9, Color3ubv, (const GLubyte* v))                                            \
    X(10, Color3sv, (const GLshort* v))                                            \
    X(11, Color3usv, (const GLushort* v))                                          \
    X(12, Color3iv, (const GLint* v))                                              \
    X(13, Color3uiv, (const GLuint* v))                                            \
    X(14, Color3fv, (const GLfloat* v))                                            \
    X(15, Color3dv, (const GLdouble* v))                                           \
    X(16, Color4b, (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha))          \
    X(17, Color4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha))     \
    X(18, Color4s, (GLshort red, GLshort green, GLshort blue, GLshort alpha))      \
    X(19, Color4us, (GLushort red, GLushort green, GLushort blue, GLushort alpha)) \
    X(20, Color4i, (GLint red, GLint green, GLint blue, GLint alpha))              \
    X(21, Color4ui, (GLuint red, GLuint green, GLuint blue, GLuint alpha))         \
    X(22, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))      \
    X(23, Color4d, (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha))  \
    X(24, Color4bv, (const GLbyte* v))                                             \
    X(25, Color4ubv, (const GLubyte* v))                                           \
    X(26, Color4sv, (const GLshort* v))                                            \
    X(27, Color4usv, (const GLushort* v))                                          \
    X(28, Color4iv, (const GLint* v))                                              \
    X(29, Color4uiv, (const GLuint* v))                                            \
    X(30, Color4fv, (const GLfloat* v))                                            \
    X(31, Color4dv, (const GLdouble* v))

// Entries 32-72, the forms whose handlers never change in the immediate-mode
// sink: X(Index, Entry, Params).
#define R7V_GL_FIXED_ENTRIES(X)                                             \
    X(32, SecondaryColor3b, (GLbyte red, GLbyte green, GLbyte blue))        \
    X(33, SecondaryColor3ub, (GLubyte red, GLubyte green, GLubyte blue))    \
    X(34, SecondaryColor3s, (GLshort red, GLshort green, GLshort blue))     \
    X(35, SecondaryColor3us, (GLushort red, GLushort green, GLushort blue)) \
    X(36, SecondaryColor3i, (GLint red, GLint green, GLint blue))           \
    X(37, SecondaryColor3ui, (GLuint red, GLuint green, GLuint blue))       \
    X(38, SecondaryColor3f, (GLfloat red, GLfloat green, GLfloat blue))     \
    X(39, SecondaryColor3d, (GLdouble red, GLdouble green, GLdouble blue))  \
    X(40, SecondaryColor3bv, (const GLbyte* v))                             \
    X(41, SecondaryColor3ubv, (const GLubyte* v))                           \
    X(42, SecondaryColor3sv, (const GLshort* v))                            \
    X(43, SecondaryColor3usv, (const GLushort* v))                          \
    X(44, SecondaryColor3iv, (const GLint* v))                              \
    X(45, SecondaryColor3uiv, (const GLuint* v))                            \
    X(46, SecondaryColor3fv, (const GLfloat* v))                            \
    X(47, SecondaryColor3dv, (const GLdouble* v))                           \
    X(48, EdgeFlag, (GLboolean flag))                                       \
    X(49, EdgeFlagv, (const GLboolean* flag))                               \
    X(50, Index, (GLint c))                                                 \
    X(51, FogCoord, (GLfloat coord))                                        \
    X(52, Normal3b, (GLbyte nx, GLbyte ny, GLbyte nz))                      \
    X(53, Normal3s, (GLshort nx, GLshort ny, GLshort nz))                   \
    X(54, Normal3i, (GLint nx, GLint ny, GLint nz))                         \
    X(55, Normal3f, (GLfloat nx, GLfloat ny, GLfloat nz))                   \
    X(56, Normal3d, (GLdouble nx, GLdouble ny, GLdouble nz))                \
    X(57, Normal3bv, (const GLbyte* v))                                     \
    X(58, Normal3sv, (const GLshort* v))                                    \
    X(59, Normal3iv, (const GLint* v))                                      \
    X(60, Normal3fv, (const GLfloat* v))                                    \
    X(61, Normal3dv, (const GLdouble* v))                                   \
    X(62, VertexAttrib4fv, (GLuint index, const GLfloat* v))                \
    X(63, VertexAttrib4sv, (GLuint index, const GLshort* v))                \
    X(64, VertexAttrib4bv, (GLuint index, const GLbyte* v))                 \
    X(65, VertexAttrib4usv, (GLuint index, const GLushort* v))              \
    X(66, VertexAttrib4ubv, (GLuint index, const GLubyte* v))               \
    X(67, VertexAttrib4Nbv, (GLuint index, const GLbyte* v))                \
    X(68, VertexAttrib4Niv, (GLuint index, const GLint* v))                 \
    X(69, VertexAttrib4Nsv, (GLuint index, const GLshort* v))               \
    X(70, VertexAttrib4Nubv, (GLuint index, const GLubyte* v))              \
    X(71, VertexAttrib4Nuiv, (GLuint index, const GLuint* v))               \
    X(72, VertexAttrib4Nusv, (GLuint index, const GLushort* v))

// Entries 0-72, in index order.
#define R7V_GL_SINK_ENTRIES(X) R7V_GL_COLOR_ENTRIES(X) R7V_GL_FIXED_ENTRIES(X)

// The 32 texture-coordinate forms, f = 8 (size - 1) + type with the types in
// the order s, i, f, d, sv, iv, fv, dv: X(Form, Entry, Params).
#define R7V_GL_TEXCOORD_FORMS(X)                                        \
    X(0, TexCoord1s, (GLshort s))                                       \
    X(1, TexCoord1i, (GLint s))                                         \
    X(2, TexCoord1f, (GLfloat s))                                       \
    X(3, TexCoord1d, (GLdouble s))                                      \
    X(4, TexCoord1sv, (const GLshort* v))                               \
    X(5, TexCoord1iv, (const GLint* v))                                 \
    X(6, TexCoord1fv, (const GLfloat* v))                               \
    X(7, TexCoord1dv, (const GLdouble* v))                              \
    X(8, TexCoord2s, (GLshort s, GLshort t))                            \
    X(9, TexCoord2i, (GLint s, GLint t))                                \
    X(10, TexCoord2f, (GLfloat s, GLfloat t))                           \
    X(11, TexCoord2d, (GLdouble s, GLdouble t))                         \
    X(12, TexCoord2sv, (const GLshort* v))                              \
    X(13, TexCoord2iv, (const GLint* v))                                \
    X(14, TexCoord2fv, (const GLfloat* v))                              \
    X(15, TexCoord2dv, (const GLdouble* v))                             \
    X(16, TexCoord3s, (GLshort s, GLshort t, GLshort r))                \
    X(17, TexCoord3i, (GLint s, GLint t, GLint r))                      \
    X(18, TexCoord3f, (GLfloat s, GLfloat t, GLfloat r))                \
    X(19, TexCoord3d, (GLdouble s, GLdouble t, GLdouble r))             \
    X(20, TexCoord3sv, (const GLshort* v))                              \
    X(21, TexCoord3iv, (const GLint* v))                                \
    X(22, TexCoord3fv, (const GLfloat* v))                              \
    X(23, TexCoord3dv, (const GLdouble* v))                             \
    X(24, TexCoord4s, (GLshort s, GLshort t, GLshort r, GLshort q))     \
    X(25, TexCoord4i, (GLint s, GLint t, GLint r, GLint q))             \
    X(26, TexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q))     \
    X(27, TexCoord4d, (GLdouble s, GLdouble t, GLdouble r, GLdouble q)) \
    X(28, TexCoord4sv, (const GLshort* v))                              \
    X(29, TexCoord4iv, (const GLint* v))                                \
    X(30, TexCoord4fv, (const GLfloat* v))                              \
    X(31, TexCoord4dv, (const GLdouble* v))

#define R7V_GL_SINK_MEMBER(Index, Entry, Params) void(AttributeSinkTable::*Entry) Params;

// Entries 0-31: the block the colour modes of the immediate-mode sink swap.
struct SinkColorEntries {
    R7V_GL_COLOR_ENTRIES(R7V_GL_SINK_MEMBER)
};

// One group of the 32 texture-coordinate forms: entries 73-104 for the plain
// glTexCoord commands, 105 + 32u + f for texture unit u.
struct TexCoordForms {
    R7V_GL_TEXCOORD_FORMS(R7V_GL_SINK_MEMBER)
};

constexpr MUINT32 kSinkColorEntryCount = 32;
constexpr MUINT32 kSinkTexCoordFormCount = 32;
constexpr MUINT32 kSinkTextureUnitCount = 8;
constexpr MUINT32 kSinkFirstTexCoord = 73;
constexpr MUINT32 kSinkFirstMultiTexCoord = 105;
constexpr MUINT32 kSinkEntryCount = 361;

struct AttributeSinkTable : SinkColorEntries {
    R7V_GL_FIXED_ENTRIES(R7V_GL_SINK_MEMBER)
    TexCoordForms texCoord;
    TexCoordForms multiTexCoord[kSinkTextureUnitCount];

    // Every entry, both of its words, to zero. Sink constructors and table
    // fillers call it before they fill the table.
    void Clear();
};

using SinkEntryWord = void (AttributeSinkTable::*)();
static_assert(sizeof(SinkColorEntries) == kSinkColorEntryCount * sizeof(SinkEntryWord));
static_assert(sizeof(TexCoordForms) == kSinkTexCoordFormCount * sizeof(SinkEntryWord));
static_assert(sizeof(AttributeSinkTable) == kSinkEntryCount * sizeof(SinkEntryWord),
              "361 entries of two pointer-width words");
static_assert(sizeof(SinkEntryWord) == 2 * sizeof(void*));
static_assert(kSinkFirstMultiTexCoord + kSinkTextureUnitCount * kSinkTexCoordFormCount == kSinkEntryCount);

// Entry numbers: sinkentry::Color4f is 22, sinkentry::TexCoord2f 83.
namespace sinkentry {
enum : MUINT32 {
#define R7V_GL_SINK_NUMBER(Index, Entry, Params) Entry = Index,
#define R7V_GL_TEXCOORD_NUMBER(Form, Entry, Params) Entry = kSinkFirstTexCoord + Form,
    R7V_GL_SINK_ENTRIES(R7V_GL_SINK_NUMBER) R7V_GL_TEXCOORD_FORMS(R7V_GL_TEXCOORD_NUMBER)
#undef R7V_GL_SINK_NUMBER
#undef R7V_GL_TEXCOORD_NUMBER
};
}  // namespace sinkentry

// Texture forms: texform::TexCoord2f is 10 (form f = 8 (n - 1) + 4 v + k).
namespace texform {
enum : MUINT32 {
#define R7V_GL_TEXFORM_NUMBER(Form, Entry, Params) Entry = Form,
    R7V_GL_TEXCOORD_FORMS(R7V_GL_TEXFORM_NUMBER)
#undef R7V_GL_TEXFORM_NUMBER
};
}  // namespace texform

constexpr MUINT32 MultiTexCoordEntry(MUINT32 uiUnit, MUINT32 uiForm) {
    return kSinkFirstMultiTexCoord + kSinkTexCoordFormCount * uiUnit + uiForm;
}

// The examples the entry numbering is read from.
static_assert(sinkentry::Color3b == 0 && sinkentry::Color4dv == 31 && sinkentry::SecondaryColor3b == 32 &&
              sinkentry::EdgeFlag == 48 && sinkentry::Index == 50 && sinkentry::FogCoord == 51 &&
              sinkentry::Normal3fv == 60 && sinkentry::VertexAttrib4fv == 62 && sinkentry::VertexAttrib4Nusv == 72 &&
              sinkentry::TexCoord1s == 73 && sinkentry::TexCoord4dv == 104);
static_assert(sinkentry::TexCoord2f == 83 && MultiTexCoordEntry(0, texform::TexCoord2f) == 115,
              "glTexCoord2f and glMultiTexCoord2f(GL_TEXTURE0) store into the same coordinate");
static_assert(MultiTexCoordEntry(3, texform::TexCoord2f) == 211 && MultiTexCoordEntry(3, texform::TexCoord2fv) == 215);
static_assert(texform::TexCoord3f == 18 && texform::TexCoord4dv == 31 && MultiTexCoordEntry(7, 31) == 360);

// The shape of a form from its number: component count, pointer form, and
// the type's place (colour: b ub s us i ui f d; texture: s i f d).
constexpr MUINT32 ColorFormComponents(MUINT32 uiEntry) { return uiEntry < 16 ? 3 : 4; }
constexpr MUINT32 TexFormComponents(MUINT32 uiForm) { return uiForm / 8 + 1; }

// The entry Index of a table as a pointer to its member (Index 0-72), and a
// texture form of a TexCoordForms group. One specialisation per entry rather
// than one tuple of all of them: a tuple of 74 member-pointer types costs
// every file that includes this header about a second of compile time.
template <MUINT32 Index>
struct SinkMemberAt;
template <MUINT32 Form>
struct TexFormMemberAt;
#define R7V_GL_SINK_ADDRESS(Index, Entry, Params)                 \
    template <>                                                   \
    struct SinkMemberAt<Index> {                                  \
        static constexpr auto value = &AttributeSinkTable::Entry; \
    };
#define R7V_GL_TEXFORM_ADDRESS(Form, Entry, Params)          \
    template <>                                              \
    struct TexFormMemberAt<Form> {                           \
        static constexpr auto value = &TexCoordForms::Entry; \
    };
R7V_GL_SINK_ENTRIES(R7V_GL_SINK_ADDRESS)
R7V_GL_TEXCOORD_FORMS(R7V_GL_TEXFORM_ADDRESS)
#undef R7V_GL_SINK_ADDRESS
#undef R7V_GL_TEXFORM_ADDRESS
template <MUINT32 Index>
inline constexpr auto kSinkMember = SinkMemberAt<Index>::value;
template <MUINT32 Form>
inline constexpr auto kTexFormMember = TexFormMemberAt<Form>::value;

// Calls entry Index of a sink (the sink's own table, read at the time of the
// call) with the given arguments.
template <MUINT32 Index, class... A>
inline void CallSinkEntry(AttributeSinkTable* poSink, A... args) {
    (poSink->*(poSink->*kSinkMember<Index>))(args...);
}

// Fills every entry with the handler Pick chooses for the entry's type
// (Pick(entry) returns a handler of the same type).
template <class Pick>
constexpr void FillSinkFormsWith(TexCoordForms& forms, Pick pick) {
#define R7V_GL_FILL_FORM(Form, Entry, Params) forms.Entry = pick(forms.Entry);
    R7V_GL_TEXCOORD_FORMS(R7V_GL_FILL_FORM)
#undef R7V_GL_FILL_FORM
}

template <class Pick>
constexpr void FillSinkEntriesWith(AttributeSinkTable& t, Pick pick) {
#define R7V_GL_FILL_ENTRY(Index, Entry, Params) t.Entry = pick(t.Entry);
    R7V_GL_SINK_ENTRIES(R7V_GL_FILL_ENTRY)
#undef R7V_GL_FILL_ENTRY
    FillSinkFormsWith(t.texCoord, pick);
    for (TexCoordForms& forms : t.multiTexCoord) FillSinkFormsWith(forms, pick);
}

// Sink::Handle<A...>, the sink's handler template instantiated for the
// entry's parameter types, in every entry (sinks whose handlers do the same
// for every entry).
template <class Sink, class... A>
constexpr auto SinkHandlerFor(void (AttributeSinkTable::*)(A...)) -> void (AttributeSinkTable::*)(A...) {
    return static_cast<void (AttributeSinkTable::*)(A...)>(&Sink::template Handle<A...>);
}

template <class Sink>
constexpr void FillSinkEntries(AttributeSinkTable& t) {
    FillSinkEntriesWith(t, [](auto entry) { return SinkHandlerFor<Sink>(entry); });
}

// The sink of a thread without a context: every entry accepts its arguments
// and does nothing (NullAttribSink::Ignore, one instance per parameter
// list). One instance for the process, filled at compile time, so it is
// complete before any code of the module runs, and never written again.
class NullAttributeSink : public AttributeSinkTable {
public:
    constexpr NullAttributeSink() : AttributeSinkTable() { FillTable(); }

    template <class... A>
    void Ignore(A...) {}

private:
    template <class... A>
    static constexpr auto IgnoreFor(void (AttributeSinkTable::*)(A...)) -> void (AttributeSinkTable::*)(A...) {
        return static_cast<void (AttributeSinkTable::*)(A...)>(&NullAttributeSink::Ignore<A...>);
    }
    constexpr void FillTable() {
        FillSinkEntriesWith(*this, [](auto entry) { return IgnoreFor(entry); });
    }
};

extern constinit NullAttributeSink NullAttribSink;
