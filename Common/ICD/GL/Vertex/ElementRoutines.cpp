// glArrayElement on the hardware path: the general routine feeds element i
// of every enabled array through the attribute sink and emits the vertex
// through the path's own vertex entry; three fast routines write a whole
// vertex straight into the vertex buffer for the layouts of a float position
// alone, with a normal, and with a normal and texture unit 0's coordinates.
#include <string.h>

#include <utility>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/ArrayDraw.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

namespace {

using SinkCall = void (*)(AttributeSinkTable*, MUINT32 uiUnit, const void*);
using VertexCall = void (*)(GLDrawTable*, const void*);

// T is deduced from the table entry's own parameter type, so callers can pass an untyped element
// address and still reach the correctly typed function.
template <class T>
inline void Invoke(AttributeSinkTable* poSink, void (AttributeSinkTable::*pm)(const T*), const void* pv) {
    (poSink->*pm)(static_cast<const T*>(pv));
}
// The unit goes unused; it is there so that these functions share the SinkCall signature with
// TexPointer. The sink's entry is read at each call, so a replaced entry takes effect at once.
template <MUINT32 Index>
void SinkPointer(AttributeSinkTable* poSink, MUINT32, const void* pv) {
    Invoke(poSink, poSink->*kSinkMember<Index>, pv);
}
template <MUINT32 Form>
void TexPointer(AttributeSinkTable* poSink, MUINT32 uiUnit, const void* pv) {
    Invoke(poSink, poSink->multiTexCoord[uiUnit].*kTexFormMember<Form>, pv);
}
template <class T>
inline void InvokeDraw(GLDrawTable* poTable, void (GLDrawTable::*pm)(const T*), const void* pv) {
    (poTable->*pm)(static_cast<const T*>(pv));
}
template <MUINT32 Index>
void VertexPointer(GLDrawTable* poTable, const void* pv) {
    InvokeDraw(poTable, poTable->entries.*kDrawEntryMember<Index>, pv);
}

// Builds a table of consecutive sink entries at compile time, so the entries from First onward
// must stand in the type order by which the table is indexed.
template <MUINT32 First, MUINT32... I>
constexpr std::array<SinkCall, sizeof...(I)> SinkRun(std::integer_sequence<MUINT32, I...>) {
    return {&SinkPointer<First + I>...};
}
// The vector forms by type place b ub s us i ui f d.
constexpr auto kColor3 = SinkRun<sinkentry::Color3bv>(std::make_integer_sequence<MUINT32, 8>{});
constexpr auto kColor4 = SinkRun<sinkentry::Color4bv>(std::make_integer_sequence<MUINT32, 8>{});
constexpr auto kSecondary = SinkRun<sinkentry::SecondaryColor3bv>(std::make_integer_sequence<MUINT32, 8>{});
// b s i f d.
constexpr auto kNormal = SinkRun<sinkentry::Normal3bv>(std::make_integer_sequence<MUINT32, 5>{});
// Texture forms 8 (n - 1) + 4 + t, t in s i f d.
template <MUINT32... F>
constexpr std::array<SinkCall, 16> TexRun(std::integer_sequence<MUINT32, F...>) {
    // F / 4 is the size less one and F % 4 the type. F = 6 gives 8 + 4 + 2 = 14, the form of two
    // floats.
    return {&TexPointer<8 * (F / 4) + 4 + F % 4>...};
}
constexpr auto kTexCoord = TexRun(std::make_integer_sequence<MUINT32, 16>{});
// glVertex2sv ... glVertex4dv: entries 21 + 8 (n - 2) + t, t in s i f d.
template <MUINT32... F>
constexpr std::array<VertexCall, 12> VertexRun(std::integer_sequence<MUINT32, F...>) {
    // F = 6 gives 21 + 8 + 2 = 31, three floats; F = 11 gives 21 + 16 + 3 = 40, four doubles.
    return {&VertexPointer<21 + 8 * (F / 4) + F % 4>...};
}
constexpr auto kVertex = VertexRun(std::make_integer_sequence<MUINT32, 12>{});
// Pins both ends of the run, so that moving either entry in GLDrawEntries stops the build.
static_assert(kDrawEntryIndex<&GLDrawEntries::Vertex2sv> == 21 && kDrawEntryIndex<&GLDrawEntries::Vertex4dv> == 40);

// A type's place among b ub s us i ui f d (8: none).
constexpr MUINT32 ColorPlace(GLenum t) {
    // GL_BYTE to GL_FLOAT are consecutive values, so GL_UNSIGNED_SHORT, 0x1403, gets place 3.
    // GL_DOUBLE, 0x140A, lies apart and is mapped to 7 by hand.
    return t >= glenum::BYTE && t <= glenum::FLOAT ? t - glenum::BYTE : (t == glenum::DOUBLE ? 7 : 8);
}
// Among s i f d (4: none).
constexpr MUINT32 ShortPlace(GLenum t) {
    return t == glenum::SHORT ? 0 : t == glenum::INT ? 1 : t == glenum::FLOAT ? 2 : t == glenum::DOUBLE ? 3 : 4;
}
// Among b s i f d (5: none).
constexpr MUINT32 NormalPlace(GLenum t) {
    return t == glenum::BYTE     ? 0
           : t == glenum::SHORT  ? 1
           : t == glenum::INT    ? 2
           : t == glenum::FLOAT  ? 3
           : t == glenum::DOUBLE ? 4
                                 : 5;
}

const MUINT8* ArrayElementOf(VertexArrayState& a, MUINT32 uiArray, GLint i) {
    const ClientArrayFormat& f = static_cast<const ClientArrayRecord&>(a).formats[uiArray];
    // An edge flag is one byte whatever its record says. Three floats make 12 bytes; a type for
    // which GLTypeBytes gives 0 yields a null address.
    const MUINT32 uiBytes = uiArray == kArrayEdgeFlag ? 1 : static_cast<MUINT32>(f.size) * GLTypeBytes(f.type);
    return uiBytes != 0 ? ArrayElementAddress(a, f, i, uiBytes) : nullptr;
}

// The layouts of the fast routines: a three-float position, with a normal,
// with a normal and unit 0's two coordinates.
constexpr VertexLayout FastLayout(MUINT8 ucNormal, MUINT8 ucTex0) {
    VertexLayout l;
    l.position = 3;
    l.normal = ucNormal;
    l.color = 0;
    l.texCoord[0] = ucTex0;
    return l;
}
constexpr VertexLayout kLayoutPosition = FastLayout(0, 0);
constexpr VertexLayout kLayoutPositionNormal = FastLayout(3, 0);
constexpr VertexLayout kLayoutPositionNormalTex = FastLayout(3, 2);

}  // namespace

// Stores the chosen routine in the table's ArrayElement entry, so later calls through it skip the
// selection, and then runs it for this element. The choice rests on the enabled arrays, the vertex
// format and the layout, so it has to be made again when these change.
void VertexPath::ArrayElementSelect(GLint i) {
    const ClientArrayRecord& r = m_poExec->VertexArrays();
    void (VertexPath::*pfn)(GLint) = &VertexPath::ArrayElementGeneral;
    // The fast routines read nothing but the position from the arrays and take normal and texture
    // coordinates from the current state. An enabled array among these must therefore go through
    // the general routine.
    bool bOthers = r.enabled[kArrayColor] || r.enabled[kArraySecondaryColor] || r.enabled[kArrayFogCoord] ||
                   r.enabled[kArrayNormal];
    for (MUINT32 u = 0; u < 4; ++u) bOthers = bOthers || r.enabled[kArrayTexCoord0 + u];
    const ClientArrayFormat& p = r.formats[kArrayVertex];
    // The fast routines copy 12 bytes unconverted, which fits no position but three floats.
    if (!bOthers && r.enabled[kArrayVertex] && p.type == glenum::FLOAT && p.size == 3 && m_poVertexBuffer != nullptr) {
        if (m_oLayout == kLayoutPosition)
            pfn = &VertexPath::ArrayElementPosition;
        else if (m_oLayout == kLayoutPositionNormal)
            pfn = &VertexPath::ArrayElementPositionNormal;
        else if (m_oLayout == kLayoutPositionNormalTex)
            pfn = &VertexPath::ArrayElementPositionNormalTex;
    }
    // The entry has the base class's member type; the cast holds because this table is itself a
    // VertexPath.
    entries.ArrayElement = static_cast<void (GLDrawTable::*)(GLint)>(pfn);
    (this->*pfn)(i);
}

// Attributes go first and the position last, because the vertex call emits the vertex with the
// attributes then current. A null sink skips the attributes and still emits the vertex.
void ArrayElementThrough(VertexArrayState& a, AttributeSinkTable* poSink, GLDrawTable* poTable, GLint i) {
    const ClientArrayRecord& r = a;
    if (poSink != nullptr) {
        for (MUINT32 u = 0; u < 4; ++u) {
            const ClientArrayFormat& f = r.formats[kArrayTexCoord0 + u];
            const MUINT32 t = ShortPlace(f.type);
            // Also keeps the table index below within its 16 entries.
            if (!r.enabled[kArrayTexCoord0 + u] || t == 4 || f.size < 1 || f.size > 4) continue;
            // Two floats give index 4 * (2 - 1) + 2 = 6, the order in which TexRun filled the
            // table.
            if (const MUINT8* p = ArrayElementOf(a, kArrayTexCoord0 + u, i))
                kTexCoord[4 * (f.size - 1) + t](poSink, u, p);
        }
        // A size of 3 takes the three-component entries; any other size takes the four-component
        // ones.
        if (const ClientArrayFormat& f = r.formats[kArrayColor]; r.enabled[kArrayColor] && ColorPlace(f.type) < 8) {
            if (const MUINT8* p = ArrayElementOf(a, kArrayColor, i))
                (f.size == 3 ? kColor3 : kColor4)[ColorPlace(f.type)](poSink, 0, p);
        }
        // Secondary colour has three-component entries alone, so the array's size plays no part in
        // the choice.
        if (const ClientArrayFormat& f = r.formats[kArraySecondaryColor];
            r.enabled[kArraySecondaryColor] && ColorPlace(f.type) < 8) {
            if (const MUINT8* p = ArrayElementOf(a, kArraySecondaryColor, i))
                kSecondary[ColorPlace(f.type)](poSink, 0, p);
        }
        if (const ClientArrayFormat& f = r.formats[kArrayFogCoord];
            r.enabled[kArrayFogCoord] && (f.type == glenum::FLOAT || f.type == glenum::DOUBLE)) {
            if (const MUINT8* p = ArrayElementOf(a, kArrayFogCoord, i)) {
                // The fog entry takes its value directly, not by pointer, so the element is loaded
                // here. memcpy is used because array elements need not be aligned, and doubles are
                // narrowed to float.
                GLfloat fFog;
                if (f.type == glenum::FLOAT) {
                    memcpy(&fFog, p, sizeof fFog);
                } else {
                    GLdouble d;
                    memcpy(&d, p, sizeof d);
                    fFog = static_cast<GLfloat>(d);
                }
                CallSinkEntry<sinkentry::FogCoord>(poSink, fFog);
            }
        }
        if (const ClientArrayFormat& f = r.formats[kArrayNormal]; r.enabled[kArrayNormal] && NormalPlace(f.type) < 5) {
            if (const MUINT8* p = ArrayElementOf(a, kArrayNormal, i)) kNormal[NormalPlace(f.type)](poSink, 0, p);
        }
        // No type test is needed, since ArrayElementOf treats an edge flag as one byte.
        if (r.enabled[kArrayEdgeFlag]) {
            if (const MUINT8* p = ArrayElementOf(a, kArrayEdgeFlag, i)) SinkPointer<sinkentry::EdgeFlagv>(poSink, 0, p);
        }
    }
    const ClientArrayFormat& f = r.formats[kArrayVertex];
    const MUINT32 t = ShortPlace(f.type);
    // Without a usable vertex array no vertex is emitted, but the attributes already sent to the
    // sink remain set.
    if (!r.enabled[kArrayVertex] || t == 4 || f.size < 2 || f.size > 4) return;
    // Three floats give index 4 * (3 - 2) + 2 = 6, which VertexRun mapped to entry 31.
    if (const MUINT8* p = ArrayElementOf(a, kArrayVertex, i)) kVertex[4 * (f.size - 2) + t](poTable, p);
}

// Passing this object as the table sends the position through the path's own vertex entries.
void VertexPath::ArrayElementGeneral(GLint i) { ArrayElementThrough(m_poExec->VertexArrays(), m_poSink, this, i); }

// The fast routines: one vertex of the layout they were chosen for, or the
// general routine when the buffer's layout is no longer that one.
void VertexPath::ArrayElementPosition(GLint i) {
    // The selection looked at m_oLayout; this looks at the layout actually being written, which
    // can differ by the time of the call.
    if (m_oWrittenLayout != kLayoutPosition || !m_ucOpen) return ArrayElementGeneral(i);
    const MUINT8* p = ArrayElementOf(m_poExec->VertexArrays(), kArrayVertex, i);
    // An element without an address adds no vertex, and the test comes before any room is
    // reserved.
    if (p == nullptr) return;
    if (MUINT8* v = ReserveOne())
        memcpy(v, p, 12);
    else if (TakeHandedOverVertex())
        GLEntry::glArrayElement(i);
}

void VertexPath::ArrayElementPositionNormal(GLint i) {
    if (m_oWrittenLayout != kLayoutPositionNormal || !m_ucOpen) return ArrayElementGeneral(i);
    const MUINT8* p = ArrayElementOf(m_poExec->VertexArrays(), kArrayVertex, i);
    if (p == nullptr) return;
    // When no room can be had and TakeHandedOverVertex answers true, the element is issued afresh
    // through the API entry, so the table current by then handles it. Nothing has been written at
    // that point.
    if (MUINT8* v = ReserveOne()) {
        memcpy(v, p, 12);
        // The position sits at the start of the vertex, the normal at its recorded offset. The 12
        // bytes match the three components the layout gives the normal.
        memcpy(v + m_auiOffsets[OffsetIndex(kWriterNormal)], m_poCurrent->normal, 12);
    } else if (TakeHandedOverVertex()) {
        GLEntry::glArrayElement(i);
    }
}

void VertexPath::ArrayElementPositionNormalTex(GLint i) {
    if (m_oWrittenLayout != kLayoutPositionNormalTex || !m_ucOpen) return ArrayElementGeneral(i);
    const MUINT8* p = ArrayElementOf(m_poExec->VertexArrays(), kArrayVertex, i);
    if (p == nullptr) return;
    if (MUINT8* v = ReserveOne()) {
        memcpy(v, p, 12);
        memcpy(v + m_auiOffsets[OffsetIndex(kWriterNormal)], m_poCurrent->normal, 12);
        // Eight bytes are the two coordinates this layout holds; the other components of the
        // current texture coordinate are not stored.
        memcpy(v + m_auiOffsets[OffsetIndex(kWriterTexCoord0)], m_poCurrent->texCoords[0], 8);
    } else if (TakeHandedOverVertex()) {
        GLEntry::glArrayElement(i);
    }
}
