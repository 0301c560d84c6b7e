// The image commands beside Mesa through OSMesa: the same client images,
// pixel-store settings and framebuffer contents sent through the driver's
// entry points and Mesa's, the levels read back with glGetTexImage on each
// side and compared byte for byte (padding the pack settings skip included),
// and the error of every call compared through glGetError.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TexPeer.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/glboard/BoardGL.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;
using texpeer::Api;
using texpeer::Enum;

// GL's enumerants as plain numbers, passed unchanged to either side's Api table. The six cube
// faces are consecutive values, which lets a face be written as kCubeX + 3 and lets Binding
// recognise one by its range.
constexpr Enum k1D = 0x0DE0, k2D = 0x0DE1, k3D = 0x806F, kCubeX = 0x8515;
constexpr Enum kRgba = 0x1908, kRgb = 0x1907, kBgra = 0x80E1, kBgr = 0x80E0, kLum = 0x1909, kLumA = 0x190A,
               kAlpha = 0x1906, kRed = 0x1903, kGreen = 0x1904;
constexpr Enum kRgba8 = 0x8058, kRgb8 = 0x8051, kLum8 = 0x8040, kLum8A8 = 0x8045, kAlpha8 = 0x803C, kInt8 = 0x804B,
               kRgb5A1 = 0x8057, kRgba4 = 0x8056, kR5G6B5 = 0x8D62, kLum16 = 0x8042, kRgba16 = 0x805B;
constexpr Enum kAlpha32f = 0x8816, kInt32f = 0x8817, kLum32f = 0x8818, kLumA32f = 0x8819, kRgb16f = 0x881B,
               kAlpha16f = 0x881C, kInt16f = 0x881D, kLum16f = 0x881E, kLumA16f = 0x881F;
constexpr Enum kUbyte = 0x1401, kByte = 0x1400, kUshort = 0x1403, kShort = 0x1402, kUint = 0x1405, kFloat = 0x1406,
               k565 = 0x8363, k4444 = 0x8033, k4444Rev = 0x8365, k5551 = 0x8034, k1555Rev = 0x8366, k8888 = 0x8035,
               k8888Rev = 0x8367, k332 = 0x8032, k2101010Rev = 0x8368;
constexpr Enum kUnpackSwap = 0x0CF0, kUnpackRowLength = 0x0CF2, kUnpackSkipRows = 0x0CF3, kUnpackSkipPixels = 0x0CF4,
               kUnpackAlignment = 0x0CF5, kUnpackImageHeight = 0x806E, kUnpackSkipImages = 0x806D, kPackSwap = 0x0D00,
               kPackRowLength = 0x0D02, kPackSkipRows = 0x0D03, kPackSkipPixels = 0x0D04, kPackAlignment = 0x0D05;
constexpr Enum kScissor = 0x0C11;
constexpr unsigned kColorBit = 0x4000;
// The copy tests derive their source positions from these, so that the copied boxes straddle the
// middle of the window at (32, 24).
constexpr int kW = 64, kH = 48;  // both windows

// The driver's side.
const Api kOurs = {
    [](Enum p, int v) { E::glPixelStorei(p, v); },
    [](Enum t, unsigned n) { E::glBindTexture(t, n); },
    [](int n, const unsigned* names) { E::glDeleteTextures(n, names); },
    [](Enum t, int l, int f, int w, int b, Enum fo, Enum ty, const void* p) {
        // The lambdas fill Api by position, so their order has to follow its members. Enable and
        // Disable near the end take the same parameter; swapped, they would still compile and the
        // scissor test would be set the wrong way round.
        E::glTexImage1D(t, l, f, w, b, fo, ty, p);
    },
    [](Enum t, int l, int f, int w, int h, int b, Enum fo, Enum ty, const void* p) {
        E::glTexImage2D(t, l, f, w, h, b, fo, ty, p);
    },
    [](Enum t, int l, int f, int w, int h, int d, int b, Enum fo, Enum ty, const void* p) {
        E::glTexImage3D(t, l, f, w, h, d, b, fo, ty, p);
    },
    [](Enum t, int l, int x, int w, Enum fo, Enum ty, const void* p) { E::glTexSubImage1D(t, l, x, w, fo, ty, p); },
    [](Enum t, int l, int x, int y, int w, int h, Enum fo, Enum ty, const void* p) {
        E::glTexSubImage2D(t, l, x, y, w, h, fo, ty, p);
    },
    [](Enum t, int l, int x, int y, int z, int w, int h, int d, Enum fo, Enum ty, const void* p) {
        E::glTexSubImage3D(t, l, x, y, z, w, h, d, fo, ty, p);
    },
    [](Enum t, int l, Enum f, int x, int y, int w, int b) { E::glCopyTexImage1D(t, l, f, x, y, w, b); },
    [](Enum t, int l, Enum f, int x, int y, int w, int h, int b) { E::glCopyTexImage2D(t, l, f, x, y, w, h, b); },
    [](Enum t, int l, int xo, int x, int y, int w) { E::glCopyTexSubImage1D(t, l, xo, x, y, w); },
    [](Enum t, int l, int xo, int yo, int x, int y, int w, int h) { E::glCopyTexSubImage2D(t, l, xo, yo, x, y, w, h); },
    [](Enum t, int l, int xo, int yo, int zo, int x, int y, int w, int h) {
        // Three destination offsets come first, then the window position and the size; `zo` picks
        // the slice that is written.
        E::glCopyTexSubImage3D(t, l, xo, yo, zo, x, y, w, h);
    },
    [](Enum t, int l, Enum f, Enum ty, void* p) { E::glGetTexImage(t, l, f, ty, p); },
    [](Enum t, int l, Enum p, int* v) { E::glGetTexLevelParameteriv(t, l, p, v); },
    []() -> Enum { return E::glGetError(); },
    [](float r, float g, float b, float a) { E::glClearColor(r, g, b, a); },
    [](int x, int y, int w, int h) { E::glScissor(x, y, w, h); },
    [](Enum c) { E::glEnable(c); },
    [](Enum c) { E::glDisable(c); },
    [](unsigned m) { E::glClear(m); },
    []() { E::glFinish(); },
};

// Client bytes every case reads from: a fixed pseudo-random stream, so
// every channel of every packed type takes many values.
const std::vector<uint8_t>& Source() {
    // Built on the first call and shared afterwards, so both sides and each test read the same
    // bytes.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> v(64 * 1024);
        // The start value must not be zero, since the shifts and exclusive ors below would then
        // give zero for ever.
        uint32_t x = 0x2545F491u;
        for (uint8_t& b : v) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            // Takes bits 7 to 14 of the state rather than its lowest eight.
            b = uint8_t(x >> 7);
        }
        return v;
    }();
    return bytes;
}

// Float sources hold values in [-0.25, 1.25], so clamping is compared too.
const std::vector<float>& FloatSource() {
    static const std::vector<float> floats = [] {
        std::vector<float> v(16 * 1024);
        // The byte is scrambled by an odd factor, which maps the 256 byte values one to one, and
        // then scaled. Byte 100 gives 700 % 256 = 188 and so -0.25 + 1.5 * 188 / 255 = 0.856; a
        // result of 0 gives -0.25 and one of 255 gives 1.25.
        for (size_t i = 0; i < v.size(); ++i) v[i] = -0.25f + 1.5f * float(Source()[i] * 7 % 256) / 255.0f;
        return v;
    }();
    return floats;
}

// Pixel-store settings for one direction. The defaults are GL's initial values, so an empty {} in
// a table means untouched state. The tables fill it by position: {1, 11, 3, 2} is alignment 1, row
// length 11, three pixels and two rows skipped, and a seventh value of 1 turns byte swapping on.
// Reordering the fields would silently change the meaning of those rows.
struct Store {
    int alignment = 4, rowLength = 0, skipPixels = 0, skipRows = 0, imageHeight = 0, skipImages = 0, swap = 0;
};

// Sets all seven values each time, zeros included, so nothing is left over from an earlier call.
void Unpack(const Api& gl, const Store& s) {
    gl.PixelStorei(kUnpackAlignment, s.alignment);
    gl.PixelStorei(kUnpackRowLength, s.rowLength);
    gl.PixelStorei(kUnpackSkipPixels, s.skipPixels);
    gl.PixelStorei(kUnpackSkipRows, s.skipRows);
    gl.PixelStorei(kUnpackImageHeight, s.imageHeight);
    gl.PixelStorei(kUnpackSkipImages, s.skipImages);
    gl.PixelStorei(kUnpackSwap, s.swap);
}

// Sends five of the seven fields. imageHeight and skipImages have no effect here, and ReadBytes
// does not count them either, so a `pack` entry in a table should leave them at 0.
void Pack(const Api& gl, const Store& s) {
    gl.PixelStorei(kPackAlignment, s.alignment);
    gl.PixelStorei(kPackRowLength, s.rowLength);
    gl.PixelStorei(kPackSkipPixels, s.skipPixels);
    gl.PixelStorei(kPackSkipRows, s.skipRows);
    gl.PixelStorei(kPackSwap, s.swap);
}

// What one side did: the error of every call in order and the bytes of the
// read-back buffer.
struct Outcome {
    // The body appends one entry for each Note, and Both adds a last one after its clean-up. The
    // checks index this list, so entry 0 belongs to the first call noted.
    std::vector<Enum> errors;
    std::vector<uint8_t> bytes;
};

// The driver's context on the simulated board, so that clears reach a
// window surface the copies read from.
class MesaTexImage : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, kW, kH);
        // A fatal assertion inside StartContext leaves that function alone, so the failure has to
        // be tested here before the set-up goes on.
        if (HasFatalFailure()) return;
        // Mesa takes any size; so does the board the comparisons stand for.
        m_ucNonPowerOfTwo = WGLICDLink::Instance().allAdaptersNonPowerOfTwo;
        // The flag sits in a singleton that outlives this test, so its former value is saved first
        // and put back in TearDown. The uploads depend on it: most levels have sizes such as 13 x
        // 7.
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = 1;
        mesa = texpeer::MesaOpen(kW, kH);
        // Skipping keeps the test body from running with a null table. GoogleTest still calls
        // TearDown after this.
        if (mesa == nullptr) GTEST_SKIP() << "no OSMesa context";
    }
    // Undoes SetUp in reverse order: Mesa first, then the flag, and the board's context last.
    void TearDown() override {
        texpeer::MesaClose();
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = m_ucNonPowerOfTwo;
        BoardContextTest::TearDown();
    }

    // Runs `body` on both sides with texture 5 bound to `target` and a
    // fresh read-back buffer of `readBytes` bytes filled with 0xCD.
    std::pair<Outcome, Outcome> Both(Enum target, size_t readBytes,
                                     const std::function<void(const Api&, Outcome&)>& body) {
        std::pair<Outcome, Outcome> out;
        // The driver runs to completion before Mesa starts. The body is called twice with
        // different tables, so it must not keep state from the first run.
        for (int side = 0; side < 2; ++side) {
            const Api& gl = side == 0 ? kOurs : *mesa;
            Outcome& o = side == 0 ? out.first : out.second;
            // Bytes that a read-back does not write keep this value on both sides. Comparing the
            // whole buffer therefore also catches a write into row padding, skipped pixels or the
            // space after the image.
            o.bytes.assign(readBytes, 0xCD);
            // No error is read after the bind; if it fails, the body's first Note picks the error
            // up.
            gl.BindTexture(target, 5);
            body(gl, o);
            const unsigned name = 5;
            // A texture name keeps the target it was first bound to. Deleting it lets the next
            // case bind 5 to another target and start without any levels.
            gl.DeleteTextures(1, &name);
            // Back to GL's defaults, since the next body may upload or read before it sets any
            // pixel store of its own.
            Unpack(gl, Store{});
            Pack(gl, Store{});
            // Collects an error of the clean-up calls, or one the body left unread. Without it
            // that error would turn up in the first Note of the next case.
            o.errors.push_back(gl.GetError());
        }
        return out;
    }

    // Mesa's counterpart of kOurs, obtained from MesaOpen. The fixture never deletes it; TearDown
    // ends its use through MesaClose.
    const Api* mesa = nullptr;
    MUINT8 m_ucNonPowerOfTwo = 0;
};

// Records the error of the call just made.
void Note(const Api& gl, Outcome& o) { o.errors.push_back(gl.GetError()); }

// Text for a failed comparison. It looks at the length the two buffers share, so its last line is
// reached when that part is equal. In the checks below GoogleTest evaluates it just when the
// buffers are unequal.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "first difference at byte " + std::to_string(i) + ": ours " + std::to_string(a[i]) + ", Mesa's " +
                   std::to_string(b[i]);
    return "sizes differ";
}

// Where the two sides differ by design, the row names how; every other row
// is equal byte for byte.
enum class Differs {
    kNo,
    // Channels widened from 5- and 6-bit fields are rounded to nearest here
    // while Mesa replicates their top bits, and signed bytes are mapped to
    // [0, 1] by GL 2.0's conversion rather than Mesa's c / 127: 1 apart.
    kRounding,
    // A 16-bit-per-channel level is stored with 8 bits per channel on the
    // board: each channel reads back as Mesa's 16-bit value rounded to 8
    // bits and widened again (the byte repeated).
    kEightBits,
    // GL_RGB565 is no GL 2.0 internal format: refused with
    // GL_INVALID_VALUE here, taken by Mesa.
    kRefused,
};

// Compares one case's results from both sides. Apart from a refused row, the error lists must be
// equal whatever `how` says; the named differences loosen the byte comparison alone.
void ExpectAlike(const Outcome& ours, const Outcome& theirs, Differs how) {
    if (how == Differs::kRefused) {
        // A fatal check, because the next line indexes the list.
        ASSERT_FALSE(ours.errors.empty());
        EXPECT_EQ(ours.errors[0], 0x501u);
        EXPECT_EQ(theirs.errors[0], 0u);
        // The driver has no level to read back, so the later errors and the bytes cannot match and
        // are not looked at.
        return;
    }
    EXPECT_EQ(ours.errors, theirs.errors);
    // Fatal as well: the loops below run over a's length and index b with it.
    ASSERT_EQ(ours.bytes.size(), theirs.bytes.size());
    const std::vector<uint8_t>& a = ours.bytes;
    const std::vector<uint8_t>& b = theirs.bytes;
    switch (how) {
    case Differs::kNo: EXPECT_TRUE(a == b) << FirstDifference(a, b); break;
    case Differs::kRounding: {
        size_t apart = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_LE(std::abs(int(a[i]) - int(b[i])), 1) << "byte " << i;
            // Counts the bytes that really differ, for the check after the loop.
            apart += a[i] != b[i];
        }
        // The tolerance has to be earned. If each byte matches, the test fails, so that a row does
        // not keep an allowance it no longer uses.
        EXPECT_GT(apart, 0u) << "now equal: the row needs no name";
        break;
    }
    case Differs::kEightBits:
        for (size_t i = 0; i + 1 < a.size(); i += 2) {
            // Puts the two bytes of a channel together low byte first, as a little-endian host
            // stores an unsigned short.
            const unsigned ours16 = a[i] | a[i + 1] << 8, theirs16 = b[i] | b[i + 1] << 8;
            // A real channel of 0xCDCD also lands here, and the check still holds for it: 52685
            // rounds to 205 in 8 bits, and 257 * 205 is 52685 again.
            if (theirs16 == 0xCDCD) {  // the padding after the image
                EXPECT_EQ(ours16, theirs16);
                continue;
            }
            // Adding 32767 before the division rounds to nearest, and multiplying by 257 repeats
            // the byte. Mesa's 0x1234 = 4660 gives 1221067 / 65535 = 18, so 257 * 18 = 0x1212 is
            // expected from the driver.
            EXPECT_EQ(ours16, 257 * ((theirs16 * 255 + 32767) / 65535)) << "channel " << i / 2;
        }
        break;
    case Differs::kRefused: break;
    }
}

// ---- Uploads and read-backs -------------------------------------------------------

struct UploadCase {
    const char* text;
    // For a cube map this is one face, as uploads and reads take it; Binding turns it into the
    // target to bind.
    Enum target;
    Enum internalFormat, format, type;
    // 1-D rows give h and d as 1, and 2-D rows give d as 1, because ReadBytes multiplies by both.
    int w, h, d;
    Store unpack;
    Enum readFormat, readType;
    Store pack;
    // Has to agree with readFormat and readType, as four channels of unsigned shorts make 8.
    // ReadBytes sizes the buffer from it, so too small a value could let glGetTexImage write past
    // the end.
    int bytesPerReadTexel;
    Differs differs = Differs::kNo;
    // Set together with type kFloat, so that the values lie around [0, 1]. The raw bytes of Source
    // taken as floats would include NaNs and huge numbers.
    bool floatSource = false;
};

// Each row names the upload first (target, internal format, client format and type, size, unpack
// settings) and then the read-back (format, type, pack settings, bytes per texel). A new row must
// fit, skips included, into the 64 KB of Source or the 16384 values of FloatSource.
const UploadCase kUploads[] = {
    {"RGBA8 from RGBA bytes", k2D, kRgba8, kRgba, kUbyte, 13, 7, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from BGRA bytes", k2D, kRgba8, kBgra, kUbyte, 9, 5, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 read as BGRA", k2D, kRgba8, kRgba, kUbyte, 9, 5, 1, {}, kBgra, kUbyte, {}, 4},
    {"RGB8 from RGB bytes, alignment 4", k2D, kRgb8, kRgb, kUbyte, 7, 6, 1, {}, kRgb, kUbyte, {}, 3},
    {"RGB8 from BGR bytes, alignment 8", k2D, kRgb8, kBgr, kUbyte, 5, 5, 1, {8}, kRgba, kUbyte, {}, 4},
    {"row length, skip pixels and rows", k2D, kRgba8, kRgba, kUbyte, 6, 5, 1, {1, 11, 3, 2}, kRgba, kUbyte, {}, 4},
    {"packed with row length, skips and alignment 8",
     k2D,
     kRgb8,
     kRgb,
     kUbyte,
     5,
     4,
     1,
     {},
     kRgb,
     kUbyte,
     {8, 9, 2, 1},
     3},
    {"RGBA8 from 8888", k2D, kRgba8, kRgba, k8888, 6, 4, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from 8888 reversed", k2D, kRgba8, kBgra, k8888Rev, 6, 4, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from 8888 swapped", k2D, kRgba8, kRgba, k8888, 6, 4, 1, {4, 0, 0, 0, 0, 0, 1}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from unsigned shorts", k2D, kRgba8, kRgba, kUshort, 5, 3, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from swapped unsigned shorts",
     k2D,
     kRgba8,
     kRgba,
     kUshort,
     5,
     3,
     1,
     {2, 0, 0, 0, 0, 0, 1},
     kRgba,
     kUbyte,
     {},
     4},
    {"RGBA8 from unsigned ints", k2D, kRgba8, kRgba, kUint, 4, 3, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from signed bytes", k2D, kRgba8, kRgba, kByte, 5, 3, 1, {1}, kRgba, kUbyte, {}, 4, Differs::kRounding},
    {"RGBA8 from shorts", k2D, kRgba8, kRgba, kShort, 5, 3, 1, {}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from floats, clamped", k2D, kRgba8, kRgba, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    // The float formats, each base format's channels kept in texels of four
    // halves or floats and the others filled.
    {"RGB16F", k2D, kRgb16f, kRgb, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"alpha 16F", k2D, kAlpha16f, kAlpha, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"alpha 32F from RGBA", k2D, kAlpha32f, kRgba, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"intensity 16F", k2D, kInt16f, kLum, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"intensity 32F as alpha", k2D, kInt32f, kLum, kFloat, 6, 5, 1, {}, kAlpha, kUbyte, {1}, 1, Differs::kNo, true},
    {"luminance 32F from RGBA", k2D, kLum32f, kRgba, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"luminance 16F", k2D, kLum16f, kLum, kFloat, 6, 5, 1, {}, kLum, kUbyte, {1}, 1, Differs::kNo, true},
    {"luminance-alpha 16F", k2D, kLumA16f, kLumA, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"luminance-alpha 32F", k2D, kLumA32f, kLumA, kFloat, 6, 5, 1, {}, kRgba, kUbyte, {}, 4, Differs::kNo, true},
    {"RGBA8 read as unsigned shorts", k2D, kRgba8, kRgba, kUbyte, 4, 3, 1, {}, kRgba, kUshort, {}, 8},
    {"RGBA8 read swapped", k2D, kRgba8, kRgba, kUbyte, 4, 3, 1, {}, kRgba, kUshort, {2, 0, 0, 0, 0, 0, 1}, 8},
    {"RGBA8 read as 8888 reversed", k2D, kRgba8, kRgba, kUbyte, 4, 3, 1, {}, kBgra, k8888Rev, {}, 4},
    {"RGB from 565", k2D, kRgb, kRgb, k565, 7, 3, 1, {2}, kRgba, kUbyte, {}, 4, Differs::kRounding},
    {"RGBA from 4444", k2D, kRgba, kRgba, k4444, 7, 3, 1, {2}, kRgba, kUbyte, {}, 4},
    {"RGBA from 4444 reversed", k2D, kRgba, kRgba, k4444Rev, 7, 3, 1, {2}, kRgba, kUbyte, {}, 4},
    {"RGBA from 5551", k2D, kRgba, kRgba, k5551, 7, 3, 1, {2}, kRgba, kUbyte, {}, 4, Differs::kRounding},
    {"RGBA from 1555 reversed", k2D, kRgba, kBgra, k1555Rev, 7, 3, 1, {2}, kRgba, kUbyte, {}, 4, Differs::kRounding},
    {"RGB from 332", k2D, kRgb, kRgb, k332, 7, 3, 1, {1}, kRgba, kUbyte, {}, 4},
    {"RGBA from 2101010 reversed", k2D, kRgba, kRgba, k2101010Rev, 5, 3, 1, {}, kRgba, kUbyte, {}, 4},
    {"luminance 8", k2D, kLum8, kLum, kUbyte, 9, 5, 1, {1}, kRgba, kUbyte, {}, 4},
    {"luminance 8 read as luminance", k2D, kLum8, kLum, kUbyte, 9, 5, 1, {1}, kLum, kUbyte, {1}, 1},
    {"luminance-alpha 8", k2D, kLum8A8, kLumA, kUbyte, 9, 5, 1, {1}, kRgba, kUbyte, {}, 4},
    {"alpha 8", k2D, kAlpha8, kAlpha, kUbyte, 9, 5, 1, {1}, kRgba, kUbyte, {}, 4},
    {"intensity 8", k2D, kInt8, kLum, kUbyte, 9, 5, 1, {1}, kRgba, kUbyte, {}, 4},
    // Table 6.1's assignments seen through other formats and types.
    {"intensity 8 read as alpha", k2D, kInt8, kLum, kUbyte, 9, 5, 1, {1}, kAlpha, kUbyte, {1}, 1},
    {"intensity 8 read as luminance", k2D, kInt8, kLum, kUbyte, 9, 5, 1, {1}, kLum, kUbyte, {1}, 1},
    {"luminance 8 read as green", k2D, kLum8, kLum, kUbyte, 9, 5, 1, {1}, kGreen, kUbyte, {1}, 1},
    {"luminance-alpha 8 read as luminance-alpha", k2D, kLum8A8, kLumA, kUbyte, 9, 5, 1, {1}, kLumA, kUbyte, {1}, 2},
    {"luminance-alpha 8 read as BGRA", k2D, kLum8A8, kLumA, kUbyte, 5, 3, 1, {}, kBgra, kUbyte, {}, 4},
    {"luminance 16 read as RGBA shorts", k2D, kLum16, kLum, kUshort, 6, 4, 1, {}, kRgba, kUshort, {}, 8},
    {"luminance 8 from RGBA bytes", k2D, kLum8, kRgba, kUbyte, 6, 4, 1, {}, kLum, kUbyte, {1}, 1},
    {"RGBA8 from the red channel", k2D, kRgba8, kRed, kUbyte, 6, 4, 1, {1}, kRgba, kUbyte, {}, 4},
    {"RGBA8 from the green channel", k2D, kRgba8, kGreen, kUbyte, 6, 4, 1, {1}, kRgba, kUbyte, {}, 4},
    {"luminance 16 from unsigned shorts", k2D, kLum16, kLum, kUshort, 6, 4, 1, {}, kLum, kUshort, {}, 2},
    {"RGBA16 from unsigned shorts",
     k2D,
     kRgba16,
     kRgba,
     kUshort,
     5,
     3,
     1,
     {},
     kRgba,
     kUshort,
     {},
     8,
     Differs::kEightBits},
    {"RGB5_A1 from RGBA bytes", k2D, kRgb5A1, kRgba, kUbyte, 5, 3, 1, {}, kRgba, kUbyte, {}, 4, Differs::kRounding},
    {"RGBA4 from RGBA bytes", k2D, kRgba4, kRgba, kUbyte, 5, 3, 1, {}, kRgba, kUbyte, {}, 4},
    {"R5G6B5 from RGB bytes", k2D, kR5G6B5, kRgb, kUbyte, 5, 3, 1, {1}, kRgb, kUbyte, {1}, 3, Differs::kRefused},
    {"1-D RGBA8", k1D, kRgba8, kRgba, kUbyte, 37, 1, 1, {1, 0, 5}, kRgba, kUbyte, {}, 4},
    {"1-D luminance-alpha", k1D, kLum8A8, kLumA, kUbyte, 21, 1, 1, {1}, kLumA, kUbyte, {1}, 2},
    {"3-D RGBA8", k3D, kRgba8, kRgba, kUbyte, 5, 4, 3, {}, kRgba, kUbyte, {}, 4},
    {"3-D with image height and skip images",
     k3D,
     kRgb8,
     kRgb,
     kUbyte,
     4,
     3,
     3,
     {1, 6, 1, 2, 7, 1},
     kRgba,
     kUbyte,
     {},
     4},
    {"cube face", kCubeX + 3, kRgba8, kBgra, kUbyte, 8, 8, 1, {}, kRgba, kUbyte, {}, 4},
};

// Bytes glGetTexImage writes for a w x h x d level under `pack`, with
// room for the skips and the row padding.
size_t ReadBytes(const UploadCase& c) {
    // A row length of 0 means that rows are as wide as the image, as in GL.
    const int rowTexels = c.pack.rowLength > 0 ? c.pack.rowLength : c.w;
    // Rounds the row up to the alignment. Nine RGB texels at alignment 8 take 27 bytes, and (27 +
    // 7) / 8 * 8 = 32.
    const size_t row =
        (size_t(rowTexels) * c.bytesPerReadTexel + c.pack.alignment - 1) / c.pack.alignment * c.pack.alignment;
    // The skipped rows count once, in front of the image. With 32-byte rows, four rows, one
    // skipped row and two skipped RGB pixels this is 32 * 5 + 6 + 64 = 230. The 64 spare bytes
    // should stay 0xCD and show a write that runs past the image.
    return row * (size_t(c.h) * c.d + c.pack.skipRows) + size_t(c.pack.skipPixels) * c.bytesPerReadTexel + 64;
}

// Defines level 0 with the call that suits the number of dimensions. `c.target` chooses the call
// and `target` is what the call receives. Cube faces take the last branch, since GL uploads them
// as 2-D images.
void Define(const Api& gl, const UploadCase& c, Enum target, const void* p) {
    if (c.target == k1D)
        gl.TexImage1D(target, 0, int(c.internalFormat), c.w, 0, c.format, c.type, p);
    else if (c.target == k3D)
        gl.TexImage3D(target, 0, int(c.internalFormat), c.w, c.h, c.d, 0, c.format, c.type, p);
    else
        gl.TexImage2D(target, 0, int(c.internalFormat), c.w, c.h, 0, c.format, c.type, p);
}

// glBindTexture takes the cube map as a whole, while uploads and reads name one face: kCubeX + 3
// becomes 0x8513. Other targets come back unchanged.
Enum Binding(Enum target) { return target >= kCubeX && target < kCubeX + 6 ? 0x8513 : target; }

TEST_F(MesaTexImage, UploadsReadBackAsMesas) {
    for (const UploadCase& c : kUploads) {
        SCOPED_TRACE(c.text);
        // The cast gives both arms of the conditional a common pointer type.
        const void* p = c.floatSource ? static_cast<const void*>(FloatSource().data()) : Source().data();
        auto [ours, theirs] = Both(Binding(c.target), ReadBytes(c), [&](const Api& gl, Outcome& o) {
            // The unpack settings must be in place before the upload, since GL applies them while
            // it reads the client memory. The pack settings further down likewise precede the
            // read.
            Unpack(gl, c.unpack);
            Define(gl, c, c.target, p);
            // Read here, an error belongs to the upload; left until after the read-back, it could
            // not be told from one of glGetTexImage. The kRefused row relies on this being entry
            // 0.
            Note(gl, o);
            Pack(gl, c.pack);
            gl.GetTexImage(c.target, 0, c.readFormat, c.readType, o.bytes.data());
            Note(gl, o);
        });
        ExpectAlike(ours, theirs, c.differs);
    }
}

// A sub-image over a defined level, with its own pixel-store settings; the
// texels around it keep the first image's.
TEST_F(MesaTexImage, SubImagesReadBackAsMesas) {
    struct SubCase {
        const char* text;
        Enum target;
        Enum internalFormat;
        // Offset and size of the box inside the level. Unused dimensions have offset 0 and size 1.
        int x, y, z, w, h, d;
        Enum format, type;
        Store unpack;
        Differs differs = Differs::kNo;
    };
    // The rows mix box formats with other internal formats, so that both the conversion and the
    // placement are compared. Each box has to lie inside the 10 x 8 x 4 level defined below, or
    // the call would fail and leave nothing to compare.
    const SubCase kSubs[] = {
        {"2-D RGBA box", k2D, kRgba8, 3, 2, 0, 5, 4, 1, kRgba, kUbyte, {}},
        {"2-D BGRA box with skips", k2D, kRgba8, 1, 1, 0, 4, 3, 1, kBgra, kUbyte, {1, 9, 2, 1}},
        {"2-D 565 box into RGBA8", k2D, kRgba8, 0, 5, 0, 6, 2, 1, kRgb, k565, {2}, Differs::kRounding},
        {"2-D luminance box into RGBA8", k2D, kRgba8, 6, 0, 0, 3, 6, 1, kLum, kUbyte, {1}},
        {"2-D alpha box into luminance-alpha", k2D, kLum8A8, 2, 2, 0, 4, 4, 1, kAlpha, kUbyte, {1}},
        {"1-D box", k1D, kRgba8, 4, 0, 0, 7, 1, 1, kRgba, kUbyte, {}},
        {"3-D box", k3D, kRgba8, 1, 1, 1, 3, 2, 2, kRgba, kUbyte, {}},
        {"3-D box with image height", k3D, kRgba8, 0, 1, 0, 2, 2, 3, kBgra, kUbyte, {4, 5, 1, 0, 4, 1}},
    };
    const int W = 10, H = 8, D = 4;
    for (const SubCase& s : kSubs) {
        SCOPED_TRACE(s.text);
        // Drops the dimensions the target does not have: a 1-D case reads back 10 texels, a 2-D
        // case 80 and a 3-D case 320.
        const int h = s.target == k1D ? 1 : H, d = s.target == k3D ? D : 1;
        // Exactly the size of the level at four bytes a texel. The read uses the default pack
        // state, which adds no padding to rows of 40 bytes.
        auto [ours, theirs] = Both(s.target, size_t(W) * h * d * 4, [&](const Api& gl, Outcome& o) {
            // The level is filled from 4096 bytes into the stream and the box from its start, so
            // the two hold unrelated texels and a misplaced box shows.
            const uint8_t* base = Source().data() + 4096;
            if (s.target == k1D)
                gl.TexImage1D(s.target, 0, int(s.internalFormat), W, 0, kRgba, kUbyte, base);
            else if (s.target == k3D)
                gl.TexImage3D(s.target, 0, int(s.internalFormat), W, H, D, 0, kRgba, kUbyte, base);
            else
                gl.TexImage2D(s.target, 0, int(s.internalFormat), W, H, 0, kRgba, kUbyte, base);
            Note(gl, o);
            // Set after the first upload, so the row's skips and row length apply to the box
            // alone.
            Unpack(gl, s.unpack);
            if (s.target == k1D)
                gl.TexSubImage1D(s.target, 0, s.x, s.w, s.format, s.type, Source().data());
            else if (s.target == k3D)
                gl.TexSubImage3D(s.target, 0, s.x, s.y, s.z, s.w, s.h, s.d, s.format, s.type, Source().data());
            else
                gl.TexSubImage2D(s.target, 0, s.x, s.y, s.w, s.h, s.format, s.type, Source().data());
            Note(gl, o);
            Unpack(gl, Store{});
            gl.GetTexImage(s.target, 0, kRgba, kUbyte, o.bytes.data());
            Note(gl, o);
        });
        ExpectAlike(ours, theirs, s.differs);
    }
}

// An RGB level defined from RGBA client data reads back with alpha 1, as a
// level without alpha must, though its four-byte texels keep the client's
// alpha in the byte they do not use.
TEST_F(MesaTexImage, RgbLevelsReadAlphaOne) {
    // One sized and one unsized RGB format, as the driver may choose the storage of the second
    // itself.
    for (Enum internalFormat : {kRgb8, Enum(kRgb)}) {
        // 6 x 4 texels of four bytes.
        auto [ours, theirs] = Both(k2D, 6 * 4 * 4, [&](const Api& gl, Outcome& o) {
            gl.TexImage2D(k2D, 0, int(internalFormat), 6, 4, 0, kRgba, kUbyte, Source().data());
            Note(gl, o);
            gl.GetTexImage(k2D, 0, kRgba, kUbyte, o.bytes.data());
            Note(gl, o);
        });
        ExpectAlike(ours, theirs, Differs::kNo);
        // Equality with Mesa has been checked just above. This pins the value itself, so the two
        // sides cannot agree on some other alpha. Alpha is each fourth byte, starting at 3.
        for (size_t i = 3; i < theirs.bytes.size(); i += 4) EXPECT_EQ(theirs.bytes[i], 255);
    }
}

// ---- Copies from the framebuffer ---------------------------------------------------

// Four quarters of the window in four colours both sides store exactly
// (channels of 0, 0x33, 0x66, 0xCC and 0xFF).
void PaintQuarters(const Api& gl) {
    struct Quarter {
        int x, y;
        float r, g, b, a;
    };
    // The components are multiples of 0.2, and 255 / 5 = 51 is a whole number, so 8 bits per
    // channel hold them without a choice of rounding: 0.2 is 51 and 0.8 is 204. No two quarters
    // share a colour, which makes a shifted or flipped copy visible.
    const Quarter kQuarters[] = {{0, 0, 1.0f, 0.2f, 0.0f, 1.0f},
                                 {kW / 2, 0, 0.0f, 0.6f, 0.8f, 1.0f},
                                 {0, kH / 2, 0.4f, 0.4f, 1.0f, 1.0f},
                                 {kW / 2, kH / 2, 0.8f, 1.0f, 0.2f, 1.0f}};
    // glClear fills the whole window unless the scissor test confines it, so this has to be on
    // before the first quarter.
    gl.Enable(kScissor);
    for (const Quarter& q : kQuarters) {
        // Each quarter is 32 x 24. GL counts window rows from the bottom, so the first two entries
        // are the lower ones.
        gl.Scissor(q.x, q.y, kW / 2, kH / 2);
        gl.ClearColor(q.r, q.g, q.b, q.a);
        gl.Clear(kColorBit);
    }
    // Leaves the scissor test off again, as it is in a new context.
    gl.Disable(kScissor);
    gl.Finish();
}

struct CopyCase {
    const char* text;
    Enum target;
    // A std::function rather than a plain pointer, because the sub-image rows capture the grey
    // texels.
    std::function<void(const Api&)> copy;
    // Has to match the level that `copy` creates, which for sub-images is larger than the copied
    // box. The read-back buffer is sized from it.
    int w, h, d;  // the level read back
    Differs differs = Differs::kNo;
};

TEST_F(MesaTexImage, CopiesReadBackAsMesas) {
    // Client texels for the levels that are then partly overwritten. The largest level takes 16 *
    // 16 * 4 = 1024 of the 4096 bytes. No painted colour has a channel of 0x40, so texels the copy
    // leaves alone can be told from copied ones.
    const std::vector<uint8_t> grey(size_t(16) * 16 * 4 * 4, 0x40);
    // The source boxes are placed around the window's centre. The first starts at (27, 21) and is
    // 12 x 8, so it takes five columns left of the centre and seven right of it, three rows below
    // and five above.
    const CopyCase kCopies[] = {
        {"whole 2-D image across the quarters", k2D,
         [](const Api& gl) { gl.CopyTexImage2D(k2D, 0, kRgba8, kW / 2 - 5, kH / 2 - 3, 12, 8, 0); }, 12, 8, 1},
        {"whole 2-D image into RGB8", k2D, [](const Api& gl) { gl.CopyTexImage2D(k2D, 0, kRgb8, 20, 10, 16, 16, 0); },
         16, 16, 1},
        {"whole 2-D image into luminance", k2D,
         [](const Api& gl) { gl.CopyTexImage2D(k2D, 0, kLum8, 28, 20, 8, 8, 0); }, 8, 8, 1},
        {"whole 2-D image into alpha", k2D, [](const Api& gl) { gl.CopyTexImage2D(k2D, 0, kAlpha8, 28, 20, 8, 8, 0); },
         8, 8, 1},
        {"whole 1-D image", k1D, [](const Api& gl) { gl.CopyTexImage1D(k1D, 0, kRgba8, 24, 30, 16, 0); }, 16, 1, 1},
        {"2-D sub-image over a defined level", k2D,
         [&](const Api& gl) {
             gl.TexImage2D(k2D, 0, kRgba8, 16, 16, 0, kRgba, kUbyte, grey.data());
             // Copies 9 x 6 pixels from (28, 22) to texels 3 to 11 across and 5 to 10 up; the rest
             // of the level should stay grey.
             gl.CopyTexSubImage2D(k2D, 0, 3, 5, kW / 2 - 4, kH / 2 - 2, 9, 6);
         },
         16, 16, 1},
        {"1-D sub-image", k1D,
         [&](const Api& gl) {
             gl.TexImage1D(k1D, 0, kRgba8, 16, 0, kRgba, kUbyte, grey.data());
             // Eleven pixels from x = 26 on row 1: six from the lower left quarter and five from
             // the lower right, landing on texels 2 to 12.
             gl.CopyTexSubImage1D(k1D, 0, 2, kW / 2 - 6, 1, 11);
         },
         16, 1, 1},
        {"3-D sub-image into one slice", k3D,
         [&](const Api& gl) {
             gl.TexImage3D(k3D, 0, kRgba8, 8, 8, 2, 0, kRgba, kUbyte, grey.data());
             // Writes into slice 1 at offset (1, 2) and leaves slice 0 grey, so a copy into the
             // wrong slice shows in the read-back.
             gl.CopyTexSubImage3D(k3D, 0, 1, 2, 1, kW / 2 - 3, kH / 2 - 3, 6, 5);
         },
         8, 8, 2},
    };
    for (const CopyCase& c : kCopies) {
        SCOPED_TRACE(c.text);
        auto [ours, theirs] = Both(c.target, size_t(c.w) * c.h * c.d * 4, [&](const Api& gl, Outcome& o) {
            // Painted anew for each case and each side, since the two sides have separate
            // framebuffers.
            PaintQuarters(gl);
            c.copy(gl);
            // Also reports errors of the painting and, in the sub-image rows, of the upload made
            // inside `copy`.
            Note(gl, o);
            gl.GetTexImage(c.target, 0, kRgba, kUbyte, o.bytes.data());
            Note(gl, o);
        });
        ExpectAlike(ours, theirs, c.differs);
    }
}

// ---- Errors --------------------------------------------------------------------------

// Rows with `ours` set differ from Mesa, which follows later GL versions:
// the error recorded here is `ours`, Mesa's is another.
struct ErrorCase {
    const char* text;
    std::function<void(const Api&)> call;
    // Zero means that both sides must report the same error.
    Enum ours = 0;
};

TEST_F(MesaTexImage, ErrorsAreMesas) {
    const std::vector<uint8_t>& src = Source();
    // The rows capture this pointer by value; the bytes behind it belong to Source and last until
    // the program ends.
    const void* p = src.data();
    // Each call runs after a 4 x 4 RGBA8 level 0 has been defined on texture 5. The rows count on
    // it: a box of width 2 at offset 3 reaches column 5 and falls outside, and levels 1 and 2 are
    // undefined.
    const ErrorCase kCases[] = {
        {"a negative level", [p](const Api& gl) { gl.TexImage2D(k2D, -1, kRgba, 1, 1, 0, kRgba, kUbyte, p); }},
        {"a negative width", [p](const Api& gl) { gl.TexImage2D(k2D, 0, kRgba, -1, 1, 0, kRgba, kUbyte, p); }},
        {"border 2", [p](const Api& gl) { gl.TexImage2D(k2D, 0, kRgba, 8, 8, 2, kRgba, kUbyte, p); }},
        {"an unknown type", [p](const Api& gl) { gl.TexImage2D(k2D, 0, kRgba, 4, 4, 0, kRgba, 0x1234, p); }},
        {"an unknown format", [p](const Api& gl) { gl.TexImage2D(k2D, 0, kRgba, 4, 4, 0, 0x1234, kUbyte, p); }},
        {"an unknown internal format",
         [p](const Api& gl) { gl.TexImage2D(k2D, 0, 0x1234, 4, 4, 0, kRgba, kUbyte, p); }},
        {"a packed type of another format",
         [p](const Api& gl) { gl.TexImage2D(k2D, 0, kRgba, 4, 4, 0, kRgba, k565, p); }},
        // GL_STENCIL_INDEX is no format of a texture image: GL_INVALID_ENUM.
        {"stencil data", [p](const Api& gl) { gl.TexImage2D(k2D, 0, kRgba, 4, 4, 0, 0x1901, kUbyte, p); }, 0x500},
        {"colour data into a depth format",
         [p](const Api& gl) { gl.TexImage2D(k2D, 0, 0x81A5, 4, 4, 0, kRgba, kUbyte, p); }},
        {"a 1-D target of glTexImage2D",
         [p](const Api& gl) { gl.TexImage2D(k1D, 0, kRgba, 4, 4, 0, kRgba, kUbyte, p); }},
        {"a 2-D target of glTexImage1D", [p](const Api& gl) { gl.TexImage1D(k2D, 0, kRgba, 4, 0, kRgba, kUbyte, p); }},
        {"a 2-D target of glTexImage3D",
         [p](const Api& gl) { gl.TexImage3D(k2D, 0, kRgba, 4, 4, 4, 0, kRgba, kUbyte, p); }},
        {"a non-square cube face", [p](const Api& gl) { gl.TexImage2D(kCubeX, 0, kRgba, 8, 4, 0, kRgba, kUbyte, p); }},
        {"a sub-image outside the level",
         [p](const Api& gl) { gl.TexSubImage2D(k2D, 0, 3, 0, 2, 2, kRgba, kUbyte, p); }},
        {"a sub-image at a negative offset",
         [p](const Api& gl) { gl.TexSubImage2D(k2D, 0, -1, 0, 1, 1, kRgba, kUbyte, p); }},
        // An undefined level is 0 x 0: any box lies outside it, GL_INVALID_VALUE.
        {"a sub-image of an undefined level",
         [p](const Api& gl) { gl.TexSubImage2D(k2D, 1, 0, 0, 1, 1, kRgba, kUbyte, p); }, 0x501},
        {"a sub-image of an unknown type",
         [p](const Api& gl) { gl.TexSubImage2D(k2D, 0, 0, 0, 1, 1, kRgba, 0x1234, p); }},
        {"a 1-D sub-image of a 2-D target", [p](const Api& gl) { gl.TexSubImage1D(k2D, 0, 0, 1, kRgba, kUbyte, p); }},
        {"a copy at a negative level", [](const Api& gl) { gl.CopyTexImage2D(k2D, -1, kRgba8, 0, 0, 4, 4, 0); }},
        {"a copy of border 2", [](const Api& gl) { gl.CopyTexImage2D(k2D, 0, kRgba8, 0, 0, 4, 4, 2); }},
        {"a copy into internal format 3", [](const Api& gl) { gl.CopyTexImage2D(k2D, 0, 3, 0, 0, 4, 4, 0); }},
        {"a copy on a 3-D target", [](const Api& gl) { gl.CopyTexImage2D(k3D, 0, kRgba8, 0, 0, 4, 4, 0); }},
        {"a sub copy past the level", [](const Api& gl) { gl.CopyTexSubImage2D(k2D, 0, 3, 0, 0, 0, 2, 2); }},
        {"a sub copy of an undefined level", [](const Api& gl) { gl.CopyTexSubImage2D(k2D, 2, 0, 0, 0, 0, 1, 1); },
         0x501},
        {"a 3-D sub copy without a level", [](const Api& gl) { gl.CopyTexSubImage3D(k3D, 0, 0, 0, 0, 0, 0, 1, 1); },
         0x501},
        {"reading a level of an unknown target",
         [](const Api& gl) {
             // Room for the whole 4 x 4 level as RGBA bytes, so a call that is wrongly accepted
             // still writes inside the array.
             uint8_t b[64];
             gl.GetTexImage(0x1234, 0, kRgba, kUbyte, b);
         }},
        {"reading at a negative level",
         [](const Api& gl) {
             uint8_t b[64];
             gl.GetTexImage(k2D, -1, kRgba, kUbyte, b);
         }},
        {"reading with an unknown type",
         [](const Api& gl) {
             uint8_t b[64];
             gl.GetTexImage(k2D, 0, kRgba, 0x1234, b);
         }},
        {"reading with a packed type of another format",
         [](const Api& gl) {
             uint8_t b[64];
             gl.GetTexImage(k2D, 0, kRgba, k565, b);
         }},
        {"reading colour as depth",
         [](const Api& gl) {
             // Sixteen floats would also take exactly 64 bytes.
             uint8_t b[64];
             gl.GetTexImage(k2D, 0, 0x1902, kFloat, b);
         }},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        auto [ours, theirs] = Both(k2D, 16 * 4 * 4, [&](const Api& gl, Outcome& o) {
            // Entry 0 of the error list belongs to this upload and entry 1 to the call under test;
            // the checks below rely on that order.
            gl.TexImage2D(k2D, 0, kRgba8, 4, 4, 0, kRgba, kUbyte, p);
            Note(gl, o);
            c.call(gl);
            Note(gl, o);
            // Default settings and a valid format, so the read should succeed even though the call
            // before it failed.
            gl.GetTexImage(k2D, 0, kRgba, kUbyte, o.bytes.data());  // the level is left alone
            Note(gl, o);
        });
        // Each row has to fail on the driver's side. Without this, a call that both sides accept
        // would pass unnoticed.
        EXPECT_NE(ours.errors[1], 0u);
        if (c.ours != 0) {
            EXPECT_EQ(ours.errors[1], c.ours);
            // The exception has to stay needed: once Mesa reports the same error, this fails and
            // the row can lose its `ours` value.
            EXPECT_NE(theirs.errors[1], c.ours) << "now equal: the row needs no name";
            // The allowed difference has been checked, so Mesa's error takes its place and the
            // whole lists can be compared below. The other entries still have to match.
            ours.errors[1] = theirs.errors[1];
        }
        EXPECT_EQ(ours.errors, theirs.errors);
        // A refused call must not change the level, so the bytes have to be those of the first
        // upload on both sides.
        EXPECT_TRUE(ours.bytes == theirs.bytes) << FirstDifference(ours.bytes, theirs.bytes);
    }
}

}  // namespace
}  // namespace ctxtest
