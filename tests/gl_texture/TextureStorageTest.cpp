// Texture storage on the simulated board: validation makes one board
// surface per texture and writes the changed boxes of the client copies into
// it; what the tests expect is read back from the board's memory through a
// lock of the storage level, never from the client copies. Also the
// registry's resident list and its eviction order, read-back of texels the
// board wrote, and mipmaps the board generates.
#include <cstring>

#include "Common/ICD/GL/Texture/TextureStorage.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/glboard/BoardGL.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum k1D = 0x0DE0, k2D = 0x0DE1, k3D = 0x806F, kCube = 0x8513, kRect = 0x84F5, kPosX = 0x8515;
constexpr GLenum kRgba = 0x1908, kBgra = 0x80E1, kUbyte = 0x1401, kRgba8 = 0x8058;
constexpr GLenum kMinFilter = 0x2801, kLinear = 0x2601, kLinearMipmapLinear = 0x2703;
constexpr GLenum kBaseLevel = 0x813C, kMaxLevel = 0x813D, kGenerateMipmap = 0x8191;

struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << '{' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << '}';
}
Rgba Pattern(MINT32 x, MINT32 y) {
    return Rgba{static_cast<MUINT8>(x), static_cast<MUINT8>(y), static_cast<MUINT8>(x ^ y), 0xA5};
}
std::vector<Rgba> Image(MINT32 w, MINT32 h, Rgba (*fn)(MINT32, MINT32) = Pattern) {
    std::vector<Rgba> v;
    for (MINT32 y = 0; y < h; ++y)
        for (MINT32 x = 0; x < w; ++x) v.push_back(fn(x, y));
    return v;
}

class TextureStorageTest : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, 64, 48);
        if (HasFatalFailure()) return;
    }
    TextureState& Textures() { return m_poContext->m_oExec.Texture(); }
    TextureRegistry& Registry() { return *Textures().Registry(); }
    TextureObject* Object(GLenum eTarget) { return Textures().ObjectOfTarget(eTarget); }
    GLenum Error() { return m_poContext->m_oExec.glGetError(); }

    // A bound 2D texture of one RGBA8 level, sampled without mipmaps.
    TextureObject* Texture2D(GLuint uiName, MINT32 w, MINT32 h, const std::vector<Rgba>& v, GLenum eFormat = kRgba) {
        E::glBindTexture(k2D, uiName);
        E::glTexParameteri(k2D, kMinFilter, kLinear);
        E::glTexImage2D(k2D, 0, kRgba8, w, h, 0, eFormat, kUbyte, v.data());
        EXPECT_EQ(Error(), 0u);
        return Object(k2D);
    }
    // Texels of a storage level as the board holds them (4 bytes each).
    std::vector<Rgba> Board(GLSurface* poStorage, MUINT32 uiLevel, MUINT32 uiFace, MINT32 w, MINT32 h) {
        std::vector<Rgba> v(static_cast<size_t>(w) * h);
        SurfaceLockRecord oLock;
        oLock.level = uiLevel;
        oLock.face = uiFace;
        if (poStorage == nullptr || !poStorage->Lock(&oLock)) return {};
        for (MINT32 y = 0; y < h; ++y)
            std::memcpy(&v[static_cast<size_t>(y) * w],
                        static_cast<MUINT8*>(oLock.mapped) + MUINT64(y) * oLock.rowPitch, 4 * static_cast<size_t>(w));
        const MUINT32 lf[2] = {uiLevel, uiFace};
        poStorage->Unlock(0, lf);
        return v;
    }
    // Every byte of a storage level set to a value the client copies never hold.
    void Scribble(GLSurface* poStorage, MUINT32 uiLevel, MINT32 w, MINT32 h, MUINT8 ucValue) {
        SurfaceLockRecord oLock;
        oLock.level = uiLevel;
        oLock.write = 1;
        ASSERT_TRUE(poStorage->Lock(&oLock));
        for (MINT32 y = 0; y < h; ++y)
            std::memset(static_cast<MUINT8*>(oLock.mapped) + MUINT64(y) * oLock.rowPitch, ucValue, 4 * size_t(w));
        const MUINT32 lf[2] = {uiLevel, 0};
        poStorage->Unlock(0, lf);
    }
};

// The storage's descriptor follows the base image, the target and the filter.
TEST(TextureStorageDescTest, DescriptorWordsFromTheBaseImage) {
    struct Row {
        const char* text;
        GLenum target;
        GLint w, h, d, border;
        bool clientCopy, mipmapped;
        GLSurfaceDesc expected;
    };
    TexelFormatDesc oRgba;
    TexelFormatDesc::Build(&oRgba, 31, kRgba8);
    const Row rows[] = {
        {"2D 256x256 with pixels", k2D, 256, 256, 0, 0, true, false, {0, 0, 2, 31, 256, 256, 0, 8}},
        {"1D mipmapped", k1D, 64, 1, 0, 0, true, true, {0x20, 0, 2, 31, 64, 1, 0, 6}},
        {"3D", k3D, 8, 16, 4, 0, true, false, {0, 0, 3, 31, 8, 16, 4, 4}},
        {"cube", kCube, 32, 32, 0, 0, true, true, {0x20, 0, 4, 31, 32, 32, 0, 5}},
        {"rectangle", kRect, 100, 30, 0, 0, true, false, {0, 0, 5, 31, 100, 30, 0, 6}},
        {"bordered", k2D, 18, 10, 0, 1, true, false, {0x40, 0, 2, 31, 18, 10, 0, 4}},
        {"no client copy", k2D, 16, 16, 0, 0, false, false, {0x08, 1, 2, 31, 16, 16, 0, 4}},
    };
    for (const Row& r : rows) {
        TextureImage oImage;
        oImage.Init();
        oImage.Define(&oRgba, r.w, r.h, r.d, r.border, kRgba8);
        if (r.clientCopy) {
            ASSERT_TRUE(oImage.AllocateData());
        }
        const GLSurfaceDesc d = TextureStorageDesc(oImage, TextureStorageKind(r.target), r.mipmapped);
        const GLSurfaceDesc& e = r.expected;
        EXPECT_TRUE(d.flags == e.flags && d.word1 == e.word1 && d.word2 == e.word2 && d.destFormat == e.destFormat &&
                    d.width == e.width && d.height == e.height && d.word6 == e.word6 && d.word7 == e.word7)
            << r.text << ": " << std::hex << d.flags << ' ' << d.word1 << ' ' << d.word2 << std::dec << ' '
            << d.destFormat << ' ' << d.width << 'x' << d.height << 'x' << d.word6 << " levels " << d.word7;
        oImage.FreeData();
    }
    EXPECT_EQ(TextureStorageKind(0x8064), 0u);  // a proxy has no storage
}

// A 256x256 RGBA8 level given with pixels gets one storage of kind 2 and
// level count 8 in the code the client order selects, and the board holds
// the texels as given.
TEST_F(TextureStorageTest, ValidationMakesTheStorageAndUploadsTheWholeLevel) {
    const std::vector<Rgba> v = Image(256, 256);
    for (const auto& [eFormat, uiCode] : {std::pair{kRgba, 31u}, std::pair{kBgra, 21u}}) {
        TextureObject* t = Texture2D(uiCode, 256, 256, v, eFormat);
        MUINT32 uiChanged = 0;
        const MUINT32 uiId = t->Validate(&uiChanged);
        ASSERT_NE(uiId, 0u);
        EXPECT_EQ(uiChanged, 0u);
        GLSurface* s = t->HardwareImage();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Id(), uiId);
        EXPECT_EQ(s->Desc().word2, 2u);
        EXPECT_EQ(s->Desc().destFormat, uiCode);
        EXPECT_EQ(s->Desc().word7, 8u);
        EXPECT_FALSE(t->stateFlags & kNeedsValidation);
        // Codes 31 and 21 keep the client's byte order (RGBA, BGRA).
        EXPECT_EQ(Board(s, 0, 0, 256, 256), v) << uiCode;
    }
    EXPECT_EQ(Registry().ResidentCount(), 2u);
}

// After the first upload only the box a sub-image changed goes to the
// board, and an unchanged texture validates to the same surface without a
// write.
TEST_F(TextureStorageTest, OnlyTheDirtyBoxIsWritten) {
    TextureObject* t = Texture2D(1, 32, 16, Image(32, 16));
    const MUINT32 uiId = t->Validate();
    ASSERT_NE(uiId, 0u);
    Scribble(t->HardwareImage(), 0, 32, 16, 0xEE);
    EXPECT_EQ(t->Validate(), uiId);
    const Rgba kScribble{0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Board(t->HardwareImage(), 0, 0, 32, 16), std::vector<Rgba>(32 * 16, kScribble));

    const std::vector<Rgba> patch(5 * 3, Rgba{1, 2, 3, 4});
    E::glTexSubImage2D(k2D, 0, 7, 4, 5, 3, kRgba, kUbyte, patch.data());
    ASSERT_EQ(Error(), 0u);
    EXPECT_EQ(t->Validate(), uiId);
    const std::vector<Rgba> b = Board(t->HardwareImage(), 0, 0, 32, 16);
    for (MINT32 y = 0; y < 16; ++y)
        for (MINT32 x = 0; x < 32; ++x) {
            const bool in = x >= 7 && x < 12 && y >= 4 && y < 7;
            ASSERT_EQ(b[y * 32 + x], (in ? Rgba{1, 2, 3, 4} : kScribble)) << x << ',' << y;
        }
}

// Storage level k holds texture level base + k; the storage is sized by the base level.
TEST_F(TextureStorageTest, StorageLevelsStartAtTheBaseLevel) {
    E::glBindTexture(k2D, 5);
    for (GLint l = 0; l <= 4; ++l) {
        const MINT32 s = 16 >> l;
        const std::vector<Rgba> v(size_t(s) * s, Rgba{static_cast<MUINT8>(10 * l), 0, 0, 255});
        E::glTexImage2D(k2D, l, kRgba8, s, s, 0, kRgba, kUbyte, v.data());
    }
    E::glTexParameteri(k2D, kMinFilter, kLinearMipmapLinear);
    E::glTexParameteri(k2D, kBaseLevel, 2);
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(k2D);
    ASSERT_NE(t->Validate(), 0u);
    GLSurface* s = t->HardwareImage();
    EXPECT_EQ(s->Width(), 4u);
    EXPECT_EQ(s->Desc().flags & texstorage::kMipmapped, texstorage::kMipmapped);
    EXPECT_EQ(Board(s, 0, 0, 4, 4), std::vector<Rgba>(16, Rgba{20, 0, 0, 255}));
    EXPECT_EQ(Board(s, 1, 0, 2, 2), std::vector<Rgba>(4, Rgba{30, 0, 0, 255}));
    EXPECT_EQ(Board(s, 2, 0, 1, 1), std::vector<Rgba>(1, Rgba{40, 0, 0, 255}));

    // A mipmap filter over base level 2 and maximum level 1 has no level to sample.
    E::glTexParameteri(k2D, kMaxLevel, 1);
    EXPECT_EQ(t->Validate(), 0u);
}

// A storage made for a non-mipmapped filter cannot hold the chain: a
// mipmap filter replaces it, and says so.
TEST_F(TextureStorageTest, AMipmapFilterReplacesASingleLevelStorage) {
    E::glBindTexture(k2D, 2);
    for (GLint l = 0; l <= 3; ++l) {
        const std::vector<Rgba> v(size_t(64 >> (2 * l)), Rgba{0, static_cast<MUINT8>(l + 1), 0, 255});
        E::glTexImage2D(k2D, l, kRgba8, 8 >> l, 8 >> l, 0, kRgba, kUbyte, v.data());
    }
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    TextureObject* t = Object(k2D);
    ASSERT_NE(t->Validate(), 0u);
    EXPECT_EQ(t->HardwareImage()->Desc().flags & texstorage::kMipmapped, 0u);

    E::glTexParameteri(k2D, kMinFilter, kLinearMipmapLinear);
    MUINT32 uiChanged = 0;
    ASSERT_NE(t->Validate(&uiChanged), 0u);
    EXPECT_EQ(uiChanged, 1u);
    GLSurface* s = t->HardwareImage();
    EXPECT_NE(s->Desc().flags & texstorage::kMipmapped, 0u);
    for (MUINT32 l = 0; l <= 3; ++l) {
        const MINT32 n = 8 >> l;
        EXPECT_EQ(Board(s, l, 0, n, n), std::vector<Rgba>(size_t(n) * n, Rgba{0, MUINT8(l + 1), 0, 255})) << l;
    }
    EXPECT_EQ(Registry().ResidentCount(), 1u);
}

// Every face of a cube map reaches its own face of the storage.
TEST_F(TextureStorageTest, CubeFacesGoToTheirFaces) {
    E::glBindTexture(kCube, 3);
    E::glTexParameteri(kCube, kMinFilter, kLinear);
    for (MUINT32 f = 0; f < 6; ++f) {
        const std::vector<Rgba> v(64, Rgba{static_cast<MUINT8>(f + 1), 0, 0, 255});
        E::glTexImage2D(kPosX + f, 0, kRgba8, 8, 8, 0, kRgba, kUbyte, v.data());
    }
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(kCube);
    ASSERT_NE(t->Validate(), 0u);
    EXPECT_EQ(t->HardwareImage()->Desc().word2, 4u);
    for (MUINT32 f = 0; f < 6; ++f)
        EXPECT_EQ(Board(t->HardwareImage(), 0, f, 8, 8), std::vector<Rgba>(64, Rgba{MUINT8(f + 1), 0, 0, 255})) << f;
}

// Every slice of every level of a mipmapped volume reaches the board in its
// own place: read back through a lock of each level, slice by slice.
TEST_F(TextureStorageTest, VolumeLevelsKeepEverySlice) {
    constexpr MINT32 kW = 8, kH = 8, kD = 4, kLevels = 4;
    auto texel = [](MINT32 l, MINT32 x, MINT32 y, MINT32 z) {
        return Rgba{static_cast<MUINT8>(x + 16 * l), static_cast<MUINT8>(y), static_cast<MUINT8>(z), 0xA5};
    };
    E::glBindTexture(k3D, 4);
    E::glTexParameteri(k3D, kMinFilter, kLinearMipmapLinear);
    for (MINT32 l = 0; l < kLevels; ++l) {
        const MINT32 w = kW >> l, h = kH >> l, d = std::max(kD >> l, 1);
        std::vector<Rgba> v;
        for (MINT32 z = 0; z < d; ++z)
            for (MINT32 y = 0; y < h; ++y)
                for (MINT32 x = 0; x < w; ++x) v.push_back(texel(l, x, y, z));
        E::glTexImage3D(k3D, l, kRgba8, w, h, d, 0, kRgba, kUbyte, v.data());
    }
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(k3D);
    ASSERT_NE(t->Validate(), 0u);
    GLSurface* s = t->HardwareImage();
    for (MINT32 l = 0; l < kLevels; ++l) {
        const MINT32 w = kW >> l, h = kH >> l, d = std::max(kD >> l, 1);
        SurfaceLockRecord oLock;
        oLock.level = static_cast<MUINT32>(l);
        ASSERT_TRUE(s->Lock(&oLock)) << l;
        int wrong = 0;
        for (MINT32 z = 0; z < d; ++z)
            for (MINT32 y = 0; y < h; ++y)
                for (MINT32 x = 0; x < w; ++x) {
                    Rgba c;
                    std::memcpy(&c,
                                static_cast<MUINT8*>(oLock.mapped) + MUINT64(z) * oLock.slicePitch +
                                    MUINT64(y) * oLock.rowPitch + 4 * x,
                                4);
                    wrong += c != texel(l, x, y, z);
                }
        const MUINT32 lf[2] = {oLock.level, 0};
        s->Unlock(0, lf);
        EXPECT_EQ(wrong, 0) << "level " << l;
    }
}

// A DXT1 level's blocks reach the board as given.
TEST_F(TextureStorageTest, CompressedBlocksReachTheBoard) {
    std::vector<MUINT8> blocks(4 * 8);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<MUINT8>(i * 7 + 3);
    E::glBindTexture(k2D, 4);
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    E::glCompressedTexImage2D(k2D, 0, 0x83F0, 8, 8, 0, 32, blocks.data());
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(k2D);
    ASSERT_NE(t->Validate(), 0u);
    SurfaceLockRecord oLock;
    ASSERT_TRUE(t->HardwareImage()->Lock(&oLock));
    std::vector<MUINT8> b;
    for (MUINT32 row = 0; row < 2; ++row) {
        const MUINT8* p = static_cast<MUINT8*>(oLock.mapped) + row * oLock.rowPitch;
        b.insert(b.end(), p, p + 16);
    }
    t->HardwareImage()->Unlock();
    EXPECT_EQ(b, blocks);
}

// Texels the board wrote come back into the client copy before the storage
// goes or the level is read; a level whose client copy is newer as a whole keeps it.
TEST_F(TextureStorageTest, HardwareNewerTexelsAreReadBack) {
    TextureObject* t = Texture2D(6, 8, 8, Image(8, 8));
    ASSERT_NE(t->Validate(), 0u);
    Scribble(t->HardwareImage(), 0, 8, 8, 0x42);
    t->stateFlags |= kHwNewer;
    std::vector<Rgba> out(64);
    E::glGetTexImage(k2D, 0, kRgba, kUbyte, out.data());
    EXPECT_EQ(out, std::vector<Rgba>(64, Rgba{0x42, 0x42, 0x42, 0x42}));
    EXPECT_FALSE(t->stateFlags & kHwNewer);

    // The whole level rewritten on the client side: the board's texels are older.
    const std::vector<Rgba> v(64, Rgba{9, 9, 9, 9});
    E::glTexSubImage2D(k2D, 0, 0, 0, 8, 8, kRgba, kUbyte, v.data());
    t->stateFlags |= kHwNewer;
    Registry().Remove(t, true);
    EXPECT_EQ(t->HardwareImage(), nullptr);
    EXPECT_EQ(Registry().ResidentCount(), 0u);
    E::glGetTexImage(k2D, 0, kRgba, kUbyte, out.data());
    EXPECT_EQ(out, v);
}

// Deleting a texture gives its storage back and takes it off the resident list.
TEST_F(TextureStorageTest, DeletionDropsTheStorage) {
    TextureObject* t = Texture2D(7, 4, 4, Image(4, 4));
    ASSERT_NE(t->Validate(), 0u);
    Texture2D(8, 4, 4, Image(4, 4))->Validate();
    ASSERT_EQ(Registry().ResidentCount(), 2u);
    const GLuint name = 7;
    E::glDeleteTextures(1, &name);
    EXPECT_EQ(Registry().ResidentCount(), 1u);
    EXPECT_EQ(Registry().Resident(0)->name, 8u);
}

// Eviction takes the least recently bound texture that no current context
// has on units 0-3 (the earlier one on a tie); a texture bound within the
// last use gives way to the oldest storage instead.
TEST_F(TextureStorageTest, EvictionOrder) {
    struct Row {
        const char* text;
        MUINT32 useCounter;
        MUINT32 stamps[3];
        bool bound[3];
        int evicted;  // -1: none
    };
    const Row rows[] = {
        {"counter never advanced: the first", 0, {0, 0, 0}, {false, false, false}, 0},
        {"the first is bound: the next", 0, {0, 0, 0}, {true, false, false}, 1},
        {"least recently bound", 10, {5, 2, 7}, {false, false, false}, 1},
        {"a tie: the earlier", 10, {5, 2, 2}, {false, false, false}, 1},
        {"bound within the last use: the oldest storage", 10, {10, 9, 10}, {false, false, false}, 0},
        {"the same with the oldest bound", 10, {10, 10, 9}, {true, false, false}, 1},
        {"all bound: nothing", 10, {0, 0, 0}, {true, true, true}, -1},
    };
    for (const Row& r : rows) {
        for (GLuint n = 1; n <= 3; ++n) ASSERT_NE(Texture2D(n, 4, 4, Image(4, 4))->Validate(), 0u);
        TextureRegistry& reg = Registry();
        while (reg.UseCounter() != r.useCounter) reg.AdvanceUseCounter();
        TextureObject* objects[3];
        for (MUINT32 i = 0; i < 3; ++i) {
            objects[i] = reg.Find(i + 1);
            E::glActiveTexture(0x84C0 + i);
            E::glBindTexture(k2D, r.bound[i] ? i + 1 : 0);
            objects[i]->registryStamp = r.stamps[i];
        }
        ASSERT_EQ(reg.ResidentCount(), 3u);
        EXPECT_EQ(reg.EvictOne(m_poContext), r.evicted >= 0) << r.text;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(objects[i]->HardwareImage() == nullptr, i == r.evicted) << r.text << " texture " << i;
        // The next row starts from a fresh registry state.
        for (MUINT32 i = 0; i < 3; ++i) {
            E::glActiveTexture(0x84C0 + i);
            E::glBindTexture(k2D, 0);
        }
        const GLuint names[3] = {1, 2, 3};
        E::glDeleteTextures(3, names);
        ASSERT_EQ(reg.ResidentCount(), 0u);
    }
    E::glActiveTexture(0x84C0);
}

// The context manager's eviction pass reaches the registry: the oldest
// texture goes, and a registry with nothing resident gives nothing.
TEST_F(TextureStorageTest, TheContextManagerEvictsThroughTheRegistry) {
    TextureObject* a = Texture2D(1, 4, 4, Image(4, 4));
    TextureObject* b = Texture2D(2, 4, 4, Image(4, 4));
    ASSERT_NE(a->Validate(), 0u);
    ASSERT_NE(b->Validate(), 0u);
    E::glBindTexture(k2D, 0);
    WGLContextManager& m = WGLContextManager::Instance();
    EXPECT_EQ(m.EvictTextures(), 1);
    EXPECT_EQ(a->HardwareImage(), nullptr);
    EXPECT_NE(b->HardwareImage(), nullptr);
    EXPECT_EQ(m.EvictTextures(), 1);
    EXPECT_EQ(m.EvictTextures(), 0);
    // Evicted storage comes back, whole, at the next validation.
    ASSERT_NE(a->Validate(), 0u);
    EXPECT_EQ(Board(a->HardwareImage(), 0, 0, 4, 4), Image(4, 4));
}

// A base image whose 2 x 2 boxes average to values that differ in every
// channel, with sums that round both ways.
Rgba Varied(MINT32 x, MINT32 y) {
    return Rgba{static_cast<MUINT8>(x * 37 + y * 3), static_cast<MUINT8>(y * 29 + x),
                static_cast<MUINT8>(x * y * 11 + 5), static_cast<MUINT8>(255 - x * y * 3)};
}

// Channels of a texel of level l + 1 that are not the box filter of its 2 x 2
// texels of level l (w x h): each channel is the average of the four, rounded
// either way.
int OffTheBoxFilter(const std::vector<Rgba>& upper, MINT32 w, const std::vector<Rgba>& lower, MINT32 lw, MINT32 lh) {
    int off = 0;
    for (MINT32 y = 0; y < lh; ++y)
        for (MINT32 x = 0; x < lw; ++x) {
            const Rgba* q[4] = {&upper[size_t(2 * y) * w + 2 * x], &upper[size_t(2 * y) * w + 2 * x + 1],
                                &upper[size_t(2 * y + 1) * w + 2 * x], &upper[size_t(2 * y + 1) * w + 2 * x + 1]};
            const Rgba& got = lower[size_t(y) * lw + x];
            const MUINT8 Rgba::*channels[4] = {&Rgba::r, &Rgba::g, &Rgba::b, &Rgba::a};
            for (auto c : channels) {
                const int sum = (*q[0]).*c + (*q[1]).*c + (*q[2]).*c + (*q[3]).*c;
                const int v = got.*c;
                if (v != sum / 4 && v != (sum + 3) / 4) ++off;
            }
        }
    return off;
}

// GL_GENERATE_MIPMAP on the base level: the board rebuilds the lower levels
// of a mipmapped storage, each the box-filtered image of the level above,
// and they come back into their images with the sizes GL gives them, the
// texture complete and up to date. A 32 x 32 base has levels of their own
// (32) and levels in the packed tail of the small ones (16 to 1), so every
// level is filtered from a source of either kind.
TEST_F(TextureStorageTest, GeneratedMipmapsComeFromTheBoard) {
    constexpr MINT32 kSide = 32, kLast = 5;
    E::glBindTexture(k2D, 9);
    E::glTexParameteri(k2D, kGenerateMipmap, 1);
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    const std::vector<Rgba> v = Image(kSide, kSide, Varied);
    E::glTexImage2D(k2D, 0, kRgba8, kSide, kSide, 0, kRgba, kUbyte, v.data());
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(k2D);
    GLSurface* s = t->HardwareImage();
    ASSERT_NE(s, nullptr);
    // Made mipmapped whatever the filter: a later mipmap filter samples the chain.
    EXPECT_NE(s->Desc().flags & texstorage::kMipmapped, 0u);
    EXPECT_FALSE(t->stateFlags & kNeedsValidation);
    EXPECT_EQ(Board(s, 0, 0, kSide, kSide), v);
    std::vector<Rgba> upper = v;
    for (GLint l = 1; l <= kLast; ++l) {
        GLint w = 0, h = 0;
        E::glGetTexLevelParameteriv(k2D, l, 0x1000, &w);
        E::glGetTexLevelParameteriv(k2D, l, 0x1001, &h);
        EXPECT_EQ(w, kSide >> l);
        EXPECT_EQ(h, kSide >> l);
        const std::vector<Rgba> board = Board(s, static_cast<MUINT32>(l), 0, w, h);
        // Each level is the box-filtered level above it.
        EXPECT_EQ(OffTheBoxFilter(upper, 2 * w, board, w, h), 0) << "level " << l;
        // The level's client copy is what the board holds.
        std::vector<Rgba> level(size_t(w) * h);
        E::glGetTexImage(k2D, l, kRgba, kUbyte, level.data());
        EXPECT_EQ(level, board) << "level " << l;
        upper = board;
    }
    E::glTexParameteri(k2D, kMinFilter, kLinearMipmapLinear);
    EXPECT_EQ(t->Validate(), s->Id());
    EXPECT_EQ(t->HardwareImage(), s);

    // A level other than the base level generates nothing.
    const std::vector<Rgba> w(16 * 16, Rgba{1, 1, 1, 1});
    E::glTexImage2D(k2D, 1, kRgba8, 16, 16, 0, kRgba, kUbyte, w.data());
    EXPECT_TRUE(t->stateFlags & kNeedsValidation);
    EXPECT_EQ(t->Validate(), s->Id());
    EXPECT_EQ(Board(s, 1, 0, 16, 16), w);
}

// Generation is refused where the board has no path for it; the level is
// then validated as stored.
TEST_F(TextureStorageTest, GenerationOfOtherTargetsIsRefused) {
    E::glBindTexture(kCube, 10);
    E::glTexParameteri(kCube, kGenerateMipmap, 1);
    E::glTexParameteri(kCube, kMinFilter, kLinear);
    const std::vector<Rgba> v(16, Rgba{3, 4, 5, 6});
    E::glTexImage2D(kPosX, 0, kRgba8, 4, 4, 0, kRgba, kUbyte, v.data());
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(kCube);
    EXPECT_EQ(t->GenerateMipmaps(), 0u);
    EXPECT_EQ(t->HardwareImage(), nullptr);
    EXPECT_TRUE(t->stateFlags & kNeedsValidation);
}

// ---- Copies from the framebuffer into the storage --------------------------------

// The colour of window pixel (x, y), y from the bottom.
Rgba Window(MINT32 x, MINT32 y) {
    return Rgba{static_cast<MUINT8>(4 * x + 1), static_cast<MUINT8>(5 * y + 2), static_cast<MUINT8>(x + y), 0xC3};
}
constexpr MINT32 kWinW = 64, kWinH = 48;

class TextureCopyTest : public TextureStorageTest {
protected:
    void SetUp() override {
        TextureStorageTest::SetUp();
        if (HasFatalFailure()) return;
        GLSurface* poRead = m_poContext->GetReadSurface();
        ASSERT_NE(poRead, nullptr);
        const MUINT32 uiFormat = poRead->Format();
        ASSERT_TRUE(uiFormat == 21 || uiFormat == 31) << uiFormat;
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(poRead->Lock(&oLock));
        // Surface row r is window row H - 1 - r.
        for (MINT32 y = 0; y < kWinH; ++y)
            for (MINT32 x = 0; x < kWinW; ++x) {
                const Rgba c = Window(x, y);
                const MUINT32 v = uiFormat == 21 ? MUINT32(c.a) << 24 | MUINT32(c.r) << 16 | MUINT32(c.g) << 8 | c.b
                                                 : MUINT32(c.a) << 24 | MUINT32(c.b) << 16 | MUINT32(c.g) << 8 | c.r;
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kWinH - 1 - y) * oLock.rowPitch + 4 * x, &v,
                            4);
            }
        poRead->Unlock();
    }
    // A bound 32x32 texture of one colour in the window's byte order, up to date on the board.
    TextureObject* Background(GLuint uiName) {
        TextureObject* t = Texture2D(uiName, 32, 32, std::vector<Rgba>(32 * 32, kBack),
                                     m_poContext->GetReadSurface()->Format() == 21 ? kBgra : kRgba);
        EXPECT_NE(t->Validate(), 0u);
        return t;
    }
    // A storage level's texels as RGBA, whichever of the two byte orders it keeps (codes 31 and 21).
    std::vector<Rgba> BoardRgba(GLSurface* poStorage, MINT32 w, MINT32 h) {
        std::vector<Rgba> v = Board(poStorage, 0, 0, w, h);
        if (poStorage->Format() == 21)
            for (Rgba& c : v) std::swap(c.r, c.b);
        return v;
    }
    std::vector<Rgba> Level0(MINT32 w, MINT32 h) {
        std::vector<Rgba> v(size_t(w) * h);
        E::glGetTexImage(k2D, 0, kRgba, kUbyte, v.data());
        return v;
    }
    static constexpr Rgba kBack{7, 7, 7, 7};
};

// glCopyTexSubImage2D on the hardware route writes the storage: texel (xo +
// i, yo + j) is window pixel (x + i, y + j); hwNewer is set, and
// glGetTexImage returns the copied texels with the rest unchanged. A
// rectangle reaching past the window's left or bottom edge copies what lies
// on it, shifted by the same amount in the texture.
TEST_F(TextureCopyTest, SubImageCopiesTakeTheHardwareRoute) {
    struct Row {
        const char* text;
        GLint xo, yo, x, y;
        GLsizei w, h;
        GLint firstX, firstY;  // the first texel written (clipped)
    };
    const Row rows[] = {
        {"inside", 4, 6, 10, 5, 8, 7, 4, 6},
        {"left of the window", 2, 1, -10, 3, 14, 5, 12, 1},
        {"below the window", 0, 0, 20, -2, 5, 6, 0, 2},
    };
    for (const Row& r : rows) {
        TextureObject* t = Background(20);
        E::glCopyTexSubImage2D(k2D, 0, r.xo, r.yo, r.x, r.y, r.w, r.h);
        ASSERT_EQ(Error(), 0u) << r.text;
        EXPECT_TRUE(t->stateFlags & kHwNewer) << r.text;
        const std::vector<Rgba> board = BoardRgba(t->HardwareImage(), 32, 32);
        const std::vector<Rgba> level = Level0(32, 32);
        EXPECT_FALSE(t->stateFlags & kHwNewer) << r.text;
        for (MINT32 j = 0; j < 32; ++j)
            for (MINT32 i = 0; i < 32; ++i) {
                const bool in = i >= r.firstX && i < r.xo + r.w && j >= r.firstY && j < r.yo + r.h;
                const Rgba want = in ? Window(r.x + i - r.xo, r.y + j - r.yo) : kBack;
                ASSERT_EQ(board[j * 32 + i], want) << r.text << " board " << i << ',' << j;
                ASSERT_EQ(level[j * 32 + i], want) << r.text << " level " << i << ',' << j;
            }
        const GLuint name = 20;
        E::glDeleteTextures(1, &name);
    }
}

// An RGB level keeps no alpha: texels copied from the window's pixels of
// alpha 0xC3 read back with alpha 255 and the window's colour, as do the
// texels its RGBA client data gave it.
TEST_F(TextureCopyTest, AnRgbLevelReadsBackAlphaOne) {
    E::glBindTexture(k2D, 22);
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    E::glTexImage2D(k2D, 0, 0x8051, 32, 32, 0, kRgba, kUbyte, std::vector<Rgba>(32 * 32, kBack).data());  // GL_RGB8
    TextureObject* t = Object(k2D);
    ASSERT_NE(t->Validate(), 0u);
    E::glCopyTexSubImage2D(k2D, 0, 4, 6, 10, 5, 8, 7);
    ASSERT_EQ(Error(), 0u);
    const std::vector<Rgba> level = Level0(32, 32);
    for (MINT32 j = 0; j < 32; ++j)
        for (MINT32 i = 0; i < 32; ++i) {
            const bool in = i >= 4 && i < 12 && j >= 6 && j < 13;
            Rgba want = in ? Window(10 + i - 4, 5 + j - 6) : kBack;
            want.a = 255;
            ASSERT_EQ(level[j * 32 + i], want) << i << ',' << j;
        }
}

// A pixel transfer that is not the identity takes the client-copy route:
// GL_RED_SCALE 0.5 halves red; the board gets the texels at the next validation.
TEST_F(TextureCopyTest, AScaledTransferTakesTheSoftwareRoute) {
    TextureObject* t = Background(21);
    E::glPixelTransferf(0x0D14, 0.5f);  // GL_RED_SCALE
    E::glCopyTexSubImage2D(k2D, 0, 0, 0, 8, 9, 4, 4);
    E::glPixelTransferf(0x0D14, 1.0f);
    ASSERT_EQ(Error(), 0u);
    EXPECT_FALSE(t->stateFlags & kHwNewer);
    ASSERT_NE(t->Validate(), 0u);
    const std::vector<Rgba> board = BoardRgba(t->HardwareImage(), 32, 32);
    for (MINT32 j = 0; j < 4; ++j)
        for (MINT32 i = 0; i < 4; ++i) {
            const Rgba w = Window(8 + i, 9 + j);
            const Rgba got = board[j * 32 + i];
            // Half of red, within the rounding of the float conversions.
            EXPECT_NEAR(got.r, w.r / 2.0, 1.0) << i << ',' << j;
            EXPECT_EQ((Rgba{0, got.g, got.b, got.a}), (Rgba{0, w.g, w.b, w.a})) << i << ',' << j;
        }
}

// A level kept in the other byte order than the window's cannot take the
// board's copy, which converts nothing: the texels go through the client
// copy and arrive all the same.
TEST_F(TextureCopyTest, ALevelInAnotherOrderTakesTheSoftwareRoute) {
    const GLenum eOther = m_poContext->GetReadSurface()->Format() == 21 ? kRgba : kBgra;
    TextureObject* t = Texture2D(25, 16, 16, std::vector<Rgba>(256, kBack), eOther);
    ASSERT_NE(t->Validate(), 0u);
    E::glCopyTexSubImage2D(k2D, 0, 2, 3, 30, 20, 5, 4);
    ASSERT_EQ(Error(), 0u);
    EXPECT_FALSE(t->stateFlags & kHwNewer);
    ASSERT_NE(t->Validate(), 0u);
    const std::vector<Rgba> board = BoardRgba(t->HardwareImage(), 16, 16);
    for (MINT32 j = 0; j < 16; ++j)
        for (MINT32 i = 0; i < 16; ++i) {
            const bool in = i >= 2 && i < 7 && j >= 3 && j < 7;
            ASSERT_EQ(board[j * 16 + i], in ? Window(30 + i - 2, 20 + j - 3) : kBack) << i << ',' << j;
        }
}

// glCopyTexImage2D on the hardware route defines the level without a client
// copy: the board alone holds its texels, which glGetTexImage returns, and
// a sub-image later changes only its box.
TEST_F(TextureCopyTest, WholeImageCopyLeavesTheTexelsOnTheBoard) {
    E::glBindTexture(k2D, 22);
    E::glTexParameteri(k2D, kMinFilter, kLinear);
    E::glCopyTexImage2D(k2D, 0, kRgba8, 5, 7, 16, 8, 0);
    ASSERT_EQ(Error(), 0u);
    TextureObject* t = Object(k2D);
    ASSERT_NE(t->HardwareImage(), nullptr);
    EXPECT_EQ(t->Image(0)->data, nullptr);
    std::vector<Rgba> want;
    for (MINT32 j = 0; j < 8; ++j)
        for (MINT32 i = 0; i < 16; ++i) want.push_back(Window(5 + i, 7 + j));
    EXPECT_EQ(BoardRgba(t->HardwareImage(), 16, 8), want);
    EXPECT_EQ(Level0(16, 8), want);

    const std::vector<Rgba> patch(4, Rgba{1, 2, 3, 4});
    E::glTexSubImage2D(k2D, 0, 3, 2, 2, 2, kRgba, kUbyte, patch.data());
    for (MINT32 j = 2; j < 4; ++j)
        for (MINT32 i = 3; i < 5; ++i) want[j * 16 + i] = Rgba{1, 2, 3, 4};
    ASSERT_NE(t->Validate(), 0u);
    EXPECT_EQ(BoardRgba(t->HardwareImage(), 16, 8), want);
    EXPECT_EQ(Level0(16, 8), want);
}

// A new base or maximum level drops the storage after reading back the
// texels only the board holds, under the level range the storage was made
// for: the copied texels stay in level 0 and level 1 keeps its own, whatever
// the new value (a level past either end, given as an int or a float too
// large for one).
TEST_F(TextureCopyTest, ANewLevelRangeKeepsTheTexelsTheBoardHeld) {
    struct Row {
        const char* text;
        GLenum pname;
        GLfloat value;
    };
    const Row rows[] = {
        {"base level 1", kBaseLevel, 1.0f},
        {"a negative base level", kBaseLevel, -1347440768.0f},
        {"a base level past every int", kBaseLevel, 3.0e9f},
        {"a base level past the levels", kBaseLevel, 40.0f},
        {"maximum level 0", kMaxLevel, 0.0f},
    };
    const Rgba kLevel1{90, 80, 70, 60};
    for (const Row& r : rows) {
        TextureObject* t = Background(24);
        E::glTexImage2D(k2D, 1, kRgba8, 16, 16, 0, kRgba, kUbyte, std::vector<Rgba>(16 * 16, kLevel1).data());
        ASSERT_NE(t->Validate(), 0u) << r.text;
        E::glCopyTexSubImage2D(k2D, 0, 4, 6, 10, 5, 8, 7);
        ASSERT_TRUE(t->stateFlags & kHwNewer) << r.text;
        E::glTexParameterf(k2D, r.pname, r.value);
        ASSERT_EQ(Error(), 0u) << r.text;
        EXPECT_EQ(t->HardwareImage(), nullptr) << r.text;
        const std::vector<Rgba> level0 = Level0(32, 32);
        for (MINT32 j = 0; j < 32; ++j)
            for (MINT32 i = 0; i < 32; ++i) {
                const bool in = i >= 4 && i < 12 && j >= 6 && j < 13;
                ASSERT_EQ(level0[j * 32 + i], in ? Window(10 + i - 4, 5 + j - 6) : kBack)
                    << r.text << " level 0 " << i << ',' << j;
            }
        std::vector<Rgba> level1(16 * 16);
        E::glGetTexImage(k2D, 1, kRgba, kUbyte, level1.data());
        EXPECT_EQ(level1, std::vector<Rgba>(16 * 16, kLevel1)) << r.text;
        const GLuint name = 24;
        E::glDeleteTextures(1, &name);
    }
}

// glCopyTexImage1D with y = 5 copies window row 5, on both routes.
TEST_F(TextureCopyTest, OneDimensionalCopiesReadTheirRow) {
    std::vector<Rgba> want;
    for (MINT32 i = 0; i < 16; ++i) want.push_back(Window(3 + i, 5));
    for (const GLfloat fScale : {1.0f, 0.999f}) {
        E::glBindTexture(k1D, 23);
        E::glTexParameteri(k1D, kMinFilter, kLinear);
        E::glPixelTransferf(0x0D1E, fScale);  // GL_BLUE_SCALE: the software route when not 1
        E::glCopyTexImage1D(k1D, 0, kRgba8, 3, 5, 16, 0);
        E::glPixelTransferf(0x0D1E, 1.0f);
        ASSERT_EQ(Error(), 0u);
        TextureObject* t = Object(k1D);
        EXPECT_EQ(t->Image(0)->data == nullptr, fScale == 1.0f);
        std::vector<Rgba> got(16);
        E::glGetTexImage(k1D, 0, kRgba, kUbyte, got.data());
        for (MINT32 i = 0; i < 16; ++i) {
            EXPECT_EQ((Rgba{got[i].r, got[i].g, 0, got[i].a}), (Rgba{want[i].r, want[i].g, 0, want[i].a})) << i;
            EXPECT_NEAR(got[i].b, want[i].b, 1.0) << i;
        }
        const GLuint name = 23;
        E::glDeleteTextures(1, &name);
    }
}

// The drawable's scale factors scale the rectangle: with a window of half
// the drawable's size, a 4 x 3 copy at (3, 2) reads the 8 x 6 surface pixels
// at (6, 4).
TEST_F(TextureCopyTest, TheDrawablesScaleFactorsScaleTheRectangle) {
    TextureObject* t = Background(24);
    m_poContext->m_oExec.m_fScaleX = 2.0f;
    m_poContext->m_oExec.m_fScaleY = 2.0f;
    E::glCopyTexSubImage2D(k2D, 0, 1, 1, 3, 2, 4, 3);
    m_poContext->m_oExec.m_fScaleX = 1.0f;
    m_poContext->m_oExec.m_fScaleY = 1.0f;
    ASSERT_EQ(Error(), 0u);
    const std::vector<Rgba> board = BoardRgba(t->HardwareImage(), 32, 32);
    for (MINT32 j = 0; j < 32; ++j)
        for (MINT32 i = 0; i < 32; ++i) {
            const bool in = i >= 1 && i < 9 && j >= 1 && j < 7;
            ASSERT_EQ(board[j * 32 + i], in ? Window(6 + i - 1, 4 + j - 1) : kBack) << i << ',' << j;
        }
}

}  // namespace
}  // namespace ctxtest
