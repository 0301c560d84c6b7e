// The context holder: creation, binding of render contexts, the internal
// resources and the teardown.
#include "WDDM/Context/RsContextHolder.h"

#include <math.h>
#include <string.h>

#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsStateEmitter.h"
#include "core/runtime/Crc32.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "shader/setup/RsInputSetup.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/GsEmulator.h"

namespace {

// Takes the pointer by reference so that the member itself becomes null. Deleting null does
// nothing, so Shutdown can run over members that Init never created or that an earlier Shutdown
// has already destroyed.
template <class T>
void Destroy(T*& p) {
    delete p;
    p = nullptr;
}

// The stored small levels of the two disc textures (8 x 8: the first four
// rows, mirrored below; 4 x 4, 2 x 2 and 1 x 1 whole).
constexpr MUINT8 kDisc8[2][4][8] = {
    {{0x00, 0x26, 0xAA, 0xEF, 0xEF, 0xAA, 0x26, 0x00},
     {0x26, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x26},
     {0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA},
     {0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF}},
    {{0x00, 0x12, 0x88, 0xCE, 0xCE, 0x88, 0x12, 0x00},
     {0x12, 0xD9, 0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0x12},
     {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x88},
     {0xCE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xCE}},
};
// The first index is the texture, the second the texel in row order. Each entry is a complete 4 x
// 4 level, which lets DiscLevel copy it in one 16-byte step.
constexpr MUINT8 kDisc4[2][16] = {
    {0x4F, 0xE6, 0xE6, 0x4F, 0xE6, 0xFF, 0xFF, 0xE6, 0xE6, 0xFF, 0xFF, 0xE6, 0x4F, 0xE6, 0xE6, 0x4F},
    {0x3F, 0xD5, 0xD5, 0x3F, 0xD5, 0xFF, 0xFF, 0xD5, 0xD5, 0xFF, 0xFF, 0xD5, 0x3F, 0xD5, 0xD5, 0x3F},
};
// One byte per texture. DiscLevel uses it for all four texels of the 2 x 2 level and again for the
// single texel of the 1 x 1 level.
constexpr MUINT8 kDisc2[2] = {0xC8, 0xBC};
// Radius of each disc as a fraction of half the side.
constexpr double kDiscRadius[2] = {1.0, 0.97};

}  // namespace

// Allocates the holder and hands everything else to Init. A failed Init has already shut the
// holder down, and the delete runs Shutdown once more through the destructor, which then finds the
// members null.
RsContextHolder* RsContextHolder::Create(RsDrawDevice* poDevice, RsDeviceConfig* poConfig, RsStateEmitter* poEmitter,
                                         const MUINT32* puiConfigWord, RsContext* poContext) {
    RsContextHolder* h = MNew<RsContextHolder>();
    if (h == nullptr) return nullptr;
    if (!h->Init(poDevice, poConfig, poEmitter, puiConfigWord, poContext)) {
        delete h;
        return nullptr;
    }
    return h;
}

RsContextHolder::~RsContextHolder() { Shutdown(); }

// Stores the borrowed pointers, creates the owned objects, initialises them, binds the context and
// builds the resources, in that order. The device, configuration, emitter and configuration word
// are kept as given and not deleted by Shutdown, so they must outlive their use here.
MBOOL RsContextHolder::Init(RsDrawDevice* poDevice, RsDeviceConfig* poConfig, RsStateEmitter* poEmitter,
                            const MUINT32* puiConfigWord, RsContext* poContext) {
    if (poDevice == nullptr || poConfig == nullptr || poEmitter == nullptr || puiConfigWord == nullptr ||
        poContext == nullptr)
        return MFALSE;
    Crc32::BuildTable();
    m_poDevice = poDevice;
    m_poConfig = poConfig;
    m_poEmitter = poEmitter;
    m_puiConfigWord = puiConfigWord;
    // The chain stops at the first failed allocation and the members after it stay null. All eight
    // objects exist before the first of them is initialised, so each Init below receives a holder
    // whose object pointers are already set.
    bool ok = (m_poDrawEngine = MNew<RsDrawEngine>()) != nullptr &&
              (m_poLinePatternSetup = MNew<RsLinePatternSetup>()) != nullptr &&
              (m_poInputSetup = MNew<RsInputSetup>()) != nullptr &&
              (m_poProgramLibrary = MNew<ProgramFragmentLibrary>()) != nullptr &&
              (m_poShaderStore = MNew<ShaderStore>()) != nullptr &&
              (m_poCompanion = MNew<RsHolderCompanion>()) != nullptr &&
              (m_poGsEmulator = MNew<GsEmulator>()) != nullptr && (m_poHooks = SwShaderHooks::Create()) != nullptr;
    ok = ok && m_poDrawEngine->Init(this) && m_poLinePatternSetup->Init(this) && m_poInputSetup->Init(this) &&
         m_poProgramLibrary->Init(this) && m_poShaderStore->Init(this) && m_poCompanion->Init(this) &&
         m_poGsEmulator->Init(this);
    // Bind comes first because CreateResources works on m_poContext: it puts each new resource
    // into a slot of that context and passes its records to the query table.
    ok = ok && Bind(poContext) && CreateResources();
    if (!ok) {
        Shutdown();
        return MFALSE;
    }
    return MTRUE;
}

// Copies the holder's current resource pointers into the slots of a context. During Init the array
// is still null at this point, and CreateResources sets the same slots again as it makes each
// resource.
MBOOL RsContextHolder::GiveResources(RsContext* c) {
    RsDrawResource** r = m_apResource;
    return c->SetSlotObject(5, r[kBlankTexture]) && c->SetSlotObject(6, r[kProgramDataBuffer]) &&
           c->SetSlotObject(9, r[kPatternBuffer]) && c->SetSlotObject(10, r[kProgramTableBuffer]) &&
           c->SetSlotObject(8, r[kEngineScratchBuffer]) && c->SetSlotObject(4, r[kFragPtrsBuffer]) &&
           c->SetSlotWord(r[kSpace6Resource]) && c->SetSlotObject(1, r[kSpace5Resource]) &&
           c->SetSlotObject(2, r[kSpace4Resource]) && c->SetSlotPair(r[kDiscTextureA], r[kDiscTextureB]);
}

MBOOL RsContextHolder::Bind(RsContext* c) {
    if (c == nullptr) return MFALSE;
    if (c == m_poContext && c->Holder() == this) return MTRUE;
    m_poContext = c;
    if (c->Holder() != this) {
        // A context that already belongs to this holder keeps its slots, so switching back to it
        // skips this step and goes straight to the draw engine's records below.
        if (!c->Init(this) || !GiveResources(c)) return MFALSE;
    }
    m_poDrawEngine->SetContextRecords(c->Pipeline(), c->DrawSetup(), c->PixelSetup());
    m_poDrawEngine->AttachRecords(c->VertexFetch(), c->OutputSetup());
    c->Pipeline()->MarkAll(true);
    // The input and line-pattern set-ups keep the bindings they built from
    // the context bound before: the first draw after a bind rebuilds them.
    c->DrawSetup()->uiChange = 0xFFFFFFFFu;
    c->PixelSetup()->uiVersion = 0xFFFFFFFFu;
    return MTRUE;
}

// Creates a buffer and copies uiCopyBytes from pvData to its start. The rest of the buffer is left
// unwritten, and uiCopyBytes must not exceed uiBytes. The caller receives the buffer, or null with
// nothing left to release.
RsDrawResource* RsContextHolder::CreateFilledBuffer(MUINT32 uiBytes, const void* pvData, MUINT32 uiCopyBytes) {
    // Devices refuse empty buffers: an empty list still gets one dword.
    const MUINT32 bytes = uiBytes != 0 ? uiBytes : 4;
    RsDrawResource* b = m_poDevice->CreateBuffer(bytes, 3);
    if (b == nullptr) b = m_poDevice->CreateBuffer(bytes, 4);
    if (b == nullptr) return nullptr;
    RsDrawLock lock{0, 0, bytes, nullptr, 0};
    // A null data pointer is accepted when there is nothing to copy, as for the program buffer,
    // which CreateResources locks a second time to fill piece by piece.
    if (b->Lock(&lock) != 1 || (lock.pvData == nullptr && uiCopyBytes != 0)) {
        b->Unlock();
        RsDrawResource::Drop(b);
        return nullptr;
    }
    if (uiCopyBytes != 0) memcpy(lock.pvData, pvData, uiCopyBytes);
    b->Unlock();
    return b;
}

// Writes side x side bytes without padding, where side is 32 >> uiLevel. Levels 0 and 1 are
// computed, 2 to 5 come from the tables. Only bit 0 of uiTexture selects the disc.
void RsContextHolder::DiscLevel(MUINT32 uiTexture, MUINT32 uiLevel, MUINT8* pb) {
    const MUINT32 side = 32u >> uiLevel;
    const MUINT32 t = uiTexture & 1;
    switch (side) {
    case 8:
        // The lower half reads the stored rows backwards: row 4 takes row 3, row 5 takes row 2 and
        // row 7 takes row 0.
        for (MUINT32 y = 0; y < 8; ++y) memcpy(pb + 8 * y, kDisc8[t][y < 4 ? y : 7 - y], 8);
        return;
    case 4: memcpy(pb, kDisc4[t], 16); return;
    case 2: memset(pb, kDisc2[t], 4); return;
    case 1: pb[0] = kDisc2[t]; return;
    default: break;
    }
    // The coverage of each texel by the disc, 8 x 8 samples per texel.
    const double c = side / 2.0, r = c * kDiscRadius[t], rr = r * r;
    for (MUINT32 y = 0; y < side; ++y)
        for (MUINT32 x = 0; x < side; ++x) {
            MUINT32 in = 0;
            for (MUINT32 sy = 0; sy < 8; ++sy)
                for (MUINT32 sx = 0; sx < 8; ++sx) {
                    // Sample centres lie at odd sixteenths of a texel, measured from the middle of
                    // the level. With side 32 the first one is at 0 + 0.0625 - 16 = -15.9375 on
                    // both axes, outside either disc.
                    const double dx = x + (sx + 0.5) / 8.0 - c, dy = y + (sy + 0.5) / 8.0 - c;
                    if (dx * dx + dy * dy <= rr) ++in;
                }
            // Scales 0 to 64 hits to 0 to 255 with rounding: 0 gives 0, 32 gives 8192 / 64 = 128,
            // and 64 gives 16352 / 64, which truncates to 255.
            pb[y * side + x] = static_cast<MUINT8>((in * 255 + 32) / 64);
        }
}

MBOOL RsContextHolder::FillDiscTexture(RsDrawResource* t, MUINT32 uiTexture) {
    MUINT8 level[32 * 32];
    for (MUINT32 l = 0; l < 6; ++l) {
        const MUINT32 side = 32u >> l;
        DiscLevel(uiTexture, l, level);
        // The second field selects the level, so each pass locks, fills and unlocks one level. The
        // lock returns its own pitch, and the rows are copied singly because that pitch may be
        // larger than side.
        RsDrawLock lock{0, l, 0, nullptr, 0};
        if (t->Lock(&lock) != 1 || lock.pvData == nullptr) {
            t->Unlock();
            return MFALSE;
        }
        for (MUINT32 y = 0; y < side; ++y)
            memcpy(static_cast<MUINT8*>(lock.pvData) + y * lock.uiPitch, level + y * side, side);
        t->Unlock();
    }
    return MTRUE;
}

// Builds the resources in sequence, with ok stopping every later step after a failure. What was
// made up to then is dropped by ReleaseResources at the end, so the caller gets the full set or
// none.
MBOOL RsContextHolder::CreateResources() {
    RsDrawResource** r = m_apResource;
    RsContext* c = m_poContext;
    RsDrawDevice* d = m_poDevice;
    bool ok = (r[kBlankTexture] = d->CreateTexture(1, 1, 1, 1, 12, 3)) != nullptr;
    ok = ok && r[kBlankTexture]->Fill((Extended() || Level() < 6) ? 0xFF000000u : 0u, 0, 0);
    ok = ok && c->SetSlotObject(5, r[kBlankTexture]);
    ok = ok && (r[kBlankStreamBuffer] = d->CreateStreamBuffer(1024, 3)) != nullptr;
    ok = ok && r[kBlankStreamBuffer]->Fill(0, 0, r[kBlankStreamBuffer]->GetCapacity());
    ok = ok && m_poInputSetup->SetDefaultStream(r[kBlankStreamBuffer]);
    if (ok) {
        // The fixed programs, one after another: program k starts at its
        // start offset into the buffer.
        const ProgramFragmentLibrary& lib = *m_poProgramLibrary;
        r[kProgramDataBuffer] = CreateFilledBuffer(lib.m_uiTotalBytes, nullptr, 0);
        ok = r[kProgramDataBuffer] != nullptr;
        if (ok && lib.m_uiTotalBytes != 0) {
            RsDrawLock lock{0, 0, lib.m_uiTotalBytes, nullptr, 0};
            ok = r[kProgramDataBuffer]->Lock(&lock) == 1 && lock.pvData != nullptr;
            MUINT32 at = 0;
            for (MUINT32 i = 0; ok && i < ProgramFragmentLibrary::kPrograms; ++i)
                for (const FragmentRef& f : lib.m_avFragments[i]) {
                    // The sum is taken in 64 bits so that a large offset plus a fragment size
                    // cannot wrap to a small number and pass the test. A fragment that would cross
                    // the end is not copied.
                    if (MUINT64(at) + f.uiBytes > lib.m_uiTotalBytes) break;
                    memcpy(static_cast<MUINT8*>(lock.pvData) + at, f.pqwCode, f.uiBytes);
                    at += f.uiBytes;
                }
            r[kProgramDataBuffer]->Unlock();
        }
    }
    ok = ok && c->SetSlotObject(6, r[kProgramDataBuffer]);
    if (ok) {
        // kPattern holds 16 words, or 64 bytes. Two copies in a row fill the 128-byte buffer.
        MUINT32 pattern[32];
        memcpy(pattern, kPattern, sizeof kPattern);
        memcpy(pattern + 16, kPattern, sizeof kPattern);
        ok = (r[kPatternBuffer] = CreateFilledBuffer(128, pattern, 128)) != nullptr &&
             c->SetSlotObject(9, r[kPatternBuffer]);
    }
    if (ok) {
        // The auxiliary code words, low 32 bits first.
        const ProgramFragmentLibrary& lib = *m_poProgramLibrary;
        // Limits the copy to the words the library array holds. The buffer is fixed at 256 bytes
        // and each word takes 8, so kAuxWords must not exceed 32.
        const MUINT32 n =
            lib.m_uiAuxCount < ProgramFragmentLibrary::kAuxWords ? lib.m_uiAuxCount : ProgramFragmentLibrary::kAuxWords;
        ok = (r[kProgramTableBuffer] = CreateFilledBuffer(256, lib.m_aqwAuxWords, 8 * n)) != nullptr &&
             c->SetSlotObject(10, r[kProgramTableBuffer]);
    }
    // The six levels requested here must match the loop in FillDiscTexture, which locks levels 0
    // to 5.
    ok = ok && (r[kDiscTextureA] = d->CreateTexture(32, 32, 1, 6, 43, 3)) != nullptr &&
         (r[kDiscTextureB] = d->CreateTexture(32, 32, 1, 6, 43, 3)) != nullptr &&
         FillDiscTexture(r[kDiscTextureA], 0) && FillDiscTexture(r[kDiscTextureB], 1) &&
         c->SetSlotPair(r[kDiscTextureA], r[kDiscTextureB]);
    ok = ok && (r[kEngineScratchBuffer] = d->CreateEngineBuffer(0x40000, 3)) != nullptr &&
         c->SetSlotObject(8, r[kEngineScratchBuffer]);
    // Without the multisample bit the entry stays null and creation still succeeds, so users of
    // this resource have to expect null.
    if (ok && (ConfigWord(RsDeviceConfig::kMultisample) & 1))
        ok = (r[kFragPtrsBuffer] = d->CreateFragPtrsBuffer(5, 3)) != nullptr && c->SetSlotObject(4, r[kFragPtrsBuffer]);
    ok = ok && (r[kSpace6Resource] = d->CreateSpace6Resource(1280, 6)) != nullptr && c->SetSlotWord(r[kSpace6Resource]);
    // This store goes into no context slot. It stays in the holder's array and can be read through
    // InternalResource.
    ok = ok && (r[kVec4Store] = d->CreateVec4Store(ConfigWord(RsDeviceConfig::kVertexStoreSize), 6)) != nullptr;
    ok = ok && (r[kSpace5Resource] = d->CreateSpace5Resource(ConfigWord(RsDeviceConfig::kSpace5Size), 6)) != nullptr &&
         c->SetSlotObject(1, r[kSpace5Resource]);
    ok = ok && (r[kSpace4Resource] = d->CreateSpace4Resource(ConfigWord(RsDeviceConfig::kSpace4Size), 6)) != nullptr &&
         c->SetSlotObject(2, r[kSpace4Resource]);
    ok = ok && m_poDrawEngine->GetQueryTable()->Bind(this, c->OutputSetup(), c->Vertex());
    if (!ok) {
        ReleaseResources();
        return MFALSE;
    }
    return MTRUE;
}

// Drops the array in enum order, with the query table's resources released between kSpareC and the
// last two entries. A failed drop turns the result to 0 but does not stop the rest.
MBOOL RsContextHolder::ReleaseResources() {
    MUINT32 result = 1;
    auto drop = [this, &result](MUINT32 n, bool bBit0) {
        RsDrawResource* p = m_apResource[n];
        m_apResource[n] = nullptr;
        if (p == nullptr) return;
        const MUINT32 r = RsDrawResource::Drop(p);
        // Null entries do not count as failures. For the blank texture bit 0 of Drop's result must
        // be set, so 2 would fail there, while any non-zero result passes for the others.
        if (bBit0 ? (r & 1) == 0 : r == 0) result = 0;
    };
    for (MUINT32 n = kBlankTexture; n <= kSpareC; ++n) drop(n, n == kBlankTexture);
    if (m_poDrawEngine != nullptr && !m_poDrawEngine->GetQueryTable()->ReleaseResources()) result = 0;
    drop(kFragPtrsBuffer, false);
    drop(kSpace6Resource, false);
    // The context must not keep the resources it was given.
    if (m_poContext != nullptr && m_poContext->Holder() == this) {
        // Slots 3 and 7 are left alone because GiveResources and CreateResources put nothing into
        // them.
        for (MUINT32 s = 1; s <= 10; ++s)
            if (s != 3 && s != 7) m_poContext->SetSlotObject(s, nullptr);
        m_poContext->SetSlotWord(nullptr);
        m_poContext->SetSlotPair(nullptr, nullptr);
    }
    return result;
}

// Releases pipelines and the context's default texture ahead of the holder's resources. With
// bRecreate zero it ends there and returns MFALSE, which in that case says nothing about whether
// the release worked.
MBOOL RsContextHolder::Reset(MUINT32 bRecreate) {
    if (m_poDrawEngine != nullptr) m_poDrawEngine->ReleasePipelines();
    if (m_poContext != nullptr) m_poContext->ReleaseDefaultTexture();
    ReleaseResources();
    if (!bRecreate) return MFALSE;
    CreateResources();
    return m_poContext != nullptr ? m_poContext->CreateDefaultTexture() : MFALSE;
}

MBOOL RsContextHolder::Shutdown() {
    // The pending draws read the holder's resources and the engine's
    // pipelines when they are submitted: they go before either is released.
    if (m_poEmitter != nullptr && m_poDrawEngine != nullptr) m_poEmitter->SubmitPending();
    // This has to precede the destruction of the draw engine, because ReleaseResources reaches the
    // query table through it.
    const MBOOL result = ReleaseResources();
    Destroy(m_poDrawEngine);
    Destroy(m_poGsEmulator);
    Destroy(m_poCompanion);
    Destroy(m_poShaderStore);
    Destroy(m_poProgramLibrary);
    Destroy(m_poInputSetup);
    Destroy(m_poLinePatternSetup);
    SwShaderHooks::Release(m_poHooks);
    m_poHooks = nullptr;
    // With the emitter and engine null, a second Shutdown from the destructor submits nothing. The
    // loop that follows ends because a context's Release unlinks it through UnlinkContext, which
    // moves the list head on.
    m_poEmitter = nullptr;
    while (m_poFirstContext != nullptr) m_poFirstContext->Release();
    m_poContext = nullptr;
    return result;
}

// Pushes the context at the front of a doubly linked list threaded through the contexts
// themselves, so linking allocates nothing and cannot fail. The context must not be in the list
// already.
void RsContextHolder::LinkContext(RsContext* c) {
    c->m_poHolderPrev = nullptr;
    c->m_poHolderNext = m_poFirstContext;
    if (m_poFirstContext != nullptr) m_poFirstContext->m_poHolderPrev = c;
    m_poFirstContext = c;
}

// The head moves only when the context really is the head. One that was never linked has null
// neighbours and is not the head, so the list stays as it was.
void RsContextHolder::UnlinkContext(RsContext* c) {
    if (c->m_poHolderPrev != nullptr)
        c->m_poHolderPrev->m_poHolderNext = c->m_poHolderNext;
    else if (m_poFirstContext == c)
        m_poFirstContext = c->m_poHolderNext;
    if (c->m_poHolderNext != nullptr) c->m_poHolderNext->m_poHolderPrev = c->m_poHolderPrev;
    c->m_poHolderNext = c->m_poHolderPrev = nullptr;
    // A released context is no longer the bound one.
    if (m_poContext == c) m_poContext = nullptr;
}
