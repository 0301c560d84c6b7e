// The setters' conversions, bit for bit: normalised integers computed in
// double precision and rounded once, values by value, floats copied, doubles
// rounded; the secondary colour's alpha, the edge flag, the colour index and
// the generic attributes.
#include "ImmediateSupport.h"

namespace gltest {
namespace {

// Issues setter commands through GLEntry and checks the bits they leave in the current-attribute
// block. Most cases are rows of a table, each pairing a captureless lambda that issues one command
// with a function that picks the field to inspect, and one loop runs them. The remaining tests
// cover behaviour that needs several calls in order: component resets, the sticky edge-flag
// marker, and saving and restoring the block. No reference implementation is involved; the
// expected bits are written out or computed in the table.
class SetterTest : public ImmediateTest {};

// The command text only labels failures. The lambdas capture nothing, so they convert to plain
// function pointers and run when the test calls them, not when the table is built.
struct ConversionRow {
    const char* command;
    void (*issue)();
    GLfloat* (*field)(CurrentAttribRecord&);
    // Its length also sets how many floats are compared: three for normals, four for the other
    // fields. It must not exceed the length of the chosen field.
    std::vector<MUINT32> expected;
};

GLfloat* ColorField(CurrentAttribRecord& c) { return c.color; }
GLfloat* SecondaryField(CurrentAttribRecord& c) { return c.secondaryColor; }
GLfloat* NormalField(CurrentAttribRecord& c) { return c.normal; }
template <MUINT32 I>
GLfloat* GenericField(CurrentAttribRecord& c) {
    return c.generic[I - 1];
}
template <MUINT32 U>
GLfloat* TexField(CurrentAttribRecord& c) {
    return c.texCoords[U];
}

// In order: 1.0, -1.0, 1/255, 1/65535 and 2^-32. The last is what 1/4294967295 rounds to as a
// float. The three fractions are what a signed zero component becomes, since (2 * 0 + 1) is
// divided by 2^bits - 1.
const MUINT32 k1 = kOneBits, kM1 = 0xBF800000, k255th = 0x3B808081, k65535th = 0x37800080, k2m32 = 0x2F800000;

// Signed rows show the offset rule and unsigned rows plain division: glColor3b turns 0 into 1/255,
// glColor3ub keeps it 0. Three-component colours get alpha 1.0, while a secondary colour's alpha
// is a converted zero and so follows the type, as in 1/65535 for shorts.
const ConversionRow kConversionRows[] = {
    {"glColor3ub(255, 0, 128)", [] { GLEntry::glColor3ub(255, 0, 128); }, ColorField, {k1, 0, 0x3F008081, k1}},
    {"glColor3b(-128, 127, 0)", [] { GLEntry::glColor3b(-128, 127, 0); }, ColorField, {kM1, k1, k255th, k1}},
    {"glColor4ub(10, 20, 30, 254)",
     [] { GLEntry::glColor4ub(10, 20, 30, 254); },
     ColorField,
     {Bits(static_cast<GLfloat>(10.0 / 255)), Bits(static_cast<GLfloat>(20.0 / 255)),
      Bits(static_cast<GLfloat>(30.0 / 255)), 0x3F7EFEFF}},
    {"glColor4s(0, 32767, -32768, 0)",
     [] { GLEntry::glColor4s(0, 32767, -32768, 0); },
     ColorField,
     {k65535th, k1, kM1, k65535th}},
    {"glColor4i(0, INT_MAX, INT_MIN, 0)",
     [] { GLEntry::glColor4i(0, 2147483647, -2147483647 - 1, 0); },
     ColorField,
     {k2m32, k1, kM1, k2m32}},
    {"glColor4ui(4294967295, 0, 1, 0)",
     [] { GLEntry::glColor4ui(4294967295u, 0, 1, 0); },
     ColorField,
     {k1, 0, Bits(static_cast<GLfloat>(1.0 / 4294967295.0)), 0}},
    {"glColor4us(65535, 1, 0, 65535)",
     [] { GLEntry::glColor4us(65535, 1, 0, 65535); },
     ColorField,
     {k1, Bits(static_cast<GLfloat>(1.0 / 65535.0)), 0, k1}},
    {"glColor4d(0.1, -0.0, 1 + 2^-40, 1e39)",
     [] { GLEntry::glColor4d(0.1, -0.0, 1 + std::ldexp(1.0, -40), 1e39); },
     ColorField,
     {Bits(0.1f), 0x80000000, k1, 0x7F800000}},
    {"glColor3fv(NaN payload, -0, 1)",
     [] {
         // Floats must be copied, so the NaN keeps its payload and the zero keeps its sign.
         const GLfloat v[3] = {FromBits(0x7FC12345), -0.0f, 1.0f};
         GLEntry::glColor3fv(v);
     },
     ColorField,
     {0x7FC12345, 0x80000000, k1, k1}},
    {"glSecondaryColor3b(127, -128, 0)",
     [] { GLEntry::glSecondaryColor3b(127, -128, 0); },
     SecondaryField,
     {k1, kM1, k255th, k255th}},
    {"glSecondaryColor3ub(255, 0, 0)", [] { GLEntry::glSecondaryColor3ub(255, 0, 0); }, SecondaryField, {k1, 0, 0, 0}},
    {"glSecondaryColor3s(0, 0, 0)",
     [] { GLEntry::glSecondaryColor3s(0, 0, 0); },
     SecondaryField,
     {k65535th, k65535th, k65535th, k65535th}},
    {"glSecondaryColor3i(0, 0, 0)",
     [] { GLEntry::glSecondaryColor3i(0, 0, 0); },
     SecondaryField,
     {k2m32, k2m32, k2m32, k2m32}},
    {"glSecondaryColor3uiv(1, 2, 3)",
     [] {
         // Unsigned zeros stay exactly 0, the alpha included, unlike in the signed rows above.
         const GLuint v[3] = {4294967295u, 0, 0};
         GLEntry::glSecondaryColor3uiv(v);
     },
     SecondaryField,
     {k1, 0, 0, 0}},
    {"glSecondaryColor3d(0.5, 2, -1)",
     [] { GLEntry::glSecondaryColor3d(0.5, 2, -1); },
     SecondaryField,
     {Bits(0.5f), Bits(2.0f), kM1, 0}},
    {"glNormal3s(32767, 0, -32768)", [] { GLEntry::glNormal3s(32767, 0, -32768); }, NormalField, {k1, k65535th, kM1}},
    {"glNormal3bv(-128, 0, 127)",
     [] {
         const GLbyte v[3] = {-128, 0, 127};
         GLEntry::glNormal3bv(v);
     },
     NormalField,
     {kM1, k255th, k1}},
    {"glNormal3i(0, INT_MAX, INT_MIN)",
     [] { GLEntry::glNormal3i(0, 2147483647, -2147483647 - 1); },
     NormalField,
     {k2m32, k1, kM1}},
    {"glNormal3d(0.1, 0.2, 0.3)",
     [] { GLEntry::glNormal3d(0.1, 0.2, 0.3); },
     NormalField,
     {Bits(0.1f), Bits(0.2f), Bits(0.3f)}},
    {"glVertexAttrib4Nub(3, 255, 0, 0, 255)",
     [] { GLEntry::glVertexAttrib4Nub(3, 255, 0, 0, 255); },
     GenericField<3>,
     {k1, 0, 0, k1}},
    {"glVertexAttrib4Nbv(3, -128, 127, 0, 0)",
     [] {
         // Normalised, so zero becomes 1/255; glVertexAttrib4bv further down stores its bytes as
         // plain numbers.
         const GLbyte v[4] = {-128, 127, 0, 0};
         GLEntry::glVertexAttrib4Nbv(3, v);
     },
     GenericField<3>,
     {kM1, k1, k255th, k255th}},
    {"glVertexAttrib4usv(2, 65535, 1, 2, 3)",
     [] {
         // Without normalisation 65535 is stored as 65535.0, which a float holds exactly.
         const GLushort v[4] = {65535, 1, 2, 3};
         GLEntry::glVertexAttrib4usv(2, v);
     },
     GenericField<2>,
     {Bits(65535.0f), k1, Bits(2.0f), Bits(3.0f)}},
    {"glVertexAttrib4bv(1, -1, 2, -3, 4)",
     [] {
         const GLbyte v[4] = {-1, 2, -3, 4};
         GLEntry::glVertexAttrib4bv(1, v);
     },
     GenericField<1>, Bits({-1, 2, -3, 4})},
    {"glVertexAttrib4Niv(15, 0, ...)",
     [] {
         // Index 15 is the last attribute. INT_MIN is written as a subtraction because 2147483648
         // does not fit an int.
         const GLint v[4] = {0, 2147483647, -2147483647 - 1, 0};
         GLEntry::glVertexAttrib4Niv(15, v);
     },
     GenericField<15>,
     {k2m32, k1, kM1, k2m32}},
    {"glVertexAttrib4Nusv(4, 65535, 0, 1, 0)",
     [] {
         const GLushort v[4] = {65535, 0, 1, 0};
         GLEntry::glVertexAttrib4Nusv(4, v);
     },
     GenericField<4>,
     {k1, 0, Bits(static_cast<GLfloat>(1.0 / 65535.0)), 0}},
    {"glVertexAttrib4Nuiv(6, UINT_MAX, 0, 0, 0)",
     [] {
         const GLuint v[4] = {4294967295u, 0, 0, 0};
         GLEntry::glVertexAttrib4Nuiv(6, v);
     },
     GenericField<6>,
     {k1, 0, 0, 0}},
    {"glVertexAttrib4Nsv(7, 0, -32768, 32767, 0)",
     [] {
         const GLshort v[4] = {0, -32768, 32767, 0};
         GLEntry::glVertexAttrib4Nsv(7, v);
     },
     GenericField<7>,
     {k65535th, kM1, k1, k65535th}},
    {"glMultiTexCoord1s(GL_TEXTURE3, -7)", [] { GLEntry::glMultiTexCoord1s(glenum::TEXTURE0 + 3, -7); }, TexField<3>,
     Bits({-7, 0, 0, 1})},
    {"glMultiTexCoord2i(2^24 + 1, INT_MAX)",
     [] { GLEntry::glMultiTexCoord2i(glenum::TEXTURE0 + 6, 16777217, 2147483647); }, TexField<6>,
     Bits({16777216.0f, 2147483648.0f, 0, 1})},
    {"glMultiTexCoord3d(0.1, 0, 1e39) after a mode switch",
     [] { GLEntry::glMultiTexCoord3d(glenum::TEXTURE0 + 1, 0.1, 0, 1e39); },
     TexField<1>,
     {Bits(0.1f), 0, 0x7F800000, k1}},
    {"glMultiTexCoord4fv(NaN q)",
     [] {
         // This NaN has its quiet bit clear. A detour through double would normally set the bit
         // and give 0x7FE00001, so the row proves a plain copy.
         const GLfloat v[4] = {-0.0f, 1, 2, FromBits(0x7FA00001)};
         GLEntry::glMultiTexCoord4fv(glenum::TEXTURE0 + 4, v);
     },
     TexField<4>,
     {0x80000000, k1, Bits(2.0f), 0x7FA00001}},
    {"glMultiTexCoord4sv(0, ...) reads four shorts",
     [] {
         // The fifth element guards the range: reading one short too far along would give (1, 0,
         // 1, 99).
         const GLshort v[5] = {0, 1, 0, 1, 99};
         GLEntry::glMultiTexCoord4sv(glenum::TEXTURE0 + 2, v);
     },
     TexField<2>, Bits({0, 1, 0, 1})},
    {"glTexCoord1d(0.1)", [] { GLEntry::glTexCoord1d(0.1); }, TexField<0>, {Bits(0.1f), 0, 0, k1}},
};

TEST_F(SetterTest, ConversionsBitForBit) {
    for (const ConversionRow& r : kConversionRows) {
        // The block is not reset between rows. That is harmless, because each command writes the
        // whole field its row inspects, so the rows may stand in any order.
        r.issue();
        GLfloat* pf = r.field(Current());
        EXPECT_EQ(Bits(pf, static_cast<MUINT32>(r.expected.size())), r.expected) << r.command;
    }
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(SetterTest, AShorterTextureCommandResetsTheComponentsItDoesNotCarry) {
    GLEntry::glMultiTexCoord4f(glenum::TEXTURE0 + 1, 1, 2, 3, 4);
    // The two-component form fills in r = 0 and q = 1; the 3 and 4 stored before must not survive.
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + 1, 5, 6);
    EXPECT_EQ(TexBits(1), Bits({5, 6, 0, 1}));
    EXPECT_EQ(TexBits(0), Bits({0, 0, 0, 1})) << "other units unchanged";
}

TEST_F(SetterTest, EdgeFlagIndexAndFogStoreWhatTheyAreGiven) {
    // The flag is kept as given, not reduced to 0 or 1, both in the block and in the executor's
    // copy.
    GLEntry::glEdgeFlag(2);
    EXPECT_EQ(Current().edgeFlag, 2u);
    EXPECT_EQ(Exec().m_ucEdgeFlag, 2);
    EXPECT_EQ(Exec().m_ucEdgeFlagUsed, 0) << "only GL_FALSE counts";
    const GLboolean ucFalse = 0;
    // The first GL_FALSE raises the marker, and the later glEdgeFlag(1) must leave it raised. The
    // order of these calls is what shows it is sticky.
    GLEntry::glEdgeFlagv(&ucFalse);
    EXPECT_EQ(Current().edgeFlag, 0u);
    EXPECT_EQ(Exec().m_ucEdgeFlagUsed, 1);
    GLEntry::glEdgeFlag(1);
    EXPECT_EQ(Exec().m_ucEdgeFlagUsed, 1) << "never cleared";
    GLEntry::glIndexi(-5);
    EXPECT_EQ(Current().colorIndex, -5) << "no masking to the index width";
    GLEntry::glIndexub(200);
    EXPECT_EQ(Current().colorIndex, 200);
    GLEntry::glFogCoordd(0.1);
    EXPECT_EQ(Bits(Current().fogCoord), Bits(0.1f));
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(SetterTest, PushAndPopSaveTheLeadingBlock) {
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 0.5f);
    // Attribute 15 is the last row of the generic attributes, so its return after Pop shows that
    // the saved part reaches to their end.
    GLEntry::glVertexAttrib4f(15, 1, 2, 3, 4);
    Sink().m_oCurrent.Push();
    GLEntry::glColor3f(1, 0, 0);
    GLEntry::glVertexAttrib4f(15, 5, 6, 7, 8);
    Sink().m_oCurrent.Pop();
    EXPECT_EQ(ColorBits(), Bits({0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(Bits(Current().generic[14], 4), Bits({1, 2, 3, 4}));
    // Push and Pop are balanced by now, so this one finds an empty stack and must leave the
    // restored values alone.
    Sink().m_oCurrent.Pop();  // nothing saved: nothing changes
    EXPECT_EQ(ColorBits(), Bits({0.25f, 0.5f, 0.75f, 0.5f}));
}

}  // namespace
}  // namespace gltest
