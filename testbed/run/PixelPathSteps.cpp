// r7v-run steps of the pixel path: GL_BYTE rows through direct and quad
// pipelines into RGBA8, RGB5 and RGBA16F texels and back by ReadPixels'
// readback, a zoomed draw into a recording target, and the GL_BITMAP paths
// (points, the stipple, a zoom-2 stencil bitmap under a scissor box); then on
// the simulated board: GL_BYTE images written through the CPU window into
// texture surfaces locked through the GL device link, checked against board
// memory where the engine addresses each texel and read back by ReadPixels,
// and GL_DEPTH_STENCIL rows into depth-stencil surfaces and back.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/ColorPipelines.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// Stands in for both halves of a draw: the vertex table and the colour sink. It keeps what arrives
// in order, two floats per vertex in xy and four per colour in rgba, so a caller can index a given
// pixel's corner or colour afterwards.
class RecordingTarget final : public GLInertDrawTable, public PixelColorSink {
public:
    RecordingTarget() {
        // The table slot holds a pointer to a member of the base class, hence the downcast of
        // OnVertex. Calling through the slot is defined only on an object that really is a
        // RecordingTarget, so these entries must not be copied into another table.
        entries.Vertex4f =
            static_cast<void (GLDrawTable::*)(GLfloat, GLfloat, GLfloat, GLfloat)>(&RecordingTarget::OnVertex);
    }
    // Depth and w are dropped; xy.size() is therefore twice the vertex count.
    void OnVertex(GLfloat x, GLfloat y, GLfloat, GLfloat) { xy.push_back(x), xy.push_back(y); }
    void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override { rgba.insert(rgba.end(), {r, g, b, a}); }
    std::vector<float> xy, rgba;
};

// Builds by hand an upload of signed-byte RGBA rows into texels of group G, for n pixels. The
// result is either fully assembled or null, and the caller deletes it.
template <MUINT32 G>
PixelPipeline* ByteRgbaUpload(const PixelStoreHalf* s, PixelModeState* m, MINT32 n) {
    // The identity flag must match the current transfer settings before this is called, because it
    // alone picks the route. The direct stage converts client bytes to texels in one step and
    // applies no scale, while the quad route passes each pixel through floats.
    if (m->identity) {
        auto* p = MNew<DirectUploadPipeline>(s, m, n);
        if (p != nullptr && (p->directStage = MNew<DirectStage<PlainType::Byte, kFormatRgba, G>>(n)) == nullptr) {
            delete p;
            return nullptr;
        }
        return p;
    }
    auto* p = MNew<QuadUploadPipeline>(s, m, n);
    if (p == nullptr) return nullptr;
    p->clientReader = MNew<ClientToQuadStage<PlainType::Byte, kFormatRgba>>(n);
    p->destWriter = MNew<QuadToDestStage<G>>(n);
    p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(n, sizeof(FloatQuad)));
    p->byteOrder = MNew<NoByteSwap>(n);
    // Clamping is switched on for fixed-point groups only; other groups receive the quad values
    // unclamped.
    p->clampToUnit = IsFixedGroup(G) ? 1 : 0;
    // run needs all four parts, so one failed allocation discards the whole pipeline.
    if (p->clientReader && p->destWriter && p->scratch && p->byteOrder) return p;
    delete p;
    return nullptr;
}

// ReadPixels (mode 3) of GL_UNSIGNED_BYTE RGBA: straight from the texels
// under the identity transfer, else through quads.
template <MUINT32 G>
PixelPipeline* UbyteRgbaReadPixels(const PixelStoreHalf* s, PixelModeState* m, MINT32 n) {
    auto* p = MNew<ReadbackPipeline>(s, m, n);
    if (p == nullptr) return nullptr;
    // Unlike the direct upload above, the direct readback is given a byte-order stage as well, and
    // counts as complete only with both parts present.
    if (m->identity) {
        p->directStage = MNew<ReadbackDirectStage<G, PlainType::Ubyte, kFormatRgba>>(n);
        p->byteOrder = MNew<NoByteSwap>(n);
        if (p->directStage && p->byteOrder) return p;
        delete p;
        return nullptr;
    }
    p->destReader = MNew<DestToQuadStage<G>>(n);
    p->clientWriter = MNew<QuadToClientStage<PlainType::Ubyte, kFormatRgba>>(n);
    p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(n, sizeof(FloatQuad)));
    p->byteOrder = MNew<NoByteSwap>(n);
    if (p->destReader && p->clientWriter && p->scratch && p->byteOrder) return p;
    delete p;
    return nullptr;
}

// Sends one row of n pixels up and reads it back with two separately built pipelines, then prints
// the texel bytes and the read-back bytes. True means that both pipelines were built; the values
// themselves are printed and not compared.
template <MUINT32 G>
bool UploadAndRead(const char* name, const PixelStoreHalf& s, PixelModeState& m, const int8_t* row, MINT32 n) {
    // G is a group index, not a destination code: group 9 goes with code 31, 7 with 23 and 12 with
    // 103 in the calls below. Code that starts from a destination code has to go through
    // ColorGroupOf first, as ImageOnBoard does.
    constexpr MUINT32 kTexel = kColorGroupLayouts[G].texelBytes;
    std::vector<uint8_t> texels(kTexel * n), back(4 * n);
    PixelPipeline* up = ByteRgbaUpload<G>(&s, &m, n);
    PixelPipeline* rd = UbyteRgbaReadPixels<G>(&s, &m, n);
    if (up == nullptr || rd == nullptr) return false;
    up->run(const_cast<int8_t*>(row), texels.data());
    // The client row is the first argument of run and the texels the second in both directions, so
    // here the first argument is the output.
    rd->run(back.data(), texels.data());
    delete up;
    delete rd;
    std::printf("  GL_BYTE RGBA -> %s:", name);
    for (uint8_t b : texels) std::printf(" %02x", b);
    std::printf("\n    ReadPixels GL_UNSIGNED_BYTE RGBA:");
    for (uint8_t b : back) std::printf(" %u", b);
    std::printf("\n");
    return true;
}

// ---------------------------------------------------------------------------
// The board road.

bool Release(GLCoreLink& link, MUINT32 uiHandle) {
    CQelOglEscReleaseResource r(uiHandle);
    return RunEscape(link, r) == kGlStatusOk;
}

// Locks level 0 of a surface; null when the lock fails.
MUINT8* Lock(GLCoreLink& link, MUINT32 uiHandle, MUINT32 bWrite, MUINT32* puiPitch) {
    // Every successful Lock needs a matching Unlock. The row pitch is stored only on success, and
    // rows must be stepped by it rather than by width times texel size.
    CQelOglEscLockSurface lock;
    lock.uiHandle = uiHandle;
    lock.bWrite = bWrite;
    // A good status with no data pointer is also treated as a failure, so callers have only the
    // returned pointer to test.
    if (RunEscape(link, lock) != kGlStatusOk || lock.pvData == nullptr) return nullptr;
    *puiPitch = lock.uiRowPitch;
    return static_cast<MUINT8*>(lock.pvData);
}
bool Unlock(GLCoreLink& link, MUINT32 uiHandle) {
    CQelOglEscUnlockSurface unlock;
    unlock.uiHandle = uiHandle;
    return RunEscape(link, unlock) == kGlStatusOk;
}

// Texel (x, y) of a texture's level 0 in board memory, where the engine
// addresses it; null when the surface has no video memory.
const MUINT8* EngineTexel(GLCoreLink& link, const render::RenderRoad::Memory& memory, MUINT32 uiHandle, MUINT32 x,
                          MUINT32 y, MUINT32 uiBytes) {
    // The handle may be unknown, may name an object that is not a texture, or may lack a first
    // subresource. Each case leads to null here rather than to a dereference.
    RsDrawObject* o = link.FindSurfaceByHandle(uiHandle);
    RsSurface* s = o != nullptr && o->Texture() != nullptr ? o->Texture()->GetSubresourceSurface(0) : nullptr;
    if (s == nullptr || s->Allocation() == nullptr) return nullptr;
    const Zor::MmSurfDescEx& d = *s->GetDescriptor();
    SurfaceAddressWalker w;
    // The walker takes its configuration and bank mode from the surface's own descriptor, so the
    // address follows the layout the surface was created with. If the walker does not support that
    // layout, the texel is reported as not found.
    if (!w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                  SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
        return nullptr;
    // The surface starts at the allocation's base plus an offset kept in option word 3; leaving
    // the offset out would address the wrong texel whenever it is not zero.
    const std::uint64_t a = w.Address(s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3], x, y, 0);
    // The memory accessor takes a 32-bit address. Anything from 0x100000000 up has a nonzero upper
    // half and gives null, where a plain cast would wrap to a low address and compare the wrong
    // bytes.
    return (a >> 32) ? nullptr : memory(static_cast<std::uint32_t>(a), uiBytes);
}

constexpr MUINT32 kImageW = 4, kImageH = 2;
// Each row is four RGBA pixels of four signed bytes. The values include both ends of the range,
// zero and small negatives, where signed conversion and clamping matter most.
constexpr int8_t kByteImage[kImageH][4 * kImageW] = {
    {127, 64, 0, 127, -128, -1, 32, 96, 100, -50, 10, 0, -7, 7, 127, -128},
    {0, 0, 0, 0, 127, 127, 127, 127, -128, -128, -128, -128, 1, -1, 63, -64},
};
constexpr uint8_t kUbyteRgbImage[kImageH][3 * kImageW] = {
    {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 64, 32},
    {1, 2, 3, 250, 251, 252, 17, 34, 51, 0, 0, 0},
};
constexpr int16_t kShortLaImage[kImageH][2 * kImageW] = {
    {32767, 32767, 16384, -1, 0, 32767, -32768, 8191},
    {100, 200, 12000, 24000, -5, 5, 32767, -32768},
};
constexpr uint16_t k565Image[kImageH][kImageW] = {{0xF800, 0x07E0, 0x001F, 0x1234}, {0xFFFF, 0x0000, 0x8410, 0xA5A5}};
constexpr uint8_t kBgraImage[kImageH][4 * kImageW] = {
    {0x10, 0x80, 0xF0, 0xFF, 0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0},
    {1, 2, 3, 4, 250, 251, 252, 253, 17, 34, 51, 68, 0x7F, 0x80, 0x81, 0x82},
};
// Words such as 0x1234 and 0xABCD have four different nibbles, so exchanging any two fields
// changes the result, which 0xFFFF or 0x0000 could not show.
constexpr uint16_t k4444Image[kImageH][kImageW] = {{0xF00F, 0x0F0F, 0x1234, 0xFFFF}, {0x0000, 0x8421, 0xABCD, 0x5A5A}};

// An image of a client format and type through CreatePixelPipeline into a
// 4 x 2 texture of a destination code: rows through the write lock, the
// texels seen through a read lock and in board memory where the engine
// addresses them, read back as the same format and type (mode 2, a texture
// readback) and by ReadPixels as GL_UNSIGNED_BYTE RGBA (mode 3).
struct BoardImage {
    const char* name;
    GLenum format, type;
    const void* rows;
    // Client rows are tightly packed with no alignment padding: the RGB byte image has 12 bytes a
    // row. The same figure steps through the source and sizes the read-back buffer.
    MUINT32 rowBytes;
    // The destination code names both the texture's format and the target of all three pipelines.
    MUINT32 code;
    bool exact = false;  // the texels keep every client field: read back as sent
};
// Runs in a fixed order: create the texture, build the pipelines, write under one lock, read and
// compare under a second, release. Once the texture exists, a failure skips the steps that depend
// on it but still reaches the deletes and the release, so the handle is not left in use.
bool ImageOnBoard(GLCoreLink& link, const render::RenderRoad::Memory& memory, MUINT32 uiHandle, const BoardImage& im,
                  PixelRequest& r) {
    using namespace GlResourceDesc;
    const MUINT32 uiTexel = kColorGroupLayouts[ColorGroupOf(im.code)].texelBytes;
    CQelOglEscCreateSurfaceResource tex;
    // Word 3 carries the destination code, words 4 and 5 the width and height.
    const MUINT32 words[8] = {0, 0, 2, im.code, kImageW, kImageH, 1, 0};
    std::memcpy(tex.auiCreate, words, sizeof words);
    tex.uiHandle = uiHandle;
    if (!RenderCheck(RunEscape(link, tex) == kGlStatusOk, "a 4x2 texture")) return false;
    // The last argument is the mode: 1 uploads, 2 reads a texture back in the client's own format,
    // 3 is ReadPixels. The third pipeline asks for GL_RGBA and GL_UNSIGNED_BYTE whatever the image
    // was sent as.
    PixelPipeline* up = CreatePixelPipeline(&r, kImageW, im.format, im.type, im.code, 1);
    PixelPipeline* same = CreatePixelPipeline(&r, kImageW, im.format, im.type, im.code, 2);
    PixelPipeline* rgba = CreatePixelPipeline(&r, kImageW, 0x1908, 0x1401, im.code, 3);
    bool ok = RenderCheck(up != nullptr && same != nullptr && rgba != nullptr, "upload and readback pipelines");
    MUINT32 uiPitch = 0;
    MUINT8* pucWrite = ok ? Lock(link, uiHandle, 1, &uiPitch) : nullptr;
    ok = ok && RenderCheck(pucWrite != nullptr, "the texture locked for writing");
    const MUINT8* pucRows = static_cast<const MUINT8*>(im.rows);
    if (ok) {
        for (MUINT32 y = 0; y < kImageH; ++y)
            up->run(const_cast<MUINT8*>(pucRows + y * im.rowBytes), pucWrite + y * uiPitch);
        // The write lock is given up before the read lock is taken, so the texels examined below
        // come from a fresh lock and not from the pointer just written through.
        ok = RenderCheck(Unlock(link, uiHandle), "unlocked");
    }
    // These copies are tightly packed, without the lock's pitch. For code 31 window holds 4 * 4 *
    // 2 = 32 bytes, the same as bytes, which is what lets the two vectors be compared whole.
    std::vector<MUINT8> window(uiTexel * kImageW * kImageH), back(im.rowBytes * kImageH), bytes(4 * kImageW * kImageH);
    const MUINT8* pucRead = ok ? Lock(link, uiHandle, 0, &uiPitch) : nullptr;
    ok = ok && RenderCheck(pucRead != nullptr, "the texture locked for reading");
    // Starts from ok so that a failed lock cannot be counted as matching memory.
    bool bEngine = ok;
    if (ok) {
        for (MUINT32 y = 0; y < kImageH; ++y) {
            // run takes plain pointers in both directions, so the const is cast away although
            // these two pipelines use t as their source.
            MUINT8* t = const_cast<MUINT8*>(pucRead + y * uiPitch);
            std::memcpy(&window[y * uiTexel * kImageW], t, uiTexel * kImageW);
            same->run(&back[y * im.rowBytes], t);
            rgba->run(&bytes[4 * kImageW * y], t);
            for (MUINT32 x = 0; x < kImageW; ++x) {
                const MUINT8* e = EngineTexel(link, memory, uiHandle, x, y, uiTexel);
                // The engine's view is compared with the copy in window while the read lock is
                // still held. One missing or different texel makes the result false for good, and
                // the remaining ones are then not compared.
                bEngine = bEngine && e != nullptr && std::memcmp(e, &window[(y * kImageW + x) * uiTexel], uiTexel) == 0;
            }
        }
        ok = RenderCheck(Unlock(link, uiHandle), "unlocked");
    }
    delete up;
    delete same;
    delete rgba;
    // The release stands before && ok so that it runs even after an earlier failure. The other way
    // round, short-circuiting would skip it.
    ok = RenderCheck(Release(link, uiHandle), "the texture released") && ok;
    if (!ok) return false;
    std::printf("   %s -> code %u, row 0 through the window:", im.name, im.code);
    for (MUINT32 i = 0; i < uiTexel * kImageW; ++i) std::printf(" %02x", window[i]);
    std::printf("\n     read back as sent (mode 2), row 0:");
    for (MUINT32 i = 0; i < im.rowBytes; ++i) std::printf(" %02x", back[i]);
    std::printf("\n     ReadPixels GL_UNSIGNED_BYTE RGBA (mode 3), row 1:");
    for (MUINT32 i = 4 * kImageW; i < 8 * kImageW; ++i) std::printf(" %u", bytes[i]);
    std::printf("\n");
    // Overwriting ok loses nothing here, since a false value has already returned.
    ok = RenderCheck(bEngine, "every texel in board memory where the engine addresses it");
    // An RGBA8 texel is the GL_UNSIGNED_BYTE RGBA pixel.
    if (im.code == 31) ok = RenderCheck(bytes == window, "RGBA8 read back as its texels") && ok;
    // GL_UNSIGNED_BYTE data into 8-bit fields comes back as it was sent.
    if ((im.type == 0x1401 && im.code == 31) || im.exact)
        ok = RenderCheck(std::memcmp(back.data(), pucRows, back.size()) == 0, "the bytes read back as sent") && ok;
    return ok;
}

// GL_DEPTH_STENCIL rows through the factory into a 3 x 1 depth surface of
// code uiSurfaceCode filled with 0xCA000000 and read back by ReadPixels.
bool DepthStencilOnBoard(GLCoreLink& link, MUINT32 uiHandle, MUINT32 uiGroupCode, MUINT32 uiSurfaceCode,
                         PixelRequest& oRequest, MUINT32* puiTexels, MUINT32* puiBack) {
    using namespace GlResourceDesc;
    // Depth sits in the upper 24 bits and stencil in the low byte: 0x800000A5 is depth 0x800000
    // with stencil 0xA5.
    const MUINT32 auiWords[3] = {0xFFFFFF00u, 0x800000A5u, 0x00000101u};
    const MUINT32 words[8] = {kFlagDepth, 0, 0, uiSurfaceCode, 3, 1, 0, 0};
    if (!RenderCheck(link.CreateSurfaceResource(words, uiHandle) == kGlStatusOk, "a depth-stencil surface"))
        return false;
    PixelPipeline* up = CreatePixelPipeline(&oRequest, 3, 0x84F9, 0x84FA, uiGroupCode, 1);
    PixelPipeline* rd = CreatePixelPipeline(&oRequest, 3, 0x84F9, 0x84FA, uiGroupCode, 3);
    MUINT32 uiPitch = 0;
    bool ok = up != nullptr && rd != nullptr;
    // When the pipelines are missing or the lock fails, p is null and the else branch records the
    // failure. The read block below then sees ok as false and takes no lock.
    if (MUINT8* p = ok ? Lock(link, uiHandle, 1, &uiPitch) : nullptr) {
        // The filler must be in place before the upload: it makes visible whether the upload
        // replaces a texel's top byte or keeps it. There is only one row, so the pitch is not
        // needed.
        for (MUINT32 i = 0; i < 3; ++i) StoreUnaligned(p + 4 * i, 0xCA000000u);
        up->run(const_cast<MUINT32*>(auiWords), p);
        ok = Unlock(link, uiHandle);
    } else {
        ok = false;
    }
    if (MUINT8* p = ok ? Lock(link, uiHandle, 0, &uiPitch) : nullptr) {
        // Twelve bytes are the three 32-bit texels, copied raw before the readback pipeline
        // converts them.
        std::memcpy(puiTexels, p, 12);
        rd->run(puiBack, p);
        ok = Unlock(link, uiHandle);
    } else {
        ok = false;
    }
    delete up;
    delete rd;
    ok = RenderCheck(ok, "rows written and read through the locks") && ok;
    return RenderCheck(Release(link, uiHandle), "the surface released") && ok;
}

bool PixelSurfaceSteps(GLCoreLink& link, RsContext& context, render::CountingCapture&,
                       const render::RenderRoad::Memory& memory) {
    bool ok;
    {
        // The device lock covers only the bring-up; the scope ends before the first surface is
        // created.
        DeviceLockScope lock;
        ok = RenderCheck(link.InitDevice(&context), "the link brings the device up");
    }
    GLErrorRecord oErrors;
    PixelModeState oMode(&oErrors, nullptr);
    PixelStoreHalf oStore;
    PixelRequest oRequest;
    // The request is given the addresses of the store and mode objects, which are declared before
    // it and so outlive it.
    oRequest.init(&oStore, &oMode, nullptr);
    const BoardImage aoImages[] = {
        {"GL_BYTE RGBA", 0x1908, 0x1400, kByteImage, sizeof kByteImage[0], 31},
        {"GL_BYTE RGBA", 0x1908, 0x1400, kByteImage, sizeof kByteImage[0], 23},
        {"GL_BYTE RGBA", 0x1908, 0x1400, kByteImage, sizeof kByteImage[0], 103},
        {"GL_UNSIGNED_BYTE RGB", 0x1907, 0x1401, kUbyteRgbImage, sizeof kUbyteRgbImage[0], 31},
        {"GL_SHORT LUMINANCE_ALPHA", 0x190A, 0x1402, kShortLaImage, sizeof kShortLaImage[0], 51},
        // Packed images: 5_6_5 into RGB5 (a word copy), GL_BGRA bytes into
        // RGBA8 given as BGRA (a copy), 4_4_4_4 GL_RGBA into RGBA4.
        {"GL_RGB 5_6_5", 0x1907, 0x8363, k565Image, sizeof k565Image[0], 23, true},
        {"GL_BGRA GL_UNSIGNED_BYTE", 0x80E1, 0x1401, kBgraImage, sizeof kBgraImage[0], 21, true},
        {"GL_RGBA 4_4_4_4", 0x1908, 0x8033, k4444Image, sizeof k4444Image[0], 26, true},
    };
    // The eight images use handles 1 to 8, clear of 16 and 17 used for the depth surfaces. A
    // longer table must stay below 16 or those two must move.
    MUINT32 uiHandle = 1;
    // After the first failure the remaining images are skipped, and so are the depth steps.
    for (const BoardImage& im : aoImages) ok = ok && ImageOnBoard(link, memory, uiHandle++, im, oRequest);
    MUINT32 auiTexels[3] = {}, auiBack[3] = {};
    if (ok && DepthStencilOnBoard(link, 16, 75, 75, oRequest, auiTexels, auiBack)) {
        std::printf(
            "   GL_DEPTH_STENCIL ffffff00 800000a5 00000101 -> group 75: %08x %08x %08x, read back %08x %08x %08x\n",
            auiTexels[0], auiTexels[1], auiTexels[2], auiBack[0], auiBack[1], auiBack[2]);
        ok = RenderCheck(auiTexels[1] == 0x800000A5u && auiBack[2] == 0x00000101u, "group 75 keeps depth and stencil");
    } else {
        ok = false;
    }
    // Group 79 (depth in bits 0-23 under a kept byte) has no FormatID of its
    // own: its words live in a 32-bit depth surface (code 73).
    if (ok && DepthStencilOnBoard(link, 17, 79, 73, oRequest, auiTexels, auiBack)) {
        std::printf("   the same rows -> group 79: %08x %08x %08x, read back %08x %08x %08x\n", auiTexels[0],
                    auiTexels[1], auiTexels[2], auiBack[0], auiBack[1], auiBack[2]);
        // 0xFFFFFF00 carries depth 0xFFFFFF, which lands in bits 0-23 under the filler's 0xCA,
        // giving 0xCAFFFFFF; 0x800000A5 likewise gives 0xCA800000, its stencil going nowhere. On
        // the way back only the depth is compared.
        ok = RenderCheck(auiTexels[0] == 0xCAFFFFFFu && auiTexels[1] == 0xCA800000u && (auiBack[0] >> 8) == 0xFFFFFFu,
                         "group 79 writes the depth and keeps its top byte");
    } else {
        ok = false;
    }
    // Reached on every path, including a failed bring-up, because the steps above record failures
    // in ok instead of returning.
    link.RemoveContext(&context);
    return ok;
}

bool PixelSurfaceRoad(RunServices* services, const render::RenderRoad::Memory& memory,
                      const render::RenderRoad::Tick&) {
    // The allocator is held around the whole run, so pipelines made inside the steps are also
    // deleted before it is released. An early return between the two calls would leave it
    // acquired.
    GlobalAllocator::Acquire();
    const bool ok = RunOnCoreLink(services, memory, PixelSurfaceSteps);
    GlobalAllocator::Release();
    return ok;
}
}  // namespace

// Runs the pixel paths on plain memory, without a board. A failure is remembered in bOk while
// later sections still run and print, so one call shows as much as possible.
bool RunPixelPaths() {
    GlobalAllocator::Acquire();
    bool bOk = true;
    {
        // The inner block makes these locals go out of scope before the allocator is released at
        // the end.
        GLErrorRecord oErrors;
        PixelModeState oMode(&oErrors, nullptr);
        PixelStoreHalf oStore;
        const int8_t aRow[8] = {127, 64, 0, 127, -128, -1, 32, 96};
        std::printf(" identity transfer (direct stages):\n");
        bOk = bOk && UploadAndRead<9>("RGBA8 (31)", oStore, oMode, aRow, 2);
        bOk = bOk && UploadAndRead<7>("RGB5 (23)", oStore, oMode, aRow, 2);
        bOk = bOk && UploadAndRead<12>("RGBA16F (103)", oStore, oMode, aRow, 2);
        oMode.scale[0] = 0.5f;
        // Called for its effect on the mode state, as the result is dropped. The scale was written
        // directly, and ByteRgbaUpload looks only at the identity flag, so without this step the
        // next upload could still take the direct stages and ignore the scale.
        oMode.IsDefaultTransfer();
        std::printf(" red scale 0.5 (quads):\n");
        bOk = bOk && UploadAndRead<9>("RGBA8 (31)", oStore, oMode, aRow, 2);
        oMode.scale[0] = 1.0f;

        // A mode-4 style draw of two pixels at zoom 2.5 through the draw target.
        RecordingTarget oTarget;
        // The same object serves as draw table and colour sink, so vertices and colours of one
        // draw are collected together.
        PixelDrawTarget oDraw{&oTarget, &oTarget, 0};
        const GLfloat afRaster[4] = {10.0f, 20.0f, 0.0f, 1.0f};
        oMode.SetZoom(2.5f, 2.5f);
        auto* poDraw = MNew<UnpackToQuadsPipeline>(&oStore, &oMode, 2, afRaster, &oDraw);
        if (poDraw != nullptr) {
            // No destination writer is attached: this pipeline's output is the draw target, which
            // is also why run gets a null destination.
            poDraw->clientReader = MNew<ClientToQuadStage<PlainType::Byte, kFormatRgba>>(2);
            poDraw->scratch = static_cast<FloatQuad*>(AllocPixelSpan(2, sizeof(FloatQuad)));
            poDraw->byteOrder = MNew<NoByteSwap>(2);
        }
        if (poDraw == nullptr || !poDraw->clientReader || !poDraw->scratch || !poDraw->byteOrder)
            bOk = false;
        else
            poDraw->run(const_cast<int8_t*>(aRow), nullptr);
        delete poDraw;
        // Each pixel gives four vertices, or eight floats, so pixel 1 starts at xy[8] and its
        // opposite corner is the third vertex, at xy[12]. With the raster at (10, 20) and zoom
        // 2.5, GL's zoom rule puts it from (12.5, 20) to (15, 22.5). The size tests prevent
        // reading past the end if fewer vertices arrived.
        std::printf(
            " zoom 2.5 draw: %zu vertices, pixel 1 from (%.1f, %.1f) to (%.1f, %.1f), colour %.3f %.3f %.3f %.3f\n",
            oTarget.xy.size() / 2, oTarget.xy.size() > 15 ? oTarget.xy[8] : 0.0,
            oTarget.xy.size() > 15 ? oTarget.xy[9] : 0.0, oTarget.xy.size() > 15 ? oTarget.xy[12] : 0.0,
            oTarget.xy.size() > 15 ? oTarget.xy[13] : 0.0, oTarget.rgba.size() > 7 ? oTarget.rgba[4] : 0.0,
            oTarget.rgba.size() > 7 ? oTarget.rgba[5] : 0.0, oTarget.rgba.size() > 7 ? oTarget.rgba[6] : 0.0,
            oTarget.rgba.size() > 7 ? oTarget.rgba[7] : 0.0);
        // Two pixels of four vertices with two floats each make 16.
        bOk = bOk && oTarget.xy.size() == 16;

        // GL_BITMAP: points of set bits, the stipple repack, a zoom-2 stencil bitmap.
        oMode.SetZoom(1.0f, 1.0f);
        PixelRequest oRequest;
        oRequest.initWithRange(&oStore, &oMode, afRaster, &oDraw);
        // Emptied so that the count and positions printed next belong to the bitmap alone.
        oTarget.xy.clear();
        // Taken from the top bit down, 0xA5 is 10100101 and 0x80 supplies the ninth pixel, so the
        // set bits are 0, 2, 5, 7 and 8. The points are printed and not checked.
        const uint8_t aucBits[2] = {0xA5, 0x80};
        PixelPipeline* poBits = CreatePixelPipeline(&oRequest, 9, 0x1900, 0x1A00, 0, 5);
        if (poBits == nullptr)
            bOk = false;
        else
            poBits->run(const_cast<uint8_t*>(aucBits), nullptr);
        delete poBits;
        std::printf(" glBitmap 0xA5 0x80 (9 pixels): %zu points at x =", oTarget.xy.size() / 2);
        for (size_t i = 0; i < oTarget.xy.size(); i += 2) std::printf(" %.0f", oTarget.xy[i]);
        std::printf("\n");
        uint8_t aucStipple[4] = {};
        const uint8_t aucPattern[4] = {0xF0, 0x0F, 0x3C, 0xC3};
        PixelPipeline* poStipple = CreatePixelPipeline(&oRequest, 32, 0x1900, 0x1A00, 21, 7);
        if (poStipple == nullptr)
            bOk = false;
        else
            poStipple->run(const_cast<uint8_t*>(aucPattern), aucStipple);
        delete poStipple;
        std::printf(" stipple row repacked: %02x %02x %02x %02x\n", aucStipple[0], aucStipple[1], aucStipple[2],
                    aucStipple[3]);

        constexpr int W = 12, H = 6;
        // One byte per texel and no padding between rows, so the row step is W.
        std::vector<uint8_t> surface(W * H, 0);
        const MUINT32 uiMask = 0xFF;
        const PixelScissor oScissor{1, 1, 0, 8, 3};
        const MINT32 aiViewport[4] = {0, 0, W, H};
        const GLfloat afOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        oMode.SetZoom(2.0f, 2.0f);
        oRequest.initFull(&oStore, &oMode, &uiMask, &oScissor, aiViewport, W, afOrigin, W, H, &oDraw, 1);
        // Five pixels at zoom 2 span ten columns, and two rows span four. Both exceed what the
        // scissor box admits, so the printed picture shows clipping as well as doubling.
        PixelPipeline* poStencil = CreatePixelPipeline(&oRequest, 5, 0x1901, 0x1A00, 50, 4);
        const uint8_t aucStencilRows[2] = {0xD8, 0x70};  // 11011, 01110
        if (poStencil == nullptr)
            bOk = false;
        else
            for (int r = 0; r < 2; ++r)
                poStencil->run(const_cast<uint8_t*>(&aucStencilRows[r]), surface.data() + r * W);
        delete poStencil;
        std::printf(" zoom-2 stencil bitmap, scissor (1, 0, 8, 3), rows bottom up:\n");
        for (int y = 0; y < H; ++y) {
            std::printf("   ");
            for (int x = 0; x < W; ++x) std::printf("%c", surface[y * W + x] ? '#' : '.');
            std::printf("\n");
        }

        // Packed pixels: a 5_6_5 row straight into RGB565 texels (a word copy)
        // and a 2_10_10_10_REV row into RGBA8 texels.
        const uint16_t aus565[2] = {0xF81F, 0x07E0};
        uint16_t aus23[2] = {};
        // The stencil step left the zoom at 2, and the packed steps that follow reuse the same
        // mode state, so it goes back to 1 first.
        oMode.SetZoom(1.0f, 1.0f);
        oRequest.init(&oStore, &oMode, nullptr);
        PixelPipeline* poPacked = MNew<DirectUploadPipeline>(&oStore, &oMode, 2);
        // directStage belongs to the derived class while the variable has the base type, hence the
        // cast. The condition attaches the stage and tests it at once, so run is not reached
        // without one.
        if (poPacked != nullptr &&
            (static_cast<DirectUploadPipeline*>(poPacked)->directStage = MNew<Packed565ToDest23>(2)) != nullptr)
            poPacked->run(const_cast<uint16_t*>(aus565), aus23);
        else
            bOk = false;
        delete poPacked;
        const uint32_t aui1010[2] = {0xC00FFC00u, 0x3FF00000u};
        uint32_t aui31[2] = {};
        Packed2101010RevToDest31 oConvert(2);
        oConvert.process(aui1010, aui31, 0);
        std::printf(" packed: 5_6_5 %04x %04x -> RGB565 %04x %04x; 2_10_10_10_REV %08x %08x -> RGBA8 %08x %08x\n",
                    aus565[0], aus565[1], aus23[0], aus23[1], aui1010[0], aui1010[1], aui31[0], aui31[1]);
        bOk = bOk && aus23[0] == 0xF81F && aus23[1] == 0x07E0 && aui31[0] == 0xFF00FF00u && aui31[1] == 0x000000FFu;

        // Packed rows through the factory, uploaded and read back (mode 2) in
        // the same type and format: 5_6_5 into RGB5 (a word copy), GL_BGRA
        // bytes into RGBA8 given as BGRA (a copy), 4_4_4_4 GL_RGBA into RGBA4
        // through the GL_RGBA builder.
        struct PackedRow {
            const char* name;
            GLenum format, type;
            MUINT32 code;
            uint8_t client[8];
            // The expected texel bytes in memory order. Rows of 16-bit pixels fill only the first
            // four entries here and in client.
            uint8_t texels[8];
        };
        // In the 4_4_4_4 row, bytes 34 12 are the little-endian word 0x1234: red 1, green 2, blue
        // 3, alpha 4. The texel puts alpha on top, 0x4123, stored as 23 41. The second word,
        // 0xF00F, becomes 0xFF00 in the same way.
        const PackedRow aoPacked[] = {
            {"GL_RGB 5_6_5", 0x1907, 0x8363, 23, {0x1F, 0xF8, 0xE0, 0x07}, {0x1F, 0xF8, 0xE0, 0x07}},
            {"GL_BGRA GL_UNSIGNED_BYTE",
             0x80E1,
             0x1401,
             21,
             {0x10, 0x80, 0xF0, 0xFF, 1, 2, 3, 4},
             {0x10, 0x80, 0xF0, 0xFF, 1, 2, 3, 4}},
            {"GL_RGBA 4_4_4_4", 0x1908, 0x8033, 26, {0x34, 0x12, 0x0F, 0xF0}, {0x23, 0x41, 0x00, 0xFF}},
        };
        for (const PackedRow& row : aoPacked) {
            // Two pixels take eight bytes at code 21, which has 32-bit texels, and four bytes at
            // the 16-bit codes.
            const MUINT32 uiBytes = row.code == 21 ? 8 : 4;
            uint8_t aucTexels[8] = {}, aucBack[8] = {};
            PixelPipeline* poUp = CreatePixelPipeline(&oRequest, 2, row.format, row.type, row.code, 1);
            PixelPipeline* poRead = CreatePixelPipeline(&oRequest, 2, row.format, row.type, row.code, 2);
            if (poUp == nullptr || poRead == nullptr)
                bOk = false;
            else {
                poUp->run(const_cast<uint8_t*>(row.client), aucTexels);
                poRead->run(aucBack, aucTexels);
            }
            delete poUp;
            delete poRead;
            std::printf(" %s -> code %u:", row.name, row.code);
            for (MUINT32 i = 0; i < uiBytes; ++i) std::printf(" %02x", aucTexels[i]);
            std::printf(", read back:");
            for (MUINT32 i = 0; i < uiBytes; ++i) std::printf(" %02x", aucBack[i]);
            std::printf("\n");
            // The texels are compared as well as the round trip, because an upload and a readback
            // that made opposite mistakes would still return the client's bytes.
            bOk = bOk && std::memcmp(aucTexels, row.texels, uiBytes) == 0 &&
                  std::memcmp(aucBack, row.client, uiBytes) == 0;
        }

        // GL_DEPTH_STENCIL rows through the factory into depth-stencil texels
        // of groups 75 and 79 (79 keeps bits 24-31) and back by ReadPixels.
        const uint32_t auiWords[3] = {0xFFFFFF00u, 0x800000A5u, 0x00000101u};
        for (MUINT32 uiCode : {75u, 79u}) {
            // The filler is set anew for each group, so the result for 79 does not depend on what
            // 75 wrote.
            uint32_t auiTexels[3] = {0xCA000000u, 0xCA000000u, 0xCA000000u}, auiBack[3] = {};
            PixelPipeline* poUp = CreatePixelPipeline(&oRequest, 3, 0x84F9, 0x84FA, uiCode, 1);
            PixelPipeline* poRead = CreatePixelPipeline(&oRequest, 3, 0x84F9, 0x84FA, uiCode, 3);
            if (poUp == nullptr || poRead == nullptr)
                bOk = false;
            else {
                poUp->run(const_cast<uint32_t*>(auiWords), auiTexels);
                poRead->run(auiBack, auiTexels);
            }
            delete poUp;
            delete poRead;
            std::printf(" GL_DEPTH_STENCIL into group %u: texels %08x %08x %08x, read back %08x %08x %08x\n", uiCode,
                        auiTexels[0], auiTexels[1], auiTexels[2], auiBack[0], auiBack[1], auiBack[2]);
            // Group 75 stores the client word unchanged, so both directions must match exactly.
            // Group 79 drops the client's stencil; the low byte it reads back is expected to be
            // 0x4A, which is the filler's 0xCA with its top bit clear, and not the 0x00 that was
            // sent.
            if (uiCode == 75)
                bOk = bOk && std::memcmp(auiTexels, auiWords, sizeof auiWords) == 0 &&
                      std::memcmp(auiBack, auiWords, sizeof auiWords) == 0;
            else
                bOk =
                    bOk && auiTexels[0] == 0xCAFFFFFFu && (auiBack[0] >> 8) == 0xFFFFFFu && (auiBack[0] & 0xFF) == 0x4A;
        }
    }
    GlobalAllocator::Release();
    return bOk;
}

// RunOnRenderBoard supplies the services and the board memory accessor that PixelSurfaceRoad
// passes on to the steps.
bool RunPixelSurfaces() { return RunOnRenderBoard(PixelSurfaceRoad); }

}  // namespace tb
