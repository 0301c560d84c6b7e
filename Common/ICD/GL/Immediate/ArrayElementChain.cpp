// The links of the array-element chain of display-list compilation and the
// tables the chain builder takes them from. One link per array kind, GL type,
// component count and, for multitexture coordinates, texture unit (124 in
// all); each fetches its element, converts it into its kind's working vector
// (colours, secondary colours and normals normalised, texture and fog
// coordinates by value), records it and calls its successor. The vertex link
// records the vertex and ends the chain.
#include <string.h>

#include <array>
#include <iterator>

#include "Common/ICD/GL/Immediate/AttribConvert.h"
#include "Common/ICD/GL/Lists/GLDrawCompile.h"

// Kind, Unit, N and T are fixed at compile time, so an instance holds just its own branch and the
// run-time choice is made once, in LinkFor. A null element address skips the recording but not the
// rest of the chain.
template <ArrayKind Kind, MUINT32 Unit, MUINT32 N, class T>
void GLDrawCompile::Fetch(MUINT32 uiIndex, const ArrayElementLink* poSuccessor) {
    const ClientArraySet& a = *m_poArrays;
    // Secondary colours, normals and fog coordinates have a fixed count here, whatever N is; the
    // other kinds read N components.
    constexpr MUINT32 uiComponents = Kind == ArrayKind::SecondaryColor || Kind == ArrayKind::Normal ? 3
                                     : Kind == ArrayKind::FogCoord                                  ? 1
                                                                                                    : N;
    // The plain texture link reads the array of unit 0, the same one that the multitexture link of
    // unit 0 reads.
    const ClientArray& oArray = Kind == ArrayKind::TexCoord         ? a.texCoord[0]
                                : Kind == ArrayKind::MultiTexCoord  ? a.texCoord[Unit]
                                : Kind == ArrayKind::Color          ? a.color
                                : Kind == ArrayKind::SecondaryColor ? a.secondaryColor
                                : Kind == ArrayKind::FogCoord       ? a.fogCoord
                                : Kind == ArrayKind::Normal         ? a.normal
                                : Kind == ArrayKind::EdgeFlag       ? a.edgeFlag
                                                                    : a.vertex;
    // The edge flag is the element's first byte, whatever the type.
    constexpr MUINT32 uiBytes = Kind == ArrayKind::EdgeFlag ? 1 : uiComponents * sizeof(T);
    const MUINT8* pucElement = ElementAddress(oArray, uiIndex, uiBytes);
    if (pucElement != nullptr) {
        T c[4];  // the element, read whatever its alignment
        memcpy(c, pucElement, uiBytes);
        if constexpr (Kind == ArrayKind::Vertex) {
            CompileVertex<N>(static_cast<const T*>(c));
            return;
        } else if constexpr (Kind == ArrayKind::TexCoord || Kind == ArrayKind::MultiTexCoord) {
            GLfloat* v = m_afTexCoord;
            // The texture links share this vector, so the defaults are restored before each read.
            // After a four-component element, a two-component (5, 7) must give (5, 7, 0, 1) and
            // not keep the earlier r and q.
            v[1] = v[2] = 0.0f;
            v[3] = 1.0f;
            // The cast to const T* selects the pointer overload of ReadComponents. A plain c would
            // decay to T*, match the scalar overload better and fail its one-scalar-per-component
            // assertion for N above 1.
            attrib::ReadComponents<N, attrib::ByValue>(v, static_cast<const T*>(c));
            if constexpr (Kind == ArrayKind::TexCoord)
                RecordTexCoord<N>(v);
            else
                RecordMultiTexCoord<N>(Unit, v);
        } else if constexpr (Kind == ArrayKind::Color) {
            // Each size has its own vector, so a three-component link leaves the values of the
            // four-component one alone. Signed integers have no exact zero under this rule: a
            // GLbyte 0 becomes 1/255, while a GLubyte 0 stays 0.
            GLfloat* v = N == 3 ? m_afColor3 : m_afColor4;
            attrib::ReadComponents<N, attrib::Normalized>(v, static_cast<const T*>(c));
            if constexpr (N == 3)
                RecordColor3f(v);
            else
                RecordColor4f(v);
        } else if constexpr (Kind == ArrayKind::Normal) {
            attrib::ReadComponents<3, attrib::Normalized>(m_afNormal, static_cast<const T*>(c));
            // Normals are recorded through the sink, not directly into the list, so this branch
            // depends on m_poSink and comes before the m_poList test. The conversion into
            // m_afNormal happens even without a sink.
            if (m_poSink != nullptr) RecordNormal3f(m_poSink, m_afNormal);
        } else if (m_poList != nullptr) {
            // The remaining kinds write list nodes themselves; with no list, nothing is recorded
            // and the chain simply goes on.
            if constexpr (Kind == ArrayKind::SecondaryColor) {
                attrib::ReadComponents<3, attrib::Normalized>(m_afSecondaryColor, static_cast<const T*>(c));
                if (MUINT32* puiPayload = m_poList->AllocNode(listnode::kSecondaryColor3f, -1))
                    memcpy(puiPayload, m_afSecondaryColor, sizeof m_afSecondaryColor);
                // Runs whether or not the node was allocated; a null payload only skips the copy.
                m_poList->NoteSecondaryColor();
            } else if constexpr (Kind == ArrayKind::FogCoord) {
                // The payload is one 32-bit float, so a GLdouble coordinate is narrowed before it
                // is stored.
                const GLfloat fCoord = attrib::ByValue::Of(c[0]);
                if (MUINT32* puiPayload = m_poList->AllocNode(listnode::kFogCoord, -1)) memcpy(puiPayload, &fCoord, 4);
                m_poList->NoteFogCoord();
            } else {
                if (MUINT32* puiPayload = m_poList->AllocNodeNoteCommand(listnode::kEdgeFlag, -1)) {
                    // Only one byte is copied into the payload word, so the word is cleared first
                    // to give its other three bytes a defined value.
                    puiPayload[0] = 0;
                    memcpy(puiPayload, pucElement, 1);
                }
            }
        }
    }
    // The vertex link has no successor call, so it must come last: a link placed after it would
    // not run for that element. This holds even when the vertex address is null.
    if constexpr (Kind != ArrayKind::Vertex) CallSuccessor(uiIndex, poSuccessor);
}

namespace {

using Fn = ArrayElementFn;

// The size test is made at compile time, so Fetch is not instantiated for a size its kind lacks. A
// colour of size 2, with MinSize 3, yields a null entry instead of a link.
template <ArrayKind K, MUINT32 U, MUINT32 N, class T, MUINT32 MinSize>
constexpr Fn LinkOrNone() {
    if constexpr (N >= MinSize) {
        return &GLDrawCompile::Fetch<K, U, N, T>;
    } else {
        return nullptr;
    }
}

// Entries size - 1 of a kind and type; sizes below MinSize have none.
template <ArrayKind K, MUINT32 U, class T, MUINT32 MinSize>
constexpr std::array<Fn, 4> SizeRow() {
    // Keeping null entries for missing sizes lets the tables share the index size - 1. With
    // MinSize 2 a row is null, size 2, size 3, size 4.
    return {LinkOrNone<K, U, 1, T, MinSize>(), LinkOrNone<K, U, 2, T, MinSize>(), LinkOrNone<K, U, 3, T, MinSize>(),
            LinkOrNone<K, U, 4, T, MinSize>()};
}

// Entries 4 unit + size - 1 of the multitexture table of a type.
template <class T>
constexpr std::array<Fn, 16> MultiTexCoordRow() {
    std::array<Fn, 16> row{};
    const std::array<Fn, 4> aUnits[] = {
        SizeRow<ArrayKind::MultiTexCoord, 0, T, 1>(), SizeRow<ArrayKind::MultiTexCoord, 1, T, 1>(),
        SizeRow<ArrayKind::MultiTexCoord, 2, T, 1>(), SizeRow<ArrayKind::MultiTexCoord, 3, T, 1>()};
    // Flattens unit and size into one index: entry 10 comes from aUnits[2][2], which is unit 2
    // with size 3.
    for (MUINT32 i = 0; i < 16; ++i) row[i] = aUnits[i / 4][i % 4];
    return row;
}

// The tables by type: four types (GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE) or
// eight (GL_BYTE to GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE).
constexpr std::array<Fn, 4> kVertexLinks[] = {
    SizeRow<ArrayKind::Vertex, 0, GLshort, 2>(), SizeRow<ArrayKind::Vertex, 0, GLint, 2>(),
    SizeRow<ArrayKind::Vertex, 0, GLfloat, 2>(), SizeRow<ArrayKind::Vertex, 0, GLdouble, 2>()};
// The rows must keep the order of EightTypeIndex, which is the numeric order of the GL type
// values. Swapping two rows would still compile, but elements would be read as the wrong type.
constexpr std::array<Fn, 4> kColorLinks[] = {
    SizeRow<ArrayKind::Color, 0, GLbyte, 3>(),  SizeRow<ArrayKind::Color, 0, GLubyte, 3>(),
    SizeRow<ArrayKind::Color, 0, GLshort, 3>(), SizeRow<ArrayKind::Color, 0, GLushort, 3>(),
    SizeRow<ArrayKind::Color, 0, GLint, 3>(),   SizeRow<ArrayKind::Color, 0, GLuint, 3>(),
    SizeRow<ArrayKind::Color, 0, GLfloat, 3>(), SizeRow<ArrayKind::Color, 0, GLdouble, 3>()};
// The rows follow FourTypeIndex, as those of the vertex and multitexture tables do.
constexpr std::array<Fn, 4> kTexCoordLinks[] = {
    SizeRow<ArrayKind::TexCoord, 0, GLshort, 1>(), SizeRow<ArrayKind::TexCoord, 0, GLint, 1>(),
    SizeRow<ArrayKind::TexCoord, 0, GLfloat, 1>(), SizeRow<ArrayKind::TexCoord, 0, GLdouble, 1>()};
constexpr std::array<Fn, 16> kMultiTexCoordLinks[] = {MultiTexCoordRow<GLshort>(), MultiTexCoordRow<GLint>(),
                                                      MultiTexCoordRow<GLfloat>(), MultiTexCoordRow<GLdouble>()};
// Secondary colours have three components only, so the type index alone selects the link, in the
// same order as the colour rows.
constexpr Fn kSecondaryColorLinks[] = {&GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLbyte>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLubyte>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLshort>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLushort>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLint>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLuint>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLfloat>,
                                       &GLDrawCompile::Fetch<ArrayKind::SecondaryColor, 0, 3, GLdouble>};
// Normals by type: GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE.
constexpr Fn kNormalLinks[] = {
    &GLDrawCompile::Fetch<ArrayKind::Normal, 0, 3, GLbyte>, &GLDrawCompile::Fetch<ArrayKind::Normal, 0, 3, GLshort>,
    &GLDrawCompile::Fetch<ArrayKind::Normal, 0, 3, GLint>, &GLDrawCompile::Fetch<ArrayKind::Normal, 0, 3, GLfloat>,
    &GLDrawCompile::Fetch<ArrayKind::Normal, 0, 3, GLdouble>};
constexpr Fn kFogCoordLinks[] = {&GLDrawCompile::Fetch<ArrayKind::FogCoord, 0, 1, GLfloat>,
                                 &GLDrawCompile::Fetch<ArrayKind::FogCoord, 0, 1, GLdouble>};
// One link serves every declared type, because Fetch takes just the first byte of the element.
constexpr Fn kEdgeFlagLink = &GLDrawCompile::Fetch<ArrayKind::EdgeFlag, 0, 1, GLubyte>;

// Three vertex sizes (2-4), two colour sizes (3, 4), four texture sizes, sixteen
// multitexture entries per type, and the links chosen by type alone.
static_assert(std::size(kVertexLinks) * 3 + std::size(kColorLinks) * 2 + std::size(kTexCoordLinks) * 4 +
                      std::size(kMultiTexCoordLinks) * 16 + std::size(kSecondaryColorLinks) + std::size(kNormalLinks) +
                      std::size(kFogCoordLinks) + 1 ==
                  124,
              "16 + 64 texture, 16 colour, 8 secondary colour, 2 fog, 5 normal, 1 edge flag, 12 vertex");

// The place of a type in the four-type and the eight-type tables (-1: none).
constexpr MINT32 FourTypeIndex(GLenum eType) {
    // Unsigned and byte types fall to -1, which LinkFor turns into a null link before it indexes a
    // table.
    switch (eType) {
    case glenum::SHORT: return 0;
    case glenum::INT: return 1;
    case glenum::FLOAT: return 2;
    case glenum::DOUBLE: return 3;
    default: return -1;
    }
}
constexpr MINT32 EightTypeIndex(GLenum eType) {
    // GL_BYTE to GL_UNSIGNED_INT are consecutive values, so the difference is the row:
    // GL_UNSIGNED_SHORT gives 3. GL_DOUBLE does not follow GL_FLOAT directly and needs its own
    // case.
    if (eType >= glenum::BYTE && eType <= glenum::UNSIGNED_INT) return static_cast<MINT32>(eType - glenum::BYTE);
    if (eType == glenum::FLOAT) return 6;
    if (eType == glenum::DOUBLE) return 7;
    return -1;
}
// Normals have no unsigned types, so neither of the other two indexes fits their five-entry table.
constexpr MINT32 NormalTypeIndex(GLenum eType) {
    switch (eType) {
    case glenum::BYTE: return 0;
    case glenum::SHORT: return 1;
    case glenum::INT: return 2;
    case glenum::FLOAT: return 3;
    case glenum::DOUBLE: return 4;
    default: return -1;
    }
}

}  // namespace

// Returns null for a combination without a link, so a caller has to test the result before using
// it. The size matters only for vertices, colours and texture coordinates, and the unit only for
// multitexture coordinates.
ArrayElementFn GLDrawCompile::LinkFor(ArrayKind eKind, MUINT32 uiUnit, GLenum eType, MINT32 iSize) {
    // Guards the index iSize - 1, which would leave the row for a size of 0 or 5.
    const bool bSize = iSize >= 1 && iSize <= 4;
    const MINT32 i4 = FourTypeIndex(eType), i8 = EightTypeIndex(eType);
    switch (eKind) {
    // Size 1 passes the range test, but its table entry is null, so the result is still null.
    case ArrayKind::Vertex: return bSize && i4 >= 0 ? kVertexLinks[i4][iSize - 1] : nullptr;
    case ArrayKind::Color: return bSize && i8 >= 0 ? kColorLinks[i8][iSize - 1] : nullptr;
    case ArrayKind::TexCoord: return bSize && i4 >= 0 ? kTexCoordLinks[i4][iSize - 1] : nullptr;
    case ArrayKind::MultiTexCoord:
        // The unit must be tested before indexing, since a row has 16 entries: unit 3 with size 4
        // reaches the last one, 15.
        return bSize && i4 >= 0 && uiUnit < 4 ? kMultiTexCoordLinks[i4][4 * uiUnit + iSize - 1] : nullptr;
    case ArrayKind::SecondaryColor: return i8 >= 0 ? kSecondaryColorLinks[i8] : nullptr;
    case ArrayKind::FogCoord:
        return eType == glenum::FLOAT ? kFogCoordLinks[0] : eType == glenum::DOUBLE ? kFogCoordLinks[1] : nullptr;
    case ArrayKind::Normal: {
        const MINT32 iNormal = NormalTypeIndex(eType);
        return iNormal >= 0 ? kNormalLinks[iNormal] : nullptr;
    }
    case ArrayKind::EdgeFlag: return kEdgeFlagLink;
    }
    // Reached only when eKind holds a value that none of the cases names.
    return nullptr;
}
