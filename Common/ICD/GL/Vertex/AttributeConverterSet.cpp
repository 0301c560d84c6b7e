#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"

#include <string.h>

#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

AttributeConverter::~AttributeConverter() = default;
void AttributeConverter::ConvertRun(const void* pvSource, MUINT32 uiSourceStep, MUINT32 uiCount,
                                    MUINT32 uiDestinationStride, void* pvDestination) const {
    const MUINT8* pucSource = static_cast<const MUINT8*>(pvSource);
    MUINT8* pucOut = static_cast<MUINT8*>(pvDestination);
    for (MUINT32 i = 0; i < uiCount; ++i, pucSource += uiSourceStep, pucOut += uiDestinationStride)
        Convert(pucSource, pucOut);
}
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
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::SNorm16, 4},
    {ConverterAttribute::Colour, CT::Float, 0, ConverterOutput::UNorm16, 4},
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
                    return {ConverterAttribute::TexCoord, oRow.type, static_cast<MUINT8>(s + 1),
                            ConverterOutput::Float32, static_cast<MUINT8>(f)};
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
template <>
struct ComponentOf<CT::Byte> {
    using type = GLbyte;
};
template <>
struct ComponentOf<CT::UByte> {
    using type = GLubyte;
};
template <>
struct ComponentOf<CT::Short> {
    using type = GLshort;
};
template <>
struct ComponentOf<CT::UShort> {
    using type = GLushort;
};
template <>
struct ComponentOf<CT::Int> {
    using type = GLint;
};
template <>
struct ComponentOf<CT::UInt> {
    using type = GLuint;
};
template <>
struct ComponentOf<CT::Float> {
    using type = GLfloat;
};
template <>
struct ComponentOf<CT::Double> {
    using type = GLdouble;
};

template <class C>
inline C Load(const void* pvSource, MUINT32 i) {
    C c;
    __builtin_memcpy(&c, static_cast<const MUINT8*>(pvSource) + i * sizeof(C), sizeof(C));
    return c;
}
template <class C>
inline void Store(void* pvDestination, MUINT32 i, C c) {
    __builtin_memcpy(static_cast<MUINT8*>(pvDestination) + i * sizeof(C), &c, sizeof(C));
}

// A double rounded to the nearest float (ties to even); magnitudes past the
// float range become infinities instead of an undefined conversion.
inline GLfloat RoundToFloat(double d) {
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway past FLT_MAX: rounds up to infinity
    if (d >= kOverflow) return __builtin_inff();
    if (d <= -kOverflow) return -__builtin_inff();
    return static_cast<GLfloat>(d);
}

// Toward zero to a signed 32-bit integer; NaN and values outside the range
// give INT_MIN, whose low bits are 0.
inline MINT32 Truncate(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return static_cast<MINT32>(0x80000000u);
    return static_cast<MINT32>(d);
}

inline double Clamp(double d, double dLow, double dHigh) { return d < dLow ? dLow : (d > dHigh ? dHigh : d); }

// The normalised values of the 256 bytes, signed ((2c + 1) / 255) or not
// (c / 255), computed in double and rounded once, as SourceFloat does; the
// results lie in [-1, 1], where the rounding to float needs no range guard.
template <bool Signed>
struct ByteUnits {
    GLfloat values[256];
    constexpr ByteUnits() : values() {
        for (int i = 0; i < 256; ++i) {
            const int c = Signed ? static_cast<signed char>(static_cast<unsigned char>(i)) : i;
            values[i] = static_cast<GLfloat>(Signed ? (2.0 * c + 1.0) / 255.0 : c / 255.0);
        }
    }
};
constexpr ByteUnits<false> kUByteUnits;
constexpr ByteUnits<true> kByteUnits;
static_assert(kUByteUnits.values[255] == 1.0f && kUByteUnits.values[0] == 0.0f && kByteUnits.values[127] == 1.0f &&
              kByteUnits.values[128] == -1.0f);

// The float a source component becomes: integers of a colour or a normal as
// normalised fixed point ((2c + 1) / (2^b - 1) signed, c / (2^b - 1)
// unsigned), everything else as its value; computed in double, rounded once.
// Bytes read their value from the tables above.
template <class C>
inline GLfloat SourceFloat(C c, bool bNormalised) {
    if constexpr (static_cast<C>(0.5) == 0) {
        if constexpr (sizeof(C) == 1) {
            if (bNormalised) {
                if constexpr (static_cast<C>(-1) < 0)
                    return kByteUnits.values[static_cast<MUINT8>(c)];
                else
                    return kUByteUnits.values[c];
            }
        }
        if (bNormalised) {
            constexpr double dMax = sizeof(C) == 4 ? 4294967295.0 : static_cast<double>((1u << (8 * sizeof(C))) - 1);
            if constexpr (static_cast<C>(-1) < 0)
                return RoundToFloat((2.0 * c + 1.0) / dMax);
            else
                return RoundToFloat(c / dMax);
        }
        return RoundToFloat(static_cast<double>(c));
    } else {
        return RoundToFloat(static_cast<double>(c));
    }
}

// One element converter: reads Shape.components values of Shape.source and
// writes Shape.outputComponents elements of Shape.output. A source of the
// output's own type is copied; the encodings of other sources work from the
// single-precision value. Normalised encodings clamp to their range first.
template <ConverterShape Shape>
class AttributeConverterOf final : public AttributeConverter {
public:
    void Convert(const void* pvSource, void* pvDestination) const override { One(pvSource, pvDestination); }
    // The loop around the inlined conversion: one call for a run of values.
    void ConvertRun(const void* pvSource, MUINT32 uiSourceStep, MUINT32 uiCount, MUINT32 uiDestinationStride,
                    void* pvDestination) const override {
        if constexpr (Shape.output != ConverterOutput::Nothing) {
            const MUINT8* pucSource = static_cast<const MUINT8*>(pvSource);
            MUINT8* pucOut = static_cast<MUINT8*>(pvDestination);
            for (MUINT32 i = 0; i < uiCount; ++i, pucSource += uiSourceStep, pucOut += uiDestinationStride)
                One(pucSource, pucOut);
        }
    }
    MINT32 CopiedBytes() const override {
        if constexpr (Shape.output == ConverterOutput::Nothing)
            return 0;
        else if constexpr (Shape.output != ConverterOutput::ZeroWord && Shape.output != ConverterOutput::CopyWord &&
                           kCopies && kCopied == Shape.outputComponents)
            return static_cast<MINT32>(kCopied * sizeof(C));
        else
            return -1;
    }

private:
    static void One(const void* pvSource, void* pvDestination) {
        if constexpr (Shape.output == ConverterOutput::Nothing) {
            return;
        } else if constexpr (Shape.output == ConverterOutput::ZeroWord) {
            Store<MUINT32>(pvDestination, 0, 0);
        } else if constexpr (Shape.output == ConverterOutput::CopyWord) {
            Store<MUINT32>(pvDestination, 0, Load<MUINT32>(pvSource, 0));
        } else if constexpr (kCopies) {
            // The components the source supplies in one move, then the fill.
            __builtin_memcpy(pvDestination, pvSource, kCopied * sizeof(C));
            Fills(pvDestination, std::make_integer_sequence<MUINT32, Shape.outputComponents>{});
        } else {
            Components(pvSource, pvDestination, std::make_integer_sequence<MUINT32, Shape.outputComponents>{});
        }
    }

    using C = typename ComponentOf<Shape.source>::type;
    static constexpr bool kNormalised =
        Shape.attribute == ConverterAttribute::Colour || Shape.attribute == ConverterAttribute::Normal;

    // A source of the output's own type is copied as it is (Encode stores
    // such components unchanged).
    static constexpr ConverterOutput kOut = Shape.output;
    static constexpr bool kCopies =
        (kOut == ConverterOutput::Float32 && Shape.source == CT::Float) ||
        (kOut == ConverterOutput::UNorm8 && Shape.source == CT::UByte) ||
        ((kOut == ConverterOutput::SNorm16 || kOut == ConverterOutput::Int16) && Shape.source == CT::Short) ||
        (kOut == ConverterOutput::UNorm16 && Shape.source == CT::UShort);
    static constexpr MUINT32 kCopied =
        Shape.components < Shape.outputComponents ? Shape.components : Shape.outputComponents;

    template <MUINT32... I>
    static void Fills(void* pvDestination, std::integer_sequence<MUINT32, I...>) {
        (FillMissing<I>(pvDestination), ...);
    }
    template <MUINT32 I>
    static void FillMissing(void* pvDestination) {
        if constexpr (I >= kCopied) Fill<I>(pvDestination, I < 3 ? 0 : 1);
    }

    template <MUINT32... I>
    static void Components(const void* pvSource, void* pvDestination, std::integer_sequence<MUINT32, I...>) {
        (Component<I>(pvSource, pvDestination), ...);
    }

    template <MUINT32 I>
    static void Component(const void* pvSource, void* pvDestination) {
        if constexpr (I < Shape.components) {
            Encode<I>(Load<C>(pvSource, I), pvDestination);
        } else if constexpr (I < 3) {
            Fill<I>(pvDestination, 0);
        } else {
            Fill<I>(pvDestination, 1);
        }
    }

    // A component the source does not supply: 0, or the format's one.
    template <MUINT32 I>
    static void Fill(void* pvDestination, int iOne) {
        constexpr ConverterOutput O = Shape.output;
        if constexpr (O == ConverterOutput::Float32)
            Store<GLfloat>(pvDestination, I, iOne ? 1.0f : 0.0f);
        else if constexpr (O == ConverterOutput::UNorm8)
            Store<GLubyte>(pvDestination, I, iOne ? 255 : 0);
        else if constexpr (O == ConverterOutput::SNorm16)
            Store<GLshort>(pvDestination, I, iOne ? 32767 : 0);
        else if constexpr (O == ConverterOutput::UNorm16)
            Store<GLushort>(pvDestination, I, iOne ? 65535 : 0);
        else
            Store<GLshort>(pvDestination, I, static_cast<GLshort>(iOne));
    }

    template <MUINT32 I>
    static void Encode(C c, void* pvDestination) {
        constexpr ConverterOutput O = Shape.output;
        constexpr CT S = Shape.source;
        if constexpr (O == ConverterOutput::Float32) {
            if constexpr (S == CT::Float)
                Store<GLfloat>(pvDestination, I, c);  // bit for bit
            else
                Store<GLfloat>(pvDestination, I, SourceFloat(c, kNormalised));
        } else if constexpr (O == ConverterOutput::Int16) {
            // Plain shorts keep the low 16 bits of the integer value.
            if constexpr (S == CT::Short)
                Store<GLshort>(pvDestination, I, c);
            else if constexpr (S == CT::Int)
                Store<GLushort>(pvDestination, I, static_cast<GLushort>(c));
            else
                Store<GLushort>(pvDestination, I, static_cast<GLushort>(Truncate(c)));
        } else if constexpr (O == ConverterOutput::UNorm8) {
            if constexpr (S == CT::UByte) {
                Store<GLubyte>(pvDestination, I, c);
            } else {
                const double f = Clamp(SourceFloat(c, kNormalised), 0.0, 1.0);
                Store<GLubyte>(pvDestination, I, static_cast<GLubyte>(Truncate(f * 255.0 + 0.5)));
            }
        } else if constexpr (O == ConverterOutput::SNorm16) {
            if constexpr (S == CT::Short) {
                Store<GLshort>(pvDestination, I, c);
            } else {
                const double f = Clamp(SourceFloat(c, kNormalised), -1.0, 1.0);
                Store<GLushort>(pvDestination, I, static_cast<GLushort>(Truncate((f * 65535.0 - 1.0) * 0.5 + 0.5)));
            }
        } else {
            static_assert(O == ConverterOutput::UNorm16);
            if constexpr (S == CT::UShort) {
                Store<GLushort>(pvDestination, I, c);
            } else {
                const double f = Clamp(SourceFloat(c, kNormalised), 0.0, 1.0);
                Store<GLushort>(pvDestination, I, static_cast<GLushort>(Truncate(f * 65535.0 + 0.5)));
            }
        }
    }
};

// An array element of N components of type Type, packed into its hardware
// element without scaling: bytes into four bytes, 16-bit values into two or
// four, everything else into N floats. Missing components are 0; a missing
// fourth is One (1, or the largest value for normalised 8- and 16-bit arrays).
// Scale: 32-bit integers become normalised floats, as colours do.
template <MUINT32 N, CT Type, int One = 1, bool Scale = false>
class AttributeArrayConverterOf final : public AttributeArrayConverter {
public:
    using C = typename ComponentOf<Type>::type;
    static constexpr bool kBytes = sizeof(C) == 1;
    static constexpr bool kShorts = sizeof(C) == 2;
    static constexpr bool kPacked = kBytes || kShorts;
    using Out = std::conditional_t<kPacked, C, GLfloat>;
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
        Out aOut[4] = {0, 0, 0, static_cast<Out>(One)};
        for (MUINT32 i = 0; i < N; ++i) {
            const C c = Load<C>(pucSource, i);
            if constexpr (kPacked)
                aOut[i] = c;
            else if constexpr (Type == CT::Double)
                aOut[i] = RoundToFloat(c);
            else if constexpr (Scale)
                aOut[i] = SourceFloat(c, true);
            else
                aOut[i] = static_cast<GLfloat>(c);  // 32-bit integers and floats: nearest float, floats exact
        }
        __builtin_memcpy(pucOut, aOut, kOutComponents * sizeof(Out));
    }
};

// The normalised array converters that differ from the plain ones: size,
// type and the format's one.
struct NormalisedArray {
    MUINT32 components;
    CT type;
    int one;
    bool scale = false;  // 32-bit integers: the floats are normalised
};
constexpr NormalisedArray kNormalisedArrays[AttributeConverterSet::kNormalisedArrayConverters] = {
    {1, CT::Byte, 127},     {2, CT::Byte, 127},     {3, CT::Byte, 127},     {1, CT::UByte, 255},
    {2, CT::UByte, 255},    {3, CT::UByte, 255},    {3, CT::Short, 32767},  {3, CT::UShort, 65535},
    {1, CT::Int, 1, true},  {2, CT::Int, 1, true},  {3, CT::Int, 1, true},  {4, CT::Int, 1, true},
    {1, CT::UInt, 1, true}, {2, CT::UInt, 1, true}, {3, CT::UInt, 1, true}, {4, CT::UInt, 1, true},
};
constexpr MUINT32 kNormalisedBase = AttributeConverterSet::kElementConverters + AttributeConverterSet::kArrayConverters;
// The slot of a normalised array converter, or 0 when the plain one serves.
constexpr MUINT32 NormalisedSlot(MUINT32 uiComponents, CT eType) {
    for (MUINT32 i = 0; i < std::size(kNormalisedArrays); ++i)
        if (kNormalisedArrays[i].components == uiComponents && kNormalisedArrays[i].type == eType)
            return kNormalisedBase + i;
    return 0;
}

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

template <MUINT32... I>
void BuildNormalisedArrayConverters(AttributeConverterSet& oSet, std::integer_sequence<MUINT32, I...>) {
    (::new (oSet.ArrayConverter(kNormalisedBase + I))
         AttributeArrayConverterOf<kNormalisedArrays[I].components, kNormalisedArrays[I].type, kNormalisedArrays[I].one,
                                   kNormalisedArrays[I].scale>(),
     ...);
}

static_assert(sizeof(AttributeConverterOf<ShapeOf(1)>) == sizeof(void*) &&
                  sizeof(AttributeArrayConverterOf<4, CT::Double>) == sizeof(void*),
              "a converter is its dispatch pointer alone");

// The table counts: 48 position cells, 5 normal, 80 colour (16 types x sizes
// x formats 1-5), 2 fog, 64 texture-coordinate cells and 2 edge-flag words.
constexpr MUINT32 CountCells() {
    MUINT32 n = 0;
    for (const TypeRow3& oRow : kPositionClasses)
        for (const auto& aSize : oRow.classes) n += std::size(aSize);
    n += std::size(kNormalClasses) + std::size(kFogClasses);
    for (const ColourRow& oRow : kColourClasses)
        for (const auto& aSize : oRow.classes)
            for (MUINT8 c : aSize) n += c != 0;
    for (const TexCoordRow& oRow : kTexCoordClasses)
        for (const auto& aSize : oRow.classes)
            for (MUINT8 c : aSize) n += c != 0;
    for (MUINT8 c : kEdgeFlagClasses) n += c != 0;
    return n;
}
static_assert(CountCells() == 201 && CountCells() + 1 == AttributeConverterSet::kElementConverters);

}  // namespace

void AttributeConverterSet::Install() {
    BuildElementConverters(*this, std::make_integer_sequence<MUINT32, kElementConverters>{});
    BuildArrayConverters(*this, std::make_integer_sequence<MUINT32, kArrayConverters>{});
    BuildNormalisedArrayConverters(*this, std::make_integer_sequence<MUINT32, kNormalisedArrayConverters>{});

    // Every entry no table row names is null.
    memset(m_apoPosition, 0, sizeof(m_apoPosition));
    memset(m_apoNormal, 0, sizeof(m_apoNormal));
    memset(m_apoColor, 0, sizeof(m_apoColor));
    memset(m_apoFogCoord, 0, sizeof(m_apoFogCoord));
    memset(m_apoTexCoord, 0, sizeof(m_apoTexCoord));
    memset(static_cast<void*>(m_aGeneric), 0, sizeof(m_aGeneric));

    // A table of [type][size][format] cells from its rows of class numbers.
    auto fillCells = [this](auto& table, const auto& rows) {
        for (const auto& oRow : rows)
            for (MUINT32 s = 0; s < std::size(oRow.classes); ++s)
                for (MUINT32 f = 0; f < std::size(oRow.classes[s]); ++f)
                    table[T(oRow.type)][s][f] = ElementConverter(oRow.classes[s][f]);
    };
    // A [type][present] table: the empty converter, then the row's class.
    auto fillSwitch = [this](auto& table, const auto& cells) {
        for (const TypeClass& oCell : cells) {
            table[T(oCell.type)][0] = ElementConverter(0);
            table[T(oCell.type)][1] = ElementConverter(oCell.cls);
        }
    };
    fillCells(m_apoPosition, kPositionClasses);
    fillSwitch(m_apoNormal, kNormalClasses);
    fillCells(m_apoColor, kColourClasses);
    fillSwitch(m_apoFogCoord, kFogClasses);
    fillCells(m_apoTexCoord, kTexCoordClasses);
    for (MUINT32 i = 0; i < 4; ++i) m_apoEdgeFlag[i / 2][i % 2] = ElementConverter(kEdgeFlagClasses[i]);

    for (CT eType : kArrayTypes) {
        for (MUINT32 n = 1; n <= 4; ++n) {
            MUINT32 auiCodes[2] = {n - 1, n - 1};
            for (const ArrayCodes& oCodes : kArrayCodes) {
                if (oCodes.type != eType) continue;
                const MUINT8* pucPair = n <= 2 ? oCodes.small : oCodes.large;
                auiCodes[0] = pucPair[0];
                auiCodes[1] = pucPair[1];
            }
            AttributeArrayConverter* poPlain = ArrayConverter(ArraySlot(n, eType));
            const MUINT32 uiNormalised = NormalisedSlot(n, eType);
            m_aGeneric[T(eType)][n - 1][0] = {poPlain, auiCodes[0]};
            m_aGeneric[T(eType)][n - 1][1] = {uiNormalised ? ArrayConverter(uiNormalised) : poPlain, auiCodes[1]};
        }
    }
}

void AttributeConverterSet::Reset() {
    for (MUINT32 uiSlot = kConverters; uiSlot-- > kElementConverters;)
        ArrayConverter(uiSlot)->~AttributeArrayConverter();
    for (MUINT32 n = kElementConverters; n-- > 0;) ElementConverter(n)->~AttributeConverter();
}
