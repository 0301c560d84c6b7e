// The choice of stored formats: normalised sized formats, their codes by
// client byte order, and the refusals by capability and target.
#include <gtest/gtest.h>

#include "Common/ICD/GL/Texture/TexelFormats.h"

namespace {

// A table of requests drives ChooseTexelFormat, each row giving an internal format, a capability
// set, a target and a client byte order with the format and code expected, or the GL error. The
// rows run against two descriptor lists, one built with the DXT entries and one without, picked by
// the row's own capability bit. A second test pins the lists' order and size, which lookups by
// index depend on, and the mapping from sized formats to codes.
constexpr GLenum k2D = 0x0DE1, k1D = 0x0DE0, k3D = 0x806F, kRect = 0x84F5, kCube = 0x8513, kProxy2D = 0x8064,
                 kProxy3D = 0x8070;
constexpr GLenum kRGB = 0x1907, kRGBA = 0x1908, kBGR = 0x80E0, kBGRA = 0x80E1;
// GL_INVALID_VALUE and GL_INVALID_OPERATION, the two errors that refused rows expect.
constexpr GLenum kValue = 0x501, kOperation = 0x502;

// Capability sets by name.
enum Caps : MUINT32 { None = 0, Bits16 = 1, TenBit = 2, Dxt = 4, Float = 8, Packed = 16 };

// Unpacks a row's bit set into the capability fields: Dxt | Float turns on two of them, None
// leaves all five off.
TexelFormatCaps CapsOf(MUINT32 c) {
    TexelFormatCaps caps;
    caps.sixteenBit = c & Bits16;
    caps.tenBit = c & TenBit;
    caps.dxt = c & Dxt;
    caps.floatTextures = c & Float;
    caps.packedLuminance = c & Packed;
    return caps;
}

// The kept field decides how code is read: with 0 it is the expected GL error, otherwise the code
// of the chosen descriptor. An error put in a row with a nonzero kept would be compared with a
// descriptor code.
struct ChoiceCase {
    const char* name;
    GLenum requested;
    MUINT32 caps;
    GLenum target;
    GLenum client;
    GLenum kept;   // 0: refused
    MUINT32 code;  // or the error when refused
};

// Requests 3 and 4 are the old component counts, standing for RGB and RGBA. Client order can
// change the code but not the kept format: RGBA8 gives 21 for BGRA pixels and 31 for RGBA. The
// generic compressed formats fall back to an uncompressed one where DXT cannot be used, as 0x84ED
// on 1D becomes RGB8, while a specific one such as 0x83F1 is refused there.
const ChoiceCase kCases[] = {
    {"RGB in a 16-bit context", kRGB, Bits16, k2D, kRGB, 0x8050, 23},
    {"RGB in a 32-bit context", kRGB, None, k2D, kRGB, 0x8051, 32},
    {"RGB with BGR pixels", 3, None, k2D, kBGR, 0x8051, 22},
    {"RGBA in a 16-bit context", 4, Bits16, k2D, kRGBA, 0x8056, 26},
    {"RGBA8 with BGRA pixels", 0x8058, None, k2D, kBGRA, 0x8058, 21},
    {"RGBA8 with RGBA pixels", 0x8058, None, k2D, kRGBA, 0x8058, 31},
    {"RGBA8 with BGR pixels", 0x8058, None, k2D, kBGR, 0x8058, 31},
    {"RGB8 with BGRA pixels", 0x8051, None, k2D, kBGRA, 0x8051, 32},
    {"RGB16 to RGB8", 0x8054, Bits16, k2D, kRGB, 0x8051, 32},
    {"R3G3B2 to RGB5", 0x2A10, None, k2D, kRGB, 0x8050, 23},
    {"RGBA2 to RGBA4", 0x8055, None, k2D, kRGBA, 0x8056, 26},
    {"RGB5_A1", 0x8057, None, k2D, kRGBA, 0x8057, 25},
    {"RGB10_A2 without 10-bit", 0x8059, None, k2D, kRGBA, 0x8058, 31},
    {"RGB10_A2 with 10-bit, BGRA", 0x8059, TenBit, k2D, kBGRA, 0x8059, 40},
    {"RGB10 with 10-bit", 0x8052, TenBit, k2D, kRGB, 0x8052, 43},
    {"RGB10 without 10-bit", 0x8052, None, k2D, kBGR, 0x8051, 22},
    {"LUMINANCE12 to L8", 0x8041, None, k2D, kRGB, 0x8040, 50},
    {"L8 packed", 0x8040, Packed, k3D, kRGB, 0x8040, 54},
    {"L16 packed", 0x8042, Packed, k3D, kRGB, 0x8042, 55},
    {"L16", 0x8042, None, k2D, kRGB, 0x8042, 53},
    {"compressed intensity to I8", 0x84EC, None, k2D, kRGB, 0x804B, 90},
    {"INTENSITY16 to I8", 0x804D, None, k2D, kRGB, 0x804B, 90},
    {"compressed alpha to A8", 0x84E9, None, k2D, kRGB, 0x803C, 28},
    {"compressed RGB without DXT", 0x84ED, None, k2D, kRGB, 0x8051, 32},
    {"compressed RGB on 1D", 0x84ED, Dxt, k1D, kRGBA, 0x8051, 32},
    {"compressed RGB with DXT", 0x84ED, Dxt, k2D, kRGB, 0x83F0, 68},
    {"compressed RGBA with DXT", 0x84EE, Dxt, kCube, kRGBA, 0x83F3, 72},
    {"compressed RGBA on 3D", 0x84EE, Dxt, k3D, kRGBA, 0x8058, 31},
    {"DXT1 RGBA on a rectangle", 0x83F1, Dxt, kRect, kRGBA, 0, kValue},
    {"DXT1 RGBA on 1D", 0x83F1, Dxt, k1D, kRGBA, 0, kValue},
    {"DXT3 without DXT", 0x83F2, None, k2D, kRGBA, 0, kValue},
    {"RGBA4_S3TC to DXT3", 0x83A3, Dxt, k2D, kRGBA, 0x83F2, 70},
    {"RGB_S3TC to DXT1", 0x83A0, Dxt, kProxy2D, kRGB, 0x83F0, 68},
    {"RGBA_DXT5_S3TC refused", 0x83A4, Dxt, k2D, kRGBA, 0, kValue},
    {"depth on 2D", 0x1902, None, k2D, kRGB, 0x81A6, 75},
    {"depth16 on the 2D proxy", 0x81A5, None, kProxy2D, kRGB, 0x81A5, 81},
    {"depth32 on a rectangle", 0x81A7, None, kRect, kRGB, 0x81A7, 73},
    {"depth on 3D", 0x1902, None, k3D, kRGB, 0, kOperation},
    {"depth on the 3D proxy", 0x81A6, None, kProxy3D, kRGB, 0, kOperation},
    {"depth on a cube map", 0x1902, None, kCube, kRGB, 0, kOperation},
    {"depth-stencil on 3D", 0x88F0, None, k3D, kRGB, 0x81A6, 75},
    {"float without support", 0x8814, None, k2D, kRGBA, 0, kValue},
    {"RGBA32F", 0x8814, Float, k2D, kRGBA, 0x8814, 104},
    {"LUMINANCE_ALPHA16F", 0x881F, Float, k2D, kRGBA, 0x881F, 113},
    {"INTENSITY32F", 0x8817, Float, k2D, kRGBA, 0x8817, 110},
    {"zero", 0, Dxt | Float, k2D, kRGBA, 0, kValue},
    {"GL_RGBA12 is RGBA8", 0x805A, None, k2D, kRGBA, 0x8058, 31},
    {"unknown", 0x1234, None, k2D, kRGBA, 0, kValue},
};

TEST(TexelFormats, ChoicePerCapabilityTargetAndClientOrder) {
    const TexelFormatList withDxt(true), withoutDxt(false);
    for (const ChoiceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The list must agree with the row's capabilities: a row expecting code 68 needs the list
        // that holds the DXT entries.
        const TexelFormatList& list = (c.caps & Dxt) ? withDxt : withoutDxt;
        // ChooseTexelFormat rewrites the format through the pointer, so it gets a copy and the row
        // keeps the request for comparison.
        GLenum internal = c.requested, error = 0;
        const TexelFormatDesc* desc = ChooseTexelFormat(list, CapsOf(c.caps), &internal, c.target, &error, c.client);
        if (c.kept == 0) {
            EXPECT_EQ(desc, nullptr);
            EXPECT_EQ(error, c.code);
            EXPECT_EQ(internal, c.requested) << "a refused request keeps the caller's format";
            // There is no descriptor to look at after a refusal, and the checks below would
            // dereference null.
            continue;
        }
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(internal, c.kept);
        EXPECT_EQ(desc->destFormat, c.code);
        // Pointers are compared, not contents: the result points into the list, so it is valid
        // only as long as the list lives and is not the caller's to delete.
        EXPECT_EQ(desc, list.Find(c.code)) << "the descriptor is the list's own";
    }
}

TEST(TexelFormats, ListOrderAndDxtEntries) {
    const TexelFormatList withDxt(true), withoutDxt(false);
    // The difference of four is the DXT codes 67, 68, 70 and 72.
    EXPECT_EQ(withDxt.Count(), 37u);
    EXPECT_EQ(withoutDxt.Count(), 33u);
    // A change to the list's order or length has to be made here, in the loop bound and in the
    // counts above together.
    const MUINT32 order[] = {31, 32, 42, 43, 28, 90, 50,  51,  23,  26,  25,  21,  22,  40,  41,  67,  68,  54, 53,
                             55, 70, 72, 81, 75, 73, 104, 106, 112, 108, 110, 114, 103, 105, 111, 107, 109, 113};
    for (MUINT32 i = 0; i < 37; ++i) EXPECT_EQ(withDxt.At(i).destFormat, order[i]) << i;
    EXPECT_EQ(withDxt.At(0).glFormat, kRGBA);
    EXPECT_EQ(withDxt.At(2).glFormat, 0x8059u);
    EXPECT_EQ(withoutDxt.Find(72), nullptr);
    // Without DXT the later entries move up: index 15 holds 67 in the full list and 54 here.
    EXPECT_EQ(withoutDxt.At(15).destFormat, 54u);
    // DXT sized formats map only with DXT.
    EXPECT_EQ(MapInternalFormatToDestFormat(0x83F1, kRGBA, CapsOf(None)), 0u);
    EXPECT_EQ(MapInternalFormatToDestFormat(0x83F1, kRGBA, CapsOf(Dxt)), 67u);
    EXPECT_EQ(MapInternalFormatToDestFormat(0x1908, kRGBA, CapsOf(Dxt)), 0u) << "generic formats are not mapped";
}

}  // namespace
