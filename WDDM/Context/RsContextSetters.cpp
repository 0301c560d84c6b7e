// The render context's setters beside the numbered states: surfaces and
// textures, streams and draw set-up, transforms, shaders, constants,
// rectangles, lights and materials, clip planes and flag bits.
#include <string.h>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/GsEmulator.h"

namespace {

// The stored order is x, y, width, height, which is also the order in which the callers write the
// four words.
bool SameRect(const MINT32* r, MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
    return r[0] == x && r[1] == y && r[2] == w && r[3] == h;
}
// Compares by value, so negative zero counts as zero and a NaN does not.
bool AllZero(float x, float y, float z, float w) { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Surfaces and textures

MBOOL RsContext::SetRenderTarget(MUINT32 n, RsDrawResource* s) {
    // Eight targets, 0 to 7. An unchanged surface returns success before the version and flag are
    // touched, so repeated calls cause no new work for whatever reads them.
    if (n > 7 || m_poMain == nullptr) return MFALSE;
    if (m_poMain->apTarget[n] == s) return MTRUE;
    m_poMain->apTarget[n] = s;
    m_poMain->uiTargetVersion = StateGroupVersion::Next(kVerRenderTarget);
    m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kRenderTarget);
    return MTRUE;
}

// Stores the surface with a new version and dirty flag. On level 6 and above, or with extended
// constants, a non-null surface also brings its own depth scale into the raster group. Unbinding
// leaves the last scale in place.
MBOOL RsContext::SetDepthSurface(RsDrawResource* s) {
    if (m_poMain == nullptr) return MFALSE;
    if (m_poMain->poDepth == s) return MTRUE;
    m_poMain->poDepth = s;
    m_poMain->uiDepthVersion = StateGroupVersion::Next(kVerDepthSurface);
    m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kDepthSurface);
    if (s != nullptr && (m_poHolder->Extended() || m_poHolder->Level() > 5)) {
        m_poRaster->fDepthScale = s->GetDepthScale();
        m_poRaster->uiFlags |= RasterFlags::Flag(RasterFlags::kDepthBias);
    }
    return MTRUE;
}

// Shared by pixel and vertex samplers. It reads the texture counter without advancing it, so the
// caller must have called Next first. MFALSE means that the texture was already bound, not that
// something failed.
MBOOL RsContext::SetTextureOf(SamplerRecord& r, RsDrawResource* t) {
    if (r.poTexture == t) return MFALSE;
    r.poTexture = t;
    r.uiTextureVersion = StateGroupVersion::s_auiCounter[kVerTexture];
    r.auiFlags[1] |= SamplerRecordFlags::Flag(SamplerRecordFlags::kTexture);
    return MTRUE;
}

// Binds one of the 28 pixel samplers. The texture counter advances even for a refused index or an
// unchanged texture, so a gap between versions does not prove that a binding changed.
MBOOL RsContext::SetSamplerTexture(MUINT32 n, RsDrawResource* t) {
    StateGroupVersion::Next(kVerTexture);
    if (n > 27 || m_poPixel == nullptr) return MFALSE;
    SamplerRecord& r = m_poPixel->oSamplers[n];
    const bool bWasBound = r.poTexture != nullptr;
    if (!SetTextureOf(r, t)) return MTRUE;
    // The stage's operations are marked only when the sampler goes from empty to bound or back.
    // Replacing one texture by another leaves that flag alone.
    if (bWasBound != (t != nullptr))
        m_poPixel->oStages[n].uiFlags |= TextureStageFlags::Flag(TextureStageFlags::kOperations);
    m_poPixel->SamplerFlags()[1] |= SamplerRecordFlags::Flag(SamplerRecordFlags::kTexture);
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kStages);
    return MTRUE;
}

// The vertex counterpart with 16 samplers. A change is recorded in the sampler record and in one
// bit for the whole vertex group, without touching the pixel stage flags.
MBOOL RsContext::SetVertexTexture(MUINT32 n, RsDrawResource* t) {
    StateGroupVersion::Next(kVerTexture);
    if (n > 15 || m_poVertex == nullptr) return MFALSE;
    if (SetTextureOf(m_poVertex->oSamplers[n], t)) m_poVertex->auiSamplerFlags[1] |= 1;
    return MTRUE;
}

// Creates the context's own 32 x 32 texture and places it in the stipple slot. If creation fails,
// both the member and the slot become null. The texture held before must have been released, since
// the member is simply overwritten.
MBOOL RsContext::CreateDefaultTexture() {
    if (m_poHolder == nullptr || m_poHolder->Device() == nullptr || m_poPixel == nullptr) return MFALSE;
    m_poDefaultTexture = m_poHolder->Device()->CreateTexture(32, 32, 1, 1, 24, 3);
    m_poPixel->oStipple.poValue = m_poDefaultTexture;
    return m_poDefaultTexture != nullptr ? MTRUE : MFALSE;
}

// Clears the stipple slot along with the member, as both hold the same pointer and the slot would
// otherwise refer to a dropped texture. Reset calls this before the holder's resources go.
void RsContext::ReleaseDefaultTexture() {
    RsDrawResource::Drop(m_poDefaultTexture);
    m_poDefaultTexture = nullptr;
    if (m_poPixel != nullptr) m_poPixel->oStipple.poValue = nullptr;
}

MBOOL RsContext::FillDefaultTexture(const void* pvData) {
    RsDrawResource* t = m_poDefaultTexture;
    if (t == nullptr) return MFALSE;
    RsDrawLock lock{0, 0, t->GetWidth() * t->GetHeight() * 4, nullptr, 0};
    if (pvData == nullptr || t->Lock(&lock) != 1 || lock.pvData == nullptr) {
        t->Unlock();
        return MFALSE;
    }
    // 4096 bytes are 32 x 32 texels of 4 bytes, the size CreateDefaultTexture asks for. The
    // caller's data must be at least that long.
    memcpy(lock.pvData, pvData, 4096);
    t->Unlock();
    return MTRUE;
}

// Returns the smallest of the two configured limits and, when slot 3 holds a resource, that
// resource's size. With limits 4096 and 2048 and a size of 1000 the result is 1000; with a size of
// 3000 it is 2048.
MUINT32 RsContext::QueryTextureLimit() {
    const MUINT32 a = m_poHolder->ConfigWord(RsDeviceConfig::kTextureLimitA);
    const MUINT32 b = m_poHolder->ConfigWord(RsDeviceConfig::kTextureLimitB);
    const MUINT32 limit = a < b ? a : b;
    RsDrawResource* s = m_poPixel->oSlot3.poValue;
    if (s != nullptr && s->GetSize() <= limit) return s->GetSize();
    return limit;
}

// The bit is combined with its old value, so this method can set it but not clear it. Once a draw
// has exceeded the limit, smaller draws return at the comparison without marking the pixel stage.
void RsContext::SetLargeDrawFlag(MUINT32 uiCount) {
    if (m_poPixel == nullptr) return;
    const MUINT32 before = PixelBits::kOverLimit.Get(m_poPixel->uiModeBits);
    const MUINT32 after = before | (uiCount > m_poHolder->ConfigWord(RsDeviceConfig::kDrawLimit) ? 1 : 0);
    if (after == before) return;
    m_poPixel->uiModeBits = PixelBits::kOverLimit.Put(m_poPixel->uiModeBits, after);
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kSlot3OrLargeDraw);
}

// ---------------------------------------------------------------------------
// Streams and draw set-up

MBOOL RsContext::SetStreamBuffer(MUINT32 n, RsDrawResource* b) {
    // Kind 0 stands for a buffer and kind 1 for client memory. The kind is part of the comparison,
    // so setting the same buffer again after client data still switches the stream back and marks
    // it.
    if (n > 15 || m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord::Stream& s = m_poDrawSetup->aStreams[n];
    if (s.uiKind == 0 && s.poBuffer == b) return MTRUE;
    s.uiKind = 0;
    s.poBuffer = b;
    m_poDrawSetup->uiChange |= 1u << n;
    return MTRUE;
}

// Setting a stride also turns the stream back to kind 0, the buffer kind. Bit n of uiChange
// records which stream differs.
MBOOL RsContext::SetStreamStride(MUINT32 n, MUINT32 uiStride, MUINT32 uiSecond) {
    if (n > 15 || m_poDrawSetup == nullptr) return MFALSE;
    // Clamping precedes the comparison, so a repeated stride of 70000 is seen as the stored 65534
    // and causes no second change.
    if (uiStride > 65534) uiStride = 65534;
    DrawSetupRecord::Stream& s = m_poDrawSetup->aStreams[n];
    if (s.uiKind == 0 && s.uiStride == uiStride && s.uiSecond == uiSecond) return MTRUE;
    s.uiKind = 0;
    s.uiStride = uiStride;
    s.uiSecond = uiSecond;
    m_poDrawSetup->uiChange |= 1u << n;
    return MTRUE;
}

// The change bit is raised before the comparison, unlike in the other stream setters. The
// comparison sees the pointer and the sizes but not the bytes behind them, which can differ from
// one call to the next.
MBOOL RsContext::SetStreamClientData(MUINT32 n, const void* pv, MUINT32 uiStride, MUINT32 uiSize) {
    if (n > 15 || m_poDrawSetup == nullptr) return MFALSE;
    m_poDrawSetup->uiChange |= 1u << n;
    DrawSetupRecord::Stream& s = m_poDrawSetup->aStreams[n];
    if (s.uiKind == 1 && s.pvClient == pv && s.uiStride == uiStride && s.uiClientSize == uiSize) return MTRUE;
    s.uiKind = 1;
    s.pvClient = pv;
    s.uiStride = uiStride;
    s.uiClientSize = uiSize;
    return MTRUE;
}

// Leaves the stream's kind alone, so the value holds for buffers and client data alike.
// QueryStreamsReady tests bit 30 of this value on stream 0.
MBOOL RsContext::SetStreamValue(MUINT32 n, MUINT32 v) {
    if (n > 15 || m_poDrawSetup == nullptr) return MFALSE;
    if (m_poDrawSetup->aStreams[n].uiValue == v) return MTRUE;
    m_poDrawSetup->aStreams[n].uiValue = v;
    m_poDrawSetup->uiChange |= 1u << n;
    return MTRUE;
}

// The offset goes to auiStreamFirst and the source to auiStreamBytes. These arrays lie outside the
// stream records, so the change is reported through the bounds flag and not through the stream's
// bit in uiChange.
MBOOL RsContext::SetStreamOffset(MUINT32 n, MUINT32 uiOffset, MUINT32 uiSource) {
    if (n > 15 || m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord& d = *m_poDrawSetup;
    if (d.auiStreamFirst[n] == uiOffset && d.auiStreamBytes[n] == uiSource) return MTRUE;
    d.auiStreamFirst[n] = uiOffset;
    d.auiStreamBytes[n] = uiSource;
    d.RaiseFlag(DrawSetupFlags::kBounds);
    return MTRUE;
}

// One buffer of the index source (the index buffer or the vertex source):
// the source becomes the buffers.
MBOOL RsContext::SetSourceBuffer(RsDrawResource* DrawSetupRecord::IndexSource::*pField, RsDrawResource* b) {
    // The member pointer selects which of the two buffers is compared and written. Both share one
    // kind, so setting either of them takes the source out of client-data mode.
    if (m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord::IndexSource& s = m_poDrawSetup->oSource;
    if (s.uiKind == 0 && s.*pField == b) return MTRUE;
    s.uiKind = 0;
    s.*pField = b;
    m_poDrawSetup->RaiseFlag(DrawSetupFlags::kSource);
    return MTRUE;
}

MBOOL RsContext::SetIndexSource(RsDrawResource* b) {
    return SetSourceBuffer(&DrawSetupRecord::IndexSource::poIndexBuffer, b);
}

MBOOL RsContext::SetVertexSource(RsDrawResource* v) {
    return SetSourceBuffer(&DrawSetupRecord::IndexSource::poVertexSource, v);
}

// Switches the index source to client memory. The buffer pointers stay stored but the kind no
// longer selects them.
MBOOL RsContext::SetIndexClientData(const void* pv, MUINT32 uiSize) {
    if (m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord::IndexSource& s = m_poDrawSetup->oSource;
    // The bitwise complement of the pointer is kept beside it: an address ending in 1000 gives a
    // word ending in EFFF. Code that changes pvClient has to renew uCheck as well.
    const uintptr_t check = ~reinterpret_cast<uintptr_t>(pv);
    if (s.uiKind == 1 && s.pvClient == pv && s.uiClientSize == uiSize && s.uCheck == check) return MTRUE;
    s.uiKind = 1;
    s.pvClient = pv;
    s.uiClientSize = uiSize;
    s.uCheck = check;
    m_poDrawSetup->RaiseFlag(DrawSetupFlags::kSource);
    return MTRUE;
}

// The size belongs to the index source whatever its kind, so it survives a switch between buffer
// and client data.
MBOOL RsContext::SetIndexSize(MUINT32 uiBytes) {
    if (m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord::IndexSource& s = m_poDrawSetup->oSource;
    if (s.uiIndexSize == uiBytes) return MTRUE;
    s.uiIndexSize = uiBytes;
    m_poDrawSetup->RaiseFlag(DrawSetupFlags::kSource);
    return MTRUE;
}

// The type is stored in five places: two in the draw set-up and one each in the raster, main and
// pixel groups. The early return requires all five to agree, because another setter may have
// changed a single copy.
MBOOL RsContext::SetPrimitiveType(MUINT32 t) {
    if (m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord& d = *m_poDrawSetup;
    if (d.uiPrimitiveType == t && d.uiProgramPrimitiveType == t && RasterBits::kType.Get(m_poRaster->uiWord) == t &&
        MainBits::kPrimClass.Get(m_poMain->uiDepthBits) == t && m_poPixel->uiPrimitiveType == t)
        return MTRUE;
    m_poRaster->uiWord = RasterBits::kType.Put(m_poRaster->uiWord, t);
    m_poRaster->uiFlags |= RasterFlags::Flag(RasterFlags::kPrimitiveType);
    d.uiPrimitiveType = d.uiProgramPrimitiveType = t;
    d.RaiseFlag(DrawSetupFlags::kPrimitiveType);
    m_poMain->uiDepthBits = MainBits::kPrimClass.Put(m_poMain->uiDepthBits, t);
    m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kPrimitiveType);
    m_poPixel->uiPrimitiveType = t;
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kPrimitiveType);
    return MTRUE;
}

// The geometry program's module when it has a program.
static GsModule* OutputModule(RsContextHolder* h, const GeometryStageGroup* g) {
    // Null covers four cases: no geometry group, no bound handle, no emulator, and a handle whose
    // module is unknown or has no program. The callers treat all of them as drawing without a
    // geometry program.
    if (g == nullptr || g->uiProgram == 0 || h->Emulator() == nullptr) return nullptr;
    GsModule* m = h->Emulator()->FindModule(g->uiProgram);
    return (m != nullptr && m->HasProgram()) ? m : nullptr;
}

// The draw uses the geometry program's output type when there is one, while uiProgramPrimitiveType
// keeps the type the caller gave. With t = 4 and a module that outputs 5, the groups receive 5 and
// the program type 4.
MBOOL RsContext::SetPrimitiveTypeForProgram(MUINT32 t, MUINT32 uiFlag) {
    if (m_poDrawSetup == nullptr) return MFALSE;
    GsModule* m = OutputModule(m_poHolder, m_poGeometry);
    SetPrimitiveType(m != nullptr ? m->GetOutputPrimitiveType() : t);
    DrawSetupRecord& d = *m_poDrawSetup;
    // SetPrimitiveType writes both fields of the draw set-up, so the caller's type has to be put
    // back after that call and not before.
    if (d.uiProgramPrimitiveType != t) {
        d.uiProgramPrimitiveType = t;
        d.RaiseFlag(DrawSetupFlags::kPrimitiveType);
    }
    d.uiModeBits = DrawSetupBits::kProgramPrimitive.Put(d.uiModeBits, uiFlag & 1);
    return MTRUE;
}

// Splits n into an element count and an extra count that add up to n again. Without the
// program-primitive bit, or with a geometry program bound, the extra count is 0 and all n are
// elements.
MBOOL RsContext::SetDrawCount(MUINT32 n) {
    if (m_poDrawSetup == nullptr) return MFALSE;
    DrawSetupRecord& d = *m_poDrawSetup;
    MUINT32 extra = 0;
    if (DrawSetupBits::kProgramPrimitive.Get(d.uiModeBits) && OutputModule(m_poHolder, m_poGeometry) == nullptr) {
        switch (d.uiPrimitiveType) {
        // For an odd n the extra part is chosen so that an even element count remains: 5 gives
        // extra 2 + 1 = 3 and 2 elements, 7 gives extra 3 and 4 elements. An even n is halved.
        case 2: extra = n / 2 + ((n & 1) != 0 && (n & 2) == 0 ? 1 : 0); break;
        // Two are set apart regardless of the length: 10 becomes 8 and 2. Below two everything is
        // extra, so 1 becomes 0 and 1 and the subtraction cannot go negative.
        case 3: extra = n < 2 ? n : 2; break;
        default: extra = n / 2; break;
        }
    }
    d.uiElementCount = n - extra;
    d.uiExtraCount = extra;
    return MTRUE;
}

// Converts a primitive count to an element count for type t. Three primitives give 6 for type 2, 4
// for type 3, 9 for type 5, 5 for type 7 and 8 for type 10. The result is returned even without a
// draw set-up record.
MUINT32 RsContext::SetPrimitiveCount(MUINT32 c, MUINT32 t) {
    MUINT32 n = 0;
    switch (t) {
    case 0:
    case 1: n = c; break;
    case 2:
    case 11: n = 2 * c; break;
    case 3:
    // Types with a fixed number of leading elements need the zero case apart: c = 0 must give 0
    // and not the leading elements alone.
    case 4: n = c == 0 ? 0 : c + 1; break;
    case 5:
    case 12: n = 3 * c; break;
    case 6:
    case 7:
    case 8: n = c == 0 ? 0 : c + 2; break;
    case 9: n = 4 * c; break;
    case 10: n = c == 0 ? 0 : 2 * c + 2; break;
    // An unknown type yields zero elements, and that zero is stored too.
    default: n = 0; break;
    }
    if (m_poDrawSetup != nullptr) m_poDrawSetup->uiElementCount = n;
    return n;
}

void RsContext::SetDrawInstance(MUINT32 a, MUINT32 b) {
    if (m_poDrawSetup == nullptr) return;
    m_poDrawSetup->auiInstance[0] = a;
    m_poDrawSetup->auiInstance[1] = b;
}

// Uses words 3 and 4 of auiBounds with the arguments in reverse order. SetDrawBounds writes the
// other five words, so the two setters do not disturb each other although they raise the same
// flag.
void RsContext::SetDrawSourcePair(MUINT32 a, MUINT32 b) {
    if (m_poDrawSetup == nullptr) return;
    MUINT32* w = m_poDrawSetup->auiBounds;
    if (w[3] == b && w[4] == a) return;
    w[3] = b;
    w[4] = a;
    m_poDrawSetup->RaiseFlag(DrawSetupFlags::kBounds);
}

// The arguments are not stored in their own order: a, b, c, d, e go to words 2, 1, 6, 5, 0. The
// comparison and the assignments must keep the same mapping, or changes would be missed.
void RsContext::SetDrawBounds(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d, MUINT32 e) {
    if (m_poDrawSetup == nullptr) return;
    MUINT32* w = m_poDrawSetup->auiBounds;
    if (w[0] == e && w[1] == b && w[2] == a && w[5] == d && w[6] == c) return;
    w[0] = e;
    w[1] = b;
    w[2] = a;
    w[5] = d;
    w[6] = c;
    m_poDrawSetup->RaiseFlag(DrawSetupFlags::kBounds);
}

// A bound vertex program counts on this device: any at level 6 and above,
// a non-zero one on level 5 or with extended constants, otherwise an odd
// handle that the store holds with an object.
bool RsContext::VertexProgramQualifies() const {
    // The order of the tests matters. Level 6 with extended constants fails IsLevel6 and falls to
    // the second rule, where a non-zero handle is enough. On the remaining devices an even handle
    // is refused before the store is searched.
    const MUINT32 h = m_poVertex->uiProgram;
    if (m_poHolder->IsLevel6()) return true;
    if (m_poHolder->Level() == 5 || m_poHolder->Extended()) return h != 0;
    bool found = false;
    return (h & 1) != 0 && m_poHolder->Store() != nullptr &&
           m_poHolder->Store()->FindVertexProgram(h, &found) != nullptr;
}

// A read-only test over the state groups. One unsuitable setting is enough for MFALSE. The tests
// on single bits come first, then the sampler loop, and last the one that may search the shader
// store.
MBOOL RsContext::CanUseDirectPath() {
    using namespace PixelBits;
    const MainStateGroup& m = *m_poMain;
    const PixelStageGroup& p = *m_poPixel;
    const MUINT32 w = m_poRaster->uiWord;
    if (MainBits::kExtended9.Get(m.uiDepthBits) || kFlagB.Get(p.uiPixelFlags) || kExtended6.Get(p.uiPixelFlags) ||
        kExtended10.Get(p.uiPixelFlags) || kExt29Bit0.Get(p.uiPixelFlags) || kExt29Bit1.Get(p.uiPixelFlags) ||
        (m_poPixelSetup->uiBits & 1) || MainBits::kExtended7.Get(m.uiOutputBits) ||
        MainBits::kExtended8.Get(m.uiOutputBits) || LightingBits::kExtended2.Get(m_poLighting->uiBits) ||
        MainBits::kTwoSided.Get(m.uiDepthBits) || RasterBits::kExt21NonZero.Get(w) || RasterBits::kExtended26.Get(w) ||
        RasterBits::kPointScale.Get(w) || RasterBits::kSprite.Get(w) || RasterBits::kFill.Get(w) != 3)
        return MFALSE;
    // The draw set-up has a fill field of its own, apart from the raster word tested above. Values
    // 1 and 2 rule the path out here, whereas the raster field must be exactly 3.
    const MUINT32 drawFill = DrawSetupBits::kFill.Get(m_poDrawSetup->uiModeBits);
    if (drawFill == 1 || drawFill == 2) return MFALSE;
    for (MUINT32 i = 0; i < kPixelSamplers; ++i)
        if (SamplerBits::kParam13.Get(p.oSamplers[i].uiLastWord)) return MFALSE;
    // The flag alone does not decide. It blocks the path only together with a vertex program that
    // VertexProgramQualifies accepts.
    if (kExtended27.Get(p.uiPixelFlags) && VertexProgramQualifies()) return MFALSE;
    return MTRUE;
}

// Answers for the current streams and primitive type without changing anything. A stream in client
// memory or a busy buffer on any stream, even one the draw may not read, gives MFALSE.
MBOOL RsContext::QueryStreamsReady() {
    const DrawSetupRecord& d = *m_poDrawSetup;
    for (const DrawSetupRecord::Stream& s : d.aStreams) {
        if (s.uiKind == 1) return MFALSE;
        if (s.poBuffer != nullptr && (s.poBuffer->IsBusyA() == 1 || s.poBuffer->IsBusyB() == 1)) return MFALSE;
    }
    const MUINT32 t = d.uiPrimitiveType;
    // Primitive types 4 and 12 are refused outright, types 7 and 8 only while pixel flag A is set.
    // The configuration word can veto the path for all types.
    if ((d.aStreams[0].uiValue & (1u << 30)) || t == 4 || t == 12 ||
        m_poHolder->ConfigWord(RsDeviceConfig::kDirectPathVeto) != 0 ||
        ((t == 7 || t == 8) && PixelBits::kFlagA.Get(m_poPixel->uiPixelFlags)))
        return MFALSE;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Transforms

Mat4f* RsContext::TransformTarget(MUINT32 uiType, Mat4d** ppoDouble, MUINT32* puiCount, MUINT32* puiFlag,
                                  MUINT32* puiMaskBit) {
    *puiMaskBit = 0xFFFFFFFFu;
    // Several type numbers lead to the same world matrix. Type 1 and type 256 both give index 0,
    // and type 4 gives 4 - 3 = 1 just as 257 does. Setting one therefore replaces the other.
    if (uiType == 1 || (uiType >= 4 && uiType <= 6) || (uiType >= 256 && uiType <= 287)) {
        const MUINT32 i = uiType == 1 ? 0 : uiType < 256 ? uiType - 3 : uiType - 256;
        *ppoDouble = &m_aoWorldD[i];
        *puiCount = 0;
        *puiFlag = VertexFlags::kWorld;
        *puiMaskBit = i;
        return &m_aoWorld[i];
    }
    switch (uiType) {
    case 2:
        *ppoDouble = &m_oViewD;
        *puiCount = 1;
        *puiFlag = VertexFlags::kView;
        return &m_oView;
    case 3:
        *ppoDouble = &m_oProjectionD;
        *puiCount = 2;
        *puiFlag = VertexFlags::kProjection;
        return &m_oProjection;
    case 7:
        *ppoDouble = &m_oAuxD;
        *puiCount = 3;
        *puiFlag = VertexFlags::kAuxiliary;
        return &m_oAux;
    default: break;
    }
    // Types 16 to 23 select texture matrices 0 to 7. They share one counter and one flag, so
    // readers cannot tell from these which of the eight has changed.
    if (uiType >= 16 && uiType <= 23) {
        *ppoDouble = &m_aoTextureD[uiType - 16];
        *puiCount = 4;
        *puiFlag = VertexFlags::kTextureMatrices;
        return &m_aoTexture[uiType - 16];
    }
    // Unknown types return null and leave the double pointer, counter and flag outputs unset.
    // Callers have to test the result before they use them.
    return nullptr;
}

// Records a change in the group's flag and in the counter of its matrix kind. World matrices also
// set their own bit; the other kinds pass 0xFFFFFFFF, which the test against 32 keeps out of the
// shift.
void RsContext::NoteTransform(MUINT32 uiCount, MUINT32 uiFlag, MUINT32 uiMaskBit) {
    m_poVertex->uiFlags |= VertexFlags::Flag(uiFlag);
    ++m_poVertex->auiMatrixCount[uiCount];
    if (uiMaskBit < 32) m_poVertex->uiWorldChanged |= 1u << uiMaskBit;
}

// Looks up the single-precision matrix and discards the other outputs. The const_cast is possible
// because TransformTarget computes addresses and writes to no member.
const Mat4f* RsContext::Transform(MUINT32 uiType) const {
    Mat4d* d;
    MUINT32 c, f, b;
    return const_cast<RsContext*>(this)->TransformTarget(uiType, &d, &c, &f, &b);
}

// The matrix is given column by column and kept row by row: the stored
// sixteen words are the transpose of the given ones.
void RsContext::SetTransform(MUINT32 uiType, const float* pf) {
    // A missing vertex group is folded into the null case, so one test covers it and unknown types
    // before anything is written.
    Mat4d* d;
    MUINT32 c, f, b;
    Mat4f* m = m_poVertex != nullptr ? TransformTarget(uiType, &d, &c, &f, &b) : nullptr;
    if (m == nullptr) return;
    m->LoadTransposed(pf);
    NoteTransform(c, f, b);
}

// Writes the double-precision matrix and leaves the float one of the same type as it was. The
// counter and flag are the same for both, so they do not tell which precision was set.
void RsContext::SetTransformDouble(MUINT32 uiType, const double* pd) {
    Mat4d* d;
    MUINT32 c, f, b;
    if (m_poVertex == nullptr || TransformTarget(uiType, &d, &c, &f, &b) == nullptr) return;
    d->LoadTransposed(pd);
    NoteTransform(c, f, b);
}

// The target becomes target x given, both in the stored (row by row) form.
void RsContext::MultiplyTransform(MUINT32 uiType, const float* pf) {
    Mat4d* d;
    MUINT32 c, f, b;
    Mat4f* m = m_poVertex != nullptr ? TransformTarget(uiType, &d, &c, &f, &b) : nullptr;
    if (m == nullptr) return;
    Mat4f g;
    g.LoadTransposed(pf);
    *m = g * *m;
    NoteTransform(c, f, b);
}

// ---------------------------------------------------------------------------
// Shaders

MBOOL RsContext::CreateVertexShader(MUINT32* puiHandle, const ShaderDescriptor* poDesc, const void* pvData) {
    // Creates the object first, because the store supplies the handle that decides whether a
    // declaration follows. The caller's handle is written after both steps have succeeded.
    ShaderStore* s = m_poHolder->Store();
    MUINT32 h = 0;
    if (s == nullptr || !s->CreateShaderObject(&h, poDesc, pvData)) return MFALSE;
    // Vertex elements describe the streams the pipeline's vertex input
    // reads: they become the declaration of the handle (declaration handles
    // are odd; an even one keeps the object alone). No more elements are
    // read than the descriptor counts; without a count the list ends at its
    // end marker.
    const MUINT32 n =
        poDesc != nullptr && poDesc->uiElementCount != 0 && poDesc->uiElementCount < NotifierA::kMaxElements
            ? poDesc->uiElementCount
            : NotifierA::kMaxElements;
    if (pvData != nullptr && (h & 1) != 0 && !s->CreateVertexDeclaration(h, pvData, n)) return MFALSE;
    if (puiHandle != nullptr) *puiHandle = h;
    // Creating under the handle that is already bound changes what the pipeline should use
    // although uiShader stays the same, so the flag must be raised here.
    if (h == m_poVertex->uiShader) m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kShader);
    return MTRUE;
}

// Marks the bound shader before the store is asked, so the flag is raised even if the update then
// fails. Updating a shader that is not bound marks nothing.
MBOOL RsContext::UpdateVertexShader(MUINT32 uiHandle, const void* pvData, MUINT32 uiSize) {
    if (uiHandle == m_poVertex->uiShader) m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kShader);
    ShaderStore* s = m_poHolder->Store();
    return s != nullptr && s->UpdateShaderObject(uiHandle, pvData, uiSize) ? MTRUE : MFALSE;
}

// Unbinds the shader before deleting it, so the context does not keep a deleted handle. Handle 0
// means nothing bound and raises no flag.
MBOOL RsContext::DeleteVertexShader(MUINT32 uiHandle) {
    if (uiHandle == m_poVertex->uiShader && uiHandle != 0) {
        m_poVertex->uiShader = 0;
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kShader);
    }
    ShaderStore* s = m_poHolder->Store();
    return s != nullptr && s->DeleteShaderObject(uiHandle) ? MTRUE : MFALSE;
}

MBOOL RsContext::SetVertexShader(MUINT32 uiHandle) {
    if (m_poVertex->uiShader != uiHandle) {
        m_poVertex->uiShader = uiHandle;
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kShader);
    }
    return MTRUE;
}

// Returns 1 without a store, 3 without a descriptor, and otherwise the store's own result, where 0
// is success. The store works on a local copy of the handle; the descriptor is not changed.
MUINT32 RsContext::CreateVertexProgram(const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes,
                                       MUINT32, MUINT32, MUINT32) {
    ShaderStore* s = m_poHolder->Store();
    if (s == nullptr) return 1;
    if (poDesc == nullptr) return 3;
    MUINT32 handle = poDesc->uiHandle;
    const MUINT32 r = s->CreateVertexShader(2, &handle, uiBytes, puiTokens, 0, nullptr, nullptr, nullptr, nullptr);
    // Replacing the code behind the bound handle has to mark the program, since SetVertexProgram
    // would see an equal handle and raise no flag.
    if (r == 0 && poDesc != nullptr && poDesc->uiHandle == m_poVertex->uiProgram)
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kProgram);
    return r;
}

// Differs from CreateVertexProgram in the first argument to the store, 1 in place of 2. Return
// values and the marking of a bound program follow the same rules.
MUINT32 RsContext::CreateVertexProgramFromStream(const ShaderDescriptor* poDesc, const MUINT32* puiTokens,
                                                 MUINT32 uiBytes) {
    ShaderStore* s = m_poHolder->Store();
    if (s == nullptr) return 1;
    if (poDesc == nullptr) return 3;
    MUINT32 handle = poDesc->uiHandle;
    const MUINT32 r = s->CreateVertexShader(1, &handle, uiBytes, puiTokens, 0, nullptr, nullptr, nullptr, nullptr);
    if (r != 0) return r;
    if (poDesc != nullptr && poDesc->uiHandle == m_poVertex->uiProgram)
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kProgram);
    return 0;
}

// Clears the binding and raises the flag before the store destroys the program. The result reports
// the store's part alone, so MFALSE can come back after the program has been unbound.
MBOOL RsContext::DeleteVertexProgram(MUINT32 uiHandle) {
    if (uiHandle == m_poVertex->uiProgram && uiHandle != 0) {
        m_poVertex->uiProgram = 0;
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kProgram);
    }
    ShaderStore* s = m_poHolder->Store();
    return s != nullptr && s->DestroyVertexShader(uiHandle) ? MTRUE : MFALSE;
}

MBOOL RsContext::SetVertexProgram(MUINT32 uiHandle) {
    if (m_poVertex->uiProgram != uiHandle) {
        m_poVertex->uiProgram = uiHandle;
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kProgram);
    }
    // The store is told on each call, even when the context's handle is unchanged. The store
    // serves every context of the holder, so its current program may have been set by a different
    // one.
    if (ShaderStore* s = m_poHolder->Store()) s->SetCurrentVertexProgram(uiHandle);
    return MTRUE;
}

// Compares and copies the whole array, so w must point to as many words as auiRecord has. A change
// is reported as a shader change and has no flag of its own.
void RsContext::SetVertexRecord(const MUINT32* w) {
    if (memcmp(m_poVertex->auiRecord, w, sizeof m_poVertex->auiRecord) == 0) return;
    memcpy(m_poVertex->auiRecord, w, sizeof m_poVertex->auiRecord);
    m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kShader);
}

// The pixel counterpart of CreateVertexProgram with the same return values. The last three
// parameters are unnamed and have no effect.
MUINT32 RsContext::CreatePixelShader(const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes, MUINT32,
                                     MUINT32, MUINT32) {
    ShaderStore* s = m_poHolder->Store();
    if (s == nullptr) return 1;
    if (poDesc == nullptr) return 3;
    MUINT32 handle = poDesc->uiHandle;
    const MUINT32 r = s->CreatePixelShader(2, &handle, uiBytes, puiTokens, nullptr, nullptr, nullptr, nullptr);
    if (r == 0 && poDesc != nullptr && poDesc->uiHandle == m_poPixel->uiPixelShader)
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShader);
    return r;
}

// Passes 1 to the store as its first argument where CreatePixelShader passes 2. A bound shader is
// marked after success only, so a failed creation causes no rebuild.
MUINT32 RsContext::CreatePixelShaderFromStream(const ShaderDescriptor* poDesc, const MUINT32* puiTokens,
                                               MUINT32 uiBytes) {
    ShaderStore* s = m_poHolder->Store();
    if (s == nullptr) return 1;
    if (poDesc == nullptr) return 3;
    MUINT32 handle = poDesc->uiHandle;
    const MUINT32 r = s->CreatePixelShader(1, &handle, uiBytes, puiTokens, nullptr, nullptr, nullptr, nullptr);
    if (r != 0) return r;
    if (poDesc != nullptr && poDesc->uiHandle == m_poPixel->uiPixelShader)
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShader);
    return 0;
}

MBOOL RsContext::DeletePixelShader(MUINT32 uiHandle) {
    if (uiHandle == m_poPixel->uiPixelShader && uiHandle != 0) {
        m_poPixel->uiPixelShader = 0;
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShader);
        // The main group keeps its own note that no pixel shader is bound, so removing the bound
        // shader must update two groups, each with its own flag.
        m_poMain->uiOutputBits = MainBits::kNoPixelShader.Put(m_poMain->uiOutputBits, 1);
        m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kPixelShader);
    }
    ShaderStore* s = m_poHolder->Store();
    return s != nullptr && s->DestroyPixelShader(uiHandle) ? MTRUE : MFALSE;
}

// Handle 0 unbinds and sets the no-shader bit in the main group, as DeletePixelShader does. The
// store is told of the handle on each call, changed or not.
MBOOL RsContext::SetPixelShader(MUINT32 uiHandle) {
    if (m_poPixel->uiPixelShader != uiHandle) {
        m_poPixel->uiPixelShader = uiHandle;
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShader);
        if (uiHandle == 0) {
            m_poMain->uiOutputBits = MainBits::kNoPixelShader.Put(m_poMain->uiOutputBits, 1);
            m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kPixelShader);
        }
    }
    if (ShaderStore* s = m_poHolder->Store()) s->SetCurrentPixelShader(uiHandle);
    return MTRUE;
}

MBOOL RsContext::SetPixelShaderObject(MUINT32 uiHandle) {
    if (m_poPixel->uiPixelShaderObject != uiHandle) {
        m_poPixel->uiPixelShaderObject = uiHandle;
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShaderObject);
    }
    return MTRUE;
}

// Marks a bound object before the update, so the flag stays raised even when the store refuses the
// new data.
MBOOL RsContext::UpdatePixelShaderObject(MUINT32 uiHandle, const void* pvData, MUINT32 uiSize) {
    if (uiHandle == m_poPixel->uiPixelShaderObject) m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShaderObject);
    ShaderStore* s = m_poHolder->Store();
    return s != nullptr && s->UpdatePixelObject(uiHandle, pvData, uiSize) ? MTRUE : MFALSE;
}

// The binding is cleared after the store has confirmed the deletion, so a refused one leaves the
// object bound. The comparison is kept in bBound because it is needed both before and after the
// store's call.
MBOOL RsContext::DeletePixelShaderObject(MUINT32 uiHandle) {
    const bool bBound = uiHandle == m_poPixel->uiPixelShaderObject;
    if (bBound) m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kShaderObject);
    ShaderStore* s = m_poHolder->Store();
    if (s == nullptr || !s->DeletePixelObject(uiHandle)) return MFALSE;
    if (bBound) m_poPixel->uiPixelShaderObject = 0;
    return MTRUE;
}

// Returns 2 when there is no holder or store to ask; otherwise the store judges this context's
// pixel group.
MUINT32 RsContext::CheckPixelBindings() {
    if (m_poHolder == nullptr || m_poHolder->Store() == nullptr) return 2;
    return m_poHolder->Store()->CheckPixelBindings(*m_poPixel);
}

MBOOL RsContext::SetGeometryProgram(MUINT32 uiHandle) {
    if (m_poGeometry->uiProgram != uiHandle) {
        m_poGeometry->uiProgram = uiHandle;
        m_poGeometry->uiFlags |= GeometryStageGroup::kShaderChanged;
    }
    return MTRUE;
}

// Returns 0 on success and 3 for a missing emulator as well as a failed creation. The emulator
// receives the address of the local handle, so the comparison with the bound program comes after
// the call.
MUINT32 RsContext::CreateGeometryProgram(MUINT32 uiHandle, const MUINT32* puiTokens, MUINT32 uiTokenBytes,
                                         StreamOutputDeclEntry* paDecl, MUINT32 uiDeclCount, MUINT32 uiStride) {
    GsEmulator* e = m_poHolder->Emulator();
    if (e == nullptr ||
        !e->CreateSm40Shader(&uiHandle, puiTokens, nullptr, paDecl, uiDeclCount, uiStride, uiTokenBytes))
        return 3;
    if (uiHandle == m_poGeometry->uiProgram) m_poGeometry->uiFlags |= GeometryStageGroup::kShaderChanged;
    return 0;
}

// Unbinds the program first, then passes the emulator's result on. Without an emulator it returns
// 0.
MUINT32 RsContext::DeleteGeometryProgram(MUINT32 uiHandle) {
    if (uiHandle == m_poGeometry->uiProgram && uiHandle != 0) {
        m_poGeometry->uiProgram = 0;
        m_poGeometry->uiFlags |= GeometryStageGroup::kShaderChanged;
    }
    GsEmulator* e = m_poHolder->Emulator();
    return e != nullptr ? e->DeleteShader(uiHandle) : 0;
}

// Binds a buffer and its start offset to one output target. There is no comparison with the old
// values, so each accepted call marks the targets as changed.
MBOOL RsContext::SetStreamOutputTarget(MUINT32 n, RsDrawResource* b, MUINT32 uiOffset) {
    if (n >= GsStateBlock::kTargets || m_poGeometry == nullptr) return MFALSE;
    GeometryStageGroup::Target& t = m_poGeometry->aTargets[n];
    t.poBuffer = b;
    // The value 0xFFFFFFFF asks to continue where the buffer stopped. With a stream offset of 256
    // the target gets offset 0 and size 256. Any other value becomes the target's offset and is
    // written back to the buffer.
    if (uiOffset == 0xFFFFFFFFu) {
        // Append: the offset is cleared and the buffer's own stream offset kept.
        t.uiOffset = 0;
        t.uiSize = b != nullptr ? b->GetStreamOffset() : 0;
    } else {
        t.uiOffset = uiOffset;
        if (b != nullptr) b->SetStreamOffset(uiOffset);
    }
    m_poGeometry->uiFlags |= GeometryStageGroup::kTargetsChanged;
    return MTRUE;
}

// The emulator has no further module operations.
MUINT32 RsContext::CreateGsModule(MUINT32, MUINT32) { return 0; }
// Both forwards end in CreateGsModule, which returns 0 whatever the arguments are.
MUINT32 RsContext::ForwardGsOperationA(MUINT32 a, MUINT32 b) { return CreateGsModule(a, b); }
MUINT32 RsContext::ForwardGsOperationB(MUINT32 a, MUINT32 b) { return CreateGsModule(a, b); }

// ---------------------------------------------------------------------------
// Constants

namespace {
// What a change of float (0), boolean (1) or integer (2) shader constants
// marks: the pixel stage's version word, its version kind and flag bit; the
// vertex stage's counter and flag bit.
struct ConstantMarks {
    MUINT32 PixelStageGroup::*pPixelVersion;
    StateVersionKind eVersionKind;
    MUINT32 uiPixelBit;
    MUINT32 VertexStageGroup::*pVertexCount;
    MUINT32 uiVertexBit;
};
// The position in the table is the kind number that NoteConstants receives. Reordering the rows
// would mark the wrong constants without any error from the compiler.
constexpr ConstantMarks kConstantMarks[3] = {
    {&PixelStageGroup::uiConstantVersion, kVerPixelConstant, PixelFlags::kFloatConstants,
     &VertexStageGroup::uiConstantCount, VertexFlags::kFloatConstants},
    {&PixelStageGroup::uiBoolVersion, kVerPixelBool, PixelFlags::kBoolConstants, &VertexStageGroup::uiBoolCount,
     VertexFlags::kBoolConstants},
    {&PixelStageGroup::uiIntVersion, kVerPixelInt, PixelFlags::kIntConstants, &VertexStageGroup::uiIntCount,
     VertexFlags::kIntConstants},
};
}  // namespace

// Call this after the registers have been written. The pixel side takes a fresh number from the
// shared version counter, while the vertex side counts up its own word in the vertex group.
void RsContext::NoteConstants(bool bPixel, MUINT32 uiKind) {
    const ConstantMarks& k = kConstantMarks[uiKind];
    if (bPixel) {
        m_poPixel->*k.pPixelVersion = StateGroupVersion::Next(k.eVersionKind);
        m_poPixel->Flags() |= PixelFlags::Flag(k.uiPixelBit);
    } else {
        ++(m_poVertex->*k.pVertexCount);
        m_poVertex->uiFlags |= VertexFlags::Flag(k.uiVertexBit);
    }
}

// A side's block of boolean and integer constants with the range clamped
// to its 16 registers; null when there is none or nothing to set.
ShaderConstantBlock* RsContext::RegisterBlock(bool bPixel, MUINT32* puiStart, MUINT32* puiCount) {
    ShaderConstantBlock* b = bPixel ? m_poPixelBlock : m_poVertexBlock;
    // The start is clamped first so that 16 - start cannot wrap. Start 14 with count 5 becomes 14
    // and 2; start 20 with count 3 becomes 15 and 1, which addresses the last register.
    if (*puiStart > 15) *puiStart = 15;
    if (*puiCount > 16 - *puiStart) *puiCount = 16 - *puiStart;
    return *puiCount != 0 ? b : nullptr;
}

// Copies uiCount vectors from pvData and then clears uiZero vectors directly behind them. Each
// vector has four floats, hence the factor 16.
void RsContext::SetConstants(bool bPixel, MUINT32 uiStart, MUINT32 uiCount, const void* pvData, MUINT32 uiZero) {
    ConstantArray* a = bPixel ? m_poPixelConstants : m_poVertexConstants;
    if (a == nullptr) return;
    // Every level clamps to the array (the application's counts included).
    const MUINT32 size = a->uiCount;
    // The three clamps depend on their order. In an array of 256, start 250, count 2 and zero 10
    // leave 256 - 250 - 2 = 4 vectors to clear, and a count of 10 is cut to 6 with none to clear.
    if (uiStart >= size) uiStart = size - 1;
    if (uiCount > size - uiStart) uiCount = size - uiStart;
    if (uiZero > size - uiStart - uiCount) uiZero = size - uiStart - uiCount;
    Vec4f* v = a->Vectors() + uiStart;
    if (uiCount != 0) memcpy(v, pvData, 16 * uiCount);
    if (uiZero != 0) memset(v + uiCount, 0, 16 * uiZero);
    if (uiCount == 0 && uiZero == 0) return;
    NoteConstants(bPixel, 0);
}

void RsContext::SetPixelShaderConstants(MUINT32 s, MUINT32 c, const void* pv, MUINT32 z) {
    SetConstants(true, s, c, pv, z);
}
void RsContext::SetVertexShaderConstants(MUINT32 s, MUINT32 c, const void* pv, MUINT32 z) {
    SetConstants(false, s, c, pv, z);
}

// Keeps each value twice, as a word and as a bit of the mask, and the two must agree. Any non-zero
// input is stored as 1, so 7 for register 3 gives the word 1 and sets mask bit 3.
void RsContext::SetBoolConstants(bool bPixel, MUINT32 uiStart, MUINT32 uiCount, const MUINT32* puiValues) {
    ShaderConstantBlock* b = RegisterBlock(bPixel, &uiStart, &uiCount);
    if (b == nullptr) return;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        const MUINT32 n = uiStart + i, on = puiValues[i] != 0;
        b->auiBool[n] = on;
        b->uiBoolMask = (b->uiBoolMask & ~(1u << n)) | (on << n);
    }
    NoteConstants(bPixel, 1);
}

void RsContext::SetPixelShaderBoolConstants(MUINT32 s, MUINT32 c, const MUINT32* p) { SetBoolConstants(true, s, c, p); }
void RsContext::SetVertexShaderBoolConstants(MUINT32 s, MUINT32 c, const MUINT32* p) {
    SetBoolConstants(false, s, c, p);
}

// Reads four integers per register. The full values go to aaiInt, and a packed word is built
// beside them for the same register, so both must be renewed together.
void RsContext::SetIntConstants(bool bPixel, MUINT32 uiStart, MUINT32 uiCount, const MINT32* pi) {
    ShaderConstantBlock* b = RegisterBlock(bPixel, &uiStart, &uiCount);
    if (b == nullptr) return;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        const MUINT32 n = uiStart + i;
        memcpy(b->aaiInt[n], pi + 4 * i, 16);
        // The packed form has room for the low byte of each component: 300 goes in as 44. The
        // fourth integer is copied above but takes no part in the packed word.
        const MUINT32 x = pi[4 * i] & 0xFF, y = pi[4 * i + 1] & 0xFF, z = pi[4 * i + 2] & 0xFF;
        b->auiPackedInt[n] = x | y << 8 | z << 16 | x << 24;
    }
    NoteConstants(bPixel, 2);
}

void RsContext::SetPixelShaderIntConstants(MUINT32 s, MUINT32 c, const MINT32* p) { SetIntConstants(true, s, c, p); }
void RsContext::SetVertexShaderIntConstants(MUINT32 s, MUINT32 c, const MINT32* p) { SetIntConstants(false, s, c, p); }

void RsContext::SetPixelStageConstant(MUINT32 uiStage, MUINT32 uiSlot, const float* pf) {
    // The sum is formed in 64 bits, so a huge stage number plus a slot cannot wrap round to a
    // valid index.
    if (m_poPixelBlock == nullptr || MUINT64(uiStage) + uiSlot >= kStageConstants) return;
    memcpy(&StageConstants()[uiStage + uiSlot], pf, 16);
    // Stage constants are reported through the float constants' version and flag, as they have
    // none of their own.
    m_poPixel->uiConstantVersion = StateGroupVersion::Next(kVerPixelConstant);
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kFloatConstants);
}

// Stage i (counting from 1) puts its two optional vectors at indices i - 1
// and i after zeroing both.
void RsContext::SetFixedFragmentState(const FixedFragmentState& st) {
    // Keeps a private copy of the state, so the caller may discard its own afterwards. The memory
    // is allocated at the first call and reused later. If that allocation fails, the context is
    // left unchanged.
    PixelStageGroup& p = *m_poPixel;
    if (p.poFixed == nullptr) {
        p.poFixed = static_cast<FixedFragmentState*>(g_poAllocator->Alloc(sizeof(FixedFragmentState)));
        if (p.poFixed == nullptr) return;
    }
    memcpy(p.poFixed, &st, sizeof st);
    p.uiFixedVersion = StateGroupVersion::Next(kVerFixedFragment);
    p.Flags() |= PixelFlags::Flag(PixelFlags::kShader) | PixelFlags::Flag(PixelFlags::kFloatConstants);
    // The loop is bounded by the stage array, whatever count the state carries. Stage i touches
    // vectors i - 1 and i, so n stages need n + 1 vectors.
    const MUINT32 n =
        st.m_uiStageCount < FixedFragmentState::kMaxStages ? st.m_uiStageCount : FixedFragmentState::kMaxStages;
    Vec4f* v = StageConstants();
    for (MUINT32 i = 1; i <= n; ++i) {
        const FixedFragmentStage& s = st.m_aStages[i - 1];
        memset(&v[i - 1], 0, 32);
        if (s.m_uiField1 != 0) {
            memcpy(&v[i - 1], s.m_auiWordsA, 16);
            p.Flags() |= PixelFlags::Flag(PixelFlags::kFloatConstants);
        }
        if (s.m_uiField2 != 0) {
            memcpy(&v[i], s.m_auiWordsB, 16);
            p.Flags() |= PixelFlags::Flag(PixelFlags::kFloatConstants);
        }
    }
}

// ---------------------------------------------------------------------------
// Rectangles, viewports, depth ranges

void RsContext::SetRect(MINT32* r, MUINT32* puiVersion, MUINT32 uiKind, MINT32 x, MINT32 y, MINT32 w, MINT32 h,
                        MUINT32 uiFlag, bool bGeometry) {
    // The common path of the scissor, window clip and window setters. An unchanged rectangle
    // returns before the version moves. Otherwise the rectangle gets a new version of the given
    // kind and the main group the given flag.
    if (SameRect(r, x, y, w, h)) return;
    r[0] = x;
    r[1] = y;
    r[2] = w;
    r[3] = h;
    *puiVersion = StateGroupVersion::Next(uiKind);
    m_poMain->ullFlags |= MainFlags::Flag(uiFlag);
    if (bGeometry) m_poGeometry->uiFlags |= GeometryStageGroup::kViewportsGiven;
}

void RsContext::SetScissorRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
    SetRect(m_poMain->aiScissor, &m_poMain->uiScissorVersion, kVerScissor, x, y, w, h, MainFlags::kScissor, false);
}
// Has a rectangle and version of its own but raises the same flag as the scissor setter. The
// versions tell which of the two has changed.
void RsContext::SetWindowClipRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
    SetRect(m_poMain->aiWindowClip, &m_poMain->uiWindowClipVersion, kVerWindowClip, x, y, w, h, MainFlags::kScissor,
            false);
}
// Passes true as the last argument, so a new window also marks the geometry group's viewports for
// renewal.
void RsContext::SetWindowRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
    SetRect(m_poMain->aiWindow, &m_poMain->uiWindowVersion, kVerWindow, x, y, w, h, MainFlags::kWindow, true);
}

// Shares the window's version but raises a flag of its own. The viewports are marked too, as they
// are for a new window rectangle.
void RsContext::SetWindowOffset(MINT32 a, MINT32 b) {
    MainStateGroup& m = *m_poMain;
    if (m.aiWindowOffset[0] == a && m.aiWindowOffset[1] == b) return;
    m.aiWindowOffset[0] = a;
    m.aiWindowOffset[1] = b;
    m.uiWindowVersion = StateGroupVersion::Next(kVerWindow);
    m.ullFlags |= MainFlags::Flag(MainFlags::kWindowOffset);
    m_poGeometry->uiFlags |= GeometryStageGroup::kViewportsGiven;
}

// This value shares both the version and the flag of the window rectangle, so readers renew the
// two together.
MBOOL RsContext::SetWindowValue(MUINT32 v) {
    MainStateGroup& m = *m_poMain;
    if (m.uiWindowValue == v) return MTRUE;
    m.uiWindowValue = v;
    m.uiWindowVersion = StateGroupVersion::Next(kVerWindow);
    m.ullFlags |= MainFlags::Flag(MainFlags::kWindow);
    m_poGeometry->uiFlags |= GeometryStageGroup::kViewportsGiven;
    return MTRUE;
}

// Sixteen viewports, 0 to 15; a higher index is ignored without notice. Setting one does not raise
// the viewport count, which SetViewportCount keeps.
void RsContext::SetViewport(MUINT32 n, MINT32 x, MINT32 y, MINT32 w, MINT32 h, float fMin, float fMax) {
    if (n > 15) return;
    GeometryStageGroup::Viewport& v = m_poGeometry->aViewports[n];
    if (SameRect(v.aiRect, x, y, w, h) && v.fMinDepth == fMin && v.fMaxDepth == fMax) return;
    v = GeometryStageGroup::Viewport{{x, y, w, h}, fMin, fMax};
    m_poGeometry->uiFlags |= GeometryStageGroup::kViewportsGiven;
}

void RsContext::SetViewportCount(MUINT32 c) {
    // Limits the count to the sixteen viewports stored. Since this comes before the comparison,
    // repeated calls with 20 compare 16 with 16 and change nothing.
    if (c > 16) c = 16;
    if (m_poGeometry->uiViewportCount == c) return;
    m_poGeometry->uiViewportCount = c;
    m_poGeometry->uiFlags |= GeometryStageGroup::kViewportsGiven;
}

// Works like the viewport count but raises kScissorsGiven, so viewports and scissors can be
// renewed separately.
void RsContext::SetScissorCount(MUINT32 c) {
    if (c > 16) c = 16;
    if (m_poGeometry->uiScissorCount == c) return;
    m_poGeometry->uiScissorCount = c;
    m_poGeometry->uiFlags |= GeometryStageGroup::kScissorsGiven;
}

// These rectangles belong to the geometry group and are separate from the single scissor of the
// main group, which SetScissorRect changes.
void RsContext::SetScissorRectAt(MUINT32 n, MINT32 a, MINT32 b, MINT32 c, MINT32 d) {
    if (n > 15 || SameRect(m_poGeometry->aaiScissor[n], a, b, c, d)) return;
    MINT32* r = m_poGeometry->aaiScissor[n];
    r[0] = a;
    r[1] = b;
    r[2] = c;
    r[3] = d;
    m_poGeometry->uiFlags |= GeometryStageGroup::kScissorsGiven;
}

// Writes the first pair of afDepthRange without a comparison, so each call gives a new version and
// raises the flag even for equal values.
void RsContext::SetDepthRangeTransform(float fScale, float fOffset) {
    MainStateGroup& m = *m_poMain;
    m.afDepthRange[0] = fScale;
    m.afDepthRange[1] = fOffset;
    m.uiDepthRangeVersion = StateGroupVersion::Next(kVerDepthRange);
    m.ullFlags |= MainFlags::Flag(MainFlags::kDepthRange);
}

// Uses the second pair of afDepthRange, which shares its version and flag with the first pair.
void RsContext::SetGLDepthRangeTransform(float fScale, float fOffset) {
    MainStateGroup& m = *m_poMain;
    if (!(m.afDepthRange[2] == fScale && m.afDepthRange[3] == fOffset)) {
        m.afDepthRange[2] = fScale;
        m.afDepthRange[3] = fOffset;
        m.uiDepthRangeVersion = StateGroupVersion::Next(kVerDepthRange);
        m.ullFlags |= MainFlags::Flag(MainFlags::kDepthRange);
    }
    // The fog group holds a copy of the scale. This part lies outside the comparison, so fog is
    // marked on each call even when the depth range itself did not change.
    m_poFog->fDepthScale = fScale;
    m_poFog->uiFlags |= FogFlags::Flag(FogFlags::kValues);
    m_poFog->uiVersion = StateGroupVersion::Next(kVerFog);
}

void RsContext::SetFogRange(float fStart, float fEnd) {
    FogStateGroup& f = *m_poFog;
    if (f.fRangeStart == fStart && f.fRangeEnd == fEnd) return;
    // The bit is 1 when both ends equal 1.0. It is derived from the range, so code that writes the
    // two floats elsewhere must renew it too.
    f.uiMode = FogBits::kUnitRange.Put(f.uiMode, fStart == 1.0f && fEnd == 1.0f);
    f.fRangeStart = fStart;
    f.fRangeEnd = fEnd;
    f.uiFlags |= FogFlags::Flag(FogFlags::kValues);
    f.uiVersion = StateGroupVersion::Next(kVerFog);
}

// Stores the colour as four floats and as one packed word. Both are written without a comparison,
// so the version moves on each call.
void RsContext::SetBlendColor(float r, float g, float b, float a) {
    MainStateGroup& m = *m_poMain;
    m.afBlendColour[0] = r;
    m.afBlendColour[1] = g;
    m.afBlendColour[2] = b;
    m.afBlendColour[3] = a;
    // The packed blend factor as well (alpha, red, green, blue from the
    // high byte down, each clamped and rounded to 8 bits): the program
    // generator blends with it outside a windowed context.
    const auto byte = [](float v) -> MUINT32 {
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<MUINT32>(c * 255.0f + 0.5f);
    };
    // For red 1.0, green 0.5, blue 0 and alpha 1.0 the word is 0xFFFF8000, since 0.5 becomes 127.5
    // + 0.5 = 128. A NaN fails the first test in the lambda and becomes 0.
    m.uiBlendFactor = byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    m.uiBlendFactorVersion = StateGroupVersion::Next(kVerBlendFactor);
    m.ullFlags |= MainFlags::Flag(MainFlags::kBlendFactor);
}

// ---------------------------------------------------------------------------
// Lights, materials, clip planes

void RsContext::SetAmbientColor(const float* pf) {
    LightingGroup& l = *m_poLighting;
    if (l.afAmbient[0] == pf[0] && l.afAmbient[1] == pf[1] && l.afAmbient[2] == pf[2] && l.afAmbient[3] == pf[3])
        return;
    memcpy(l.afAmbient, pf, 16);
    // The bit caches whether the colour is zero in all four parts, so it must be renewed with each
    // new colour. The comparison above makes sure that equal colours leave both alone.
    l.uiBits = LightingBits::kAmbientZero.Put(l.uiBits, AllZero(pf[0], pf[1], pf[2], pf[3]));
    l.uiFlags |= LightingFlags::Flag(LightingFlags::kAmbient);
}

// Rewrites all eight source bits, four per face. Mode 3 with face 1 sets the front specular bit
// and clears the other seven. Modes outside 1 to 5 return without a change.
void RsContext::SetColorMaterial(MUINT32 uiFace, MUINT32 uiMode) {
    if (uiMode < 1 || uiMode > 5) return;
    using namespace LightingBits;
    // Colours: diffuse, ambient, specular, emissive; each mode names some.
    static constexpr MUINT8 kNamed[6] = {0, 1, 2, 4, 8, 3};
    static constexpr BitField kFront[4] = {kDiffuse, kAmbient, kSpecular, kEmissive};
    static constexpr BitField kBack[4] = {kBackDiffuse, kBackAmbient, kBackSpecular, kBackEmissive};
    // Face 1 is the front, 2 the back and 3 both. Any other value matches neither, so the loop
    // below clears every bit.
    const bool front = uiFace == 1 || uiFace == 3, back = uiFace == 2 || uiFace == 3;
    MUINT32 b = m_poLighting->uiBits;
    for (MUINT32 c = 0; c < 4; ++c) {
        const bool named = (kNamed[uiMode] >> c) & 1;
        b = kFront[c].Put(b, named && front ? 1 : 0);
        b = kBack[c].Put(b, named && back ? 1 : 0);
    }
    m_poLighting->uiBits = b;
    m_poLighting->uiFlags |= LightingFlags::Flag(LightingFlags::kMaterials);
}

void RsContext::SetMaterial(const float* pf) {
    m_poLighting->oFront.Set(pf);
    m_poLighting->uiFlags |= LightingFlags::Flag(LightingFlags::kMaterials);
}

// Face 3 stores the same values in both materials, face 1 or 2 in one of them. Other faces change
// nothing and raise no flag.
void RsContext::SetMaterialByFace(const float* pf, MUINT32 uiFace) {
    if (uiFace == 1 || uiFace == 3) SetMaterial(pf);
    if (uiFace == 2 || uiFace == 3) {
        m_poLighting->oBack.Set(pf);
        m_poLighting->uiFlags |= LightingFlags::Flag(LightingFlags::kMaterials);
    }
}

// A light's index is not its position, because the active list is sorted by uiDerived. The search
// is linear, and 0xFFFFFFFF means that the light is not active.
MUINT32 RsContext::ActiveIndexOf(MUINT32 uiIndex) const {
    const RecordArray<RsLightRecord>& a = m_poLighting->oActive;
    for (MUINT32 i = 0; i < a.Size(); ++i)
        if (a[i].uiIndex == uiIndex) return i;
    return 0xFFFFFFFFu;
}

// An active light exists twice, as a table entry and as a copy in the active list, and UpdateLight
// renews both. For an inactive light the table entry is enough.
MBOOL RsContext::SetLight(MUINT32 uiIndex, const MUINT32* puiLight) {
    const MUINT32 pos = ActiveIndexOf(uiIndex);
    return pos != 0xFFFFFFFFu ? UpdateLight(uiIndex, puiLight, pos) : StoreLight(uiIndex, puiLight);
}

// Stores a light in the table without enabling it. The table holds pointers, so growing it does
// not move the records themselves.
MBOOL RsContext::StoreLight(MUINT32 uiIndex, const MUINT32* puiLight) {
    if (m_oLightTable.Size() < MUINT64(uiIndex) + 1) {
        // Grows with empty entries to (index + 64) rounded down to 64,
        // computed without wrapping; an index the table cannot hold is refused.
        const MUINT64 target = (MUINT64(uiIndex) + 64) & ~MUINT64(63);
        if (target > 0xFFFFFFFFull / sizeof(void*) ||
            !PtrVector::InsertN(&m_oLightTable, m_oLightTable.Size(),
                                static_cast<MUINT32>(target - m_oLightTable.Size()), nullptr))
            return MFALSE;
    }
    RsLightRecord* l = Light(uiIndex);
    if (l == nullptr) {
        // The memory comes raw from the allocator, so Reset must fill the record before it is put
        // in the table or read.
        l = static_cast<RsLightRecord*>(g_poAllocator->Alloc(sizeof(RsLightRecord)));
        if (l == nullptr) return MFALSE;
        l->Reset();
        m_oLightTable.m_ppBegin[uiIndex] = l;
    }
    l->uiIndex = uiIndex;
    // Null data keeps what the record holds, which for a new one is its Reset state. EnableLight
    // relies on this to enable a light that was never set.
    if (puiLight != nullptr) l->Set(uiIndex, puiLight);
    return MTRUE;
}

// Copies the table's record into the active list. Enabling a light twice succeeds without a second
// copy. The number of active lights is limited by kMaxActive.
MBOOL RsContext::EnableLight(MUINT32 uiIndex) {
    LightingGroup& g = *m_poLighting;
    if (ActiveIndexOf(uiIndex) != 0xFFFFFFFFu) return MTRUE;
    const MUINT32 n = LightingBits::kCount.Get(g.uiBits);
    if (n >= LightingGroup::kMaxActive) return MFALSE;
    if (uiIndex >= m_oLightTable.Size()) {
        // An index beyond the table is accepted only with extended constants. A gap inside the
        // table is filled on any device by the next test.
        if (!m_poHolder->Extended() || !StoreLight(uiIndex, nullptr)) return MFALSE;
    }
    if (Light(uiIndex) == nullptr && !StoreLight(uiIndex, nullptr)) return MFALSE;
    const RsLightRecord& l = *Light(uiIndex);
    // Finds the first entry with a larger uiDerived, so the list stays sorted and equal keys keep
    // the order of enabling. With keys 0, 1, 1, 2 a new key 1 goes to position 3.
    MUINT32 pos = 0;
    while (pos < g.oActive.Size() && g.oActive[pos].uiDerived <= l.uiDerived) ++pos;
    if (!g.oActive.Insert(pos, 1, l)) return MFALSE;
    // The count kept in the bits mirrors the list size, so it is raised after the insertion has
    // succeeded.
    g.uiBits = LightingBits::kCount.Put(g.uiBits, n + 1);
    g.uiEnabledLights |= l.uiFlags;
    g.uiFlags |= LightingFlags::Flag(LightingFlags::kLights);
    return MTRUE;
}

// Removes the active copy and lowers the count with it. The record stays in the table, so the
// light can be enabled again with the same values.
void RsContext::DisableLight(MUINT32 uiIndex) {
    LightingGroup& g = *m_poLighting;
    const MUINT32 pos = ActiveIndexOf(uiIndex);
    if (pos == 0xFFFFFFFFu) return;
    g.oActive.Erase(pos);
    g.uiBits = LightingBits::kCount.Put(g.uiBits, LightingBits::kCount.Get(g.uiBits) - 1);
    g.uiFlags |= LightingFlags::Flag(LightingFlags::kLights);
}

// Needs the position found by ActiveIndexOf and non-null light data, as the first word is read as
// the type.
MBOOL RsContext::UpdateLight(MUINT32 uiIndex, const MUINT32* puiLight, MUINT32 uiPosition) {
    LightingGroup& g = *m_poLighting;
    RsLightRecord& a = g.oActive[uiPosition];
    if (a.uiType == puiLight[0]) {
        a.Set(uiIndex, puiLight);
        if (RsLightRecord* t = Light(uiIndex)) t->Set(uiIndex, puiLight);
        g.uiEnabledLights |= a.uiFlags;
        return MTRUE;
    }
    // A new type means a new place in the sorted list, so the light is taken out and enabled
    // again. The table record must be renewed in between, because EnableLight copies from it.
    DisableLight(uiIndex);
    if (RsLightRecord* t = Light(uiIndex)) t->Set(uiIndex, puiLight);
    return EnableLight(uiIndex);
}

// Renews a plane's bit in the active mask after its equation was stored. A zero plane is switched
// off. With uiClipEnable 0x05 a non-zero plane 2 gets its bit, while plane 1 is left as it was.
void RsContext::StoreClipPlane(MUINT32 i, bool bZero) {
    VertexStageGroup& v = *m_poVertex;
    MUINT32 active = VertexBits::kClipPlanes.Get(v.uiVertexFlags);
    if (bZero)
        active &= ~(1u << i);
    else if (v.uiClipEnable & (1u << i))
        active |= 1u << i;
    v.uiVertexFlags = VertexBits::kClipPlanes.Put(v.uiVertexFlags, active);
    ++v.uiClipCount;
    v.uiFlags |= VertexFlags::Flag(VertexFlags::kClipPlanes);
}

// Accepts planes 0 to 5 and ignores the rest. The equation is stored even for a plane that is not
// enabled.
void RsContext::SetClipPlane(MUINT32 i, const float* pf) {
    if (i >= 6) return;
    m_poVertex->avClipPlane[i] = Vec4f(pf[0], pf[1], pf[2], pf[3]);
    StoreClipPlane(i, AllZero(pf[0], pf[1], pf[2], pf[3]));
}

// Keeps the plane in a separate double array and leaves the float one untouched. The zero test
// uses the doubles, since a tiny value could become zero when converted to float.
void RsContext::SetClipPlaneDouble(MUINT32 i, const double* pd) {
    if (i >= 6) return;
    m_poVertex->avClipPlaneD[i] = Vec4d(pd[0], pd[1], pd[2], pd[3]);
    StoreClipPlane(i, pd[0] == 0.0 && pd[1] == 0.0 && pd[2] == 0.0 && pd[3] == 0.0);
}

// ---------------------------------------------------------------------------
// Flags

namespace {
// Sets a one-bit field from bit 0 of the value; true when it changed.
bool SetBit(MUINT32& w, const BitField& f, MUINT32 v) {
    // Compares bit 0 of the value alone, so 1 and 3 count as the same setting. The return value
    // lets callers raise their flag on a real change.
    if (f.Get(w) == (v & 1)) return false;
    w = f.Put(w, v);
    return true;
}
}  // namespace

void RsContext::SetVertexGroupFlag(MUINT32 v) {
    if (SetBit(m_poVertex->uiVertexFlags, VertexBits::kGroupFlag, v))
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kGroupFlag);
}
// The switch has no flag of its own: a change is reported as a vertex shader change, as in
// SetVertexRecord.
void RsContext::SetEdgeFlagSwitch(MUINT32 v) {
    if (SetBit(m_poVertex->uiVertexFlags, VertexBits::kEdgeFlag, v & 1))
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kShader);
}
MUINT32 RsContext::EdgeFlagSwitch() const { return VertexBits::kEdgeFlag.Get(m_poVertex->uiVertexFlags); }
void RsContext::SetVertexFlagA(MUINT32 v) {
    if (SetBit(m_poVertex->uiVertexFlags, VertexBits::kFlagA, v))
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kFlagA);
}
void RsContext::SetVertexFlagB(MUINT32 v) {
    if (SetBit(m_poVertex->uiVertexFlags, VertexBits::kFlagB, v))
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kFlagB);
}
void RsContext::SetVertexFlagC(MUINT32 v) {
    if (SetBit(m_poVertex->uiVertexFlags, VertexBits::kFlagC, v))
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kFlagC);
}
// The pixel flags lie in uiPixelFlags, and their dirty bits are reached through Flags(), where the
// vertex setters use uiFlags directly. CanUseDirectPath reads flag B and QueryStreamsReady reads
// flag A.
void RsContext::SetPixelFlagA(MUINT32 v) {
    if (SetBit(m_poPixel->uiPixelFlags, PixelBits::kFlagA, v))
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kFlagA);
}
void RsContext::SetPixelFlagB(MUINT32 v) {
    if (SetBit(m_poPixel->uiPixelFlags, PixelBits::kFlagB, v))
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kFlagB);
}

// The two bytes share one flag, so a change in either marks both for renewal.
void RsContext::SetPixelModeBytes(MUINT8 a, MUINT8 b) {
    if (m_poPixel->aucModeBytes[0] == a && m_poPixel->aucModeBytes[1] == b) return;
    m_poPixel->aucModeBytes[0] = a;
    m_poPixel->aucModeBytes[1] = b;
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kModeBytes);
}

// Stored in a word of its own next to the packed raster word, so setting it disturbs none of the
// raster fields.
void RsContext::SetRasterValue(MUINT32 v) {
    if (m_poRaster->uiRasterValue == v) return;
    m_poRaster->uiRasterValue = v;
    m_poRaster->uiFlags |= RasterFlags::Flag(RasterFlags::kRasterValue);
}
