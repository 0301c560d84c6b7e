// The nodes the compile forms write, word for word, for the forms with a
// rule of their own: value counts, transposed matrices, the redundancy
// filter, client-memory copies and images with their unpack settings.
#include "CompileSupport.h"

namespace listtest {
namespace {

using namespace listnode;
constexpr GLenum kCompile = 0x1300, kCompileAndExecute = 0x1301;

// The bits of a float as the word a node stores, so that 1.0f is 0x3F800000. Comparing bits also
// tells 0.0f from -0.0f, which comparing floats would not.
MUINT32 B(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The two words of a double in memory order, which is the order in which they lie in a node.
std::pair<MUINT32, MUINT32> D(GLdouble d) {
    MUINT32 a[2];
    std::memcpy(a, &d, 8);
    return {a[0], a[1]};
}

// A node: its header and the words after the executor id (E first in a
// node with a variable part).
struct Node {
    MUINT32 header;
    // Starts after the header and the executor id. In a node with a variable part the first word
    // is therefore its length E, and the fixed arguments begin at index 1 instead of 0.
    std::vector<MUINT32> words;
    // Compares header and words, which lets a whole vector of nodes be checked with one EXPECT_EQ.
    bool operator==(const Node&) const = default;
};
// Found by the test library through the namespace of Node. Without it a failed comparison would
// print the raw bytes of the struct instead of the words.
void PrintTo(const Node& n, std::ostream* os) {
    *os << std::hex << n.header << "{";
    for (MUINT32 w : n.words) *os << w << " ";
    *os << "}";
}

// A list that does not exist gives the same empty result as a list without nodes, so a test that
// must tell the two apart has to look at the list itself.
std::vector<Node> Nodes(const DisplayList* poList) {
    std::vector<Node> v;
    if (poList == nullptr) return v;
    for (const MUINT32* p = poList->FirstNode(); p != nullptr && p[0] != kEndOfList; p = DisplayList::NextNode(p)) {
        // The link to a next block is storage, not a command. Skipping it keeps the expected nodes
        // independent of where a block happens to end.
        if (p[0] == kNextBlock) continue;
        // The 8 bytes are the header and the executor id. A node of 20 bytes thus has (20 - 8) / 4
        // = 3 words, taken from p + 2 up to p + 5.
        const MUINT32 uiWords = (DisplayList::NodeBytes(p) - 8) / 4;
        v.push_back({p[0], std::vector<MUINT32>(p + 2, p + 2 + uiWords)});
    }
    return v;
}

class CompileFormsTest : public CompileTest {
protected:
    // Each call replaces list 1, and the nodes are copied out, so results of earlier calls stay
    // usable. The nodes are read only after glEndList, when the list has its name.
    std::vector<Node> CompileNodes(const std::function<void()>& calls, GLenum eMode = kCompile) {
        GLEntry::glNewList(1, eMode);
        calls();
        GLEntry::glEndList();
        return Nodes(Named(1));
    }
};

struct FormRow {
    const char* text;
    // The rows use lambdas without captures, which can name only static arrays of the test. That
    // is why the argument arrays below are static.
    std::function<void()> calls;
    std::vector<Node> nodes;
};

// The parameter name decides how many values are read from the caller. Three values are padded
// with a 0 to the four-value node, and a name the compiler does not know takes the scalar node
// with the first value only, so nothing past that value is read.
TEST_F(CompileFormsTest, ValueCountsChooseTheScalarOrTheVectorNode) {
    using namespace GLEntry;
    static const GLfloat f[4] = {0.5f, -1.0f, 2.0f, 8.0f};
    // A float cannot hold 0x7FFFFFFF exactly, so a node that had passed its integers through
    // floats would show a different word.
    static const GLint n[4] = {-7, 0x7FFFFFFF, 3, 4};
    // None of these values fits a float exactly, so both words of each double have to arrive.
    static const GLdouble d[4] = {0.1, 0.2, 0.3, 0.4};
    const FormRow rows[] = {
        {"glLightfv SPOT_DIRECTION: three values and 0",
         [] { glLightfv(0x4001, 0x1204, f); },
         {{HeaderOf(DlOpLightfv), {0x4001, 0x1204, B(0.5f), B(-1.0f), B(2.0f), 0}}}},
        {"glLightfv unknown pname: the scalar node",
         [] { glLightfv(0x4001, 0x1234, f); },
         {{HeaderOf(DlOpLightf), {0x4001, 0x1234, B(0.5f)}}}},
        {"glLightiv DIFFUSE",
         [] { glLightiv(0x4000, 0x1201, n); },
         {{HeaderOf(DlOpLightiv), {0x4000, 0x1201, MUINT32(-7), 0x7FFFFFFF, 3, 4}}}},
        {"glMaterialfv SHININESS",
         [] { glMaterialfv(0x0408, 0x1601, f); },
         {{HeaderOf(DlOpMaterialf), {0x0408, 0x1601, B(0.5f)}}}},
        // Three values and 0, as glLightfv: the indexes are not lost.
        {"glMaterialfv COLOR_INDEXES",
         [] { glMaterialfv(0x0408, 0x1603, f); },
         {{HeaderOf(DlOpMaterialfv), {0x0408, 0x1603, B(0.5f), B(-1.0f), B(2.0f), 0}}}},
        {"glFogiv FOG_COLOR",
         [] { glFogiv(0x0B66, n); },
         {{HeaderOf(DlOpFogiv), {0x0B66, MUINT32(-7), 0x7FFFFFFF, 3, 4}}}},
        {"glFogiv FOG_MODE", [] { glFogiv(0x0B65, n); }, {{HeaderOf(DlOpFogi), {0x0B65, MUINT32(-7)}}}},
        {"glTexGendv OBJECT_PLANE",
         [] { glTexGendv(0x2000, 0x2501, d); },
         {{HeaderOf(DlOpTexGendv),
           {0x2000, 0x2501, D(0.1).first, D(0.1).second, D(0.2).first, D(0.2).second, D(0.3).first, D(0.3).second,
            D(0.4).first, D(0.4).second}}}},
        {"glTexGendv TEXTURE_GEN_MODE",
         [] { glTexGendv(0x2000, 0x2500, d); },
         {{HeaderOf(DlOpTexGend), {0x2000, 0x2500, D(0.1).first, D(0.1).second}}}},
        {"glPointParameterfv SIZE_MIN",
         [] { glPointParameterfv(0x8126, f); },
         {{HeaderOf(DlOpPointParameterf), {0x8126, B(0.5f)}}}},
        {"glPointParameterfv DISTANCE_ATTENUATION",
         [] { glPointParameterfv(0x8129, f); },
         {{HeaderOf(DlOpPointParameterfv), {0x8129, B(0.5f), B(-1.0f), B(2.0f)}}}},
        {"glPointParameteriv reaches the float form",
         [] { glPointParameteriv(0x8126, n); },
         {{HeaderOf(DlOpPointParameterf), {0x8126, B(-7.0f)}}}},
        {"glTexEnvfv COLOR",
         [] { glTexEnvfv(0x2300, 0x2201, f); },
         {{HeaderOf(DlOpTexEnvfv), {0x2300, 0x2201, B(0.5f), B(-1.0f), B(2.0f), B(8.0f)}}}},
        {"glLightModelfv with three values records nothing", [] { glLightModelfv(0x1204, f); }, {}},
    };
    for (const FormRow& r : rows) EXPECT_EQ(CompileNodes(r.calls), r.nodes) << r.text;
    // The unknown name and the glLightModelfv row that records nothing raise no error while the
    // list is compiled.
    EXPECT_EQ(Error(), 0u);
}

TEST_F(CompileFormsTest, PackedWordsFollowThePayloadLayout) {
    using namespace GLEntry;
    // Two shorts share a word, the first in the low half: -1 is 0xFFFF and 2 is 0x0002, which
    // gives 0x0002FFFF. The third, -3, is 0xFFFD, and the unused upper half is 0.
    static const GLshort s3[3] = {-1, 2, -3};
    // E counts its own 4 bytes plus what lies beyond the fixed words. The first enum belongs to
    // the fixed words here, as the row with count 0 shows by still having a word for it, so three
    // enums give 4 + 2 * 4 = 12.
    static const GLenum bufs[3] = {0x8CE0, 0x8CE1, 0x8CE2};
    static const GLuint names[2] = {5, 6};
    static const GLfloat prio[2] = {0.25f, 1.0f};
    // Five names of three bytes are 15 bytes, which are padded with a 0 to 16. E is then 4 + 16 =
    // 20, and the last word 0x000F0E0D shows the padding in its top byte.
    static const GLubyte three[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const FormRow rows[] = {
        {"glColorMask bytes 1 0 1 0", [] { glColorMask(1, 0, 1, 0); }, {{HeaderOf(DlOpColorMask), {0x00010001}}}},
        {"glRasterPos3s: six bytes, the rest 0",
         [] { glRasterPos3sv(s3); },
         {{HeaderOf(DlOpRasterPos3sv), {0x0002FFFF, 0x0000FFFD}}}},
        {"glRasterPos2f and glRasterPos2fv alike",
         [] {
             glRasterPos2f(1.0f, 2.0f);
             // This array is gone before the nodes are read, so the node must hold the two values
             // and not the caller's pointer.
             const GLfloat v[2] = {1.0f, 2.0f};
             glRasterPos2fv(v);
         },
         {{HeaderOf(DlOpRasterPos2fv), {B(1.0f), B(2.0f)}}, {HeaderOf(DlOpRasterPos2fv), {B(1.0f), B(2.0f)}}}},
        {"glLineStipple: the pattern in the low half",
         [] { glLineStipple(3, 0xF0F0); },
         {{HeaderOf(DlOpLineStipple), {3, 0xF0F0}}}},
        {"glDrawBuffers 3: the count and three enums",
         [] { glDrawBuffers(3, bufs); },
         {{HeaderOf(DlOpDrawBuffers), {12, 3, 0x8CE0, 0x8CE1, 0x8CE2}}}},
        {"glDrawBuffers 0: the count only", [] { glDrawBuffers(0, bufs); }, {{HeaderOf(DlOpDrawBuffers), {4, 0, 0}}}},
        {"glCallLists GL_3_BYTES 5: 15 bytes",
         [] { glCallLists(5, 0x1408, three); },
         {{HeaderOf(DlOpCallLists), {20, 5, 0x1408, 0x04030201, 0x08070605, 0x0C0B0A09, 0x000F0E0D}}}},
        {"glPrioritizeTextures 2: names, then priorities",
         [] { glPrioritizeTextures(2, names, prio); },
         {{HeaderOf(DlOpPrioritizeTextures), {20, 2, 5, 6, B(0.25f), B(1.0f)}}}},
        {"glUniform2f: the vector node, count 1",
         [] { glUniform2f(4, 1.0f, 2.0f); },
         {{HeaderOf(DlOpUniform2fv), {12, 4, 1, B(1.0f), B(2.0f)}}}},
        // A negative count copies nothing; the call replays it.
        {"glPixelMapfv -1",
         [] { glPixelMapfv(0x0C72, -1, prio); },
         {{HeaderOf(DlOpPixelMapfv), {4, 0x0C72, MUINT32(-1)}}}},
        {"glCallList 0 records nothing", [] { glCallList(0); }, {}},
    };
    for (const FormRow& r : rows) EXPECT_EQ(CompileNodes(r.calls), r.nodes) << r.text;
}

TEST_F(CompileFormsTest, MapsCopyTheirControlPointsInTheCallersLayout) {
    static GLfloat af[64];
    for (int i = 0; i < 64; ++i) af[i] = static_cast<GLfloat>(i);
    // ustride 3, uorder 4, vstride 12, vorder 4 of GL_MAP2_VERTEX_3: 48 floats.
    std::vector<Node> nodes = CompileNodes([] { GLEntry::glMap2f(0x0DB7, 0, 1, 3, 4, 0, 1, 12, 4, af); });
    ASSERT_EQ(nodes.size(), 1u);
    // One word for E, nine for the arguments of glMap2f other than the points, then the points.
    // The last control point starts at 3 * 12 + 3 * 3 = 45 and has three floats, hence 48.
    ASSERT_EQ(nodes[0].words.size(), 1u + 9 + 48);
    EXPECT_EQ(nodes[0].words[0], 4u + 48 * 4);
    // The last word must be the last float of the last control point, which shows that the gaps
    // and the order of the caller's layout are kept as they are.
    EXPECT_EQ(nodes[0].words[1 + 9 + 47], B(47.0f));
    // An order the command refuses reads nothing.
    nodes = CompileNodes([] { GLEntry::glMap1f(0x0D97, 0, 1, 3, 9, af); });
    ASSERT_EQ(nodes.size(), 1u);
    // The node is still recorded, with E and the five plain arguments, so that the command can
    // refuse the order when the list runs. Only the copy of the points is left out.
    EXPECT_EQ(nodes[0].words.size(), 1u + 5);
}

TEST_F(CompileFormsTest, TransposedMatricesAreRecordedTransposed) {
    GLfloat af[16];
    GLdouble ad[16];
    for (int i = 0; i < 16; ++i) {
        af[i] = static_cast<GLfloat>(i);
        ad[i] = 1.0 + i / 3.0;  // needs double precision
    }
    std::vector<Node> nodes = CompileNodes([&] {
        GLEntry::glLoadTransposeMatrixf(af);
        GLEntry::glMultTransposeMatrixd(ad);
    });
    ASSERT_EQ(nodes.size(), 2u);
    // There is no node of its own for a transposed matrix: the values are turned while compiling
    // and the ordinary load and multiply nodes are written.
    EXPECT_EQ(nodes[0].header, HeaderOf(DlOpLoadMatrixf));
    EXPECT_EQ(nodes[1].header, HeaderOf(DlOpMultMatrixd));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // With i = 0 and j = 1, word 1 must be af[4], which is 4. The node has a fixed size,
            // so there is no E and the matrix begins at word 0.
            EXPECT_EQ(nodes[0].words[4 * i + j], B(af[4 * j + i]));
            GLdouble dValue;
            // Each element takes two words, so element k starts at word 2 * k. The copy is needed
            // because the words are aligned to four bytes only.
            std::memcpy(&dValue, &nodes[1].words[2 * (4 * i + j)], 8);
            // The node has the width of doubles, but its values have been rounded to float on the
            // way. Comparing with the unrounded ad would fail for thirds such as 1 + 1 / 3.
            EXPECT_EQ(dValue, static_cast<GLdouble>(static_cast<GLfloat>(ad[4 * j + i]))) << "single precision";
        }
    }
}

// The node counts of the redundancy filter.
TEST_F(CompileFormsTest, RedundantStateIsDroppedUntilTheCacheIsReset) {
    using namespace GLEntry;
    struct Row {
        const char* text;
        std::function<void()> calls;
        // The number of nodes the calls leave, other commands included: a width, a list call and a
        // width that is not dropped make 3.
        size_t nodes;
    };
    const Row rows[] = {
        {"two widths of 2",
         [] {
             glLineWidth(2);
             glLineWidth(2);
         },
         1},
        {"width, call, width",
         [] {
             glLineWidth(2);
             // The called list may set another width when it runs, so what the compiler remembers
             // is no longer certain and the second width has to be recorded.
             glCallList(9);
             glLineWidth(2);
         },
         3},
        {"width, glCallLists, width",
         [] {
             glLineWidth(2);
             glCallLists(1, 0x1401, "\x09");
             glLineWidth(2);
         },
         3},
        {"cull face enabled twice",
         [] {
             glEnable(0x0B44);
             glEnable(0x0B44);
         },
         1},
        {"enable, disable, enable",
         [] {
             glEnable(0x0B44);
             // The filter compares with the last state only. A value seen earlier in the list is
             // recorded again once another one has come between.
             glDisable(0x0B44);
             glEnable(0x0B44);
         },
         3},
        {"polygon stipple enabled twice",
         [] {
             // This capability is not filtered, unlike the one in the rows above, so both calls
             // leave a node.
             glEnable(0x0B42);
             glEnable(0x0B42);
         },
         2},
        {"wrap S repeat twice",
         [] {
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
         },
         1},
        {"repeat, clamp, repeat",
         [] {
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
             glTexParameterf(0x0DE1, 0x2802, 0x2900);
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
         },
         3},
        {"glTexParameteri between",
         [] {
             glTexParameterf(0x0DE1, 0x2803, 0x2901);
             // Even a glTexParameteri for another parameter name clears the remembered wrap mode,
             // so the same value is recorded a second time.
             glTexParameteri(0x0DE1, 0x2801, 0x2600);
             glTexParameterf(0x0DE1, 0x2803, 0x2901);
         },
         3},
        // Another texture or unit may have other wrap modes.
        {"glBindTexture between",
         [] {
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
             glBindTexture(0x0DE1, 3);
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
         },
         3},
        {"glActiveTexture between",
         [] {
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
             glActiveTexture(0x84C1);
             glTexParameterf(0x0DE1, 0x2802, 0x2901);
         },
         3},
        {"GL_TEXTURE_1D always",
         [] {
             // Wrap modes are remembered for the target of the rows above and not for this one, so
             // a repeated value stays.
             glTexParameterf(0x0DE0, 0x2802, 0x2901);
             glTexParameterf(0x0DE0, 0x2802, 0x2901);
         },
         2},
        {"glPopAttrib resets",
         [] {
             glLineWidth(2);
             glPopAttrib();
             glLineWidth(2);
         },
         3},
        {"glPushAttrib does not",
         [] {
             glLineWidth(2);
             // Saving the state changes none of it, so the remembered width still holds. The two
             // nodes are the first width and the push.
             glPushAttrib(4);
             glLineWidth(2);
         },
         2},
        {"a NaN wrap value is 0",
         [] {
             // A NaN is unequal even to itself. Since it is turned into 0 before the comparison,
             // the 0.0f that follows counts as the same value and is dropped.
             glTexParameterf(0x0DE1, 0x2802, NAN);
             glTexParameterf(0x0DE1, 0x2802, 0.0f);
         },
         1},
    };
    for (const Row& r : rows) EXPECT_EQ(CompileNodes(r.calls).size(), r.nodes) << r.text;
    // A list starts with an empty cache.
    EXPECT_EQ(CompileNodes([] { glLineWidth(2); }).size(), 1u);
}

TEST_F(CompileFormsTest, ADroppedCommandDoesNotRunInCompileAndExecute) {
    // Compiled only, so the width of the context does not become 3. The next line then sets it to
    // 1, a value that neither list contains.
    CompileNodes([] { GLEntry::glLineWidth(3); });
    GLEntry::glLineWidth(1);
    CompileNodes(
        [] {
            GLEntry::glLineWidth(2);
            GLEntry::glLineWidth(5);
            GLEntry::glLineWidth(5);
        },
        kCompileAndExecute);
    GLfloat f = 0;
    GLEntry::glGetFloatv(0x0B21, &f);
    // The widths 2 and 5 run as they are recorded, which leaves 5 current. The repeated 5 is equal
    // to the remembered one and leaves no node, hence the two headers below.
    EXPECT_EQ(f, 5.0f);
    EXPECT_EQ(Headers(Named(1)).size(), 2u);
}

TEST_F(CompileFormsTest, ImagesCopyTheirBytesAndTheUnpackSettings) {
    static MUINT8 aucImage[128];  // a whole stipple
    // The values wrap past 0xFF from index 96 on, but 128 consecutive bytes are all different, so
    // a copy that starts at the wrong place cannot match.
    for (int i = 0; i < 128; ++i) aucImage[i] = static_cast<MUINT8>(0xA0 + i);
    const MUINT32 kDefaultUnpack[7] = {0, 0, 0, 0, 0, 0, 4};
    // Checks a node laid out as E, the fixed words, a byte count, that many image bytes and then
    // the seven unpack words. A failed ASSERT leaves only this lambda, so the later images are
    // still checked.
    auto check = [&](const char* text, const std::vector<Node>& nodes, DisplayListOpcode op, MUINT32 uiBytes,
                     const MUINT8* pucData, const MUINT32* puiUnpack) {
        ASSERT_EQ(nodes.size(), 1u) << text;
        const Node& n = nodes[0];
        EXPECT_EQ(n.header, HeaderOf(op)) << text;
        // The 1 steps over E, and the opcode's fixed words follow it. The rest is read through a
        // byte pointer because an image need not end on a word boundary.
        const MUINT8* puc = reinterpret_cast<const MUINT8*>(n.words.data() + 1 + kFixedWords[op]);
        MUINT32 uiCount;
        std::memcpy(&uiCount, puc, 4);
        EXPECT_EQ(uiCount, uiBytes) << text;
        // The 32 bytes are the 4 of the count and the 28 of the seven unpack words, which are part
        // of the variable length along with the image.
        EXPECT_EQ(n.words[0], ExtraLength(uiBytes + 32)) << text;
        if (pucData != nullptr) {
            EXPECT_EQ(std::memcmp(puc + 4, pucData, uiBytes), 0) << text;
        }
        // The settings follow the last image byte without padding. After an image of 21 bytes they
        // start 25 bytes behind the count's first byte, so they cannot be read as aligned words.
        EXPECT_EQ(std::memcmp(puc + 4 + uiBytes, puiUnpack, 28), 0) << text << ": the unpack words, unaligned";
    };
    // 3 x 2 RGB bytes under alignment 4: a padded 12-byte row and 9 bytes.
    check("glTexImage2D 3x2 RGB",
          CompileNodes([] { GLEntry::glTexImage2D(0x0DE1, 0, 0x1907, 3, 2, 0, 0x1907, 0x1401, aucImage); }),
          DlOpTexImage2D, 21, aucImage, kDefaultUnpack);
    // A null image is recorded with a byte count of 0 and its unpack words, so the node keeps the
    // same layout as one with data.
    check("glTexImage2D without data",
          CompileNodes([] { GLEntry::glTexImage2D(0x0DE1, 0, 0x1907, 3, 2, 0, 0x1907, 0x1401, nullptr); }),
          DlOpTexImage2D, 0, nullptr, kDefaultUnpack);
    check("5_6_5 counts two bytes a pixel",
          CompileNodes([] { GLEntry::glTexSubImage1D(0x0DE0, 0, 0, 5, 0x1907, 0x8363, aucImage); }), DlOpTexSubImage1D,
          10, aucImage, kDefaultUnpack);
    // GL_DEPTH_STENCIL with GL_UNSIGNED_INT_24_8: one 4-byte element a pixel.
    check("2x2 depth-stencil",
          CompileNodes([] { GLEntry::glTexImage2D(0x0DE1, 0, 0x84F9, 2, 2, 0, 0x84F9, 0x84FA, aucImage); }),
          DlOpTexImage2D, 16, aucImage, kDefaultUnpack);
    // GL_DOUBLE and GL_DOUBLE-sized enums are no pixel types: the command
    // is refused when it runs, and nothing of the caller's image is read
    // (counted by 8-byte components, a 4 x 4 RGBA image would be 512 bytes,
    // past the caller's 128).
    check("glTexImage2D of doubles reads nothing",
          CompileNodes([] { GLEntry::glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x140A, aucImage); }),
          DlOpTexImage2D, 0, nullptr, kDefaultUnpack);
    check("glTexImage3D of doubles reads nothing",
          CompileNodes([] { GLEntry::glTexImage3D(0x806F, 0, 0x1908, 4, 4, 2, 0, 0x1908, 0x140A, aucImage); }),
          DlOpTexImage3D, 0, nullptr, kDefaultUnpack);
    check("glDrawPixels of an unknown type reads nothing",
          CompileNodes([] { GLEntry::glDrawPixels(4, 4, 0x1908, 0x1409, aucImage); }), DlOpDrawPixels, 0, nullptr,
          kDefaultUnpack);
    check("a stipple of 128 bytes", CompileNodes([] { GLEntry::glPolygonStipple(aucImage); }), DlOpPolygonStipple, 128,
          nullptr, kDefaultUnpack);
    static const MUINT8 aucZero[128] = {};
    check("an all-zero stipple is recorded too", CompileNodes([] { GLEntry::glPolygonStipple(aucZero); }),
          DlOpPolygonStipple, 128, aucZero, kDefaultUnpack);
    // These settings take effect at once and stay for the rest of the test, so every check against
    // kDefaultUnpack has to come before this point.
    GLEntry::glPixelStorei(0x0CF5, 1);
    GLEntry::glPixelStorei(0x0CF2, 7);
    GLEntry::glPixelStorei(0x0CF1, 1);
    // The row length 7 is the fourth word and the alignment 1 the last. The remaining changed
    // setting shows in the first word.
    const MUINT32 kChanged[7] = {0x100, 0, 0, 7, 0, 0, 1};
    // Two rows advance by 7 bytes each, and the last counts only its 2 pixels, which gives 16
    // bytes and not 3 * 7 = 21.
    check("glDrawPixels under alignment 1, row length 7",
          CompileNodes([] { GLEntry::glDrawPixels(2, 3, 0x1909, 0x1401, aucImage); }), DlOpDrawPixels, 7 * 2 + 2,
          aucImage, kChanged);
    // The row length of 7 pixels makes the first row advance by one byte, while the last row still
    // needs two bytes for its 9 pixels.
    check("glBitmap 9x2 rows of 7 pixels at alignment 1",
          CompileNodes([] { GLEntry::glBitmap(9, 2, 0, 0, 1, 1, aucImage); }), DlOpBitmap, 1 + 2, aucImage, kChanged);
    // A proxy is run and not recorded; a 3D image is recorded.
    EXPECT_TRUE(
        CompileNodes([] { GLEntry::glTexImage2D(0x8064, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, aucImage); }).empty());
    // The list compiled for the proxy has replaced the previous one and holds no node.
    EXPECT_EQ(Headers(Named(1)).size(), 0u);
    EXPECT_EQ(
        CompileNodes([] { GLEntry::glTexImage3D(0x806F, 0, 0x1908, 1, 1, 2, 0, 0x1908, 0x1401, aucImage); })[0].header,
        HeaderOf(DlOpTexImage3D));
}

// An allocator that refuses every block while it is installed.
class RefusingAllocator : public IAllocator {
public:
    explicit RefusingAllocator(IAllocator* poReal) : real(poReal) {}
    void* Alloc(MUINT32) override { return nullptr; }
    // Blocks handed back while this allocator is installed came from the real one, so they must
    // return to it.
    void Free(void* pv) override { real->Free(pv); }
    IAllocator* real;
};

TEST_F(CompileFormsTest, ANodeWithoutStorageIsAnOutOfMemoryErrorAndTheListGoesOn) {
    static GLint ai[20000] = {};
    GLEntry::glNewList(1, kCompile);
    GLEntry::glTranslatef(1, 0, 0);
    // The refusing allocator lives on this function's stack and fails every request, so the saved
    // one has to be back before the list needs another block and before the test ends.
    IAllocator* poSaved = g_poAllocator;
    RefusingAllocator oRefusing(poSaved);
    g_poAllocator = &oRefusing;
    GLEntry::glCallLists(20000, 0x1404, ai);  // needs a block of its own
    g_poAllocator = poSaved;
    EXPECT_EQ(Error(), 0x505u);
    GLEntry::glTranslatef(0, 1, 0);
    GLEntry::glEndList();
    // The refused command leaves no partial node: the translation before it and the one after it
    // are neighbours.
    EXPECT_EQ(Headers(Named(1)), (std::vector<MUINT32>{HeaderOf(DlOpTranslatef), HeaderOf(DlOpTranslatef)}));
    // A size beyond any block is refused the same way.
    GLEntry::glNewList(2, kCompile);
    // The real allocator is back, so the size alone causes the refusal: 0x7FFFFFFF names of 4
    // bytes are just under 2^33 bytes. The array has only 20000 entries, so the refusal must come
    // before the copy.
    GLEntry::glCallLists(0x7FFFFFFF, 0x1404, ai);
    EXPECT_EQ(Error(), 0x505u);
    GLEntry::glEndList();
    EXPECT_TRUE(Headers(Named(2)).empty());
}

// Image sizes the unpack settings make too large for a node, counted in 64
// bits: each records GL_OUT_OF_MEMORY and nothing else, reads nothing of the
// client's 16 bytes, and the list goes on.
TEST_F(CompileFormsTest, AnImageTooLargeForANodeIsAnOutOfMemoryError) {
    static GLubyte aucClient[16];
    constexpr GLint k2p30 = 1 << 30, kMax = 0x7FFFFFFF;
    struct Row {
        const char* text;
        // Every row sets all five values, even those that are 0, because pixel store settings
        // outlast a list and would otherwise carry over from the row before.
        GLint rowLength, skipRows, skipPixels, imageHeight, skipImages;
        std::function<void()> image;
    };
    const Row rows[] = {
        // RGBA bytes: one 2^32-byte row skipped, then 3 pixels: 2^32 + 12.
        {"2^32 + 12 bytes", k2p30, 1, 0, 0, 0,
         [] { GLEntry::glTexImage2D(0x0DE1, 0, 0x1908, 3, 1, 0, 0x1908, 0x1401, aucClient); }},
        // RGBA floats: (2^30 - 1) rows of 2^34 bytes, then 2^30 - 1 pixels
        // of 16: 2^64 - 16, which a 64-bit sum with the node's 32 bytes of
        // count and settings carries round to 16.
        {"2^64 - 16 bytes", k2p30, k2p30 - 1, k2p30 - 2, 0, 0,
         [] { GLEntry::glTexImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1406, aucClient); }},
        {"more than 64 bits hold", kMax, kMax, kMax, kMax, kMax,
         [] { GLEntry::glTexSubImage3D(0x806F, 0, 0, 0, 0, 1, 1, 1, 0x1908, 0x1406, aucClient); }},
        {"a bitmap of 2^31 - 1 rows of 2^28 bytes", kMax, kMax, 0, 0, 0,
         [] { GLEntry::glBitmap(8, 1, 0, 0, 0, 0, aucClient); }},
    };
    for (const Row& r : rows) {
        GLEntry::glPixelStorei(0x0CF2, r.rowLength);
        GLEntry::glPixelStorei(0x0CF3, r.skipRows);
        GLEntry::glPixelStorei(0x0CF4, r.skipPixels);
        GLEntry::glPixelStorei(0x806E, r.imageHeight);
        GLEntry::glPixelStorei(0x806D, r.skipImages);
        GLEntry::glNewList(1, kCompile);
        r.image();
        // Read while the list is still open, so the error comes from recording the image and not
        // from closing the list. The translation that follows shows that the list still takes
        // commands.
        EXPECT_EQ(Error(), 0x505u) << r.text;
        GLEntry::glTranslatef(1, 0, 0);
        GLEntry::glEndList();
        EXPECT_EQ(Headers(Named(1)), std::vector<MUINT32>{HeaderOf(DlOpTranslatef)}) << r.text;
    }
}

// Array draws inside a list record the values the arrays hold now.
TEST_F(CompileFormsTest, ArrayDrawsRecordTheContextsArrays) {
    static const GLfloat af[6] = {1, 2, 3, 4, 5, 6};
    GLEntry::glVertexPointer(2, 0x1406, 0, af);
    GLEntry::glEnableClientState(0x8074);
    // The draw leaves no node of its own. It is written out as glBegin, one vertex node for each
    // array element and glEnd, and the two-component positions get a 0 as their third value.
    const std::vector<Node> nodes = CompileNodes([] { GLEntry::glDrawArrays(0x0004, 0, 3); });
    EXPECT_EQ(nodes, (std::vector<Node>{{HeaderOf(DlOpBegin), {0x0004}},
                                        {HeaderOf(DlOpVertex3fv), {B(1), B(2), 0}},
                                        {HeaderOf(DlOpVertex3fv), {B(3), B(4), 0}},
                                        {HeaderOf(DlOpVertex3fv), {B(5), B(6), 0}},
                                        {HeaderOf(DlOpEnd), {}}}));
}

// A colour an array command records between two equal glColor calls makes
// the second one recorded too: the called list leaves that colour current.
TEST_F(CompileFormsTest, AColourFromTheArraysClearsTheColourCache) {
    static const GLfloat afPositions[2] = {0, 0}, afGreen[3] = {0, 1, 0};
    GLEntry::glVertexPointer(2, 0x1406, 0, afPositions);
    GLEntry::glColorPointer(3, 0x1406, 0, afGreen);
    GLEntry::glEnableClientState(0x8074);
    GLEntry::glEnableClientState(0x8076);
    struct Row {
        const char* text;
        std::function<void()> arrays;
    };
    const Row rows[] = {
        {"glArrayElement",
         [] {
             GLEntry::glBegin(0x0000);
             GLEntry::glArrayElement(0);
             GLEntry::glEnd();
         }},
        {"glDrawArrays", [] { GLEntry::glDrawArrays(0x0000, 0, 1); }},
    };
    for (const Row& r : rows) {
        GLEntry::glNewList(1, kCompile);
        GLEntry::glColor3f(1, 0, 0);
        r.arrays();
        // Equal to the first glColor3f, but the array's green has been recorded in between. If the
        // compiler still remembered red it would drop this call, and the list would end with green
        // current.
        GLEntry::glColor3f(1, 0, 0);
        GLEntry::glEndList();
        const std::vector<MUINT32> headers = Headers(Named(1));
        ASSERT_FALSE(headers.empty()) << r.text;
        // Looks only at the last node, since the two ways of drawing need not leave the same
        // number of nodes before it.
        EXPECT_EQ(headers.back(), HeaderOf(DlOpColor3fv)) << r.text;
        // Blue is in neither the list nor the array, so red after the call can only come from the
        // list's last node. A dropped node would show as green, 0 1 0 1.
        GLEntry::glColor3f(0, 0, 1);
        GLEntry::glCallList(1);
        GLfloat af[4];
        GLEntry::glGetFloatv(0x0B00, af);  // GL_CURRENT_COLOR
        EXPECT_EQ(std::vector<GLfloat>(af, af + 4), (std::vector<GLfloat>{1, 0, 0, 1})) << r.text;
    }
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace listtest
