/*
 * Keeps the texture objects and texture unit records of a GL context and answers the GL calls that
 * bind, name, delete and query them. Lookups by name go through a registry that a share group may
 * own, and they hand out a counted reference which the caller releases. All changes of a binding
 * run through Bind, which keeps the reference counts, the recorded names and two high-water marks
 * in step. Save and RestoreAttributes use those marks to copy no more than was touched. Changes
 * are announced as dirty bits, spread over the share group where other contexts must see them.
 */
#include "Common/ICD/GL/Texture/TextureState.h"

#include <algorithm>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLApi.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Texture/TexelFormats.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Common/ICD/OS/WDDM/GLShareGroup.h"

namespace {

constexpr GLenum kTargetEnums[kTextureTargets] = {glenum::TEXTURE_1D, glenum::TEXTURE_2D, glenum::TEXTURE_3D,
                                                  glenum::TEXTURE_CUBE_MAP, glenum::TEXTURE_RECTANGLE_ARB};

// The level holder's format records: one per descriptor of the stored-format
// list, with the bit counts the level queries and framebuffer checks read.
struct HolderFormats {
    TexelFormatList list{true};
    // Entry i describes list.At(i), so an index found in one array is valid in the other.
    // ChooseTextureFormat depends on this pairing.
    TextureFormatRecord records[TexelFormatList::kCapacity];

    HolderFormats() {
        for (MUINT32 i = 0; i < list.Count(); ++i) {
            const TexelFormatDesc& d = list.At(i);
            records[i] = {d.destFormat,
                          d.size[kTexelRed],
                          d.size[kTexelGreen],
                          d.size[kTexelBlue],
                          d.size[kTexelAlpha],
                          d.size[kTexelDepth],
                          d.size[kTexelStencil],
                          d.size[kTexelLuminance],
                          d.size[kTexelIntensity],
                          d.glFormat};
        }
    }
};

// Built on the first call and then shared by all contexts. The tables do not depend on a context;
// what a given context supports is read separately at each choice.
const HolderFormats& Formats() {
    static const HolderFormats s_oFormats;
    return s_oFormats;
}

// GL_PROXY_TEXTURE_1D, _2D, _3D, _CUBE_MAP and _RECTANGLE_ARB in slot order.
constexpr GLenum kProxyEnums[kTextureTargets] = {0x8063, 0x8064, 0x8070, 0x851B, 0x84F7};

bool IsCubeFace(GLenum eTarget) {
    return eTarget >= glenum::TEXTURE_CUBE_MAP_POSITIVE_X && eTarget < glenum::TEXTURE_CUBE_MAP_POSITIVE_X + kCubeFaces;
}

}  // namespace

// Knows the five bindable targets and nothing else: proxy targets and single cube faces return
// false, so callers that accept those test for them separately. On false *peSlot is left
// unwritten.
bool TextureTargetSlot(GLenum eTarget, TextureTarget* peSlot) {
    for (MUINT32 i = 0; i < kTextureTargets; ++i) {
        if (kTargetEnums[i] != eTarget) continue;
        *peSlot = static_cast<TextureTarget>(i);
        return true;
    }
    return false;
}

const TexelFormatDesc* ChooseTextureDesc(GLContext* poContext, GLenum* peInternalFormat, GLenum eTarget,
                                         GLenum* peError, GLenum eClientFormat) {
    return ChooseTexelFormat(Formats().list, TexelFormatCaps::Read(poContext), peInternalFormat, eTarget, peError,
                             eClientFormat);
}

const TextureFormatRecord* ChooseTextureFormat(GLContext* poContext, GLenum* peInternalFormat, GLenum eTarget,
                                               GLenum* peError, GLenum eClientFormat) {
    // The list holds the block formats; the capabilities decide whether they map.
    const HolderFormats& oFormats = Formats();
    const TexelFormatDesc* poDesc = ChooseTexelFormat(oFormats.list, TexelFormatCaps::Read(poContext), peInternalFormat,
                                                      eTarget, peError, eClientFormat);
    // The distance of the chosen descriptor from the first one is its index, which also selects
    // the record. This needs the choice to be made from this same list, stored contiguously.
    return poDesc != nullptr ? &oFormats.records[poDesc - &oFormats.list.At(0)] : nullptr;
}

// The member keeps the enum as given, proxy or not, while the parameter is mapped to the real
// target to pick the defaults. With target 0, a name generated but not yet bound, no slot matches
// and the defaults wait for ApplyTarget.
TextureObject::TextureObject(GLuint uiName, GLenum eTarget) : SharedGLObject(uiName), target(eTarget) {
    // A proxy object answers parameter queries as an object of its target would.
    for (MUINT32 i = 0; i < kTextureTargets; ++i)
        if (eTarget == kProxyEnums[i]) eTarget = kTargetEnums[i];
    TextureTarget eSlot;
    if (TextureTargetSlot(eTarget, &eSlot)) ApplyTargetDefaults(eTarget);
}

TextureObject::~TextureObject() {
    // The last reference of a texture deleted while still in use elsewhere:
    // its storage leaves the resident list with it.
    if (m_bResident && registry != nullptr) registry->Remove(this, false);
    for (MUINT32 f = kCubeFaces; f-- > 0;)
        for (MUINT32 l = kTextureLevels; l-- > 0;) images[f][l].FreeData();
}

void TextureObject::ApplyTarget(GLenum eTarget) {
    target = eTarget;
    ApplyTargetDefaults(eTarget);
}

// Works once per object: the flag makes later calls return, so sampler state the application has
// set since is not overwritten. The kExtendedDefault bits already in the word survive; the rest is
// replaced by the defaults of the target.
void TextureObject::ApplyTargetDefaults(GLenum eTarget) {
    if (objectFlags & kTargetDefaultsApplied) return;
    const MUINT16 uiDefaults =
        eTarget == glenum::TEXTURE_RECTANGLE_ARB ? sampler::kRectangleDefaults : sampler::kTargetDefaults;
    samplerWord = static_cast<MUINT16>((samplerWord & sampler::kExtendedDefault) | uiDefaults);
    objectFlags |= kTargetDefaultsApplied;
}

// Filter codes count from 1: code 1 gives GL_NEAREST and code 2 gives GL_LINEAR. Any other code
// gives 0, which is no GL filter.
GLenum TextureObject::EffectiveMagFilter() const {
    constexpr GLenum kFilters[2] = {0x2600, 0x2601};  // GL_NEAREST, GL_LINEAR
    const MUINT32 uiCode = MagFilterCode();
    return uiCode == 1 || uiCode == 2 ? kFilters[uiCode - 1] : 0;
}

// The mipmap code picks the row and counts from 0, the minification code picks the column and
// counts from 1. For example mipmap code 1 with minification code 2 reads kFilters[1][1], 0x2701,
// GL_LINEAR_MIPMAP_NEAREST. Codes outside the table give 0.
GLenum TextureObject::EffectiveMinFilter() const {
    // By mipmap filter, then by minification filter.
    constexpr GLenum kFilters[3][2] = {{0x2600, 0x2601}, {0x2700, 0x2701}, {0x2702, 0x2703}};
    const MUINT32 uiMin = MinFilterCode(), uiMip = MipFilterCode();
    return (uiMin == 1 || uiMin == 2) && uiMip < 3 ? kFilters[uiMip][uiMin - 1] : 0;
}

// A cube face enum selects its own row of images; the plain targets, GL_TEXTURE_CUBE_MAP included,
// and the proxy targets use row 0. The result is null for a level out of range or an unknown
// target, so callers must check it.
const TextureImage* TextureObject::GetImageRecord(GLenum eTarget, GLint iLevel) const {
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return nullptr;
    if (IsCubeFace(eTarget)) return &images[eTarget - glenum::TEXTURE_CUBE_MAP_POSITIVE_X][iLevel];
    TextureTarget eSlot;
    bool bKnown = TextureTargetSlot(eTarget, &eSlot);
    for (GLenum eProxy : kProxyEnums) bKnown = bKnown || eProxy == eTarget;
    return bKnown ? &images[0][iLevel] : nullptr;
}

const TextureImage* TextureObject::Image(GLint iLevel, MUINT32 uiFace) const {
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels) || uiFace >= kCubeFaces) return nullptr;
    return &images[uiFace][iLevel];
}

namespace {

// The size a level above the base must have: half the level below plus the
// border, at least one texel inside the border (the width of 1-D and cube
// levels: at least 1 overall).
MUINT32 NextSize(GLsizei iBelow, GLint iBorder, bool bOneDimensional) {
    // Halving the whole size also halves the two border texels to one, and adding the border
    // restores the second. A bordered width of 66 (64 + 2) gives 33 + 1 = 34, which is 32 + 2. At
    // the small end, 1 without a border halves to 0 and is raised to 1.
    const MUINT32 uiHalf = static_cast<MUINT32>(iBelow) / 2 + static_cast<MUINT32>(iBorder);
    if (bOneDimensional) return uiHalf == 0 ? 1 : uiHalf;
    return std::max(uiHalf, 2 * static_cast<MUINT32>(iBorder) + 1);
}

}  // namespace

// Checks the levels from the base level to the last one the filters can reach, on each face,
// against format, border and the halving rule. While kNeedsValidation is clear it answers true
// without looking at the images. It changes nothing, so the cost recurs at each call while the
// flag is set.
bool TextureObject::IsComplete() const {
    if (!(stateFlags & kNeedsValidation)) return true;
    const GLint iBase = BaseLevel();
    if (iBase < 0 || iBase >= static_cast<GLint>(kTextureLevels)) return false;
    GLint iLast = iBase;
    if (IsMipmapped()) {
        // The chain ends where the larger size reaches one texel or at the maximum level,
        // whichever comes first. With base level 0, a maxLog2 of 8 and a maximum level of 1000 the
        // last level is 8; with a maximum level of 3 it is 3. Without a mipmap filter the base
        // level alone counts.
        const GLint iTop = iBase + images[0][iBase].maxLog2;
        // Truncated, in the float range the level count needs.
        iLast = maxLevel < static_cast<GLfloat>(iTop) ? MaxLevel() : iTop;
        if (iLast < iBase) return false;
        // Levels past the last one a texture has cannot be complete.
        if (iLast >= static_cast<GLint>(kTextureLevels)) return false;
    }
    const bool bCube = target == glenum::TEXTURE_CUBE_MAP;
    // Cube levels are compared by width alone, like 1-D ones, so their heights are not looked at
    // here.
    const bool b1D = target == glenum::TEXTURE_1D || bCube;
    const bool b3D = target == glenum::TEXTURE_3D;
    for (MUINT32 f = 0; f < FaceCount(); ++f) {
        const TextureImage& oBase = images[f][iBase];
        // Cube faces match face 0's base level; the others match their own.
        const TextureImage& oFormatOf = bCube ? images[0][iBase] : oBase;
        if (oBase.internalFormat != oFormatOf.internalFormat || oBase.border != oFormatOf.border) return false;
        if (oBase.width == 0) return false;
        if (bCube && oBase.width != images[0][iBase].width) return false;
        if (!b1D && oBase.height == 0) return false;
        if (b3D && oBase.depth == 0) return false;
        // Each level is measured against the one directly below it, which has passed by then,
        // while format and border are compared with the base level of the same face.
        for (GLint l = iBase + 1; l <= iLast; ++l) {
            const TextureImage& oLevel = images[f][l];
            const TextureImage& oBelow = images[f][l - 1];
            const GLint b = oLevel.border;
            if (oLevel.internalFormat != oBase.internalFormat || b != oBase.border) return false;
            if (static_cast<MUINT32>(oLevel.width) != NextSize(oBelow.width, b, b1D)) return false;
            if (!b1D && static_cast<MUINT32>(oLevel.height) != NextSize(oBelow.height, b, false)) return false;
            if (b3D && static_cast<MUINT32>(oLevel.depth) != NextSize(oBelow.depth, b, false)) return false;
        }
    }
    return true;
}

// Looks at level 0 whatever base level is set, and ignores filters, format and border. It asks for
// a non-empty image, of equal size on all faces.
bool TextureObject::IsBaseLevelComplete() const {
    const TextureImage& oBase = images[0][0];
    if (oBase.width <= 0 || oBase.height <= 0) return false;
    for (MUINT32 uiFace = 1; uiFace < FaceCount(); ++uiFace) {
        const TextureImage& oFace = images[uiFace][0];
        if (oFace.width != oBase.width || oFace.height != oBase.height) return false;
    }
    return true;
}

TextureState::TextureState(GLErrorRecord* poErrors) : SavedGroup(TextureRecord{}), m_poErrors(poErrors) {
    for (MUINT32 i = 0; i < kTextureTargets; ++i) m_apoDefaults[i] = MNew<TextureObject>(0u, kTargetEnums[i]);
    for (MUINT32 i = 0; i < kTextureTargets; ++i) m_apoProxies[i] = MNew<TextureObject>(0u, kProxyEnums[i]);
    // The initial bindings point at the default objects without taking references. Bind keeps to
    // the same rule, so the reference made at creation is the one the destructor gives back.
    for (MUINT32 u = 0; u < kTextureUnitCount; ++u)
        for (MUINT32 t = 0; t < kTextureTargets; ++t) m_apoBound[u][t] = m_apoDefaults[t];
    m_poRegistry = MNew<TextureRegistry>();
    m_bOwnsRegistry = true;
    for (TextureObject* poDefault : m_apoDefaults)
        if (poDefault != nullptr) poDefault->registry = m_poRegistry;
    // A failed allocation leaves the pointer null instead of raising an error here. Allocated
    // reports it, and Save and RestoreAttributes test the pointer before using it.
    if (void* pv = g_poAllocator != nullptr ? g_poAllocator->Alloc(sizeof(SavedParams) * kAttribStackDepth) : nullptr) {
        m_poSavedParams = static_cast<SavedParams*>(pv);
        for (MUINT32 i = 0; i < kAttribStackDepth; ++i) ::new (&m_poSavedParams[i]) SavedParams();
    }
}

// The share group is handed to the registry only if the registry has none yet, so a later context
// joining does not replace it. The owner is set only while this state owns the registry itself.
void TextureState::SetOwner(GLContext* poContext) {
    m_poContext = poContext;
    if (m_poRegistry == nullptr || poContext == nullptr) return;
    // The contexts eviction asks about: the share group's, or this one alone before there is a group.
    if (poContext->m_poShareGroup != nullptr && m_poRegistry->ShareGroup() == nullptr)
        m_poRegistry->SetShareGroup(poContext->m_poShareGroup);
    if (m_bOwnsRegistry) m_poRegistry->SetOwner(poContext);
}

TextureState::~TextureState() {
    // Must come first: it rebinds the defaults, which releases the bound objects while the
    // registry and the default objects still exist. Only then can the defaults be released and an
    // owned registry be deleted.
    DetachRegistry();
    for (TextureObject* poDefault : m_apoDefaults)
        if (poDefault != nullptr) poDefault->Release();
    for (TextureObject* poProxy : m_apoProxies)
        if (poProxy != nullptr) poProxy->Release();
    for (TextureObject* poStandIn : m_apoStandIns)
        if (poStandIn != nullptr) poStandIn->Release();
    if (m_bOwnsRegistry) MDelete(m_poRegistry);
    if (m_poSavedParams != nullptr) g_poAllocator->Free(m_poSavedParams);
}

bool TextureState::Allocated() const {
    for (const TextureObject* poDefault : m_apoDefaults)
        if (poDefault == nullptr) return false;
    for (const TextureObject* poProxy : m_apoProxies)
        if (poProxy == nullptr) return false;
    return m_poRegistry != nullptr && m_poSavedParams != nullptr && SavedGroup::Allocated();
}

// The single place where a binding changes. poObject must not be null; unbinding means passing the
// default object of the slot. Binding what is already bound returns early and leaves m_uiBindings
// alone, which lets RestoreAttributes recognise that nothing was rebound.
void TextureState::Bind(MUINT32 uiUnit, TextureTarget eSlot, TextureObject* poObject) {
    const MUINT32 t = static_cast<MUINT32>(eSlot);
    TextureObject*& poBound = m_apoBound[uiUnit][t];
    if (poBound == poObject) return;
    // Default objects are not counted by bindings, so both steps skip them. The release may drop
    // the last reference and destroy the old object, as happens when a texture deleted elsewhere
    // is finally unbound.
    if (poObject != m_apoDefaults[t]) poObject->AddRef();
    if (poBound != m_apoDefaults[t]) poBound->Release();
    poBound = poObject;
    TouchUnit(uiUnit);
    units[uiUnit].boundNames[t] = poObject->name;
    m_uiBindings += 1;
    // The mark is one past the highest unit that received a non-default object, and Bind does not
    // lower it. Binding a texture to unit 5 raises it to 6, and Save then copies the parameters of
    // units 0 to 5.
    if (poObject != m_apoDefaults[t] && uiUnit >= m_uiBoundUnits) m_uiBoundUnits = uiUnit + 1;
}

void TextureState::Save() {
    // The parameters of what each unit has bound: units past the mark hold
    // the default objects, whose parameters are saved once.
    const MUINT32 uiDepth = SaveDepth();
    if (uiDepth < kAttribStackDepth && m_poSavedParams != nullptr) {
        SavedParams& s = m_poSavedParams[uiDepth];
        s.uiUnits = m_uiBoundUnits;
        for (MUINT32 u = 0; u < s.uiUnits; ++u)
            for (MUINT32 t = 0; t < kTextureTargets; ++t) s.aoUnits[u][t] = *m_apoBound[u][t];
        for (MUINT32 t = 0; t < kTextureTargets; ++t) s.aoDefaults[t] = *m_apoDefaults[t];
        // Remembers the binding counter so that the matching restore can tell, by comparing one
        // number, whether Bind changed anything in between.
        m_auiSavedBindings[uiDepth] = m_uiBindings;
    }
    // The units past the touched mark hold their initial values and are not copied.
    if (TextureRecord* poEntry = SaveEntry()) {
        // Valid only because TouchUnit is called before a unit is written: a unit changed without
        // it would lie past the mark, be left out of the copy and come back with its initial
        // values.
        MemCopy(poEntry->units, units, m_uiTouchedUnits * sizeof(TextureUnit));
        poEntry->activeUnit = activeUnit;
        m_auiSavedTouched[uiDepth] = m_uiTouchedUnits;
    }
}

void TextureState::SetRegistry(TextureRegistry* poRegistry) {
    DetachRegistry();
    if (m_bOwnsRegistry) MDelete(m_poRegistry);
    m_bOwnsRegistry = false;
    m_poRegistry = poRegistry;
    for (TextureObject* poDefault : m_apoDefaults)
        if (poDefault != nullptr) poDefault->registry = poRegistry;
    for (TextureObject* poStandIn : m_apoStandIns)
        if (poStandIn != nullptr) poStandIn->registry = poRegistry;
}

void TextureState::GiveUpRegistry() {
    // Clears ownership without deleting, so the registry outlives this state, which goes on using
    // it. The share group of the context becomes the one the registry works with.
    m_bOwnsRegistry = false;
    if (m_poRegistry != nullptr && m_poContext != nullptr) m_poRegistry->SetShareGroup(m_poContext->m_poShareGroup);
}

void TextureState::DetachRegistry() {
    for (MUINT32 u = 0; u < kTextureUnitCount; ++u)
        for (MUINT32 t = 0; t < kTextureTargets; ++t)
            if (m_apoDefaults[t] != nullptr) Bind(u, static_cast<TextureTarget>(t), m_apoDefaults[t]);
    // The default objects' storage leaves the registry's resident list
    // before the registry may go with its share group.
    for (TextureObject* poDefault : m_apoDefaults) {
        if (poDefault == nullptr) continue;
        if (poDefault->HardwareImage() != nullptr && poDefault->registry != nullptr)
            poDefault->registry->Remove(poDefault, true);
        poDefault->registry = nullptr;
    }
    for (TextureObject* poStandIn : m_apoStandIns) {
        if (poStandIn == nullptr) continue;
        if (poStandIn->HardwareImage() != nullptr && poStandIn->registry != nullptr)
            poStandIn->registry->Remove(poStandIn, false);
        poStandIn->registry = nullptr;
    }
}

// Returns a one-texel texture for the target, black with full alpha, created on first request and
// kept until the destructor. Null means an unknown target or a failed creation; since nothing is
// stored on failure, a later call tries again.
TextureObject* TextureState::IncompleteStandIn(GLenum eTarget) {
    static constexpr GLenum kTargets[] = {glenum::TEXTURE_2D, glenum::TEXTURE_CUBE_MAP, glenum::TEXTURE_1D,
                                          glenum::TEXTURE_3D, glenum::TEXTURE_RECTANGLE_ARB};
    static_assert(sizeof kTargets / sizeof kTargets[0] == sizeof m_apoStandIns / sizeof m_apoStandIns[0]);
    MUINT32 uiSlot = 0;
    while (uiSlot < sizeof kTargets / sizeof kTargets[0] && kTargets[uiSlot] != eTarget) ++uiSlot;
    if (uiSlot == sizeof kTargets / sizeof kTargets[0]) return nullptr;
    TextureObject*& po = m_apoStandIns[uiSlot];
    if (po != nullptr) return po;
    TextureObject* poNew = MNew<TextureObject>(0u, eTarget);
    if (poNew == nullptr) return nullptr;
    // One level, so nearest texels without mipmaps (GL_REPEAT kept).
    poNew->samplerWord =
        static_cast<MUINT16>((poNew->samplerWord & ~(sampler::kMinMask | sampler::kMagMask << sampler::kMagShift)) |
                             1u | 1u << sampler::kMagShift);
    // The format GL_RGBA8 takes, every colour bit 0 and every alpha bit 1.
    GLenum eInternal = glenum::RGBA8, eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, poNew->target, &eError, glenum::RGBA);
    // The alpha mask of the format, taken as a whole texel, sets all alpha bits and no colour bit
    // wherever alpha lies in the word. That is why the loop below insists on 32 bits per texel.
    const MUINT32 uiTexel = poFormat != nullptr ? poFormat->mask[kTexelAlpha] : 0;
    for (MUINT32 f = 0; f < poNew->FaceCount(); ++f) {
        TextureImage& oImage = poNew->images[f][0];
        if (poFormat == nullptr || poFormat->bitsPerTexel != 32) {
            poNew->Release();
            return nullptr;
        }
        oImage.Define(poFormat, 1, 1, eTarget == glenum::TEXTURE_3D ? 1 : 0, 0, eInternal);
        if (!oImage.AllocateData() || oImage.dataSize < sizeof uiTexel) {
            poNew->Release();
            return nullptr;
        }
        MemCopy(oImage.data, &uiTexel, sizeof uiTexel);
        oImage.SetHasClientData(true);
        oImage.MarkAllDirty();
    }
    poNew->registry = m_poRegistry;
    poNew->NoteChange();
    po = poNew;
    return po;
}

// Raises no dirty bit itself. CheckUnitEnableChange compares the enables later, so switching a
// target off and on again between two checks costs nothing.
void TextureState::SetTargetEnabled(MUINT32 uiUnit, MUINT8 ucBit, MUINT8 ucFlag) {
    TouchUnit(uiUnit);
    MUINT8& ucEnables = units[uiUnit].enables;
    ucEnables = ucFlag ? (ucEnables | ucBit) : (ucEnables & ~ucBit);
}

void TextureState::SetTexGenEnabled(MUINT32 uiUnit, GLenum eCoord, MUINT8 ucFlag) {
    if (eCoord < glenum::S || eCoord > glenum::S + 3) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    TouchUnit(uiUnit);
    units[uiUnit].texGenEnabled[eCoord - glenum::S] = ucFlag;
    MarkDirty(kDirtyTexGen, true);
}

// With bPropagate and a share group, the bits go to the members the group lists; otherwise they go
// to this state alone. The masks are atomic because another thread may be working on the context
// that owns them. Relaxed order makes the bits themselves reliable but does not order other data
// around them.
void TextureState::MarkDirty(MUINT32 uiBits, bool bPropagate) {
    GLShareGroup* poGroup = m_poContext != nullptr ? m_poContext->m_poShareGroup : nullptr;
    if (!bPropagate || poGroup == nullptr) {
        m_uiDirty.fetch_or(uiBits, std::memory_order_relaxed);
        return;
    }
    poGroup->ForEachMember([uiBits](GLContext* poMember) {
        poMember->m_oExec.Texture().m_uiDirty.fetch_or(uiBits, std::memory_order_relaxed);
    });
}

void TextureState::CheckUnitEnableChange() {
    NoteNeighbourCall(NeighbourCall::CheckUnitEnableChange);
    // Deleted textures are unbound first, since another context of the group may have deleted what
    // is bound here.
    if (Dirty() & kDirtyBinding) SyncDeletions();
    MUINT32 uiEnables = 0;
    // Packs the enables of units 0 to 3 into one word, a byte per unit, so one comparison covers
    // all four. An enable value of 2 on unit 1 contributes 0x200. Units from 4 up are not tracked
    // here.
    for (MUINT32 u = 0; u < 4; ++u) uiEnables |= static_cast<MUINT32>(units[u].enables) << (8 * u);
    if (uiEnables == m_uiLastEnables0to3) return;
    m_uiLastEnables0to3 = uiEnables;
    MarkDirty(kDirtyUnitEnables, true);
}

void TextureState::SyncDeletions() {
    for (MUINT32 u = 0; u < kTextureUnitCount; ++u)
        for (MUINT32 t = 0; t < kTextureTargets; ++t)
            if (m_apoBound[u][t]->Deleted()) Bind(u, static_cast<TextureTarget>(t), m_apoDefaults[t]);
}

void TextureState::ActiveTexture(GLenum eTexture) {
    MUINT32 uiUnit;
    if (eTexture >= glenum::TEXTURE0 && eTexture < glenum::TEXTURE0 + kTextureUnitCount) {
        uiUnit = eTexture - glenum::TEXTURE0;
    } else if (eTexture >= glenum::TEXTURE0_SGIS && eTexture < glenum::TEXTURE0_SGIS + 4) {
        uiUnit = eTexture - glenum::TEXTURE0_SGIS;
    } else {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // Reached only with a valid enum, so an error leaves the active unit as it was. The unit is
    // also marked as touched, although nothing in its record has changed yet.
    activeUnit = uiUnit;
    TouchUnit(uiUnit);
    // The current texture matrix follows the unit.
    if (m_poContext != nullptr && m_poContext->m_oExec.Transform().matrixMode == glenum::TEXTURE)
        ThreadCurrentRecord()->commands->glMatrixMode(glenum::TEXTURE);
}

// Returns true only if the binding changed; an error and a repeated binding both return false.
// Name 0 selects the default object of the target. An unknown name is created on the spot, as GL
// allows.
bool TextureState::BindTexture(GLenum eTarget, GLuint uiName) {
    TextureTarget eSlot;
    if (!TextureTargetSlot(eTarget, &eSlot)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    const MUINT32 t = static_cast<MUINT32>(eSlot);
    TextureObject* poObject = m_apoDefaults[t];
    if (uiName != 0) {
        // Both the lookup and Create leave a reference with this function. Bind takes its own, so
        // the one held here is released on the mismatch path and again after a successful Bind.
        poObject = m_poRegistry->FindReferenced(uiName);
        if (poObject == nullptr) {
            poObject = m_poRegistry->Create(uiName, eTarget);
            if (poObject == nullptr) {
                m_poErrors->Record(glenum::OUT_OF_MEMORY);
                return false;
            }
        }
        // A generated name takes the target (and its defaults) at its first binding.
        if (poObject->target == 0) poObject->ApplyTarget(eTarget);
        if (poObject->target != eTarget) {
            poObject->Release();
            m_poErrors->Record(glenum::INVALID_OPERATION);
            return false;
        }
    }
    // Compared before Bind, which overwrites the slot.
    const bool bChanged = m_apoBound[activeUnit][t] != poObject;
    // Eviction spares what was bound since the last use.
    if (uiName != 0) poObject->registryStamp = m_poRegistry->UseCounter();
    Bind(activeUnit, eSlot, poObject);
    if (uiName != 0) poObject->Release();
    if (bChanged) MarkDirty(kDirtyBinding, true);
    return bChanged;
}

void TextureState::DeleteTextures(GLsizei n, const GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    bool bDeleted = false;
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint uiName = puiNames[i];
        if (uiName == 0) continue;
        TextureObject* poObject = m_poRegistry->FindReferenced(uiName);
        if (poObject == nullptr) continue;
        // Bindings of this context fall back to the defaults; attachments of
        // the bound framebuffer object let it go.
        for (MUINT32 u = 0; u < kTextureUnitCount; ++u)
            for (MUINT32 t = 0; t < kTextureTargets; ++t)
                if (m_apoBound[u][t] == poObject) Bind(u, static_cast<TextureTarget>(t), m_apoDefaults[t]);
        if (m_poContext != nullptr && m_poContext->m_oExec.Framebuffer().IsObjectBound())
            m_poContext->m_oExec.Framebuffer().OnTextureDeleted(poObject);
        // Three things go in turn: the storage leaves the resident list, the name leaves the
        // registry together with the reference the registry held, and the reference from the
        // lookup is dropped. If another context still has the texture bound, its reference keeps
        // the object alive until SyncDeletions runs there.
        m_poRegistry->Remove(poObject, false);
        if (TextureObject* poListed = m_poRegistry->Remove(uiName)) poListed->Release();
        poObject->Release();
        bDeleted = true;
    }
    // The other contexts of the share group drop their bindings before their next draw.
    if (bDeleted) MarkDirty(kDirtyBinding, true);
}

void TextureState::RestoreAttributes() {
    // Read before RestoreEntry takes the entry off the stack. Save filled its arrays at the depth
    // before its push, so the matching slot is uiDepth - 1: a save at depth 0 is restored at depth
    // 1 from slot 0.
    const MUINT32 uiDepth = SaveDepth();
    const TextureRecord* poEntry = RestoreEntry();
    if (poEntry == nullptr) return;
    // The units saved come back; those touched only since the save were at
    // their initial values then.
    const MUINT32 uiSavedTouched = m_auiSavedTouched[uiDepth - 1];
    MemCopy(units, poEntry->units, uiSavedTouched * sizeof(TextureUnit));
    static constexpr TextureUnit kInitialUnit{};
    // With 2 units touched at the save and 5 now, units 0 and 1 come from the copy above and units
    // 2 to 4 are reset.
    for (MUINT32 u = uiSavedTouched; u < m_uiTouchedUnits; ++u) units[u] = kInitialUnit;
    activeUnit = poEntry->activeUnit;
    // Bindings unchanged since the save, and no object of theirs deleted, stay
    // as they are. The units past the bound mark hold the default objects.
    bool bSame = m_auiSavedBindings[uiDepth - 1] == m_uiBindings;
    const MUINT32 uiBoundUnits = m_uiBoundUnits < kTextureUnitCount ? m_uiBoundUnits : kTextureUnitCount;
    for (MUINT32 u = 0; u < uiBoundUnits && bSame; ++u)
        for (MUINT32 t = 0; t < kTextureTargets; ++t) bSame = bSame && !m_apoBound[u][t]->Deleted();
    if (uiBoundUnits < kTextureUnitCount)
        for (MUINT32 t = 0; t < kTextureTargets; ++t) bSame = bSame && !m_apoDefaults[t]->Deleted();
    for (MUINT32 u = 0; u < kTextureUnitCount && !bSame; ++u) {
        for (MUINT32 t = 0; t < kTextureTargets; ++t) {
            // The copied unit records already hold the saved names, but the object pointers are
            // still those from before the restore. A name that no longer exists falls back to the
            // default object, and Bind then records name 0 for it.
            const GLuint uiName = units[u].boundNames[t];
            // A binding still in place is looked up no further.
            if (m_apoBound[u][t]->name == uiName && !m_apoBound[u][t]->Deleted()) continue;
            TextureObject* poObject = uiName != 0 ? m_poRegistry->FindReferenced(uiName) : nullptr;
            Bind(u, static_cast<TextureTarget>(t), poObject != nullptr ? poObject : m_apoDefaults[t]);
            if (poObject != nullptr) poObject->Release();
        }
    }
    // The parameters saved with the bindings return into the objects bound
    // now; the units past the saved mark are bound to the defaults again.
    if (m_poSavedParams == nullptr || uiDepth > kAttribStackDepth) return MarkDirty(~0u, true);
    const SavedParams& s = m_poSavedParams[uiDepth - 1];
    for (MUINT32 u = 0; u < s.uiUnits; ++u)
        for (MUINT32 t = 0; t < kTextureTargets; ++t)
            if (m_apoBound[u][t]->name == units[u].boundNames[t]) m_apoBound[u][t]->CopyParams(s.aoUnits[u][t]);
    if (s.uiUnits < kTextureUnitCount)
        for (MUINT32 t = 0; t < kTextureTargets; ++t) m_apoDefaults[t]->CopyParams(s.aoDefaults[t]);
    MarkDirty(~0u, true);
}

// Resolves a target on the active unit. A cube face leads to the whole cube object, and a proxy
// target to the proxy object, which belongs to no unit. The pointer carries no reference, so
// callers do not release it; null means an unknown target.
TextureObject* TextureState::ObjectOfTarget(GLenum eTarget) const {
    if (IsCubeFace(eTarget)) return Bound(activeUnit, TextureTarget::Cube);
    TextureTarget eSlot;
    if (TextureTargetSlot(eTarget, &eSlot)) return Bound(activeUnit, eSlot);
    for (MUINT32 i = 0; i < kTextureTargets; ++i)
        if (kProxyEnums[i] == eTarget) return m_apoProxies[i];
    return nullptr;
}

void TextureState::GenTextures(GLsizei n, GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // The search starts at 1 in each call and hands out the lowest free names. With 1 and 3 in
    // use, a request for two gives 2 and 4. If memory runs out midway, the names already written
    // stay valid and the rest of the array is untouched.
    GLuint uiCandidate = 1;
    for (GLsizei i = 0; i < n; ++i) {
        while (m_poRegistry->Contains(uiCandidate)) uiCandidate += 1;
        // Listed without a target until its first binding.
        TextureObject* poObject = m_poRegistry->Create(uiCandidate, GLenum{0});
        if (poObject == nullptr) {
            m_poErrors->Record(glenum::OUT_OF_MEMORY);
            return;
        }
        // Drops only the reference of this call; the registry's own keeps the name reserved, so
        // Contains skips it from now on.
        poObject->Release();
        puiNames[i] = uiCandidate++;
    }
}

GLboolean TextureState::IsTexture(GLuint uiName) {
    TextureObject* poObject = uiName != 0 ? m_poRegistry->FindReferenced(uiName) : nullptr;
    if (poObject == nullptr) return 0;
    // A name from GenTextures that was never bound still has target 0 and does not count as a
    // texture yet.
    const GLboolean ucBound = poObject->target != 0 ? 1 : 0;
    poObject->Release();
    return ucBound;
}

void TextureState::PrioritizeTextures(GLsizei n, const GLuint* puiNames, const GLfloat* pfPriorities) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        TextureObject* poObject = puiNames[i] != 0 ? m_poRegistry->FindReferenced(puiNames[i]) : nullptr;
        if (poObject == nullptr) continue;
        const GLfloat f = pfPriorities[i];
        // Clamped to the range 0 to 1, so 1.5 is stored as 1 and -0.2 as 0. Name 0 and unknown
        // names were passed over above without an error.
        poObject->priority = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        poObject->NoteExtendedChange();
        poObject->Release();
    }
}
