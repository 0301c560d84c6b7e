// Texture images defined through the GL commands: the errors of each
// command in their order, proxies that record a rejected level instead,
// and the texels that reach the levels' client copies (conversions, borders,
// sub-images, the direct 16-bit luminance copy, DXT levels and packed
// depth-stencil texels).
#include <cstring>
#include <functional>

#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

// Defines texture levels through the GL entry points, then inspects them from two sides: the error
// code and queries an application sees, and the level records inside the context. The fixture
// supplies the lookups into those records and restores the limits that tests change in the shared
// link instance. Uploads are compared byte by byte with the level's client copy, so the expected
// values spell out the stored layout, row spacing and block order. The retrieval tests go the
// other way and fill the output buffer beforehand where untouched bytes matter. Error() is read
// after the calls under test so that a code is not blamed on a later one.
constexpr GLenum k1D = 0x0DE0, k2D = 0x0DE1, k3D = 0x806F, kRect = 0x84F5, kPosX = 0x8515;
constexpr GLenum kProxy2D = 0x8064, kProxyCube = 0x851B;
constexpr GLenum kRgba = 0x1908, kRgb = 0x1907, kBgra = 0x80E1, kUbyte = 0x1401;
constexpr GLenum kDxt1 = 0x83F0, kDxt5 = 0x83F3;

class TexImageTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        m_ucNonPowerOfTwo = WGLICDLink::Instance().allAdaptersNonPowerOfTwo;
    }
    // Both settings are in the shared link instance and would otherwise affect later tests. The
    // flag gets its saved value back, while the size switch is simply set to 0.
    void TearDown() override {
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = m_ucNonPowerOfTwo;
        WGLICDLink::Instance().m_oPrimaryCaps.reducedTextureSize = 0;
        ContextTest::TearDown();
    }
    void NonPowerOfTwo(bool bFlag) { WGLICDLink::Instance().allAdaptersNonPowerOfTwo = bFlag ? 1 : 0; }
    // Looks at the active unit, so it returns the object that the latest glBindTexture on that
    // unit bound to the slot.
    TextureObject* Bound(TextureTarget eSlot) { return Exec().Texture().Bound(Exec().Texture().ActiveUnit(), eSlot); }
    // Returns the live record, not a copy: a reference kept by a test shows what later commands do
    // to the level. Both lookups are dereferenced unchecked, so the target and level must have a
    // record.
    const TextureImage& Level(GLenum eTarget, GLint iLevel) {
        return *Exec().Texture().ObjectOfTarget(eTarget)->GetImageRecord(eTarget, iLevel);
    }
    GLint LevelParam(GLenum eTarget, GLint iLevel, GLenum ePname) {
        // The start value of -1 is not a size, so a query that writes nothing cannot pass for a
        // result of 0.
        GLint i = -1;
        E::glGetTexLevelParameteriv(eTarget, iLevel, ePname, &i);
        return i;
    }
    // Takes the whole client copy by its recorded size, so comparing it also checks the size,
    // border rows included.
    std::vector<MUINT8> Bytes(const TextureImage& oImage) {
        return std::vector<MUINT8>(oImage.data, oImage.data + oImage.dataSize);
    }

    MUINT8 m_ucNonPowerOfTwo = 0;
};

// ---- Errors, in the order each command checks -----------------------------------

struct ErrorCase {
    const char* text;
    bool nonPowerOfTwo;
    std::function<void()> call;
    GLenum error;
};

TEST_F(TexImageTest, ErrorsOfTheImageCommands) {
    // The lambdas capture p by reference, so this buffer has to outlive the loop. Its 16384 bytes
    // cover the cases that pass p; the large images pass null.
    const std::vector<MUINT8> pixels(64 * 64 * 4, 0x7F);
    const void* p = pixels.data();
    // The size limit applies without the borders: 16322 with border 1 leaves 16320, the widest
    // accepted. Sub-image cases work on the 4 x 4 level defined in the loop, where 3 + 2 = 5 is
    // too far, and offset 100 is refused even for width 0. A DXT1 block takes 8 bytes for 4 x 4
    // texels, so a 2 x 2 image still needs 8, and 16 bytes for 4 x 4 are refused.
    const ErrorCase kCases[] = {
        {"level 15", true, [&] { E::glTexImage2D(k2D, 15, kRgba, 1, 1, 0, kRgba, kUbyte, p); }, 0x501},
        {"level 14 of 1x1", true, [&] { E::glTexImage2D(k2D, 14, kRgba, 1, 1, 0, kRgba, kUbyte, p); }, 0},
        {"a negative level", true, [&] { E::glTexImage2D(k2D, -1, kRgba, 1, 1, 0, kRgba, kUbyte, p); }, 0x501},
        {"100x64 without non-power-of-two", false,
         [&] { E::glTexImage2D(k2D, 0, kRgba, 100, 64, 0, kRgba, kUbyte, nullptr); }, 0x501},
        {"100x64 rectangle", false, [&] { E::glTexImage2D(kRect, 0, kRgba, 100, 64, 0, kRgba, kUbyte, nullptr); }, 0},
        {"rectangle level 1", false, [&] { E::glTexImage2D(kRect, 1, kRgba, 4, 4, 0, kRgba, kUbyte, nullptr); }, 0x501},
        {"rectangle border 1", false, [&] { E::glTexImage2D(kRect, 0, kRgba, 6, 6, 1, kRgba, kUbyte, nullptr); },
         0x501},
        {"width 16321", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 16321, 1, 0, kRgba, kUbyte, nullptr); }, 0x501},
        {"width 16320", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 16320, 1, 0, kRgba, kUbyte, nullptr); }, 0},
        {"width 16322 with border 1", true,
         [&] { E::glTexImage2D(k2D, 0, kRgba, 16322, 3, 1, kRgba, kUbyte, nullptr); }, 0},
        {"border 2", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 8, 8, 2, kRgba, kUbyte, nullptr); }, 0x501},
        // w - 2b < 0: no room for the borders.
        {"width 0 with a border", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 0, 4, 1, kRgba, kUbyte, nullptr); },
         0x501},
        {"height 0 with a border", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 4, 0, 1, kRgba, kUbyte, nullptr); },
         0x501},
        {"1-D width 0 with a border", true, [&] { E::glTexImage1D(k1D, 0, kRgba, 0, 1, kRgba, kUbyte, nullptr); },
         0x501},
        {"width 0 without a border", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 0, 4, 0, kRgba, kUbyte, nullptr); }, 0},
        {"a negative width", true, [&] { E::glTexImage2D(k2D, 0, kRgba, -1, 1, 0, kRgba, kUbyte, nullptr); }, 0x501},
        // The borders taken from the least int (an overflow the sanitizers see).
        {"the least width with a border", true,
         [&] { E::glTexImage2D(k2D, 0, kRgba, INT32_MIN, 4, 1, kRgba, kUbyte, nullptr); }, 0x501},
        {"the least depth with a border", true,
         [&] { E::glTexImage3D(k3D, 0, kRgba, 4, 4, INT32_MIN, 1, kRgba, kUbyte, nullptr); }, 0x501},
        {"a cube face of 64x32", true, [&] { E::glTexImage2D(kPosX, 0, kRgba, 64, 32, 0, kRgba, kUbyte, nullptr); },
         0x501},
        {"64x32 on the cube-map proxy", true,
         [&] { E::glTexImage2D(kProxyCube, 0, kRgba, 64, 32, 0, kRgba, kUbyte, nullptr); }, 0},
        {"depth data for a 3-D texture", true,
         [&] { E::glTexImage3D(k3D, 0, 0x1902, 4, 4, 4, 0, 0x1902, 0x1406, nullptr); }, 0x502},
        {"stencil data", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 4, 4, 0, 0x1901, kUbyte, nullptr); }, 0x500},
        {"colour index into a rectangle", true,
         [&] { E::glTexImage2D(kRect, 0, kRgba, 4, 4, 0, 0x1900, kUbyte, nullptr); }, 0x500},
        {"a packed type of another format", true,
         [&] { E::glTexImage2D(k2D, 0, kRgba, 4, 4, 0, kRgba, 0x8363, nullptr); }, 0x502},
        {"an unknown type", true, [&] { E::glTexImage2D(k2D, 0, kRgba, 4, 4, 0, kRgba, 0x1234, nullptr); }, 0x500},
        {"depth-stencil data into GL_DEPTH24_STENCIL8", true,
         [&] { E::glTexImage2D(k2D, 0, 0x88F0, 4, 4, 0, 0x84F9, 0x84FA, nullptr); }, 0},
        {"depth-stencil data into a 1-D texture", true,
         [&] { E::glTexImage1D(k1D, 0, 0x88F0, 4, 0, 0x84F9, 0x84FA, nullptr); }, 0x502},
        {"colour data into a depth format", true,
         [&] { E::glTexImage2D(k2D, 0, 0x81A5, 4, 4, 0, kRgba, kUbyte, nullptr); }, 0x502},
        {"1-D target of glTexImage2D", true, [&] { E::glTexImage2D(k1D, 0, kRgba, 4, 4, 0, kRgba, kUbyte, p); }, 0x500},
        {"3-D depth over 1024", true, [&] { E::glTexImage3D(k3D, 0, kRgba, 1, 1, 2048, 0, kRgba, kUbyte, nullptr); },
         0x501},
        {"sub-image of width 0", true, [&] { E::glTexSubImage2D(k2D, 0, 1, 1, 0, 3, kRgba, kUbyte, p); }, 0},
        {"sub-image of width 0 outside the level", true,
         [&] { E::glTexSubImage2D(k2D, 0, 100, 100, 0, 4, kRgba, kUbyte, p); }, 0x501},
        {"sub-image outside the level", true, [&] { E::glTexSubImage2D(k2D, 0, 3, 0, 2, 2, kRgba, kUbyte, p); }, 0x501},
        {"sub-image offset below the border", true, [&] { E::glTexSubImage2D(k2D, 0, -1, 0, 1, 1, kRgba, kUbyte, p); },
         0x501},
        {"sub-image of depth data into colour", true,
         [&] { E::glTexSubImage2D(k2D, 0, 0, 0, 1, 1, 0x1902, 0x1406, p); }, 0x502},
        {"compressed with border 1", true, [&] { E::glCompressedTexImage2D(k2D, 0, kDxt1, 4, 4, 1, 8, p); }, 0x502},
        {"compressed with a wrong size", true, [&] { E::glCompressedTexImage2D(k2D, 0, kDxt1, 4, 4, 0, 16, p); },
         0x502},
        {"compressed 2x2 of one block", true, [&] { E::glCompressedTexImage2D(k2D, 0, kDxt1, 2, 2, 0, 8, p); }, 0},
        {"compressed width 3 without non-power-of-two", false,
         [&] { E::glCompressedTexImage2D(k2D, 0, kDxt1, 3, 3, 0, 8, p); }, 0x501},
        {"compressed of an uncompressed format", true,
         [&] { E::glCompressedTexImage2D(k2D, 0, kRgba, 4, 4, 0, 64, p); }, 0x500},
        {"compressed 1-D", true, [&] { E::glCompressedTexImage1D(k1D, 0, kDxt1, 4, 0, 8, p); }, 0x500},
        {"compressed 3-D sub-image", true, [&] { E::glCompressedTexSubImage3D(k3D, 0, 0, 0, 0, 4, 4, 1, kDxt1, 8, p); },
         0x500},
    };
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.text);
        // Set anew for each case, before the level is defined, because the previous case may have
        // left the other value.
        NonPowerOfTwo(c.nonPowerOfTwo);
        E::glBindTexture(k2D, 1);
        // Puts level 0 back to 4 x 4. Earlier cases may have redefined it, for example as 16320 x
        // 1, and the sub-image cases depend on its size.
        E::glTexImage2D(k2D, 0, kRgba, 4, 4, 0, kRgba, kUbyte, nullptr);
        // Confirms that no error is pending, so the code read after the call comes from that call.
        ASSERT_EQ(Error(), 0u);
        c.call();
        EXPECT_EQ(Error(), c.error);
    }
}

TEST_F(TexImageTest, AReducedLimitRefusesWiderImages) {
    // While this switch is on, 8192 is the widest image accepted, instead of the 16320 in the
    // table above.
    WGLICDLink::Instance().m_oPrimaryCaps.reducedTextureSize = 1;
    E::glTexImage2D(k2D, 0, kRgba, 8193, 1, 0, kRgba, kUbyte, nullptr);
    EXPECT_EQ(Error(), 0x501u);
    E::glTexImage2D(k2D, 0, kRgba, 8192, 1, 0, kRgba, kUbyte, nullptr);
    EXPECT_EQ(Error(), 0u);
}

// A refused proxy records no error: its level reads as empty, GL_RGBA8 and
// rejected; an accepted one keeps the sizes.
TEST_F(TexImageTest, ProxiesRecordTheOutcomeInTheirLevel) {
    // With the flag off, 100 is no valid width. The same size on the real 2D target gives 0x501 in
    // the error table; here the error stays 0 and the level carries the refusal.
    NonPowerOfTwo(false);
    E::glTexImage2D(kProxy2D, 0, kRgba, 100, 64, 0, kRgba, kUbyte, nullptr);
    EXPECT_EQ(Error(), 0u);
    // The reference follows the record, so these checks must come before the second proxy call,
    // which overwrites the same level.
    const TextureImage& oRejected = Level(kProxy2D, 0);
    EXPECT_EQ(oRejected.width, 0);
    EXPECT_EQ(oRejected.internalFormat, 0x8058u);
    EXPECT_EQ(oRejected.proxyRejected, 1);
    EXPECT_EQ(LevelParam(kProxy2D, 0, 0x1000), 0);
    E::glTexImage2D(kProxy2D, 0, kRgba, 128, 64, 0, kRgba, kUbyte, nullptr);
    EXPECT_EQ(Level(kProxy2D, 0).proxyRejected, 0);
    EXPECT_EQ(LevelParam(kProxy2D, 0, 0x1000), 128);
    EXPECT_EQ(LevelParam(kProxy2D, 0, 0x1001), 64);
    EXPECT_EQ(Level(kProxy2D, 0).data, nullptr) << "a proxy holds no texels";
    EXPECT_EQ(Error(), 0u);
}

// ---- Texels -------------------------------------------------------------------------

TEST_F(TexImageTest, PixelsReachTheClientCopyInTheStoredLayout) {
    // Sixteen different bytes, so a swapped channel, texel or row shows up in the comparison.
    const MUINT8 aucPixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    E::glBindTexture(k2D, 2);
    // Cleared after the bind, so the dirty bit tested below comes from the image command.
    Exec().Texture().ClearDirty();
    E::glTexImage2D(k2D, 0, kRgba, 2, 2, 0, kRgba, kUbyte, aucPixels);
    const TextureImage& oLevel = Level(k2D, 0);
    EXPECT_EQ(oLevel.DestFormat(), 31u);
    EXPECT_EQ(Bytes(oLevel), std::vector<MUINT8>(aucPixels, aucPixels + 16));
    EXPECT_EQ(oLevel.hasClientData, 1);
    EXPECT_NE(Exec().Texture().Dirty() & kDirtyImages, 0u);
    EXPECT_TRUE(Bound(TextureTarget::Tex2D)->stateFlags & kNeedsValidation);

    // BGRA data is kept in its own order (code 21).
    E::glTexImage2D(k2D, 1, kRgba, 1, 1, 0, kBgra, kUbyte, nullptr);
    // The internal format is the same as for level 0, so the different code comes from the
    // client's format. It is chosen even when no pixels are given.
    EXPECT_EQ(Level(k2D, 1).DestFormat(), 21u);

    // A sub-image writes its box only and widens the dirty box.
    Exec().Texture().Bound(0, TextureTarget::Tex2D)->images[0][0].ResetDirtyBox();
    const MUINT8 aucOne[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    // Texel (1, 1) starts at byte 1 x 8 + 1 x 4 = 12, so only the last four bytes may change.
    E::glTexSubImage2D(k2D, 0, 1, 1, 1, 1, kRgba, kUbyte, aucOne);
    EXPECT_EQ(Bytes(oLevel), (std::vector<MUINT8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xA0, 0xA1, 0xA2, 0xA3}));
    // A box holds its low corner and then its high corner, which is exclusive: one texel at (1, 1,
    // 0) ends at (2, 2, 1). The reset above removed the box left by the full upload.
    EXPECT_EQ(oLevel.dirtyBox, (TexelBox{1, 1, 0, 2, 2, 1}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(TexImageTest, NullPixelsLeaveZerosMarkedButNoValidation) {
    E::glBindTexture(k2D, 3);
    TextureObject* po = Bound(TextureTarget::Tex2D);
    // The flags and the dirty bits are cleared after the bind, so what is found below was set by
    // the image command alone.
    po->stateFlags = 0;
    Exec().Texture().ClearDirty();
    E::glTexImage2D(k2D, 0, kRgba, 4, 2, 0, kRgba, kUbyte, nullptr);
    // 4 x 2 texels of 4 bytes make 32 zero bytes. The level is still marked dirty over its whole
    // box, but unlike an upload with pixels it does not ask the object for validation.
    EXPECT_EQ(Bytes(Level(k2D, 0)), std::vector<MUINT8>(32, 0));
    EXPECT_EQ(Level(k2D, 0).hasClientData, 0);
    EXPECT_EQ(Level(k2D, 0).dirtyBox, (TexelBox{0, 0, 0, 4, 2, 1}));
    EXPECT_NE(Exec().Texture().Dirty() & kDirtyImages, 0u);
    EXPECT_EQ(po->stateFlags & kNeedsValidation, 0u);
}

// Client data the pixel path cannot convert: GL_INVALID_OPERATION, and the
// level keeps zeros.
TEST_F(TexImageTest, DataWithoutAConversionLeavesZeros) {
    // All bits are set, so any client byte that slipped through unconverted would stand out
    // against the zeros.
    const MUINT32 auiWords[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    E::glBindTexture(k1D, 12);
    E::glTexImage1D(k1D, 0, kRgba, 4, 0, 0x84F9, 0x84FA, auiWords);
    EXPECT_EQ(Error(), 0x502u);
    // The error does not undo the definition: the level has its new width and 4 x 4 = 16 bytes of
    // storage.
    EXPECT_EQ(Level(k1D, 0).width, 4);
    EXPECT_EQ(Bytes(Level(k1D, 0)), std::vector<MUINT8>(16, 0));
}

// A bordered 1-D level keeps three rows: the client row is the middle one.
// A 3-D upload walks every slice.
TEST_F(TexImageTest, BordersAndVolumes) {
    const MUINT8 aucRow[4 * 4] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    E::glBindTexture(k1D, 4);
    // The width of 4 already counts both border texels, so the interior is 2 wide. The border adds
    // a row on either side of the single line: 3 rows of 16 bytes, 48 in all, with the client's
    // row at byte 16.
    E::glTexImage1D(k1D, 0, kRgba, 4, 1, kRgba, kUbyte, aucRow);
    const TextureImage& oLine = Level(k1D, 0);
    ASSERT_EQ(oLine.height, 3);
    std::vector<MUINT8> expected(48, 0);
    std::memcpy(expected.data() + 16, aucRow, 16);
    EXPECT_EQ(Bytes(oLine), expected);

    MUINT8 aucVolume[2 * 2 * 2 * 4];
    for (int i = 0; i < 32; ++i) aucVolume[i] = static_cast<MUINT8>(i);
    E::glBindTexture(k3D, 5);
    E::glTexImage3D(k3D, 0, kRgba, 2, 2, 2, 0, kRgba, kUbyte, aucVolume);
    // Slices lie one after another without gaps, 2 x 2 x 4 = 16 bytes each.
    EXPECT_EQ(Bytes(Level(k3D, 0)), std::vector<MUINT8>(aucVolume, aucVolume + 32));
    const MUINT8 aucTexel[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    E::glTexSubImage3D(k3D, 0, 1, 0, 1, 1, 1, 1, kRgba, kUbyte, aucTexel);
    // Slice 1 starts at byte 16 and texel 1 four bytes further, at byte 20, which held 20 before.
    EXPECT_EQ(Level(k3D, 0).data[16 + 4], 0xEE) << "slice 1, texel 1";
    EXPECT_EQ(Error(), 0u);
}

// A 3x2 GL_LUMINANCE / GL_UNSIGNED_SHORT image into GL_LUMINANCE16 with
// unpack alignment 4: rows 8 bytes apart; GL_RED_SCALE 2 saturates at 65535.
TEST_F(TexImageTest, DirectLuminance16Copy) {
    // Three shorts take 6 bytes and are padded to 8, so the fourth short of each row is filler
    // that must not reach the level.
    const MUINT16 ausClient[8] = {1, 2, 40000, 0xBEEF, 4, 5, 6, 0xBEEF};
    E::glBindTexture(k2D, 6);
    // The width of 3 is refused unless other than power-of-two sizes are allowed.
    NonPowerOfTwo(true);
    // Luminance passes through the red channel's transfer settings, so this scale doubles it:
    // 40000 becomes 80000 and is clamped to 65535.
    E::glPixelTransferf(0x0D14, 2.0f);  // GL_RED_SCALE
    E::glTexImage2D(k2D, 0, 0x8042, 3, 2, 0, 0x1909, 0x1403, ausClient);
    const TextureImage& oLevel = Level(k2D, 0);
    ASSERT_EQ(oLevel.DestFormat(), 53u);
    const MUINT16* pus = reinterpret_cast<const MUINT16*>(oLevel.data);
    // Six shorts in a row: the stored rows are tight, without the client's padding.
    EXPECT_EQ(std::vector<MUINT16>(pus, pus + 6), (std::vector<MUINT16>{2, 4, 65535, 8, 10, 12}));
    EXPECT_EQ(Error(), 0u);
}

// DXT levels hold blocks: one-colour 4x4 RGBA images decode to the colour
// in 5:6:5 precision, whether compressed where they lie or through a
// converted copy (a row length other than the default).
TEST_F(TexImageTest, CompressedLevelsKeepBlocks) {
    // Eight texels a row, enough for the pass with row length 8, whose last row starts at byte 3 x
    // 32 = 96. Because the texels are all alike, both passes describe the same 4 x 4 image.
    std::vector<MUINT8> texels(8 * 4 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = 0xFF, texels[i + 1] = 0x80, texels[i + 2] = 0x00, texels[i + 3] = 0xFF;
    }
    // Red 0xFF and blue 0 are the ends of the 5-bit range and come back exactly; only green loses
    // precision.
    const MUINT8 aucExpected[4] = {0xFF, 0x82, 0x00, 0xFF};  // 0x80 -> 6 bits 32 -> 130
    for (GLint iRowLength : {0, 8}) {
        SCOPED_TRACE(iRowLength);
        E::glPixelStorei(0x0CF2, iRowLength);  // GL_UNPACK_ROW_LENGTH
        // Names 7 and 15, so the second pass cannot find the level left by the first.
        E::glBindTexture(k2D, 7 + iRowLength);
        E::glTexImage2D(k2D, 0, kDxt1, 4, 4, 0, kRgba, kUbyte, texels.data());
        const TextureImage& oLevel = Level(k2D, 0);
        ASSERT_EQ(oLevel.isCompressed, 1u);
        // 4 x 4 texels are a single DXT1 block of 8 bytes; decoding gives 16 texels of 4 bytes,
        // the 64 of the buffer.
        ASSERT_EQ(oLevel.dataSize, 8u);
        MUINT8 aucDecoded[64];
        DxtEncoder::DecodeImage(4, 4, kDxt1, oLevel.data, aucDecoded);
        for (int t = 0; t < 16; ++t) EXPECT_EQ(std::memcmp(aucDecoded + 4 * t, aucExpected, 4), 0) << t;
        EXPECT_EQ(LevelParam(k2D, 0, 0x86A1), 1);  // GL_TEXTURE_COMPRESSED
        EXPECT_EQ(LevelParam(k2D, 0, 0x86A0), 8);  // its image size
    }
    // Back to the default, so the sub-image uploads from texels further down read tight rows
    // again.
    E::glPixelStorei(0x0CF2, 0);

    // Blocks given as they are; a sub-image of one block at (4, 0).
    MUINT8 aucBlocks[2 * 16];
    for (int i = 0; i < 32; ++i) aucBlocks[i] = static_cast<MUINT8>(i);
    E::glBindTexture(k2D, 20);
    // DXT5 takes 16 bytes a block, so 8 x 4 texels are two blocks, 32 bytes, stored unchanged.
    E::glCompressedTexImage2D(k2D, 0, kDxt5, 8, 4, 0, 32, aucBlocks);
    EXPECT_EQ(Bytes(Level(k2D, 0)), std::vector<MUINT8>(aucBlocks, aucBlocks + 32));
    const std::vector<MUINT8> block(16, 0x5A);
    // Offset (4, 0) is the start of the second block, so bytes 16 to 31 are replaced.
    E::glCompressedTexSubImage2D(k2D, 0, 4, 0, 4, 4, kDxt5, 16, block.data());
    EXPECT_EQ(std::vector<MUINT8>(Level(k2D, 0).data + 16, Level(k2D, 0).data + 32), block);
    // An x offset of 2 is not a multiple of the block width of 4.
    E::glCompressedTexSubImage2D(k2D, 0, 2, 0, 4, 4, kDxt5, 16, block.data());
    EXPECT_EQ(Error(), 0x502u) << "an offset inside a block";
    // A partial block only where it reaches the level's edge.
    E::glTexSubImage2D(k2D, 0, 0, 0, 2, 2, kRgba, kUbyte, texels.data());
    // The 2 x 2 box at the origin covers part of a block and ends short of the 8 x 4 level's
    // edges. The 4 x 4 box at (4, 0) covers a whole block and is accepted, though its pixels come
    // uncompressed.
    EXPECT_EQ(Error(), 0x502u);
    E::glTexSubImage2D(k2D, 0, 4, 0, 4, 4, kRgba, kUbyte, texels.data());
    EXPECT_EQ(Error(), 0u);
}

// GL_UNSIGNED_INT_24_8 words uploaded into a GL_DEPTH24_STENCIL8 texture
// read back, through the level's descriptor, as the client's depth and
// stencil.
TEST_F(TexImageTest, DepthStencilTexelsKeepDepthAndStencil) {
    // The upper 24 bits are depth and the low 8 stencil: 0x1234569A is depth 0x123456 with stencil
    // 0x9A. The other words put a large value next to a small one, such as depth 1 with stencil
    // 0xFF, so bits leaking between the fields would show.
    const MUINT32 auiWords[4] = {0x1234569Au, 0xFFFFFF00u, 0x000001FFu, 0x80000001u};
    E::glBindTexture(k2D, 30);
    E::glTexImage2D(k2D, 0, 0x88F0, 2, 2, 0, 0x84F9, 0x84FA, auiWords);
    ASSERT_EQ(Error(), 0u);
    const TextureImage& oLevel = Level(k2D, 0);
    ASSERT_EQ(oLevel.DestFormat(), 75u);
    const TexelFormatDesc& d = *oLevel.texelFormat;
    for (int i = 0; i < 4; ++i) {
        MUINT32 t;
        std::memcpy(&t, oLevel.data + 4 * i, 4);
        // Reading through the descriptor keeps the check independent of where the stored word
        // holds each field.
        EXPECT_EQ(d.Extract(t, kTexelDepth), auiWords[i] >> 8) << i;
        EXPECT_EQ(d.Extract(t, kTexelStencil), auiWords[i] & 0xFF) << i;
    }
    EXPECT_EQ(LevelParam(k2D, 0, 0x884A), 24);  // GL_TEXTURE_DEPTH_SIZE
    EXPECT_EQ(LevelParam(k2D, 0, 0x88F1), 8);   // GL_TEXTURE_STENCIL_SIZE
}

// ---- Retrieval ----------------------------------------------------------------------

TEST_F(TexImageTest, GetTexImageConvertsUnderThePackSettings) {
    const MUINT8 aucPixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    E::glBindTexture(k2D, 40);
    E::glTexImage2D(k2D, 0, kRgba, 2, 2, 0, kRgba, kUbyte, aucPixels);
    MUINT8 aucOut[32];
    // The filler makes bytes that the command did not write recognisable.
    std::memset(aucOut, 0xCC, sizeof aucOut);
    E::glGetTexImage(k2D, 0, kRgba, kUbyte, aucOut);
    EXPECT_EQ(std::vector<MUINT8>(aucOut, aucOut + 16), std::vector<MUINT8>(aucPixels, aucPixels + 16));
    EXPECT_EQ(aucOut[16], 0xCC) << "nothing past the image";

    // A pack row length of 3 texels leaves a gap of one texel a row.
    std::memset(aucOut, 0xCC, sizeof aucOut);
    E::glPixelStorei(0x0D02, 3);  // GL_PACK_ROW_LENGTH
    E::glGetTexImage(k2D, 0, kRgba, kUbyte, aucOut);
    // Restored at once, since the calls further down use the same pack settings.
    E::glPixelStorei(0x0D02, 0);
    EXPECT_EQ(std::vector<MUINT8>(aucOut, aucOut + 8), std::vector<MUINT8>(aucPixels, aucPixels + 8));
    EXPECT_EQ(aucOut[8], 0xCC);
    // Rows are now 3 x 4 = 12 bytes apart: the first fills bytes 0 to 7, bytes 8 to 11 keep the
    // filler, and the second row starts at 12.
    EXPECT_EQ(std::vector<MUINT8>(aucOut + 12, aucOut + 20), std::vector<MUINT8>(aucPixels + 8, aucPixels + 16));

    // A level never specified writes nothing and records nothing.
    std::memset(aucOut, 0xCC, sizeof aucOut);
    E::glGetTexImage(k2D, 3, kRgba, kUbyte, aucOut);
    EXPECT_EQ(aucOut[0], 0xCC);
    EXPECT_EQ(Error(), 0u);

    // Each entry has one argument at fault, so its code can be traced to that argument. 0x8363 is
    // GL_UNSIGNED_SHORT_5_6_5, which goes with GL_RGB and not with GL_RGBA.
    struct Refusal {
        const char* text;
        GLenum target;
        GLint level;
        GLenum format, type, error;
    } const kRefusals[] = {
        {"a proxy target", kProxy2D, 0, kRgba, kUbyte, 0x500},
        {"stencil data", k2D, 0, 0x1901, kUbyte, 0x500},
        {"a packed type of another format", k2D, 0, kRgba, 0x8363, 0x502},
        {"level 15", k2D, 15, kRgba, kUbyte, 0x501},
        {"rectangle level 1", kRect, 1, kRgba, kUbyte, 0x501},
    };
    for (const Refusal& r : kRefusals) {
        E::glGetTexImage(r.target, r.level, r.format, r.type, aucOut);
        EXPECT_EQ(Error(), r.error) << r.text;
    }
}

// Without a pack buffer object a null destination is no image to write to:
// each kind of level returns nothing, records nothing and reads nowhere,
// and the command's own checks still come first.
TEST_F(TexImageTest, GetTexImageIntoNoDestinationWritesNothing) {
    // 8 x 8 x 8 texels of 4 bytes serve the largest case, the volume; the others read only the
    // front of the buffer.
    const std::vector<MUINT8> aucTexels(8 * 8 * 8 * 4, 0x5A);
    const void* p = aucTexels.data();
    // The binding target and the image target are separate because a cube map is bound as a whole
    // but defined and read face by face. Inside this test the struct's name hides the fixture's
    // Level().
    struct Level {
        const char* text;
        GLenum bind, target;
        std::function<void()> define;
    } const kLevels[] = {
        {"1-D", k1D, k1D, [&] { E::glTexImage1D(k1D, 0, kRgba, 8, 0, kRgba, kUbyte, p); }},
        {"2-D", k2D, k2D, [&] { E::glTexImage2D(k2D, 0, kRgba, 8, 8, 0, kRgba, kUbyte, p); }},
        {"2-D luminance", k2D, k2D, [&] { E::glTexImage2D(k2D, 0, 0x1909, 8, 8, 0, 0x1909, kUbyte, p); }},
        {"3-D", k3D, k3D, [&] { E::glTexImage3D(k3D, 0, kRgba, 8, 8, 8, 0, kRgba, kUbyte, p); }},
        {"rectangle", kRect, kRect, [&] { E::glTexImage2D(kRect, 0, kRgba, 8, 8, 0, kRgba, kUbyte, p); }},
        {"cube face", 0x8513, kPosX, [&] { E::glTexImage2D(kPosX, 0, kRgba, 8, 8, 0, kRgba, kUbyte, p); }},
        {"DXT1", k2D, k2D, [&] { E::glCompressedTexImage2D(k2D, 0, kDxt1, 8, 8, 0, 32, p); }},
    };
    // Every level kind gets a name of its own, since GL ties a name to the target it was first
    // bound to.
    GLuint uiName = 60;
    for (const Level& l : kLevels) {
        E::glBindTexture(l.bind, uiName++);
        l.define();
        ASSERT_EQ(Error(), 0u) << l.text;
        E::glGetTexImage(l.target, 0, kRgba, kUbyte, nullptr);
        EXPECT_EQ(Error(), 0u) << l.text;
        // Asks again in a type other than the stored bytes, so a path that has to convert is also
        // tried with the null destination.
        E::glGetTexImage(l.target, 0, kRgba, 0x1406, nullptr);  // GL_FLOAT
        EXPECT_EQ(Error(), 0u) << l.text;
    }
    // These three pass null as well, so a missing destination must not cut the command short
    // before its argument checks.
    E::glGetTexImage(kProxy2D, 0, kRgba, kUbyte, nullptr);
    EXPECT_EQ(Error(), 0x500u) << "a bad target";
    E::glGetTexImage(k2D, -1, kRgba, kUbyte, nullptr);
    EXPECT_EQ(Error(), 0x501u) << "a bad level";
    E::glGetTexImage(k2D, 0, kRgba, 0x8363, nullptr);
    EXPECT_EQ(Error(), 0x502u) << "a packed type of another format";
}

// A DXT1 level is returned decoded, in the requested format; its blocks as
// they are through glGetCompressedTexImage.
TEST_F(TexImageTest, CompressedLevelsComeBackDecodedOrAsBlocks) {
    // One block: colour 0 pure red (0xF800), colour 1 black, every index 0.
    const MUINT8 aucBlock[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    E::glBindTexture(k2D, 41);
    E::glCompressedTexImage2D(k2D, 0, kDxt1, 4, 4, 0, 8, aucBlock);
    ASSERT_EQ(Error(), 0u);
    // Three bytes a texel without alpha, so the decoded texels also have to be converted to the
    // requested format.
    MUINT8 aucRgb[4 * 4 * 3];
    E::glPixelStorei(0x0D05, 1);  // GL_PACK_ALIGNMENT
    E::glGetTexImage(k2D, 0, kRgb, kUbyte, aucRgb);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(aucRgb[3 * t], 0xFF) << t;
        EXPECT_EQ(aucRgb[3 * t + 1], 0x00) << t;
        EXPECT_EQ(aucRgb[3 * t + 2], 0x00) << t;
    }
    // Zeroed first, so the block's 0xF8 byte can only come from the command.
    MUINT8 aucBlocks[8] = {};
    E::glGetCompressedTexImage(k2D, 0, aucBlocks);
    EXPECT_EQ(std::vector<MUINT8>(aucBlocks, aucBlocks + 8), std::vector<MUINT8>(aucBlock, aucBlock + 8));
    EXPECT_EQ(Error(), 0u);

    // A new name, so the DXT1 level of texture 41 is not the one queried.
    E::glBindTexture(k2D, 42);
    E::glTexImage2D(k2D, 0, kRgba, 4, 4, 0, kRgba, kUbyte, nullptr);
    E::glGetCompressedTexImage(k2D, 0, aucBlocks);
    EXPECT_EQ(Error(), 0x502u) << "an uncompressed level";
    E::glGetCompressedTexImage(k1D, 0, aucBlocks);
    // The 1-D target is refused as an enum, just as glCompressedTexImage1D refuses this format in
    // the error table.
    EXPECT_EQ(Error(), 0x500u);
}

}  // namespace
}  // namespace ctxtest
