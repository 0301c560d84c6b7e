#include "Common/ICD/GL/Texture/TextureRegistry.h"

#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Texture/TextureStorage.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/WDDM/GLShareGroup.h"

TextureRegistry::TextureRegistry() { InitializeCriticalSection(&m_oLock); }

TextureRegistry::~TextureRegistry() {
    ReleaseAllStorage();
    if (m_ppoResident != nullptr) g_poAllocator->Free(m_ppoResident);
    DeleteCriticalSection(&m_oLock);
}

TextureObject* TextureRegistry::Create(GLuint uiName, GLenum eTarget) {
    TextureObject* poObject = SharedNameTable<TextureObject>::Create(uiName, eTarget);
    if (poObject != nullptr && poObject->registry == nullptr) poObject->registry = this;
    return poObject;
}

template <class F>
void TextureRegistry::ForEachContext(F f) {
    if (m_poShareGroup != nullptr)
        m_poShareGroup->ForEachMember(f);
    else if (m_poOwner != nullptr)
        f(m_poOwner);
}

bool TextureRegistry::BoundOnUnits0to3(const TextureObject* poObject, bool bCurrentOnly) {
    bool bBound = false;
    ForEachContext([&](GLContext* c) {
        if (bBound || (bCurrentOnly && c->m_oBinding.m_ucCurrent.load(std::memory_order_acquire) == 0)) return;
        const TextureState& ts = c->m_oExec.Texture();
        for (MUINT32 u = 0; u < 4; ++u)
            for (MUINT32 t = 0; t < kTextureTargets; ++t)
                bBound = bBound || ts.Bound(u, static_cast<TextureTarget>(t)) == poObject;
    });
    return bBound;
}

void TextureRegistry::PropagateDirty(MUINT32 uiBits) {
    ForEachContext([uiBits](GLContext* c) { c->m_oExec.Texture().MarkDirty(uiBits, false); });
}

void TextureRegistry::AdvanceUseCounter() {
    CriticalSectionGuard oGuard(&m_oLock);
    m_uiUseCounter += 1;
}

void TextureRegistry::AppendResident(TextureObject* poObject) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (MUINT32 i = 0; i < m_uiResident; ++i)
        if (m_ppoResident[i] == poObject) return;
    if (m_uiResident == m_uiResidentCapacity) {
        const MUINT32 uiCapacity = m_uiResidentCapacity != 0 ? 2 * m_uiResidentCapacity : 16;
        auto** ppoGrown = static_cast<TextureObject**>(g_poAllocator->Alloc(uiCapacity * sizeof(TextureObject*)));
        // Without room the object stays off the list: its storage is then
        // dropped only with the object, never by eviction.
        if (ppoGrown == nullptr) return;
        if (m_uiResident != 0) std::memcpy(ppoGrown, m_ppoResident, m_uiResident * sizeof(TextureObject*));
        if (m_ppoResident != nullptr) g_poAllocator->Free(m_ppoResident);
        m_ppoResident = ppoGrown;
        m_uiResidentCapacity = uiCapacity;
    }
    m_ppoResident[m_uiResident++] = poObject;
    poObject->m_bResident = true;
}

void TextureRegistry::TakeOffResident(TextureObject* poObject) {
    for (MUINT32 i = 0; i < m_uiResident; ++i) {
        if (m_ppoResident[i] != poObject) continue;
        // The order (oldest first) is kept.
        std::memmove(m_ppoResident + i, m_ppoResident + i + 1, (m_uiResident - i - 1) * sizeof(TextureObject*));
        m_uiResident -= 1;
        poObject->m_bResident = false;
        return;
    }
}

GLSurface* TextureRegistry::AllocateStorage(const GLSurfaceDesc& oDesc) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (;;) {
        if (GLSurface* poSurface = CreateGLSurface(oDesc)) return poSurface;
        if (WGLContextManager::Instance().EvictTextures() == 0) return nullptr;
    }
}

void TextureRegistry::Remove(TextureObject* poObject, bool bReadBack) {
    CriticalSectionGuard oGuard(&m_oLock);
    if (poObject->HardwareImage() == nullptr) return;
    // Texels drawn into the storage through a framebuffer object are the
    // board's alone too: they come back before it goes.
    if (bReadBack && ((poObject->stateFlags & kHwNewer) || poObject->renderedTo)) ReadBack(poObject);
    poObject->m_oHardwareImage.Release();
    ++poObject->changeCount;
    TakeOffResident(poObject);
}

void TextureRegistry::ReadBack(TextureObject* poObject) {
    CriticalSectionGuard oGuard(&m_oLock);
    GLSurface* poStorage = poObject->HardwareImage();
    if (poStorage == nullptr) return;
    GLint b, m;
    poObject->LevelRange(&b, &m);
    // The storage's levels are numbered from the base level it was made for;
    // a base outside the 15 levels has none to read into.
    if (b < 0 || b >= static_cast<GLint>(kTextureLevels)) m = b - 1;
    for (MUINT32 f = 0; f < poObject->FaceCount(); ++f) {
        for (GLint l = b; l <= m && l < static_cast<GLint>(kTextureLevels); ++l) {
            TextureImage& oImage = poObject->images[f][l];
            const TexelBox& d = oImage.dirtyBox;
            // A client copy newer as a whole stays.
            const bool bClientNewer =
                oImage.dirtyValid && d.x0 <= 0 && d.y0 <= 0 && d.x1 >= oImage.width && d.y1 >= oImage.height;
            if (bClientNewer || oImage.width == 0) continue;
            // A level whose texels only the board holds (a copy from the
            // framebuffer, a draw through a framebuffer object) gets a
            // client copy to keep them in.
            const bool bFresh = oImage.data == nullptr;
            if (bFresh && ((!oImage.hasClientData && !poObject->renderedTo) || !oImage.AllocateData())) continue;
            if (bFresh) oImage.SetHasClientData(true);
            // A level that cannot be locked keeps its client copy (a fresh one goes again).
            if (!TextureUploader::ReadLevel(oImage, static_cast<MUINT32>(l - b), f, poStorage) && bFresh)
                oImage.FreeData();
        }
    }
    poObject->stateFlags &= ~kHwNewer;
}

bool TextureRegistry::EvictOne(GLContext* poContext) {
    // Another thread validating in this registry keeps it: never wait for
    // it, two share groups allocating at once would wait for each other.
    if (pthread_mutex_trylock(&m_oLock.mutex) != 0) return false;
    struct Leave {
        CRITICAL_SECTION* s;
        ~Leave() { LeaveCriticalSection(s); }
    } oLeave{&m_oLock};
    if (m_uiResident == 0) return false;
    if (poContext != nullptr) poContext->m_oPixelEngine.TryEmptyCaches();
    if (m_uiResident == 0) return false;
    // The least recently bound texture no current context is using (the earlier on a tie).
    TextureObject* poCandidate = nullptr;
    TextureObject* poFirstFree = nullptr;
    for (MUINT32 i = 0; i < m_uiResident; ++i) {
        TextureObject* po = m_ppoResident[i];
        if (BoundOnUnits0to3(po, true)) continue;
        if (poFirstFree == nullptr) poFirstFree = po;
        if (poCandidate == nullptr || po->registryStamp < poCandidate->registryStamp) poCandidate = po;
    }
    // Bound within the last use: the oldest storage goes instead.
    if (poCandidate != nullptr && !(poCandidate->registryStamp < m_uiUseCounter - 1)) poCandidate = poFirstFree;
    if (poCandidate == nullptr) return false;
    // Contexts that still have it on a unit validate their textures again.
    if (BoundOnUnits0to3(poCandidate, false)) PropagateDirty(~0u);
    Remove(poCandidate, true);
    return true;
}

void TextureRegistry::ReleaseAllStorage() {
    CriticalSectionGuard oGuard(&m_oLock);
    while (m_uiResident != 0) Remove(m_ppoResident[m_uiResident - 1], true);
}

void TextureRegistry::ReleaseUnmarkedStorage() {
    CriticalSectionGuard oGuard(&m_oLock);
    for (MUINT32 i = m_uiResident; i-- > 0;) {
        TextureObject* po = m_ppoResident[i];
        if (!(po->stateFlags & kHwNewer) && !po->renderedTo) Remove(po, false);
    }
}

void TextureRegistry::ReadBackMarked() {
    CriticalSectionGuard oGuard(&m_oLock);
    for (MUINT32 i = 0; i < m_uiResident; ++i)
        if ((m_ppoResident[i]->stateFlags & kHwNewer) || m_ppoResident[i]->renderedTo) ReadBack(m_ppoResident[i]);
}

void TextureRegistry::MarkAllResidentForUpload() {
    CriticalSectionGuard oGuard(&m_oLock);
    for (MUINT32 i = 0; i < m_uiResident; ++i) m_ppoResident[i]->MarkAllImagesDirty();
}

// ---- Validation ------------------------------------------------------------------

void TextureObject::LevelRange(GLint* piBase, GLint* piTop) const {
    const GLint b = BaseLevel();
    *piBase = b;
    *piTop = b;
    if (!IsMipmapped() || b < 0 || b >= static_cast<GLint>(kTextureLevels)) return;
    const GLint iChainTop = b + images[0][b].maxLog2;
    // Truncated toward zero; a level past the chain's top adds nothing.
    *piTop = maxLevel < static_cast<GLfloat>(iChainTop) ? MaxLevel() : iChainTop;
}

void TextureObject::MarkAllImagesDirty() {
    for (MUINT32 f = 0; f < FaceCount(); ++f)
        for (TextureImage& oImage : images[f])
            if (oImage.width != 0) oImage.MarkAllDirty();
    NoteChange();
}

void TextureObject::SetHardwareImage(GLSurface* poImage) {
    ++changeCount;
    if (poImage != nullptr)
        m_oHardwareImage.Assign(poImage);
    else if (registry != nullptr)
        registry->Remove(this, true);
    else
        m_oHardwareImage.Release();
}

MUINT32 TextureObject::Validate(MUINT32* puiStorageChanged) {
    TextureRegistry* r = registry;
    // A proxy has no storage. (A deleted texture may still be attached to a
    // framebuffer object or bound in another context: it keeps working.)
    if (r == nullptr) return 0;
    CriticalSectionGuard oGuard(r->StorageLock());
    const bool bMipmapped = IsMipmapped();
    GLint b, m;
    LevelRange(&b, &m);
    if (b < 0 || b >= static_cast<GLint>(kTextureLevels) || (bMipmapped && m < b)) return 0;
    m = m < static_cast<GLint>(kTextureLevels) ? m : static_cast<GLint>(kTextureLevels) - 1;
    // A storage of one level cannot hold the chain a mipmap filter samples.
    GLSurface* poStorage = HardwareImage();
    if (poStorage != nullptr && bMipmapped && !(poStorage->Desc().flags & texstorage::kMipmapped)) {
        r->Remove(this, true);
        if (puiStorageChanged != nullptr) *puiStorageChanged = 1;
    }
    bool bForce = false;
    if (HardwareImage() == nullptr) {
        const MUINT32 uiKind = TextureStorageKind(target);
        const TextureImage& oBase = images[0][b];
        if (uiKind == 0 || oBase.IsEmpty(target)) return 0;
        GLSurface* poNew = r->AllocateStorage(TextureStorageDesc(oBase, uiKind, bMipmapped));
        if (poNew == nullptr) return 0;
        m_oHardwareImage.Assign(poNew);
        ++changeCount;
        // A fresh storage holds nothing: every level goes up.
        if (oBase.dataSize != 0) {
            r->AppendResident(this);
            bForce = true;
        }
    }
    // An incomplete texture's levels go up too, those of the storage's
    // chain: a framebuffer object draws into the storage while the texture
    // is incomplete (a mipmap filter over its base level alone), and texels
    // left waiting would land over the drawing once it is complete. It
    // stays to be validated and samples as no texture.
    const bool bComplete = IsComplete();
    poStorage = HardwareImage();
    if (!(stateFlags & kNeedsValidation) && !bForce) return bComplete ? poStorage->Id() : 0;
    const TextureImage& oChainBase = images[0][b];
    const GLint iBorder = oChainBase.border;
    for (MUINT32 f = 0; f < FaceCount(); ++f) {
        for (GLint l = b; l <= m; ++l) {
            TextureImage& oImage = images[f][l];
            if (bForce && oImage.data != nullptr) oImage.MarkAllDirty();
            if (!oImage.dirtyValid) continue;
            if (!bComplete) {
                const auto chain = [&](GLint s) { return std::max((s - 2 * iBorder) >> (l - b), 1) + 2 * iBorder; };
                if (oImage.internalFormat != oChainBase.internalFormat || oImage.border != iBorder ||
                    oImage.width != chain(oChainBase.width) ||
                    (oChainBase.height > 1 && oImage.height != chain(oChainBase.height)) ||
                    (oChainBase.depth > 1 && oImage.depth != chain(oChainBase.depth)))
                    continue;
            }
            // A failed level keeps its box and those after it: the next validation retries.
            if (!TextureUploader::UploadLevelBox(oImage, oImage.dirtyBox, static_cast<MUINT32>(l - b), f, poStorage))
                return 0;
            oImage.ResetDirtyBox();
        }
    }
    if (!bComplete) return 0;
    stateFlags &= ~kNeedsValidation;
    return poStorage->Id();
}

namespace {

// The 2 x 2 box filter of a tight RGBA8 image of w x h into one of
// max(w / 2, 1) x max(h / 2, 1); a side of 1 averages along the other only.
void HalveRgba8(const MUINT8* pbySource, GLint w, GLint h, MUINT8* pbyDest) {
    const GLint w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1);
    for (GLint y = 0; y < h2; ++y)
        for (GLint x = 0; x < w2; ++x)
            for (GLint c = 0; c < 4; ++c) {
                MUINT32 uiSum = 0, n = 0;
                for (GLint dy = 0; dy < 2; ++dy)
                    for (GLint dx = 0; dx < 2; ++dx) {
                        const GLint sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
                        uiSum += pbySource[(static_cast<MUINT64>(sy) * w + sx) * 4 + c];
                        ++n;
                    }
                pbyDest[(static_cast<MUINT64>(y) * w2 + x) * 4 + c] = static_cast<MUINT8>((uiSum + n / 2) / n);
            }
}

}  // namespace

bool TextureObject::GenerateCompressedLevels(GLint iBase, GLint iTop) {
    // The board's filtered copies neither read nor write 4 x 4 blocks: the
    // levels below a compressed base are built here, each the box filter of
    // the one above in RGBA8 and encoded again in the base's format, and go
    // up to the board with the next validation.
    const TextureImage& oBase = images[0][iBase];
    if (oBase.data == nullptr || oBase.border != 0 || oBase.width <= 0 || oBase.height <= 0) return false;
    GLint w = oBase.width, h = oBase.height;
    const MUINT64 ullBytes = static_cast<MUINT64>(w) * static_cast<MUINT64>(h) * 4;
    if (ullBytes > 0xFFFFFFFFu || g_poAllocator == nullptr) return false;
    // Two images of the base's size: the level above and the level made.
    MUINT8* pbyAbove = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes)));
    MUINT8* pbyMade = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes)));
    bool bOk = pbyAbove != nullptr && pbyMade != nullptr;
    if (bOk) DxtEncoder::DecodeImage(w, h, oBase.internalFormat, oBase.data, pbyAbove);
    for (GLint l = iBase + 1; bOk && l <= iTop; ++l) {
        HalveRgba8(pbyAbove, w, h, pbyMade);
        w = std::max(w / 2, 1), h = std::max(h / 2, 1);
        TextureImage& oLevel = images[0][l];
        oLevel.Define(oBase.texelFormat, w, h, 0, 0, oBase.internalFormat);
        bOk = oLevel.AllocateData();
        if (!bOk) break;
        DxtEncoder::CompressImage(w, h, oBase.internalFormat, pbyMade, oLevel.data);
        oLevel.SetHasClientData(true);
        oLevel.MarkAllDirty();
        std::swap(pbyAbove, pbyMade);
    }
    if (pbyAbove != nullptr) g_poAllocator->Free(pbyAbove);
    if (pbyMade != nullptr) g_poAllocator->Free(pbyMade);
    return bOk;
}

MUINT32 TextureObject::GenerateMipmaps() {
    // Three-dimensional, cube-map and rectangle storages have no generation path.
    if (target != 0x0DE0 && target != 0x0DE1) return 0;
    TextureRegistry* r = registry;
    if (r == nullptr) return 0;
    CriticalSectionGuard oGuard(r->StorageLock());
    const GLint b = BaseLevel();
    if (b < 0 || b >= static_cast<GLint>(kTextureLevels)) return 0;
    // The lower levels are defined anew, and the storage may be remade.
    ++changeCount;
    TextureImage& oBase = images[0][b];
    // The chain is generated whatever the filter, up to GL_TEXTURE_MAX_LEVEL:
    // a later mipmap filter finds the levels in place.
    const GLint iChainTop = b + oBase.maxLog2;
    GLint m = maxLevel < static_cast<GLfloat>(iChainTop) ? MaxLevel() : iChainTop;
    if (m >= static_cast<GLint>(kTextureLevels)) m = static_cast<GLint>(kTextureLevels) - 1;
    if (m < b) return 0;
    // The client copies hold the compressed levels; validation uploads them.
    if (oBase.isCompressed) {
        GenerateCompressedLevels(b, m);
        return 0;
    }
    GLSurface* poStorage = HardwareImage();
    if (poStorage != nullptr && !(poStorage->Desc().flags & texstorage::kMipmapped)) r->Remove(this, true);
    if (HardwareImage() == nullptr) {
        if (oBase.IsEmpty(target)) return 0;
        GLSurface* poNew = r->AllocateStorage(TextureStorageDesc(oBase, TextureStorageKind(target), true));
        if (poNew == nullptr) return 0;
        m_oHardwareImage.Assign(poNew);
        if (oBase.dataSize != 0) r->AppendResident(this);
    }
    poStorage = HardwareImage();
    if (oBase.width == 0 || (target == 0x0DE1 && oBase.height == 0)) return 0;
    oBase.MarkAllDirty();
    if (!TextureUploader::WriteLevelBoxMapped(oBase, oBase.dirtyBox, 0, 0, poStorage, true)) return 0;
    const GLint iBorder = oBase.border;
    for (GLint l = b + 1; l <= m; ++l) {
        const TextureImage& oAbove = images[0][l - 1];
        auto next = [iBorder](GLint s) { return std::max(s / 2 + iBorder, 2 * iBorder + 1); };
        TextureImage& oLevel = images[0][l];
        oLevel.Define(oBase.texelFormat, next(oAbove.width), target == 0x0DE0 ? oAbove.height : next(oAbove.height), 0,
                      iBorder, oBase.internalFormat);
        if (!oLevel.AllocateData()) return 0;
        oLevel.SetHasClientData(true);
        if (!TextureUploader::ReadLevel(oLevel, static_cast<MUINT32>(l - b), 0, poStorage)) return 0;
        oLevel.ResetDirtyBox();
    }
    oBase.ResetDirtyBox();
    stateFlags &= ~kNeedsValidation;
    return poStorage->Id();
}
