#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"

#include <string.h>

#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

AttributeConverter::~AttributeConverter() = default;
AttributeArrayConverter::~AttributeArrayConverter() = default;

namespace {

using CT = ComponentType;
constexpr MUINT32 T(CT eType) { return static_cast<MUINT32>(eType); }

// ---- Class numbers of the selection tables -----------------------------------

struct TypeRow3 {  // a row of positionWriters: 2, 3 and 4 components x formats 0-3
    CT type;
    MUINT8 classes[3][4];
};
constexpr TypeRow3 kPositionClasses[] = {
    {CT::Short, {{4, 16, 28, 40}, {8, 20, 44, 32}, {12, 24, 48, 36}}},
    {CT::Int, {{3, 15, 27, 39}, {7, 19, 43, 31}, {11, 23, 47, 35}}},
    {CT::Float, {{2, 14, 26, 38}, {6, 18, 42, 30}, {10, 22, 46, 34}}},
    {CT::Double, {{1, 13, 25, 37}, {5, 17, 41, 29}, {9, 21, 45, 33}}},
};

struct TypeClass {
    CT type;
    MUINT8 cls;
};
constexpr TypeClass kNormalClasses[] = {
    {CT::Byte, 49}, {CT::Short, 53}, {CT::Int, 52}, {CT::Float, 51}, {CT::Double, 50}};
constexpr TypeClass kFogClasses[] = {{CT::Float, 135}, {CT::Double, 134}};

struct ColourRow {  // 3 and 4 components x formats 0-5
    CT type;
    MUINT8 classes[2][6];
};
constexpr ColourRow kColourClasses[] = {
    {CT::Byte, {{0, 54, 70, 86, 102, 118}, {0, 62, 78, 94, 110, 126}}},
    {CT::UByte, {{0, 59, 75, 91, 107, 123}, {0, 67, 83, 99, 115, 131}}},
    {CT::Short, {{0, 58, 74, 90, 106, 122}, {0, 66, 82, 98, 114, 130}}},
    {CT::UShort, {{0, 61, 77, 93, 109, 125}, {0, 69, 85, 101, 117, 133}}},
    {CT::Int, {{0, 57, 73, 89, 105, 121}, {0, 65, 81, 97, 113, 129}}},
    {CT::UInt, {{0, 60, 76, 92, 108, 124}, {0, 68, 84, 100, 116, 132}}},
    {CT::Float, {{0, 56, 72, 88, 104, 120}, {0, 64, 80, 96, 112, 128}}},
    {CT::Double, {{0, 55, 71, 87, 103, 119}, {0, 63, 79, 95, 111, 127}}},
};

struct TexCoordRow {  // 1-4 components x formats 0-4
    CT type;
    MUINT8 classes[4][5];
};
constexpr TexCoordRow kTexCoordClasses[] = {
    {CT::Short, {{0, 139, 155, 171, 187}, {0, 143, 159, 175, 191}, {0, 147, 163, 179, 195}, {0, 151, 167, 183, 199}}},
    {CT::Int, {{0, 138, 154, 170, 186}, {0, 142, 158, 174, 190}, {0, 146, 162, 178, 194}, {0, 150, 166, 182, 198}}},
    {CT::Float, {{0, 137, 153, 169, 185}, {0, 141, 157, 173, 189}, {0, 145, 161, 177, 193}, {0, 149, 165, 181, 197}}},
    {CT::Double, {{0, 136, 152, 168, 184}, {0, 140, 156, 172, 188}, {0, 144, 160, 176, 192}, {0, 148, 164, 180, 196}}},
};

constexpr MUINT8 kEdgeFlagClasses[4] = {0, 200, 0, 201};

// arrayFormats codes: the hardware element types (0-3 one to four floats,
// 5 and 8 four unsigned bytes, 6/7 and 9/10 two/four signed 16-bit values,
// 20/21 and 11/12 two/four unsigned 16-bit values, 18 and 19 four signed
// bytes; the second of each pair normalised).
struct ArrayCodes {
    CT type;
    MUINT8 small[2];  // 1 or 2 components: unnormalised, normalised
    MUINT8 large[2];  // 3 or 4 components
};
constexpr ArrayCodes kArrayCodes[] = {
    {CT::Byte, {18, 19}, {18, 19}},
    {CT::UByte, {5, 8}, {5, 8}},
    {CT::Short, {6, 9}, {7, 10}},
    {CT::UShort, {20, 11}, {21, 12}},
};

// The array converter's type letter a: b, ub, s, us, i, ui, f, d.
constexpr MUINT32 ArrayTypeIndex(CT eType) { return eType == CT::Double ? 7 : T(eType); }
constexpr CT kArrayTypes[8] = {CT::Byte, CT::UByte, CT::Short, CT::UShort, CT::Int, CT::UInt, CT::Float, CT::Double};
constexpr MUINT32 ArraySlot(MUINT32 uiComponents, CT eType) {
    return AttributeConverterSet::kElementConverters + 8 * (uiComponents - 1) + ArrayTypeIndex(eType);
}

// ---- Shapes ------------------------------------------------------------------

constexpr ConverterShape kPositionOutputs[4] = {
    {ConverterAttribute::Position, CT::Float, 0, ConverterOutput::Float32, 2},
    {ConverterAttribute::Position, CT::Float, 0, ConverterOutput::Float32, 3},
    {ConverterAttribute::Position, CT::Float, 0, ConverterOutput::Float32, 4},
    {ConverterAttribute::Position, CT::Float, 0, ConverterOutput::Int16, 4},
};
constexpr ConverterShape kColourOutputs[6] = {
    {},
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::Float32, 3},
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::UNorm8, 4},
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::UNorm16, 4},
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::SNorm16, 4},
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::Float32, 4},
};

constexpr ConverterShape Shaped(ConverterShape oOutput, CT eType, MUINT32 uiComponents) {
    oOutput.source = eType;
    oOutput.components = static_cast<MUINT8>(uiComponents);
    return oOutput;
}

// The shape of class n, read from the table cell that names it.
constexpr ConverterShape ShapeOf(MUINT32 n) {
    if (n == 200) return {ConverterAttribute::EdgeFlag, CT::UInt, 1, ConverterOutput::ZeroWord, 1};
    if (n == 201) return {ConverterAttribute::EdgeFlag, CT::UInt, 1, ConverterOutput::CopyWord, 1};
    for (const TypeRow3& oRow : kPositionClasses)
        for (MUINT32 s = 0; s < 3; ++s)
            for (MUINT32 f = 0; f < 4; ++f)
                if (oRow.classes[s][f] == n) return Shaped(kPositionOutputs[f], oRow.type, s + 2);
    for (const TypeClass& oCell : kNormalClasses)
        if (oCell.cls == n) return {ConverterAttribute::Normal, oCell.type, 3, ConverterOutput::Float32, 3};
    for (const ColourRow& oRow : kColourClasses)
        for (MUINT32 c = 0; c < 2; ++c)
            for (MUINT32 f = 1; f < 6; ++f)
                if (oRow.classes[c][f] == n) return Shaped(kColourOutputs[f], oRow.type, c + 3);
    for (const TypeClass& oCell : kFogClasses)
        if (oCell.cls == n) return {ConverterAttribute::Fog, oCell.type, 1, ConverterOutput::Float32, 1};
    for (const TexCoordRow& oRow : kTexCoordClasses)
        for (MUINT32 s = 0; s < 4; ++s)
            for (MUINT32 f = 1; f < 5; ++f)
                if (oRow.classes[s][f] == n)
                    return {ConverterAttribute::TexCoord, oRow.type, static_cast<MUINT8>(s + 1), ConverterOutput::Float32,
                            static_cast<MUINT8>(f)};
    return {};
}

// Every class number from 1 to 201 is named by exactly one cell.
constexpr bool EveryClassShaped() {
    for (MUINT32 n = 1; n < AttributeConverterSet::kElementConverters; ++n)
        if (ShapeOf(n).output == ConverterOutput::Nothing) return false;
    return true;
}
static_assert(EveryClassShaped());
static_assert(ShapeOf(29).components == 3 && ShapeOf(29).output == ConverterOutput::Int16);
static_assert(ShapeOf(131).source == CT::UByte && ShapeOf(131).output == ConverterOutput::Float32 &&
              ShapeOf(131).outputComponents == 4);

// ---- Conversion --------------------------------------------------------------

template <CT Type>
struct ComponentOf;
template <> struct ComponentOf<CT::Byte> { using type = GLbyte; };
template <> struct ComponentOf<CT::UByte> { using type = GLubyte; };
template <> struct ComponentOf<CT::Short> { using type = GLshort; };
template <> struct ComponentOf<CT::UShort> { using type = GLushort; };
template <> struct ComponentOf<CT::Int> { using type = GLint; };
template <> struct ComponentOf<CT::UInt> { using type = GLuint; };
template <> struct ComponentOf<CT::Float> { using type = GLfloat; };
template <> struct ComponentOf<CT::Double> { using type = GLdouble; };

// An integer component of a colour or a normal is normalised fixed point.
template <class C>
constexpr GLfloat NormalisedComponent(C c) {
    constexpr double dMax = sizeof(C) == 4 ? 4294967295.0 : static_cast<double>((1u << (8 * sizeof(C))) - 1);
    if constexpr (static_cast<C>(-1) < 0) return static_cast<GLfloat>((2.0 * c + 1.0) / dMax);
    else return static_cast<GLfloat>(c / dMax);
}

template <class C>
constexpr GLfloat SourceFloat(C c, ConverterAttribute eAttribute) {
    if constexpr (static_cast<C>(0.5) == 0) {
        if (eAttribute == ConverterAttribute::Colour || eAttribute == ConverterAttribute::Normal)
            return NormalisedComponent(c);
    }
    return static_cast<GLfloat>(c);
}

inline GLfloat Clamped(GLfloat f, GLfloat fLow, GLfloat fHigh) { return f < fLow ? fLow : (f > fHigh ? fHigh : f); }

template <ConverterShape Shape>
class AttributeConverterOf final : public AttributeConverter {
public:
    void Convert(const void* pvSource, void* pvDestination) const override {
        if constexpr (Shape.output == ConverterOutput::Nothing) {
            return;
        } else if constexpr (Shape.output == ConverterOutput::ZeroWord) {
            *static_cast<MUINT32*>(pvDestination) = 0;
        } else if constexpr (Shape.output == ConverterOutput::CopyWord) {
            *static_cast<MUINT32*>(pvDestination) = *static_cast<const MUINT32*>(pvSource);
        } else {
            using C = typename ComponentOf<Shape.source>::type;
            const C* pSource = static_cast<const C*>(pvSource);
            GLfloat afValue[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            for (MUINT32 i = 0; i < Shape.components; ++i) afValue[i] = SourceFloat(pSource[i], Shape.attribute);
            Write(afValue, pvDestination);
        }
    }

private:
    static void Write(const GLfloat* pfValue, void* pvDestination) {
        for (MUINT32 i = 0; i < Shape.outputComponents; ++i) {
            const GLfloat f = pfValue[i];
            if constexpr (Shape.output == ConverterOutput::Float32) {
                static_cast<GLfloat*>(pvDestination)[i] = f;
            } else if constexpr (Shape.output == ConverterOutput::UNorm8) {
                static_cast<GLubyte*>(pvDestination)[i] = static_cast<GLubyte>(Clamped(f, 0.0f, 1.0f) * 255.0f + 0.5f);
            } else if constexpr (Shape.output == ConverterOutput::UNorm16) {
                static_cast<GLushort*>(pvDestination)[i] =
                    static_cast<GLushort>(Clamped(f, 0.0f, 1.0f) * 65535.0f + 0.5f);
            } else if constexpr (Shape.output == ConverterOutput::SNorm16) {
                const GLfloat fScaled = Clamped(f, -1.0f, 1.0f) * 32767.0f;
                static_cast<GLshort*>(pvDestination)[i] =
                    static_cast<GLshort>(fScaled < 0 ? fScaled - 0.5f : fScaled + 0.5f);
            } else {
                const GLfloat fClamped = Clamped(f, -32768.0f, 32767.0f);
                static_cast<GLshort*>(pvDestination)[i] =
                    static_cast<GLshort>(fClamped < 0 ? fClamped - 0.5f : fClamped + 0.5f);
            }
        }
    }
};

// An array element of n components of type Type, widened to its hardware
// element: bytes stay four bytes, 16-bit values two or four 16-bit values,
// everything else n floats, without scaling. Missing components are 0, a
// missing fourth component 1.
template <MUINT32 N, CT Type>
class AttributeArrayConverterOf final : public AttributeArrayConverter {
public:
    using C = typename ComponentOf<Type>::type;
    static constexpr bool kBytes = sizeof(C) == 1;
    static constexpr bool kShorts = sizeof(C) == 2;
    using Out = std::conditional_t<kBytes, C, std::conditional_t<kShorts, C, GLfloat>>;
    static constexpr MUINT32 kOutComponents = kBytes ? 4 : (kShorts ? (N <= 2 ? 2 : 4) : N);

    void GatherIndexed(const void* pvBase, const GLuint* puiIndices, MUINT32 uiCount, MUINT32 uiSourceStride,
                       MUINT32 uiDestinationStride, void* pvDestination) const override {
        const MUINT8* pucBase = static_cast<const MUINT8*>(pvBase);
        MUINT8* pucOut = static_cast<MUINT8*>(pvDestination);
        for (MUINT32 i = 0; i < uiCount; ++i)
            Element(pucBase + static_cast<size_t>(puiIndices[i]) * uiSourceStride,
                    pucOut + static_cast<size_t>(i) * uiDestinationStride);
    }

    void ConvertStrided(const void* pvSource, MUINT32 uiCount, MUINT32 uiSourceStride, MUINT32 uiDestinationStride,
                        void* pvDestination) const override {
        const MUINT8* pucSource = static_cast<const MUINT8*>(pvSource);
        MUINT8* pucOut = static_cast<MUINT8*>(pvDestination);
        for (MUINT32 i = 0; i < uiCount; ++i)
            Element(pucSource + static_cast<size_t>(i) * uiSourceStride,
                    pucOut + static_cast<size_t>(i) * uiDestinationStride);
    }

private:
    static void Element(const MUINT8* pucSource, MUINT8* pucOut) {
        Out aOut[4] = {0, 0, 0, 1};
        for (MUINT32 i = 0; i < N; ++i) {
            C c;
            __builtin_memcpy(&c, pucSource + i * sizeof(C), sizeof(C));
            aOut[i] = static_cast<Out>(c);
        }
        __builtin_memcpy(pucOut, aOut, kOutComponents * sizeof(Out));
    }
};

template <MUINT32... N>
void BuildElementConverters(AttributeConverterSet& oSet, std::integer_sequence<MUINT32, N...>) {
    (::new (oSet.ElementConverter(N)) AttributeConverterOf<ShapeOf(N)>(), ...);
}

template <MUINT32... Slot>
void BuildArrayConverters(AttributeConverterSet& oSet, std::integer_sequence<MUINT32, Slot...>) {
    (::new (oSet.ArrayConverter(AttributeConverterSet::kElementConverters + Slot))
         AttributeArrayConverterOf<Slot / 8 + 1, kArrayTypes[Slot % 8]>(),
     ...);
}

static_assert(sizeof(AttributeConverterOf<ShapeOf(1)>) == sizeof(void*) &&
                  sizeof(AttributeArrayConverterOf<4, CT::Double>) == sizeof(void*),
              "a converter is its dispatch pointer alone");

}  // namespace

void AttributeConverterSet::Install() {
    BuildElementConverters(*this, std::make_integer_sequence<MUINT32, kElementConverters>{});
    BuildArrayConverters(*this, std::make_integer_sequence<MUINT32, kArrayConverters>{});

    // Every entry no table row names is null (all-zero words).
    memset(positionWriters, 0, sizeof(positionWriters));
    memset(normalWriters, 0, sizeof(normalWriters));
    memset(colourWriters, 0, sizeof(colourWriters));
    memset(fogWriters, 0, sizeof(fogWriters));
    memset(texCoordWriters, 0, sizeof(texCoordWriters));
    memset(static_cast<void*>(arrayFormats), 0, sizeof(arrayFormats));

    // A table of [type][size][format] cells from its rows of class numbers.
    auto fillCells = [this](auto& table, const auto& rows) {
        for (const auto& oRow : rows)
            for (MUINT32 s = 0; s < std::size(oRow.classes); ++s)
                for (MUINT32 f = 0; f < std::size(oRow.classes[s]); ++f)
                    table[T(oRow.type)][s][f] = ElementConverter(oRow.classes[s][f]);
    };
    // A [type][write?] table: the empty converter, then the row's class.
    auto fillSwitch = [this](auto& table, const auto& cells) {
        for (const TypeClass& oCell : cells) {
            table[T(oCell.type)][0] = ElementConverter(0);
            table[T(oCell.type)][1] = ElementConverter(oCell.cls);
        }
    };
    fillCells(positionWriters, kPositionClasses);
    fillSwitch(normalWriters, kNormalClasses);
    fillCells(colourWriters, kColourClasses);
    fillSwitch(fogWriters, kFogClasses);
    fillCells(texCoordWriters, kTexCoordClasses);
    for (MUINT32 i = 0; i < 4; ++i) edgeFlagWriters[i] = ElementConverter(kEdgeFlagClasses[i]);

    for (CT eType : kArrayTypes) {
        for (MUINT32 n = 1; n <= 4; ++n) {
            MUINT8 aucCodes[2] = {static_cast<MUINT8>(n - 1), static_cast<MUINT8>(n - 1)};
            for (const ArrayCodes& oCodes : kArrayCodes) {
                if (oCodes.type != eType) continue;
                const MUINT8* pucPair = n <= 2 ? oCodes.small : oCodes.large;
                aucCodes[0] = pucPair[0];
                aucCodes[1] = pucPair[1];
            }
            AttributeArrayConverter* poConverter = ArrayConverter(ArraySlot(n, eType));
            arrayFormats[T(eType)][n - 1] = ArrayFormatCell{poConverter, aucCodes[0], poConverter, aucCodes[1]};
        }
    }
}

void AttributeConverterSet::Reset() {
    for (MUINT32 uiSlot = kConverters; uiSlot-- > kElementConverters;) ArrayConverter(uiSlot)->~AttributeArrayConverter();
    for (MUINT32 n = kElementConverters; n-- > 0;) ElementConverter(n)->~AttributeConverter();
}
