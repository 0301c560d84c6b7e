// The attribute converters against GL 2.0's fixed-point to floating-point
// conversions (Table 2.9), computed here in double and rounded once to
// single precision, and the hardware encodings of the vertex formats.
// Every element cell is run over every 8- and 16-bit input in every
// component position and over the extremes of the wider types.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"

namespace {

// GL_BYTE is 0x1400, so a type's index is its offset from there: GL_SHORT gives 2, GL_FLOAT 6,
// GL_DOUBLE 10. The converter tables have sixteen rows in this dimension, and the rows no type in
// kTypes maps to stay null.
constexpr unsigned TypeIndex(GLenum eType) { return eType - GL_BYTE; }

// The enumerants the tables are indexed by, as the GL headers give them.
static_assert(glenum::BYTE == GL_BYTE && glenum::UNSIGNED_BYTE == GL_UNSIGNED_BYTE && glenum::SHORT == GL_SHORT &&
              glenum::UNSIGNED_SHORT == GL_UNSIGNED_SHORT && glenum::INT == GL_INT &&
              glenum::UNSIGNED_INT == GL_UNSIGNED_INT && glenum::FLOAT == GL_FLOAT && glenum::DOUBLE == GL_DOUBLE);
// Subtracting GL_BYTE and taking the low four bits must agree, since GL_BYTE's low four bits are
// zero. A row index worked out either way then names the same type.
static_assert(TypeIndex(GL_DOUBLE) == 10 && (GL_DOUBLE & 15) == 10 && (GL_FLOAT & 15) == 6);

// The values run without a gap from GL_BYTE to GL_FLOAT; GL_DOUBLE follows after three other
// enumerants, which are not vertex component types here.
const GLenum kTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                         GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_DOUBLE};

// The default covers the 32-bit types: GL_INT, GL_UNSIGNED_INT and GL_FLOAT.
unsigned SizeOf(GLenum eType) {
    switch (eType) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_DOUBLE: return 8;
    default: return 4;
    }
}

// Writes the value v (exact in its type) as a component of type eType.
void Put(GLenum eType, double v, unsigned char* p) {
    // Each case narrows to the component's own type and copies bytes rather than storing through a
    // typed pointer, because p may be unaligned: the array test places elements at odd strides.
    switch (eType) {
    case GL_BYTE: {
        GLbyte c = static_cast<GLbyte>(v);
        memcpy(p, &c, 1);
        break;
    }
    case GL_UNSIGNED_BYTE: {
        GLubyte c = static_cast<GLubyte>(v);
        memcpy(p, &c, 1);
        break;
    }
    case GL_SHORT: {
        GLshort c = static_cast<GLshort>(v);
        memcpy(p, &c, 2);
        break;
    }
    case GL_UNSIGNED_SHORT: {
        GLushort c = static_cast<GLushort>(v);
        memcpy(p, &c, 2);
        break;
    }
    case GL_INT: {
        GLint c = static_cast<GLint>(v);
        memcpy(p, &c, 4);
        break;
    }
    case GL_UNSIGNED_INT: {
        GLuint c = static_cast<GLuint>(v);
        memcpy(p, &c, 4);
        break;
    }
    case GL_FLOAT: {
        GLfloat c = static_cast<GLfloat>(v);
        memcpy(p, &c, 4);
        break;
    }
    default: memcpy(p, &v, 8);
    }
}

// IEEE round-to-nearest-even of a double to single precision: past FLT_MAX
// by half an ulp (2^103) or more is an infinity.
float RoundOnce(double d) {
    // NaN has to leave first, because each comparison below is false for it.
    if (std::isnan(d)) return NAN;
    // FLT_MAX is 2^128 - 2^104, so the limit is 2^128 - 2^103, which a double holds exactly. It is
    // the midpoint between FLT_MAX and the next step, and the tie goes to the even side, infinity.
    const double dLimit = static_cast<double>(FLT_MAX) + 0x1p103;
    if (std::fabs(d) >= dLimit) return std::copysign(INFINITY, static_cast<float>(d > 0 ? 1 : -1));
    // Values between FLT_MAX and the limit round back to FLT_MAX. They are handled here because
    // C++ leaves a cast of a double outside float's range undefined.
    if (std::fabs(d) > FLT_MAX) return std::copysign(FLT_MAX, static_cast<float>(d > 0 ? 1 : -1));
    return static_cast<float>(d);
}

// GL 2.0 Table 2.9 for normals and colours: (2c + 1) / (2^b - 1) for
// signed, c / (2^b - 1) for unsigned b-bit integers; floats as they are.
float Normalised(GLenum eType, double c) {
    // The signed rule reaches both ends exactly but has no zero: byte -128 gives -255/255 = -1,
    // 127 gives 255/255 = 1, and 0 gives 1/255. Floats and doubles take the default and are
    // neither scaled nor clamped.
    switch (eType) {
    case GL_BYTE: return RoundOnce((2 * c + 1) / 255.0);
    case GL_UNSIGNED_BYTE: return RoundOnce(c / 255.0);
    case GL_SHORT: return RoundOnce((2 * c + 1) / 65535.0);
    case GL_UNSIGNED_SHORT: return RoundOnce(c / 65535.0);
    case GL_INT: return RoundOnce((2 * c + 1) / 4294967295.0);
    case GL_UNSIGNED_INT: return RoundOnce(c / 4294967295.0);
    default: return RoundOnce(c);
    }
}

// How one output component is stored: a 32-bit float, the low 16 bits of the truncated integer, or
// a normalised 8- or 16-bit integer. Encode writes supplied components and Fill writes missing
// ones; both must handle each enumerator and agree on its size.
enum class Enc { Float, PlainShort, UNorm8, SNorm16, UNorm16 };

// Toward zero to 32 bits; NaN and out-of-range values are INT_MIN.
long long Trunc32(double d) {
    // The bounds are those of the truncated result, not of the input: -2147483648.9 still
    // truncates to INT_MIN and 2147483647.9 to INT_MAX, while -2147483649.0 and 2147483648.0 are
    // out of range.
    if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) return INT_MIN;
    return static_cast<long long>(std::trunc(d));
}

// One encoded component written at p; answers its size. Normalised
// encodings clamp first.
unsigned Encode(Enc eEnc, GLenum eType, double c, bool bNormalised, unsigned char* p) {
    // Keeps the low 16 bits, so large values wrap instead of saturating: 70000 is 0x11170 and is
    // stored as 0x1170, which is 4464.
    auto put16 = [&](long long v) {
        const unsigned short us = static_cast<unsigned short>(v & 0xFFFF);
        memcpy(p, &us, 2);
        return 2u;
    };
    // The source goes to single precision before any integer scaling, as the expected result
    // depends on that rounding. Widening it again to a double lets the products below be formed
    // without a further rounding.
    const float f = bNormalised ? Normalised(eType, c) : RoundOnce(c);
    const double fc = f;
    switch (eEnc) {
    case Enc::Float: {
        // A float source is taken from c itself, because RoundOnce replaces a NaN by its own
        // constant and SameBytes demands identical bytes for GL_FLOAT.
        const float g = eType == GL_FLOAT ? static_cast<float>(c) : f;
        memcpy(p, &g, 4);
        return 4;
    }
    // Truncation starts from c, not from the rounded f. The double 2147483647.9 gives 2147483647
    // and stores 0xFFFF; rounded to float first it would become 2^31, be out of range and store 0.
    case Enc::PlainShort: return put16(eType == GL_SHORT || eType == GL_INT ? static_cast<long long>(c) : Trunc32(c));
    // Unsigned bytes pass through unchanged. Other sources are clamped to 0..1, scaled and rounded
    // half up, so 0.5 gives floor(128.0) = 128; NaN gives 0, chosen before the clamp.
    case Enc::UNorm8:
        *p = eType == GL_UNSIGNED_BYTE
                 ? static_cast<unsigned char>(c)
                 : static_cast<unsigned char>(std::isnan(fc) ? 0 : std::floor(std::clamp(fc, 0.0, 1.0) * 255 + 0.5));
        return 1;
    case Enc::SNorm16:
        // GL's float-to-signed rule: ((2^16 - 1) f - 1) / 2, rounded half up.
        return put16(
            eType == GL_SHORT
                ? static_cast<long long>(c)
                : (std::isnan(fc) ? 0 : static_cast<long long>(std::trunc(std::clamp(fc, -1.0, 1.0) * 32767.5))));
    // Works as the 8-bit case does, with 65535 as the scale: 0.5 gives floor(32768.0) = 32768, and
    // negative input clamps to 0.
    case Enc::UNorm16:
        return put16(
            eType == GL_UNSIGNED_SHORT
                ? static_cast<long long>(c)
                : (std::isnan(fc) ? 0 : static_cast<long long>(std::floor(std::clamp(fc, 0.0, 1.0) * 65535 + 0.5))));
    }
    return 0;
}

// A component the source does not supply: 0, or the format's one.
unsigned Fill(Enc eEnc, bool bOne, unsigned char* p) {
    // The number of bytes written follows from the argument's type, so the casts below matter:
    // without them the short and byte fills would be ints and write four bytes each.
    auto put = [&](auto v) {
        memcpy(p, &v, sizeof(v));
        return static_cast<unsigned>(sizeof(v));
    };
    switch (eEnc) {
    case Enc::Float: return put(bOne ? 1.0f : 0.0f);
    // The one of plain shorts is the integer 1, since these are not scaled; the normalised formats
    // below use their largest value instead.
    case Enc::PlainShort: return put(static_cast<short>(bOne ? 1 : 0));
    case Enc::UNorm8: return put(static_cast<unsigned char>(bOne ? 255 : 0));
    case Enc::SNorm16: return put(static_cast<short>(bOne ? 32767 : 0));
    case Enc::UNorm16: return put(static_cast<unsigned short>(bOne ? 65535 : 0));
    }
    return 0;
}

// The inputs of a type: every value of the 8- and 16-bit types, the
// extremes and the interesting points of the others.
std::vector<double> Inputs(GLenum eType) {
    // Values are held as doubles because a double represents each 8-, 16- and 32-bit integer and
    // each float exactly, so one vector type serves all sources.
    std::vector<double> v;
    switch (eType) {
    case GL_BYTE:
        for (int i = -128; i < 128; ++i) v.push_back(i);
        break;
    case GL_UNSIGNED_BYTE:
        for (int i = 0; i < 256; ++i) v.push_back(i);
        break;
    case GL_SHORT:
        for (int i = -32768; i < 32768; ++i) v.push_back(i);
        break;
    case GL_UNSIGNED_SHORT:
        for (int i = 0; i < 65536; ++i) v.push_back(i);
        break;
    case GL_INT:
        // 16777217 and 16777219 are 2^24 + 1 and 2^24 + 3, halfway between two floats; ties to
        // even send them to 16777216 and 16777220. The values around 32768 and 70000 exercise the
        // wrap to 16 bits.
        v = {INT_MIN, INT_MIN + 1.0, -70000, -32769, -32768,   -1,       0,
             1,       32767,         32768,  70000,  16777217, 16777219, INT_MAX};
        break;
    case GL_UNSIGNED_INT: v = {0, 1, 255, 65535, 65536, 16777217, 2147483648.0, 4294967295.0}; break;
    default:
        // 2147483520 is the largest float below 2^31, so it is the last one that truncates in
        // range. The two fractions of 255 land near one step and half a step of an 8-bit format.
        v = {0.0,          -0.0,          0.5,      1.0,       1.5,   -0.1f,     -1.0,      -1.5,         3.7f,
             -3.7f,        70000,         -32769,   1e10,      -1e10, FLT_MAX,   -FLT_MAX,  FLT_TRUE_MIN, 2147483520.0,
             2147483648.0, -2147483648.0, INFINITY, -INFINITY, NAN,   1.0 / 255, 0.5f / 255};
        // These need double precision. 0x1.ffffffp127 is exactly RoundOnce's limit and must become
        // infinity, while 0x1.fffffefffffffp127, one double below it, must become FLT_MAX.
        if (eType == GL_DOUBLE) {
            for (double d :
                 {0.1, 3.7, -3.7, 1e300, -1e300, 3.4028235677973366e38, 0x1.ffffffp127, -0x1.ffffffp127,
                  0x1.fffffefffffffp127, 16777217.0, 1e-50, 2147483647.9, -2147483648.9, -2147483649.0, 0.99999999999})
                v.push_back(d);
        }
    }
    return v;
}

// One table entry with what the test needs to predict its output: type and size describe the
// source, enc and outComponents the destination. The converter pointer is borrowed from the
// fixture's set, so a cell must not be used after TearDown.
struct Cell {
    std::string name;
    AttributeConverter* converter;
    GLenum type;
    unsigned size;
    Enc enc;
    unsigned outComponents;
    bool normalised;
};

// Bytes must match exactly, which also tells -0.0 from 0.0. The NaN exception reads four bytes
// from each side, so it is limited to the Float encoding, and a GL_FLOAT source gets no exception.
bool SameBytes(const unsigned char* a, const unsigned char* e, unsigned n, Enc eEnc, GLenum eType) {
    if (memcmp(a, e, n) == 0) return true;
    if (eEnc != Enc::Float || eType == GL_FLOAT) return false;
    float x, y;  // a NaN from a converted source may carry any payload
    memcpy(&x, a, 4);
    memcpy(&y, e, 4);
    return std::isnan(x) && std::isnan(y);
}

// Each test gets its own set, with the tables filled before the body runs. Cells() reads those
// tables and therefore depends on Install having run.
class ConverterSet : public ::testing::Test {
protected:
    void SetUp() override { m_oSet.Install(); }
    void TearDown() override { m_oSet.Reset(); }

    // Every filled cell the tables must hold, with what it converts.
    std::vector<Cell> Cells() {
        // The loops yield 48 position, 5 normal, 80 colour, 2 fog and 64 texture coordinate cells,
        // 199 in all. The table test relies on this total, so a converter added to the set needs
        // its cell here.
        std::vector<Cell> cells;
        // Position formats 0 to 2 are two, three and four floats; format 3 is four plain shorts.
        // The source size index starts at two components, hence s - 2.
        const Enc kPositionEnc[4] = {Enc::Float, Enc::Float, Enc::Float, Enc::PlainShort};
        const unsigned kPositionOut[4] = {2, 3, 4, 4};
        for (GLenum t : {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})
            for (unsigned s = 2; s <= 4; ++s)
                for (unsigned f = 0; f < 4; ++f)
                    cells.push_back({"position", m_oSet.m_apoPosition[TypeIndex(t)][s - 2][f], t, s, kPositionEnc[f],
                                     kPositionOut[f], false});
        for (GLenum t : {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})
            cells.push_back({"normal", m_oSet.m_apoNormal[TypeIndex(t)][1], t, 3, Enc::Float, 3, true});
        // Entry 0 stands for the format that writes nothing; it keeps the arrays aligned with the
        // table index, and the loop starts at 1 to pass over it.
        const Enc kColourEnc[6] = {Enc::Float, Enc::Float, Enc::UNorm8, Enc::SNorm16, Enc::UNorm16, Enc::Float};
        const unsigned kColourOut[6] = {0, 3, 4, 4, 4, 4};
        for (GLenum t : kTypes)
            for (unsigned s = 3; s <= 4; ++s)
                for (unsigned f = 1; f < 6; ++f)
                    cells.push_back({"colour", m_oSet.m_apoColor[TypeIndex(t)][s - 3][f], t, s, kColourEnc[f],
                                     kColourOut[f], true});
        for (GLenum t : {GL_FLOAT, GL_DOUBLE})
            cells.push_back({"fog", m_oSet.m_apoFogCoord[TypeIndex(t)][1], t, 1, Enc::Float, 1, false});
        // Here the format index is itself the number of floats written, from 1 to 4, and integers
        // are converted without normalising.
        for (GLenum t : {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})
            for (unsigned s = 1; s <= 4; ++s)
                for (unsigned f = 1; f <= 4; ++f)
                    cells.push_back(
                        {"texcoord", m_oSet.m_apoTexCoord[TypeIndex(t)][s - 1][f], t, s, Enc::Float, f, false});
        return cells;
    }

    AttributeConverterSet m_oSet;
};

TEST_F(ConverterSet, EveryCellConvertsByTheGLRulesOverItsWholeInputRange) {
    for (const Cell& c : Cells()) {
        const std::string where = c.name + " type 0x" + std::to_string(c.type) + " size " + std::to_string(c.size) +
                                  " enc " + std::to_string(static_cast<int>(c.enc)) + "x" +
                                  std::to_string(c.outComponents);
        ASSERT_NE(c.converter, nullptr) << where;
        const std::vector<double> inputs = Inputs(c.type);
        const size_t n = inputs.size();
        const unsigned uiTypeSize = SizeOf(c.type);
        unsigned failures = 0;
        // The failure limit keeps a broken converter from reporting tens of thousands of 16-bit
        // inputs; the loop then goes on to the next cell.
        for (size_t k = 0; k < n && failures < 3; ++k) {
            // Four doubles, the widest source, fill these 32 bytes exactly.
            unsigned char source[32];
            double values[4];
            for (unsigned i = 0; i < c.size; ++i) {
                // Each component position sees every input, the others vary.
                values[i] = inputs[(k + i * (n > 1000 ? 7919 : 1)) % n];
                Put(c.type, values[i], source + i * uiTypeSize);
            }
            unsigned char expected[40];
            unsigned ends[4];
            unsigned uiLength = 0;
            for (unsigned i = 0; i < c.outComponents; ++i) {
                // Missing components are 0 except the fourth, which is one: a two-component
                // position in a four-component format becomes (x, y, 0, 1).
                uiLength += i < c.size ? Encode(c.enc, c.type, values[i], c.normalised, expected + uiLength)
                                       : Fill(c.enc, i == 3, expected + uiLength);
                ends[i] = uiLength;
            }
            unsigned char out[40];
            // The longest format is 16 bytes, so at least 24 marker bytes remain behind the output
            // to reveal a write past its end.
            memset(out, 0xA5, sizeof(out));
            c.converter->Convert(source, out);
            unsigned uiStart = 0;
            for (unsigned i = 0; i < c.outComponents; ++i) {
                // Filled components are compared as PlainShort whatever their encoding, which
                // switches off the NaN exception: a fill must match byte for byte.
                if (!SameBytes(out + uiStart, expected + uiStart, ends[i] - uiStart,
                               i < c.size ? c.enc : Enc::PlainShort, c.type)) {
                    ADD_FAILURE() << where << ": component " << i << " of input " << values[i < c.size ? i : 0];
                    ++failures;
                }
                uiStart = ends[i];
            }
            for (size_t b = uiLength; b < sizeof(out); ++b)
                if (out[b] != 0xA5) {
                    ADD_FAILURE() << where << ": wrote byte " << b << " past its format";
                    ++failures;
                    break;
                }
        }
    }
}

TEST_F(ConverterSet, TablesHoldOneConverterPerCellAndNullsElsewhere) {
    std::set<AttributeConverter*> seen;
    for (const Cell& c : Cells()) {
        EXPECT_NE(c.converter, m_oSet.ElementConverter(0)) << c.name;
        // The insertion fails when the pointer is already in the set, which is how a converter
        // placed in two cells is found.
        EXPECT_TRUE(seen.insert(c.converter).second) << c.name << " shares its converter";
    }
    EXPECT_TRUE(seen.insert(m_oSet.m_apoEdgeFlag[0][1]).second);
    EXPECT_TRUE(seen.insert(m_oSet.m_apoEdgeFlag[1][1]).second);
    // The 199 cells of Cells() and the two edge flag converters.
    EXPECT_EQ(seen.size(), 201u);

    // Cells the tables do not fill are null; "not written" is the one empty converter.
    AttributeConverter* poEmpty = m_oSet.ElementConverter(0);
    size_t uiNull = 0, uiEmpty = 0;
    auto tally = [&](AttributeConverter* p) {
        // Each comparison adds 0 or 1. The empty converter is a real object, so an entry never
        // counts as both null and empty.
        uiNull += p == nullptr;
        uiEmpty += p == poEmpty;
    };
    // The loop variables must be references: by value an inner array would decay to a pointer,
    // which a range loop cannot walk.
    for (auto& a : m_oSet.m_apoPosition)
        for (auto& b : a)
            for (auto* p : b) tally(p);
    for (auto& a : m_oSet.m_apoNormal)
        for (auto* p : a) tally(p);
    for (auto& a : m_oSet.m_apoColor)
        for (auto& b : a)
            for (auto* p : b) tally(p);
    for (auto& a : m_oSet.m_apoFogCoord)
        for (auto* p : a) tally(p);
    for (auto& a : m_oSet.m_apoTexCoord)
        for (auto& b : a)
            for (auto* p : b) tally(p);
    for (auto& a : m_oSet.m_apoEdgeFlag)
        for (auto* p : a) tally(p);
    // Format 0 is empty for each type and size the attribute accepts: 5 normal types, 8 colour
    // types by 2 sizes, 2 fog types, 4 texture coordinate types by 4 sizes, and both edge flag
    // rows.
    EXPECT_EQ(uiEmpty, 5u + 16u + 2u + 16u + 2u);  // normal, colour, fog, texcoord format 0, edge flag
    // Each bracket is a table's size less its filled and empty entries. Colour, for example, has
    // 16 * 12 = 192 entries, of which 80 convert and 16 are empty, leaving 96 null. Positions have
    // no empty entries and edge flags no nulls.
    EXPECT_EQ(uiNull, (16 * 16 - 48) + (32 - 10) + (16 * 12 - 96) + (32 - 4) + (16 * 20 - 80));
    EXPECT_EQ(m_oSet.m_apoNormal[TypeIndex(GL_UNSIGNED_BYTE)][1], nullptr);
    EXPECT_EQ(m_oSet.m_apoPosition[TypeIndex(GL_FLOAT)][3][0], nullptr);

    unsigned char aucOut[4] = {1, 2, 3, 4};
    const unsigned aucSource = 0xFFFFFFFF;
    poEmpty->Convert(&aucSource, aucOut);
    EXPECT_EQ(aucOut[0] + aucOut[1] + aucOut[2] + aucOut[3], 10) << "the empty converter writes nothing";
    GLuint uiWord = 0xDEADBEEF;
    // Row 0 yields a zero word even from a source of all ones, while row 1 below passes the whole
    // 32-bit word through, not just its low byte.
    m_oSet.m_apoEdgeFlag[0][1]->Convert(&aucSource, &uiWord);
    EXPECT_EQ(uiWord, 0u);
    const GLuint uiFlag = 0x01000001;
    m_oSet.m_apoEdgeFlag[1][1]->Convert(&uiFlag, &uiWord);
    EXPECT_EQ(uiWord, uiFlag);
}

// The bytes of values of type T, in order.
template <class T, class... A>
std::vector<unsigned char> BytesOf(A... v) {
    // T is named by the caller because the literals differ in type; each is cast to it first, so
    // the byte count is the number of values times sizeof(T).
    std::vector<unsigned char> out;
    for (T x : {static_cast<T>(v)...}) {
        const size_t at = out.size();
        out.resize(at + sizeof(x));
        memcpy(out.data() + at, &x, sizeof(x));
    }
    return out;
}

// The worked examples, with the two normalised-byte rows that store the
// low bits of out-of-range values clamped instead (1.5 -> 255, -0.1 -> 0).
TEST_F(ConverterSet, WorkedExamples) {
    // Convert is not told the size of its destination, so n must be at least the length of the
    // format the chosen cell writes.
    auto one = [](AttributeConverter* p, const void* src, size_t n) {
        std::vector<unsigned char> out(n);
        p->Convert(src, out.data());
        return out;
    };
    const GLbyte acNormal[3] = {-128, 127, 0};
    EXPECT_EQ(one(m_oSet.m_apoNormal[TypeIndex(GL_BYTE)][1], acNormal, 12),
              BytesOf<GLfloat>(-1.0f, 1.0f, 0.003921568859368563f));
    const GLubyte aucColour[3] = {10, 20, 30};
    EXPECT_EQ(one(m_oSet.m_apoColor[TypeIndex(GL_UNSIGNED_BYTE)][0][2], aucColour, 4),
              BytesOf<GLubyte>(10, 20, 30, 255));
    EXPECT_EQ(one(m_oSet.m_apoColor[TypeIndex(GL_UNSIGNED_BYTE)][0][5], aucColour, 16),
              BytesOf<GLfloat>(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f));
    const GLfloat afColour[4] = {0.5f, 1.0f, 1.5f, -0.1f};
    EXPECT_EQ(one(m_oSet.m_apoColor[TypeIndex(GL_FLOAT)][1][2], afColour, 4), BytesOf<GLubyte>(128, 255, 255, 0));
    // The 0.5 shows the two 16-bit rules side by side: signed cuts 16383.75 to 16383, unsigned
    // rounds 32767.5 up to 32768. The -1.0 is kept as -32767 in one and clamped to 0 in the other.
    const GLfloat afSigned[4] = {1.0f, -1.0f, 0.5f, 0.0f};
    EXPECT_EQ(one(m_oSet.m_apoColor[TypeIndex(GL_FLOAT)][1][3], afSigned, 8),
              BytesOf<GLshort>(32767, -32767, 16383, 0));
    EXPECT_EQ(one(m_oSet.m_apoColor[TypeIndex(GL_FLOAT)][1][4], afSigned, 8), BytesOf<GLushort>(65535, 0, 32768, 0));
    // A zero byte normalises to 1/255, and 32767.5 / 255 = 128.5 is cut to 128, so zero does not
    // stay zero.
    const GLbyte acColour[4] = {0, -128, 127, 0};
    EXPECT_EQ(one(m_oSet.m_apoColor[TypeIndex(GL_BYTE)][1][3], acColour, 8), BytesOf<GLshort>(128, -32767, 32767, 128));
    // -32769 is 0xFFFF7FFF in 32 bits, whose low half is 32767; the sign is lost in the wrap.
    const GLdouble adPosition[4] = {3.7, -3.7, 70000.0, -32769.0};
    EXPECT_EQ(one(m_oSet.m_apoPosition[TypeIndex(GL_DOUBLE)][2][3], adPosition, 8),
              BytesOf<GLshort>(3, -3, 4464, 32767));
    // 1e10 does not fit 32 bits and becomes INT_MIN, whose low 16 bits are 0. The absent third and
    // fourth components are filled with 0 and 1.
    const GLdouble adFar[2] = {1e10, 0.0};
    EXPECT_EQ(one(m_oSet.m_apoPosition[TypeIndex(GL_DOUBLE)][0][3], adFar, 8), BytesOf<GLshort>(0, 0, 0, 1));
    const GLint aiPosition[2] = {70000, 16777217};
    EXPECT_EQ(one(m_oSet.m_apoPosition[TypeIndex(GL_INT)][0][3], aiPosition, 8), BytesOf<GLshort>(4464, 1, 0, 1));
    EXPECT_EQ(one(m_oSet.m_apoPosition[TypeIndex(GL_INT)][0][0], aiPosition, 8),
              BytesOf<GLfloat>(70000.0f, 16777216.0f));
    const GLshort asTex[1] = {-9};
    EXPECT_EQ(one(m_oSet.m_apoTexCoord[TypeIndex(GL_SHORT)][0][4], asTex, 16),
              BytesOf<GLfloat>(-9.0f, 0.0f, 0.0f, 1.0f));
    const GLshort asZero[3] = {0, 0, 0};
    const float fZero = static_cast<float>(1.0 / 65535);
    EXPECT_EQ(one(m_oSet.m_apoNormal[TypeIndex(GL_SHORT)][1], asZero, 12), BytesOf<GLfloat>(fZero, fZero, fZero));
}

// ---- Array converters ---------------------------------------------------------

struct GenericRow {
    // The sizes are an inclusive range of component counts, and a row applies when the type
    // matches and the count lies within it.
    GLenum type;
    unsigned sizes[2];
    unsigned code, normalisedCode;
};
// The hardware element types of the array converters; 32-bit types are n floats (code n - 1).
const GenericRow kGenericCodes[] = {
    {GL_BYTE, {1, 4}, 18, 19}, {GL_UNSIGNED_BYTE, {1, 4}, 5, 8},    {GL_SHORT, {1, 2}, 6, 9},
    {GL_SHORT, {3, 4}, 7, 10}, {GL_UNSIGNED_SHORT, {1, 2}, 20, 11}, {GL_UNSIGNED_SHORT, {3, 4}, 21, 12},
};

unsigned ExpectedCode(GLenum eType, unsigned uiSize, bool bNormalised) {
    for (const GenericRow& r : kGenericCodes)
        if (r.type == eType && uiSize >= r.sizes[0] && uiSize <= r.sizes[1])
            return bNormalised ? r.normalisedCode : r.code;
    // Types without a row are delivered as floats, so normalising changes the values but not the
    // code: three ints give 2 either way, whereas three shorts give 7 or 10.
    return uiSize - 1;
}

// The packed element: 8-bit types as four bytes, 16-bit as two or four
// values, others as n floats (normalised 32-bit integers by GL 2.0's rule,
// (2c + 1) / (2^32 - 1) signed, c / (2^32 - 1) unsigned); a missing fourth
// is 1, or the format's one for normalised 8- and 16-bit arrays.
std::vector<unsigned char> ExpectedElement(GLenum eType, unsigned n, bool bNormalised, const double* v) {
    std::vector<unsigned char> out;
    const unsigned uiSize = SizeOf(eType);
    unsigned char c[8];
    if (uiSize <= 2) {
        // One short still takes two slots, (x, 0), and three take four, (x, y, z, one). With two
        // slots no one is written, since it belongs to slot 3.
        const unsigned uiSlots = uiSize == 1 ? 4 : (n <= 2 ? 2 : 4);
        double one = 1;
        if (bNormalised)
            one = eType == GL_BYTE ? 127 : eType == GL_UNSIGNED_BYTE ? 255 : eType == GL_SHORT ? 32767 : 65535;
        for (unsigned i = 0; i < uiSlots; ++i) {
            // Small integers are stored unscaled even when normalised; for them the flag affects
            // the hardware code and the fill of the fourth slot.
            Put(eType, i < n ? v[i] : (i == 3 ? one : 0), c);
            out.insert(out.end(), c, c + uiSize);
        }
    } else {
        // Nothing is padded here: n components give exactly n floats, so the bytes after them must
        // stay untouched.
        for (unsigned i = 0; i < n; ++i) {
            const bool bScaled = bNormalised && (eType == GL_INT || eType == GL_UNSIGNED_INT);
            const double d = !bScaled ? v[i] : eType == GL_INT ? (2 * v[i] + 1) / 4294967295.0 : v[i] / 4294967295.0;
            float f = eType == GL_FLOAT ? static_cast<float>(v[i]) : RoundOnce(d);
            memcpy(c, &f, 4);
            out.insert(out.end(), c, c + 4);
        }
    }
    return out;
}

TEST_F(ConverterSet, ArrayEntriesPackEveryTypeAndSize) {
    for (GLenum t : kTypes) {
        const std::vector<double> inputs = Inputs(t);
        for (unsigned n = 1; n <= 4; ++n) {
            for (unsigned norm = 0; norm < 2; ++norm) {
                const GenericAttribFormat& g = m_oSet.m_aGeneric[TypeIndex(t)][n - 1][norm];
                const std::string where = "type 0x" + std::to_string(t) + " size " + std::to_string(n) +
                                          " normalised " + std::to_string(norm);
                ASSERT_NE(g.m_poConverter, nullptr) << where;
                EXPECT_EQ(g.m_uiHwFormat, ExpectedCode(t, n, norm)) << where;
                // Three elements per run, 40 bytes apart in the destination.
                const unsigned uiStride = n * SizeOf(t) + 3;
                // The 256 byte values are walked one by one; the 65536 short values are sampled
                // every 997, which gives 66 runs per size and flag.
                for (size_t k = 0; k + 3 <= inputs.size(); k += (inputs.size() > 1000 ? 997 : 1)) {
                    std::vector<unsigned char> source(3 * uiStride, 0x5A);
                    double v[3][4];
                    for (unsigned e = 0; e < 3; ++e)
                        for (unsigned i = 0; i < n; ++i) {
                            // Element e and component i both shift the input, and the index wraps
                            // because k + e + i can pass the end of a list by up to three.
                            v[e][i] = inputs[(k + e + i) % inputs.size()];
                            Put(t, v[e][i], source.data() + e * uiStride + i * SizeOf(t));
                        }
                    unsigned char out[120];
                    memset(out, 0xA5, sizeof(out));
                    g.m_poConverter->ConvertStrided(source.data(), 3, uiStride, 40, out);
                    for (unsigned e = 0; e < 3; ++e) {
                        const std::vector<unsigned char> x = ExpectedElement(t, n, norm, v[e]);
                        bool ok = memcmp(out + 40 * e, x.data(), x.size()) == 0;
                        for (size_t b = x.size(); b < 40; ++b) ok = ok && out[40 * e + b] == 0xA5;
                        // The first comparison is repeated float by float: a NaN matches any NaN,
                        // while other values must still have equal bytes.
                        if (!ok && t == GL_DOUBLE) {  // NaN payloads may differ
                            ok = true;
                            for (unsigned i = 0; i < n; ++i) {
                                float f, g2;
                                memcpy(&f, out + 40 * e + 4 * i, 4);
                                memcpy(&g2, x.data() + 4 * i, 4);
                                ok = ok && (std::isnan(f) ? std::isnan(g2) : memcmp(&f, &g2, 4) == 0);
                            }
                        }
                        ASSERT_TRUE(ok) << where << ": element " << e << " of input " << k;
                    }
                }
            }
        }
    }
}

TEST_F(ConverterSet, ArrayConvertersGatherByIndexAndReadNothingForNoElements) {
    AttributeArrayConverter* p = m_oSet.m_aGeneric[TypeIndex(GL_FLOAT)][1][0].m_poConverter;
    const GLfloat af[12] = {0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51};
    const GLuint auiIndices[3] = {5, 5, 0};
    GLfloat out[9];
    std::fill(std::begin(out), std::end(out), -7.0f);
    // Source elements are 8 bytes apart, so index 5 picks the floats 50 and 51, twice because it
    // is repeated. Output elements are 12 bytes apart, and the third float of each keeps its -7.
    p->GatherIndexed(af, auiIndices, 3, 8, 12, out);
    EXPECT_EQ(std::vector<GLfloat>(out, out + 9), (std::vector<GLfloat>{50, 51, -7, 50, 51, -7, 0, 1, -7}));
    // With a count of zero, neither the null source nor the null indices may be read, and the
    // output must keep the 50 written before.
    p->GatherIndexed(nullptr, nullptr, 0, 8, 12, out);
    p->ConvertStrided(nullptr, 0, 8, 12, out);
    EXPECT_EQ(out[0], 50.0f);
    // 4294967295 and 2^24 + 1 to their nearest floats; normalised, the
    // largest unsigned int is 1 and the most negative int -1.
    const GLuint aui[1] = {4294967295u};
    m_oSet.m_aGeneric[TypeIndex(GL_UNSIGNED_INT)][0][0].m_poConverter->ConvertStrided(aui, 1, 4, 4, out);
    EXPECT_EQ(out[0], 4294967296.0f);
    m_oSet.m_aGeneric[TypeIndex(GL_UNSIGNED_INT)][0][1].m_poConverter->ConvertStrided(aui, 1, 4, 4, out);
    EXPECT_EQ(out[0], 1.0f);
    // Written as a subtraction because 2147483648 does not fit an int literal. Normalised, it
    // gives (-2^32 + 1) / (2^32 - 1), exactly -1.
    const GLint aiLeast[1] = {-2147483647 - 1};
    m_oSet.m_aGeneric[TypeIndex(GL_INT)][0][1].m_poConverter->ConvertStrided(aiLeast, 1, 4, 4, out);
    EXPECT_EQ(out[0], -1.0f);
    const GLint ai[1] = {16777217};
    m_oSet.m_aGeneric[TypeIndex(GL_INT)][0][0].m_poConverter->ConvertStrided(ai, 1, 4, 4, out);
    EXPECT_EQ(out[0], 16777216.0f);
}

}  // namespace
