// Copies from the framebuffer into texture levels: the levels they define,
// the application's pixel-store settings left alone, and the errors in the
// order each command checks them.
#include <functional>

#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

// Issues framebuffer-to-texture copies through the GL entry points and checks what they leave
// behind: level sizes and formats, texels, and the error code. The fixture makes a 32 x 32 window
// current and clears a process-wide flag for the duration of a test. The error tests fill levels
// with one known colour, run a table of calls in sequence on the same context, read the error
// after each call so that a code belongs to its own call, and finally read the texels back to show
// that no refused call wrote to them.
constexpr GLenum k1D = 0x0DE0, k2D = 0x0DE1, k3D = 0x806F, kRect = 0x84F5, kPosX = 0x8515;
constexpr GLenum kRgba = 0x1908, kRgba8 = 0x8058, kUbyte = 0x1401;
constexpr MINT32 kSide = 32;  // the window

// Vectors of this struct are handed to GL as GL_RGBA / GL_UNSIGNED_BYTE memory, so it must stay
// four bytes in this order with no padding.
struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
// The casts print numbers; a byte type would otherwise come out as a character in failure
// messages.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << '{' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << '}';
}

class TexCopyTest : public ContextTest {
protected:
    // The base set-up runs first because m_poContext is used right after it.
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, kSide, kSide));
        // Power-of-two sizes required, as on a board that lacks other sizes.
        m_ucNonPowerOfTwo = WGLICDLink::Instance().allAdaptersNonPowerOfTwo;
        // With the flag at 0 a 6 x 8 copy to the 2D target is expected to fail, while a 6 x 3 copy
        // to the rectangle target is accepted.
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = 0;
    }
    // The flag lives in the shared link instance, not in the context, so without this step its
    // value would carry over into later tests.
    void TearDown() override {
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = m_ucNonPowerOfTwo;
        ContextTest::TearDown();
    }
    // A level's texels as RGBA bytes through glGetTexImage.
    std::vector<Rgba> Texels(GLenum eTarget, GLint iLevel, size_t n) {
        // The filler differs from the colour the tests upload, so a read-back that writes nothing
        // fails the comparison. GL is given no buffer size: n must cover the whole level, 64 for 8
        // x 8.
        std::vector<Rgba> v(n, Rgba{1, 2, 3, 4});
        E::glGetTexImage(eTarget, iLevel, kRgba, kUbyte, v.data());
        return v;
    }
    // A w x h RGBA8 level of one colour.
    void Define2D(GLenum eTarget, GLsizei w, GLsizei h, Rgba c) {
        std::vector<Rgba> v(static_cast<size_t>(w) * h, c);
        E::glTexImage2D(eTarget, 0, kRgba8, w, h, 0, kRgba, kUbyte, v.data());
        // A fatal failure here leaves only this helper; the calling test runs on.
        ASSERT_EQ(Error(), 0u);
    }

    MUINT8 m_ucNonPowerOfTwo = 0;
};

// The whole-image copies define the level they name; the sub-image copies
// keep it. The application's pixel-store settings neither shape the copy nor
// change.
TEST_F(TexCopyTest, CopiesDefineLevelsAndKeepThePixelStore) {
    // These values differ from the GL defaults of 0, 0 and 4, so a copy that reset them instead of
    // restoring them would show in the queries at the end.
    E::glPixelStorei(0x0CF2, 7);  // GL_UNPACK_ROW_LENGTH
    E::glPixelStorei(0x0CF4, 3);  // GL_UNPACK_SKIP_PIXELS
    E::glPixelStorei(0x0D05, 1);  // GL_PACK_ALIGNMENT
    struct Level {
        GLenum target;
        GLint level;
        GLint width, height;
    };
    // Level 1 is defined although this test defines no level 0.
    E::glCopyTexImage2D(k2D, 1, kRgba8, 4, 6, 8, 4, 0);
    // The source starts three columns left of the window, which is no error. Only the size and
    // format are checked afterwards, not the texels.
    E::glCopyTexImage1D(k1D, 0, kRgba8, -3, 5, 16, 0);
    // The face target used next acts on the cube map bound at 0x8513, so the binding has to come
    // first.
    E::glBindTexture(0x8513, 7);
    E::glCopyTexImage2D(kPosX + 2, 0, kRgba8, 20, 1, 4, 4, 0);
    E::glCopyTexImage2D(kRect, 0, kRgba8, 0, 0, 6, 3, 0);
    ASSERT_EQ(Error(), 0u);
    // The box from (2, 1) ends at (6, 4), exactly on the top edge of the 8 x 4 level. The 1D copy
    // after it reads columns 30 to 32, one past the window, again without an error.
    E::glCopyTexSubImage2D(k2D, 1, 2, 1, 0, 0, 4, 3);
    E::glCopyTexSubImage1D(k1D, 0, 5, 30, 31, 3);
    ASSERT_EQ(Error(), 0u);
    // The sizes are read after the sub-image copies, so they also show that those kept the levels
    // as defined. A 1D level reports height 1.
    for (const Level& l :
         {Level{k2D, 1, 8, 4}, Level{k1D, 0, 16, 1}, Level{kPosX + 2, 0, 4, 4}, Level{kRect, 0, 6, 3}}) {
        GLint w = 0, h = 0, f = 0;
        E::glGetTexLevelParameteriv(l.target, l.level, 0x1000, &w);
        E::glGetTexLevelParameteriv(l.target, l.level, 0x1001, &h);
        E::glGetTexLevelParameteriv(l.target, l.level, 0x1003, &f);
        EXPECT_EQ(w, l.width) << std::hex << l.target;
        EXPECT_EQ(h, l.height) << std::hex << l.target;
        EXPECT_EQ(f, static_cast<GLint>(kRgba8)) << std::hex << l.target;
    }
    GLint iRowLength = 0, iSkip = 0, iAlign = 0;
    E::glGetIntegerv(0x0CF2, &iRowLength);
    E::glGetIntegerv(0x0CF4, &iSkip);
    E::glGetIntegerv(0x0D05, &iAlign);
    EXPECT_EQ(iRowLength, 7);
    EXPECT_EQ(iSkip, 3);
    EXPECT_EQ(iAlign, 1);
}

struct ErrorCase {
    const char* text;
    std::function<void()> call;
    GLenum error;
};

TEST_F(TexCopyTest, ErrorsLeaveTheLevelsAlone) {
    const Rgba kOld{5, 6, 7, 8};
    Define2D(k2D, 8, 8, kOld);
    std::vector<Rgba> row(8, kOld);
    E::glTexImage1D(k1D, 0, kRgba8, 8, 0, kRgba, kUbyte, row.data());
    // 0x500 is GL_INVALID_ENUM and 0x501 GL_INVALID_VALUE. The offset cases count against the
    // 8-texel levels above: 5 + 4, 8 + 1 and 7 + 2 all give 9. The last case has both a bad level
    // and a bad target; 0x501 shows that the level is checked first.
    const std::vector<ErrorCase> cases = {
        {"1D on a 2D target", [] { E::glCopyTexImage1D(k2D, 0, kRgba8, 0, 0, 8, 0); }, 0x500},
        {"2D on a 1D target", [] { E::glCopyTexImage2D(k1D, 0, kRgba8, 0, 0, 8, 8, 0); }, 0x500},
        {"2D on a 3D target", [] { E::glCopyTexImage2D(k3D, 0, kRgba8, 0, 0, 8, 8, 0); }, 0x500},
        {"sub 2D on a 1D target", [] { E::glCopyTexSubImage2D(k1D, 0, 0, 0, 0, 0, 1, 1); }, 0x500},
        {"sub 1D on a 2D target", [] { E::glCopyTexSubImage1D(k2D, 0, 0, 0, 0, 1); }, 0x500},
        {"sub 3D on a 2D target", [] { E::glCopyTexSubImage3D(k2D, 0, 0, 0, 0, 0, 0, 1, 1); }, 0x500},
        {"internal format 3", [] { E::glCopyTexImage2D(k2D, 0, 3, 0, 0, 8, 8, 0); }, 0x500},
        {"internal format 4 in 1D", [] { E::glCopyTexImage1D(k1D, 0, 4, 0, 0, 8, 0); }, 0x500},
        {"a non-square face", [] { E::glCopyTexImage2D(kPosX, 0, kRgba8, 0, 0, 8, 4, 0); }, 0x501},
        {"level 15", [] { E::glCopyTexImage2D(k2D, 15, kRgba8, 0, 0, 1, 1, 0); }, 0x501},
        {"a negative level", [] { E::glCopyTexImage1D(k1D, -1, kRgba8, 0, 0, 1, 0); }, 0x501},
        {"a negative width", [] { E::glCopyTexImage2D(k2D, 0, kRgba8, 0, 0, -1, 8, 0); }, 0x501},
        {"border 2", [] { E::glCopyTexImage2D(k2D, 0, kRgba8, 0, 0, 8, 8, 2); }, 0x501},
        {"width not a power of two", [] { E::glCopyTexImage2D(k2D, 0, kRgba8, 0, 0, 6, 8, 0); }, 0x501},
        {"rectangle level 1", [] { E::glCopyTexImage2D(kRect, 1, kRgba8, 0, 0, 6, 8, 0); }, 0x501},
        {"sub level 15", [] { E::glCopyTexSubImage2D(k2D, 15, 0, 0, 0, 0, 1, 1); }, 0x501},
        {"x offset past the level", [] { E::glCopyTexSubImage2D(k2D, 0, 5, 0, 0, 0, 4, 1); }, 0x501},
        {"y offset past the level", [] { E::glCopyTexSubImage2D(k2D, 0, 0, 8, 0, 0, 1, 1); }, 0x501},
        {"a negative offset", [] { E::glCopyTexSubImage2D(k2D, 0, -1, 0, 0, 0, 1, 1); }, 0x501},
        {"1D offset past the level", [] { E::glCopyTexSubImage1D(k1D, 0, 7, 0, 0, 2); }, 0x501},
        {"a negative sub height", [] { E::glCopyTexSubImage2D(k2D, 0, 0, 0, 0, 0, 1, -1); }, 0x501},
        {"no level defined", [] { E::glCopyTexSubImage2D(k2D, 1, 0, 0, 0, 0, 1, 1); }, 0x501},
        {"no 3D level defined", [] { E::glCopyTexSubImage3D(k3D, 0, 0, 0, 0, 0, 0, 1, 1); }, 0x501},
        {"3D level 15 before the target", [] { E::glCopyTexSubImage3D(k2D, 15, 0, 0, 0, 0, 0, 1, 1); }, 0x501},
    };
    // Nothing is redefined between the cases, so damage done by one of them remains visible to the
    // comparison below.
    for (const ErrorCase& c : cases) {
        c.call();
        EXPECT_EQ(Error(), c.error) << c.text;
    }
    for (const Rgba& c : Texels(k2D, 0, 64)) EXPECT_EQ(c, kOld);
    for (const Rgba& c : Texels(k1D, 0, 8)) EXPECT_EQ(c, kOld);
}

// Without a read buffer every copy is refused; the target's and level's
// errors of the image copies come first, the read buffer's first in 3D.
TEST_F(TexCopyTest, NoReadBufferRefusesEveryCopy) {
    const Rgba kOld{5, 6, 7, 8};
    Define2D(k2D, 8, 8, kOld);
    Exec().PixelMode().readBuffer = 0;  // GL_NONE
    // No 1D or 3D level exists here, yet those sub-image copies expect 0x502
    // (GL_INVALID_OPERATION), not the missing level's 0x501. The 1D one has width 0: an empty copy
    // is refused too.
    const std::vector<ErrorCase> cases = {
        {"image 1D", [] { E::glCopyTexImage1D(k1D, 0, kRgba8, 0, 0, 8, 0); }, 0x502},
        {"image 2D", [] { E::glCopyTexImage2D(k2D, 0, kRgba8, 0, 0, 8, 8, 0); }, 0x502},
        {"sub 1D", [] { E::glCopyTexSubImage1D(k1D, 0, 0, 0, 0, 0); }, 0x502},
        {"sub 2D", [] { E::glCopyTexSubImage2D(k2D, 0, 0, 0, 0, 0, 4, 4); }, 0x502},
        {"sub 3D", [] { E::glCopyTexSubImage3D(k3D, 0, 0, 0, 0, 0, 0, 1, 1); }, 0x502},
        {"sub 3D on a bad target", [] { E::glCopyTexSubImage3D(k2D, 0, 0, 0, 0, 0, 0, 1, 1); }, 0x502},
        {"image 2D on a bad target", [] { E::glCopyTexImage2D(k3D, 0, kRgba8, 0, 0, 8, 8, 0); }, 0x500},
        {"image 2D at level 15", [] { E::glCopyTexImage2D(k2D, 15, kRgba8, 0, 0, 8, 8, 0); }, 0x501},
    };
    for (const ErrorCase& c : cases) {
        c.call();
        EXPECT_EQ(Error(), c.error) << c.text;
    }
    for (const Rgba& c : Texels(k2D, 0, 64)) EXPECT_EQ(c, kOld);
}

}  // namespace
}  // namespace ctxtest
