// The render context's life: construction, Init on a holder, Release; the
// links of the stage groups to the context's stores; the slot objects.
#include "WDDM/Context/RsContext.h"

#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "shader/setup/RsInputSetup.h"
#include "shader/program/ShaderStore.h"

namespace {

// Gives null when the global allocator does not exist yet, so callers need only test the result.
// The block is not cleared here: callers zero whatever must start as zero.
void* AllocTagged(MUINT32 uiBytes) {
    return g_poAllocator != nullptr ? g_poAllocator->AllocTagged(uiBytes, 2, kRenderPoolTag) : nullptr;
}
template <class T>
void FreeBlock(T*& p) {
    // A null pointer never reaches the allocator, and because the pointer is taken by reference
    // and nulled, freeing the same member twice does nothing.
    if (p != nullptr) g_poAllocator->Free(p);
    p = nullptr;
}

// The ten slot objects: the group, the slot block and the change flag.
struct SlotEntry {
    MUINT8 uiGroup;
    // Both offsets are in bytes from the group's base as GroupBase returns it, which lets
    // SetSlotObject reach any group without knowing its type.
    MUINT16 uiVersionOffset;
    MUINT16 uiValueOffset;
    MUINT8 uiFlag;  // 0xFF: none
};
// A pixel slot is a nested Slot inside the group, so each offset is the slot's own offset plus
// that of the field within it.
#define SLOT_P(member, flag)                                                                         \
    {                                                                                                \
        kGroupPixel, offsetof(PixelStageGroup, member) + offsetof(PixelStageGroup::Slot, uiVersion), \
            offsetof(PixelStageGroup, member) + offsetof(PixelStageGroup::Slot, poValue), flag       \
    }
// The order matters: entry i belongs to slot i + 1. Flags may be shared: slots 1 and 2 both raise
// pixel flag 13, slots 4 and 8 both raise main flag 26. Slot 5 has no flag, so only its version
// tells of a change.
constexpr SlotEntry kSlots[10] = {
    SLOT_P(oSlot1, 13),   SLOT_P(oSlot2, 13),
    SLOT_P(oSlot3, 14),   {kGroupMain, offsetof(MainStateGroup, uiSlot4Version), offsetof(MainStateGroup, poSlot4), 26},
    SLOT_P(oSlot5, 0xFF), {kGroupRaster, offsetof(RasterGroup, uiSlot6Version), offsetof(RasterGroup, poSlot6), 18},
    SLOT_P(oSlot7, 15),   {kGroupMain, offsetof(MainStateGroup, uiSlot8Version), offsetof(MainStateGroup, poSlot8), 26},
    SLOT_P(oSlot9, 17),   {kGroupRaster, offsetof(RasterGroup, uiSlot10Version), offsetof(RasterGroup, poSlot10), 20},
};
#undef SLOT_P

}  // namespace

RsContext::RsContext() {
    // These arrays have no initialisers in the class, so without the clears they would start with
    // indeterminate values.
    memset(m_auiRenderStates, 0, sizeof m_auiRenderStates);
    memset(m_auiExtendedStates, 0, sizeof m_auiExtendedStates);
    memset(m_auiLockMask, 0, sizeof m_auiLockMask);
    memset(m_apUserWord, 0, sizeof m_apUserWord);
    // Every transform starts as the identity: a caller that never sets one
    // (the GL side sends no view matrix) transforms through it unchanged.
    for (Mat4f& m : m_aoWorld) m.SetIdentity();
    for (Mat4f* m : {&m_oView, &m_oProjection, &m_oAux}) m->SetIdentity();
    for (Mat4f& m : m_aoTexture) m.SetIdentity();
    // The double-precision copies start the same way, so both sets agree before the first
    // transform is set.
    for (Mat4d& m : m_aoWorldD) m.SetIdentity();
    for (Mat4d* m : {&m_oViewD, &m_oProjectionD, &m_oAuxD}) m->SetIdentity();
    for (Mat4d& m : m_aoTextureD) m.SetIdentity();
}

RsContext::~RsContext() {
    Release();
    // Comes after Release, which still walks the table to free the light records.
    m_oLightTable.FreeStorage();
}

// The result is null for an unknown group, and for a known one while the context holds no pipeline
// or record; callers that add an offset must rule that out first.
MUINT8* RsContext::GroupBase(MUINT32 uiGroup) const {
    switch (uiGroup) {
    case kGroupMain: return reinterpret_cast<MUINT8*>(m_poMain);
    case kGroupFog: return reinterpret_cast<MUINT8*>(m_poFog);
    case kGroupVertex: return reinterpret_cast<MUINT8*>(m_poVertex);
    case kGroupLighting: return reinterpret_cast<MUINT8*>(m_poLighting);
    case kGroupPixel: return reinterpret_cast<MUINT8*>(m_poPixel);
    case kGroupRaster: return reinterpret_cast<MUINT8*>(m_poRaster);
    case kGroupDraw: return reinterpret_cast<MUINT8*>(m_poDrawSetup);
    case kGroupPixelSetup: return reinterpret_cast<MUINT8*>(m_poPixelSetup);
    default: return nullptr;
    }
}

// Group pointers are used unchecked, so this may only run on an initialised context. Flags
// accumulate by OR and are not cleared here.
void RsContext::RaiseGroupFlag(MUINT32 uiGroup, MUINT32 uiBit) {
    switch (uiGroup) {
    case kGroupMain: m_poMain->ullFlags |= MainFlags::Flag(uiBit); break;
    case kGroupFog: m_poFog->uiFlags |= FogFlags::Flag(uiBit); break;
    case kGroupVertex: m_poVertex->uiFlags |= VertexFlags::Flag(uiBit); break;
    case kGroupLighting: m_poLighting->uiFlags |= LightingFlags::Flag(uiBit); break;
    case kGroupPixel: m_poPixel->Flags() |= PixelFlags::Flag(uiBit); break;
    case kGroupRaster: m_poRaster->uiFlags |= RasterFlags::Flag(uiBit); break;
    case kGroupDraw: m_poDrawSetup->RaiseFlag(uiBit); break;
    // This record keeps its change bits in uiVersion: bit 3 ORs in 8.
    case kGroupPixelSetup: m_poPixelSetup->uiVersion |= 1u << uiBit; break;
    default: break;
    }
}

// On failure the blocks already allocated stay in their members; Init then calls Release, which
// frees them. Each array is a 16-byte header plus 16 bytes per vector, so 224 vectors take 3600
// bytes.
MBOOL RsContext::AllocateStores(MUINT32 uiPixel, MUINT32 uiVertex) {
    // The float constant arrays start as zero vectors, like the stage
    // constants: a program reading a register nothing wrote (a sampler
    // uniform's, say) reads 0, never what the block held before.
    m_poPixelConstants = static_cast<ConstantArray*>(AllocTagged(sizeof(ConstantArray) + 16 * uiPixel));
    if (m_poPixelConstants == nullptr) return MFALSE;
    m_poPixelConstants->uiCount = uiPixel;
    memset(m_poPixelConstants->Vectors(), 0, 16 * size_t{uiPixel});
    m_poVertexConstants = static_cast<ConstantArray*>(AllocTagged(sizeof(ConstantArray) + 16 * uiVertex));
    if (m_poVertexConstants == nullptr) return MFALSE;
    m_poVertexConstants->uiCount = uiVertex;
    memset(m_poVertexConstants->Vectors(), 0, 16 * size_t{uiVertex});
    // The 20 stage constants lie directly behind the pixel block in the same allocation (320
    // bytes), where StageConstants() finds them. The vertex block has no such tail.
    m_poPixelBlock = static_cast<ShaderConstantBlock*>(AllocTagged(sizeof(ShaderConstantBlock) + 16 * kStageConstants));
    if (m_poPixelBlock == nullptr) return MFALSE;
    memset(StageConstants(), 0, 16 * kStageConstants);
    m_poVertexBlock = static_cast<ShaderConstantBlock*>(AllocTagged(sizeof(ShaderConstantBlock)));
    return m_poVertexBlock != nullptr ? MTRUE : MFALSE;
}

// Builds in dependency order, with ok skipping the later steps once one fails. Each result goes
// straight into its member, so the single Release at the end can undo a partial build.
MBOOL RsContext::Init(RsContextHolder* poHolder) {
    // A context initialised before (by another holder) gives back what it holds first.
    if (m_poHolder != nullptr) Release();
    memset(m_apUserWord, 0, sizeof m_apUserWord);
    m_poPipeline = nullptr;
    m_poDrawSetup = nullptr;
    m_poVertexFetch = nullptr;
    m_poPixelSetup = nullptr;
    m_poOutputSetup = nullptr;
    m_poDefaultTexture = nullptr;
    m_poPixelConstants = m_poVertexConstants = nullptr;
    m_poPixelBlock = m_poVertexBlock = nullptr;
    m_uiSerial = 0;
    // Tested only after the old state is gone: Init with a null holder therefore acts as a Release
    // that reports failure.
    if (poHolder == nullptr) return MFALSE;
    // Holder and link are set before anything is built, so that a failed Init is unlinked again by
    // Release.
    m_poHolder = poHolder;
    poHolder->LinkContext(this);

    // The constant arrays' sizes.
    MUINT32 uiPixel = 224, uiVertex = 256;
    // Extended() is tested first and wins over the level: an extended holder at level 6 gets 700
    // vectors, not 31744.
    if (poHolder->Extended())
        uiPixel = uiVertex = 700;
    else if (poHolder->Level() >= 6)
        uiPixel = uiVertex = 31744;

    bool ok = AllocateStores(uiPixel, uiVertex);
    if (ok) {
        m_poPipeline = MNew<RsPipeline>();
        ok = m_poPipeline != nullptr;
        // A pipeline that fails its own Init is deleted and nulled at once, so Release does not
        // delete it a second time.
        if (ok && !m_poPipeline->Init(poHolder, 0)) {
            delete m_poPipeline;
            m_poPipeline = nullptr;
            ok = false;
        }
    }
    if (ok) {
        RsPipeline& p = *m_poPipeline;
        // The group pointers are borrowed from the pipeline, which must outlive them; Release
        // nulls them without freeing.
        m_poFog = p.pFog;
        m_poMain = p.pMain;
        m_poVertex = p.pVertex;
        m_poLighting = p.pLighting;
        m_poPixel = p.pPixel;
        m_poGeometry = p.pGeometry;
        m_poRaster = p.pRaster;
        // Linking needs both the stores and the groups. Done earlier, it would return silently and
        // leave the groups without their constant pointers.
        LinkPixelStores(m_poPixel);
        LinkVertexStores(m_poVertex);
        m_poDrawSetup = MNew<DrawSetupRecord>();
        m_poVertexFetch = MNew<VertexFetchRecord>();
        ok = m_poDrawSetup != nullptr && m_poVertexFetch != nullptr;
        if (ok) memset(static_cast<void*>(m_poVertexFetch), 0, sizeof *m_poVertexFetch);
        // The && chain keeps Bind from running with a missing record or a holder that has no input
        // setup.
        ok = ok && poHolder->InputSetup() != nullptr &&
             poHolder->InputSetup()->Bind(m_poPipeline, m_poDrawSetup, m_poVertexFetch);
    }
    if (ok) {
        m_poPixelSetup = static_cast<PixelSetupRecord*>(AllocTagged(sizeof(PixelSetupRecord)));
        m_poOutputSetup = MNew<OutputSetupRecord>();
        ok = m_poPixelSetup != nullptr && m_poOutputSetup != nullptr;
        if (ok) {
            memset(m_poPixelSetup, 0, sizeof *m_poPixelSetup);
            m_poOutputSetup->oPart.InitFlushList();
            m_poOutputSetup->Init();
        }
        ok = ok && poHolder->LinePatternSetup() != nullptr &&
             poHolder->LinePatternSetup()->Bind(m_poPipeline, m_poPixelSetup, m_poOutputSetup);
    }
    if (ok) {
        memset(m_poVertexConstants->Vectors(), 0, 16 * uiVertex);
        // Only the block itself is cleared; the stage constants behind it were zeroed in
        // AllocateStores.
        memset(m_poPixelBlock, 0, sizeof(ShaderConstantBlock));
        memset(m_poVertexBlock, 0, sizeof(ShaderConstantBlock));
        // An engine is optional here: without one, Init still succeeds and the records are simply
        // not attached.
        if (RsDrawEngine* e = poHolder->GetDrawEngine()) {
            e->SetContextRecords(m_poPipeline, m_poDrawSetup, m_poPixelSetup);
            e->AttachRecords(m_poVertexFetch, m_poOutputSetup);
        }
        SamplerRecord sp{};
        sp.Init();
        TextureStageRecord tp{};
        tp.Init();
        // The resizes fill the new records with these initialised templates rather than zeros.
        ok = m_poPixel->oStages.Resize(kStageRecords, tp) && m_poPixel->oSamplers.Resize(kPixelSamplerRecords, sp) &&
             m_poVertex->oSamplers.Resize(kVertexSamplerRecords, sp);
    }
    ok = ok && CreateDefaultTexture();
    if (!ok) {
        Release();
        return MFALSE;
    }
    CopyDefaultsBack();
    // Drawn only on success; after a failed Init the serial stays at the 0 set above.
    m_uiSerial = poHolder->NextContextSerial();
    return MTRUE;
}

// Every pointer is tested before use and nulled afterwards, which lets this run on a half-built
// context and run twice. The holder is needed until the end, to find the draw engine and to
// unlink.
void RsContext::Release() {
    for (MUINT32 i = 0; i < m_oLightTable.Size(); ++i) {
        RsLightRecord* l = static_cast<RsLightRecord*>(m_oLightTable.At(i));
        // Table entries can be null, and the records belong to the context, so they are freed
        // before the table forgets them.
        if (l != nullptr) g_poAllocator->Free(l);
    }
    m_oLightTable.Clear();
    // Must precede the pipeline's deletion, because poFixed is reached through a group borrowed
    // from it.
    if (m_poPixel != nullptr) FreeBlock(m_poPixel->poFixed);
    ReleaseDefaultTexture();
    FreeBlock(m_poPixelConstants);
    FreeBlock(m_poVertexConstants);
    FreeBlock(m_poPixelBlock);
    FreeBlock(m_poVertexBlock);
    RsDrawEngine* e = m_poHolder != nullptr ? m_poHolder->GetDrawEngine() : nullptr;
    // The engine is detached only if it still points at this context's pipeline; another context's
    // records stay in place. The null test keeps two null pointers from counting as a match.
    if (e != nullptr && e->ContextPipeline() == m_poPipeline && m_poPipeline != nullptr) {
        e->SetContextRecords(nullptr, nullptr, nullptr);
        e->AttachRecords(nullptr, nullptr);
    }
    if (m_poPipeline != nullptr) delete m_poPipeline;
    m_poPipeline = nullptr;
    FreeBlock(m_poVertexFetch);
    FreeBlock(m_poPixelSetup);
    // The flush list hangs off the record, so it goes before the record that leads to it.
    if (m_poOutputSetup != nullptr) m_poOutputSetup->oPart.FreeFlushList();
    FreeBlock(m_poOutputSetup);
    FreeBlock(m_poDrawSetup);
    m_poFog = nullptr;
    m_poMain = nullptr;
    m_poVertex = nullptr;
    m_poLighting = nullptr;
    m_poPixel = nullptr;
    m_poGeometry = nullptr;
    m_poRaster = nullptr;
    if (m_poHolder != nullptr) m_poHolder->UnlinkContext(this);
    m_poHolder = nullptr;
}

// Points the group at the context's own memory instead of copying, so a value written to the
// stores is seen through the group at once. The links hold only as long as those blocks: new
// blocks need a new call.
void RsContext::LinkPixelStores(PixelStageGroup* g) {
    if (g == nullptr || m_poPixelConstants == nullptr || m_poPixelBlock == nullptr) return;
    g->pConstants = m_poPixelConstants->Vectors();
    g->puiBool = m_poPixelBlock->auiBool;
    g->puiBoolMask = &m_poPixelBlock->uiBoolMask;
    g->paiInt = m_poPixelBlock->aaiInt;
    g->puiPackedInt = m_poPixelBlock->auiPackedInt;
    g->pStageConstants = StageConstants();
}

void RsContext::LinkVertexStores(VertexStageGroup* g) {
    if (g == nullptr || m_poVertexConstants == nullptr || m_poVertexBlock == nullptr) return;
    // The matrices are members of the context, so these links depend on its address staying the
    // same; copying is deleted in the class.
    g->pWorld = m_aoWorld;
    g->pView = &m_oView;
    g->pProjection = &m_oProjection;
    g->pAux = &m_oAux;
    g->pTexture = m_aoTexture;
    g->pWorldD = m_aoWorldD;
    g->pViewD = &m_oViewD;
    g->pProjectionD = &m_oProjectionD;
    g->pAuxD = &m_oAuxD;
    g->pTextureD = m_aoTextureD;
    g->pConstants = m_poVertexConstants->Vectors();
    g->puiBool = m_poVertexBlock->auiBool;
    g->puiBoolMask = &m_poVertexBlock->uiBoolMask;
    g->paiInt = m_poVertexBlock->aaiInt;
    g->puiPackedInt = m_poVertexBlock->auiPackedInt;
}

// ---------------------------------------------------------------------------
// Slot objects, slot pair, slot word, user words

MBOOL RsContext::SetSlotObject(MUINT32 uiSlot, RsDrawResource* poValue) {
    // Slots count from 1. A null main group stands for an uninitialised context, since Init sets
    // the group pointers together.
    if (uiSlot < 1 || uiSlot > 10 || m_poMain == nullptr) return MFALSE;
    const SlotEntry& e = kSlots[uiSlot - 1];
    MUINT8* base = GroupBase(e.uiGroup);
    RsDrawResource** value = reinterpret_cast<RsDrawResource**>(base + e.uiValueOffset);
    // Compares the pointer only: setting the same object again neither moves the version nor
    // raises a flag, even if its contents changed.
    if (*value == poValue) return MTRUE;
    *value = poValue;
    *reinterpret_cast<MUINT32*>(base + e.uiVersionOffset) = StateGroupVersion::Next(kVerSlot1 + uiSlot - 1);
    // For slot 2 the version comes from counter kVerSlot1 + 1 and pixel flag 13 is raised; slot 5
    // stops at the version.
    if (e.uiFlag != 0xFF) RaiseGroupFlag(e.uiGroup, e.uiFlag);
    return MTRUE;
}

// The two objects change as one: if either differs, both are stored under a single flag. No
// version is stamped.
MBOOL RsContext::SetSlotPair(RsDrawResource* a, RsDrawResource* b) {
    if (m_poPixel == nullptr) return MFALSE;
    if (m_poPixel->apSlotPair[0] == a && m_poPixel->apSlotPair[1] == b) return MTRUE;
    m_poPixel->apSlotPair[0] = a;
    m_poPixel->apSlotPair[1] = b;
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kSlotPair);
    return MTRUE;
}

MBOOL RsContext::SetSlotWord(RsDrawResource* poValue) {
    if (m_poMain == nullptr) return MFALSE;
    if (m_poMain->poSlotWord == poValue) return MTRUE;
    m_poMain->poSlotWord = poValue;
    m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kSlotWord);
    return MTRUE;
}

// User words live in the context, not in a group, so no flag is raised and they can be set before
// Init, which clears them.
MBOOL RsContext::SetUserWord(MUINT32 n, RsDrawResource* poValue) {
    if (n >= kUserWords) return MFALSE;
    m_apUserWord[n] = poValue;
    return MTRUE;
}
