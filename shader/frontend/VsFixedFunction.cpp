// The fixed-function vertex program: transform and blending, lighting,
// texture-coordinate generation and transform, eye distance, fog and point
// size, written as a 2.x-level vertex program over a fixed register and
// constant layout (the draw-time constant update fills the constants).
//
// Temporaries: r0 eye-space normal, r2 tweened position, r3 eye-space
// position, r4 eye vector, r5 attenuation / reflection / point size, r6
// lighting coefficients and sphere map, r7 light vector and scratch, r8 half
// vector and distance vector, r9 fog scratch, r10-r11 one light's terms,
// r12-r15 front and back sums.
#include "WDDM/Interface/RsStateGroups.h"
#include "shader/frontend/IrOperandBuilder.h"
#include "shader/frontend/TokenTranslator.h"
#include "shader/frontend/VertexDeclaration.h"

using namespace frontend;

namespace {

using Op = ShaderIrOperand;
using Desc = VsFixedFunctionDesc;

// Appends one instruction of the builder's own class; false when it cannot
// be made or the list is full.
bool Put(VsTranslator2x& p, MUINT32 op, const Op& d, const Op& a) {
    // A null result from Append becomes false here, so the emitters can chain calls with || and
    // stop at the first instruction that fails. Source slots that an opcode does not use are
    // passed as null.
    return p.Append(op, &d, &a, nullptr, nullptr, 0) != nullptr;
}
bool Put(VsTranslator2x& p, MUINT32 op, const Op& d, const Op& a, const Op& b) {
    return p.Append(op, &d, &a, &b, nullptr, 0) != nullptr;
}
bool Put(VsTranslator2x& p, MUINT32 op, const Op& d, const Op& a, const Op& b, const Op& c) {
    return p.Append(op, &d, &a, &b, &c, 0) != nullptr;
}

// Register classes as the operands carry them. kRast holds the position, fog and point size
// outputs, kAttr the colours (0 and 1 front, 10 and 11 back) and kTex the texture coordinates.
enum : MUINT32 {
    kT = kIrRegTemp,
    kV = kIrRegInput,
    kC = kIrRegConst,
    kA = kIrRegAddress,
    kRast = 4,
    kAttr = 5,
    kTex = 6
};
enum : MUINT32 {
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kRcp = 6,
    kRsq = 7,
    kDp3 = 8,
    kDp4 = 9,
    kMin = 10,
    kMax = 11,
    kSlt = 12,
    kExp = 14,
    kLit = 16,
    kDst = 17,
    kM4x4 = 20,
    kM3x3 = 23,
    kAbs = 35,
    kNrm = 36,
    kMova = 46,
};
// Write-mask bits, one per component. They are also used as plain component sets, for example when
// the components of a texture coordinate are grouped by source.
enum : MUINT32 { X = 1, Y = 2, Z = 4, W = 8, XYZ = 7, XYZW = 15 };
constexpr MUINT32 kOPos = 0, kOFog = 1, kOPts = 2;
// In kPointParams x, y and z weigh 1, d and d squared in the attenuation sum, and w is the size
// for vertices without their own. Of kPointScale only w is read here.
constexpr MUINT32 kPointParams = 31856, kPointScale = 31839, kPositionOffset = 31858, kCoordScale = 31939;
// Fog reads w of c188 as the exponential density and z and y as slope and offset of the linear
// form. c189 holds the smallest point size in x and the largest in y. c190 holds the normal's sign
// for the front in x and for the back in y.
constexpr MUINT32 kFogConst = 188, kPointLimits = 189, kNormalSign = 190, kSceneAmbient = 75;
// Each light takes seven constants from c76, so sixteen lights fill c76 to c187 and end just below
// the fog constant c188. Raising the limit would make light constants overlap fog, point limits
// and normal signs.
constexpr MUINT32 kMaxLights = 16;
// Texture matrices take four rows per output from c34, so eight of them fill c34 to c65. A ninth
// would run into c66, the tween factors.
constexpr MUINT32 kMaxGeneratedStages = 8;

// Lighting byte and second byte of the fixed-function record.
constexpr MUINT32 kLightOn = 1u << 0, kNoAmbient = 1u << 6, kLocalViewer = 1u << 7, kNormalizeNormal = 1u << 8,
                  kRescaleNormal = 1u << 9, kSeparateSpecular = 1u << 10, kTwoSidedLight = 1u << 11,
                  kColourVertex = 1u << 12;

// The swizzle 0xE4 is the identity: two bits per component, x lowest, giving x, y, z, w.
Opnd R(MUINT32 n, MUINT32 sw = 0xE4) { return Opnd().Src(kT, n, sw); }
Opnd V(MUINT32 n, MUINT32 sw = 0xE4) { return Opnd().Src(kV, n, sw); }
Opnd C(MUINT32 n, MUINT32 sw = 0xE4) { return Opnd().Src(kC, n, sw); }
// The emitters rely on this constant reading as 0 in x and 1 in z: kRepX clears a value, and kRepZ
// supplies the one in "1 - weight" and in the w components.
Opnd Kc(MUINT32 sw) { return Opnd().K(sw); }
Opnd Rd(MUINT32 n, MUINT32 mask = XYZW) { return Opnd().Dst(kT, n, mask); }
constexpr MUINT32 kRepX = Replicate(0), kRepY = Replicate(1), kRepZ = Replicate(2), kRepW = Replicate(3);

// Bits of the fog byte used below: 0 turns fog on, 1 asks for range fog, 3 and 4 must be clear for
// the vertex program to compute fog, 5 and 6 are the mode, and 7 selects the vertex's own fog
// coordinate under OpenGL. Without fog state the byte is 0, which means no fog.
MUINT32 FogByte(const Desc& d) { return d.m_poFogState != nullptr ? d.m_poFogState->uiMode & 0xFF : 0u; }
// The low four bits are the primitive code and bits 4 and 5 the fill mode. A missing raster state
// reads as 0.
MUINT32 PrimitiveByte(const Desc& d) { return d.m_poRasterState != nullptr ? d.m_poRasterState->uiWord & 0xFF : 0u; }
// Bit 2 turns on distance attenuation of the point size. Bits 4 to 6 hold a field whose value 3
// forces a point size to be written whatever the primitive.
MUINT32 PointByte(const Desc& d) { return d.m_poRasterState != nullptr ? (d.m_poRasterState->uiWord >> 8) & 0xFF : 0u; }
bool OpenGl(const Desc& d) { return d.m_uiApi == Desc::kApiOpenGl; }

// The element of a usage and index, or null.
const NotifierA::Element* FindElement(const NotifierB* pDecl, MUINT32 uiUsage, MUINT32 uiIndex) {
    if (pDecl == nullptr) return nullptr;
    // Both the stored count and the array size bound the search. When two elements share a usage
    // and index, the first is returned.
    for (MUINT32 i = 0; i < pDecl->uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 w = pDecl->aElements[i].uiPacked;
        if (VertexElementBits::kUsage.Get(w) == uiUsage && VertexElementBits::kUsageIndex.Get(w) == uiIndex)
            return &pDecl->aElements[i];
    }
    return nullptr;
}
bool HasElement(const NotifierB* pDecl, MUINT32 uiUsage, MUINT32 uiIndex) {
    return FindElement(pDecl, uiUsage, uiIndex) != nullptr;
}

// Lights the program evaluates: bounded by the layout and the records.
MUINT32 LightCount(const LightingGroup* f) {
    if (f == nullptr) return 0;
    // The count field may exceed both the sixteen lights of the constant layout and the records
    // present, so the smallest of the three is taken. Loops over oActive depend on this bound.
    MUINT32 n = LightingBits::kCount.Get(f->uiBits);
    if (n > kMaxLights) n = kMaxLights;
    if (n > f->oActive.Size()) n = f->oActive.Size();
    return n;
}

// The source kinds of texture coordinates: registers read, and the
// components each supplies.
constexpr MUINT32 kKindLimit[7] = {4, 3, 4, 3, 4, 4, 2};
// Kind 0 is the vertex's own coordinate n, 1 the normal, 2 and 5 the eye-space position, 3 the
// reflection vector, 4 the untransformed position and 6 the sphere map. Kinds held in temporaries
// are valid only after the code that fills r0, r3, r5 or r6 has been emitted.
Opnd KindSource(MUINT32 kind, MUINT32 n) {
    switch (kind) {
    case 0: return V(7 + n);
    case 1: return R(0);
    case 2:
    case 5: return R(3);
    case 3: return R(5);
    case 4: return V(0);
    default: return R(6);
    }
}

MUINT32 IndexField(const Desc& d, MUINT32 s) {
    // Each stage has three bits, so stage 2 reads bits 6 to 8. Without a pixel state the answer is
    // 0, not the stage's own number.
    return d.m_poPixelState != nullptr ? static_cast<MUINT32>(d.m_poPixelState->ullTexCoordIndex >> (3 * s)) & 7u : 0u;
}
const TextureStageRecord* StageRecord(const Desc& d, MUINT32 s) {
    if (d.m_poPixelState == nullptr || s >= d.m_poPixelState->oStages.Size()) return nullptr;
    return &d.m_poPixelState->oStages[s];
}
bool HasStageRecords(const Desc& d) { return d.m_poPixelState != nullptr && d.m_poPixelState->oStages.Size() != 0; }

// Write mask and swizzle of a copied coordinate: with projection the highest
// written component goes to w.
constexpr MUINT32 ProjectedMask(MUINT32 mask, bool bProjected) {
    // The mask stays as it is when w is already written, since there is then no free slot to move
    // the divisor into.
    if (!bProjected || (mask & W) != 0 || mask == 0) return mask;
    const MUINT32 high = mask & Z ? Z : mask & Y ? Y : X;
    return (mask & ~high) | W;
}
constexpr MUINT32 ProjectedSwizzle(MUINT32 mask, bool bProjected) {
    if (!bProjected || (mask & W) != 0 || mask == 0) return 0xE4;
    const MUINT32 high = mask & Z ? 2u : mask & Y ? 1u : 0u;
    const MUINT32 written = ProjectedMask(mask, true);
    MUINT32 sw = high << 6;
    // Components left out of the mask select x. Their choice has no effect because the write mask
    // drops them, but it keeps the swizzle a fixed value that can be checked at compile time.
    for (MUINT32 c = 0; c < 3; ++c) sw |= ((written >> c & 1u) ? c : 0u) << (2 * c);
    return sw;
}
// Worked examples: .x -> .w from .xxxx; .xy -> .xw from .xxxy; .yz -> .yw
// from .xyxz.
static_assert(ProjectedMask(X, true) == W && ProjectedSwizzle(X, true) == 0x00);
static_assert(ProjectedMask(X | Y, true) == (X | W) && ProjectedSwizzle(X | Y, true) == Swz(0, 0, 0, 1));
static_assert(ProjectedMask(Y | Z, true) == (Y | W) && ProjectedSwizzle(Y | Z, true) == Swz(0, 1, 0, 2));
static_assert(ProjectedSwizzle(X | Y | Z, true) == Swz(0, 1, 0, 2) && ProjectedSwizzle(X | Z, true) == Swz(0, 0, 0, 2));

}  // namespace

// ---- derive steps and the build

namespace {

// Turns the blend state into matrix and index counts. Five matrices is not a count but the mark
// for tweening, which EmitPosition and the input declarations test for.
void DeriveBlendMode(const VertexStageGroup* v, Desc& d) {
    const MUINT32 mode = v != nullptr ? v->uiBlend : 0;
    bool indexed = true;
    switch (mode) {
    // Modes 1 to 3 blend one matrix more than their number, because the last weight is not stored
    // in the vertex but computed as 1 minus the others.
    case 1: d.m_uiBlendMatrices = d.m_uiBlendIndices = 2; break;
    case 2: d.m_uiBlendMatrices = d.m_uiBlendIndices = 3; break;
    case 3: d.m_uiBlendMatrices = d.m_uiBlendIndices = 4; break;
    case 255:  // tweening
        d.m_uiBlendMatrices = 5;
        d.m_uiBlendIndices = 0;
        indexed = false;
        break;
    // One matrix at full weight, but unlike the default case it may be chosen through the vertex's
    // index.
    case 256: d.m_uiBlendMatrices = d.m_uiBlendIndices = 1; break;
    default:
        d.m_uiBlendMatrices = 1;
        d.m_uiBlendIndices = 0;
        indexed = false;
        break;
    }
    // The palette is used only if both the mode permits it and the state asks for it. The flag is
    // cleared otherwise, so a value left in the descriptor from an earlier build cannot survive.
    const bool on = indexed && v != nullptr && VertexBits::kIndexedBlend.Get(v->uiVertexFlags) != 0;
    d.m_usFlags = static_cast<MUINT16>(on ? d.m_usFlags | Desc::kIndexedBlend : d.m_usFlags & ~Desc::kIndexedBlend);
}

// The counts feed DeriveEyePositionNeed. Type 1 is a point light, 2 a spot light and 3 a
// directional one; other types are left out of the counts.
void CountLights(const LightingGroup* f, Desc& d) {
    d.m_uiPointLights = d.m_uiDirectionalLights = d.m_uiSpotLights = 0;
    const MUINT32 n = LightCount(f);
    for (MUINT32 i = 0; i < n; ++i) {
        switch (f->oActive[i].uiType) {
        case 1: ++d.m_uiPointLights; break;
        case 2: ++d.m_uiSpotLights; break;
        case 3: ++d.m_uiDirectionalLights; break;
        default: break;
        }
    }
}

void DeriveTexCoordKinds(const LightingGroup* f, Desc& d) {
    // These tables map the generation codes of each interface to the kinds read by KindSource. For
    // example, Direct3D code 4 and OpenGL code 0 both become kind 6, the sphere map.
    constexpr MUINT8 kD3dKind[5] = {0, 1, 2, 3, 6};
    constexpr MUINT8 kGlKind[16] = {6, 4, 5, 6, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The generation flags are cleared first and then gathered over the stages, so that a reused
    // descriptor keeps none from its last build.
    MUINT16 flags = d.m_usFlags & ~(Desc::kGenNeedsNormal | Desc::kGenUsesNormal | Desc::kGenNeedsPosition |
                                    Desc::kGenNeedsEyeVector | Desc::kReflection | Desc::kSphereMap);
    const bool localViewer = f != nullptr && (f->uiBits & kLocalViewer) != 0;
    const MUINT32 stages = d.m_uiStageCount < Desc::kMaxStages ? d.m_uiStageCount : Desc::kMaxStages;
    for (MUINT32 s = 0; s < stages; ++s) {
        // A stage without a record keeps kind 0 in all four components and so copies its own
        // vertex coordinate.
        MUINT8 kind[4] = {};
        const TextureStageRecord* rec = HasStageRecords(d) ? StageRecord(d, s) : nullptr;
        if (rec != nullptr) {
            const MUINT32 g = rec->uiTexCoord;
            if (!OpenGl(d)) {
                // Direct3D has one generation field for the whole coordinate. Values above 4 are
                // limited to 4 to stay inside the five-entry table.
                MUINT32 field = (g >> 4) & 7;
                if (field > 4) field = 4;
                kind[0] = kind[1] = kind[2] = kind[3] = kD3dKind[field];
            } else {
                // OpenGL chooses for each component: an enable bit at 7 + c and a four-bit code at
                // 11 + 4c. For t (c = 1) these are bit 8 and bits 15 to 18. A disabled component
                // takes kind 0, the vertex's own value.
                for (MUINT32 c = 0; c < 4; ++c) kind[c] = (g >> (7 + c) & 1u) ? kGlKind[(g >> (11 + 4 * c)) & 0xF] : 0;
            }
        }
        // Two kinds share a byte, the lower component in the low nibble. A sphere map in x and y
        // gives 0x66. EmitTexCoords unpacks them in the same order.
        d.m_aucStageKinds[s][0] = static_cast<MUINT8>(kind[0] | kind[1] << 4);
        d.m_aucStageKinds[s][1] = static_cast<MUINT8>(kind[2] | kind[3] << 4);
        d.m_aucStageKinds[s][2] = d.m_aucStageKinds[s][3] = 0;
        if (kind[0] == 6 || kind[1] == 6) flags |= Desc::kSphereMap;
        // Sphere mapping computes the reflection vector in r5 anyway, so this flag is not needed
        // once a sphere map has been seen.
        if ((kind[0] == 3 || kind[1] == 3) && (flags & Desc::kSphereMap) == 0) flags |= Desc::kReflection;
        for (MUINT8 k : kind) {
            if (k == 1 || k == 3 || k == 6) flags |= Desc::kGenNeedsNormal;
            // The normal itself becomes a coordinate here, so EmitPosition must also give r0 a w
            // of 1 for the four-component products with the texture matrix.
            if (k == 1) flags |= Desc::kGenUsesNormal;
            if (k == 2 || k == 3 || k == 5 || k == 6) flags |= Desc::kGenNeedsPosition;
            // Without a local viewer, Direct3D reflects a fixed view direction, so the normalised
            // eye vector in r4 is needed just for OpenGL or a local viewer.
            if ((k == 3 || k == 6) && (OpenGl(d) || localViewer)) flags |= Desc::kGenNeedsEyeVector;
        }
    }
    d.m_usFlags = flags;
}

// Point attenuation needs the distance and its square. Direct3D range fog needs the square, and
// also the distance unless the mode is 2, which works on the square alone: range fog in mode 2
// without attenuation sets just kEyeDistanceSquared and saves three instructions.
void DeriveDistanceNeeds(Desc& d) {
    const bool p = (PointByte(d) >> 2 & 1u) != 0;
    const MUINT32 fog = FogByte(d), mode = (fog >> 5) & 3;
    bool b9 = p, b10 = p;
    if (!OpenGl(d) && (fog & 2) != 0 && mode != 0) {
        b10 = true;
        b9 = mode == 2 ? p : true;
    }
    MUINT16 f = d.m_usFlags & ~(Desc::kEyeDistance | Desc::kEyeDistanceSquared);
    if (b9) f |= Desc::kEyeDistance;
    if (b10) f |= Desc::kEyeDistanceSquared;
    d.m_usFlags = f;
}

// Decides whether r3 must be computed. It reads the light counts, the generation flags and the
// distance flags, so it has to run after the three steps that set them. Range fog is caught by the
// distance flags; the later fog tests cover depth fog.
void DeriveEyePositionNeed(const LightingGroup* f, Desc& d) {
    const bool lighting = f != nullptr && (f->uiBits & kLightOn) != 0;
    const bool localViewer = f != nullptr && (f->uiBits & kLocalViewer) != 0;
    const MUINT32 fog = FogByte(d), mode = (fog >> 5) & 3;
    bool need;
    // Point and spot lights need the vector from vertex to light. A directional light has a
    // constant direction and needs the position only to find the direction to a local viewer.
    if (lighting && (d.m_uiPointLights + d.m_uiSpotLights != 0 || (d.m_uiDirectionalLights != 0 && localViewer)))
        need = true;
    else if ((d.m_usFlags & (Desc::kGenNeedsPosition | Desc::kEyeDistance | Desc::kEyeDistanceSquared)) != 0)
        need = true;
    else if (d.m_bFogCoordinateOutput != 0 && OpenGl(d))
        need = (fog & 0x80) == 0;
    else if ((fog & 1) != 0 && mode != 0)
        need = OpenGl(d) ? (fog & 0x80) == 0 : (fog & 2) == 0;
    else
        need = false;
    d.m_usFlags = static_cast<MUINT16>(need ? d.m_usFlags | Desc::kEyePosition : d.m_usFlags & ~Desc::kEyePosition);
}

// The normal is needed by at least one evaluated light or by a generated coordinate. Lighting with
// no lights leaves just ambient and emissive terms, which do not use it.
void DeriveNormalNeed(const LightingGroup* f, Desc& d) {
    const bool need = (f != nullptr && (f->uiBits & kLightOn) != 0 && LightCount(f) != 0) ||
                      (d.m_usFlags & Desc::kGenNeedsNormal) != 0;
    d.m_usFlags = static_cast<MUINT16>(need ? d.m_usFlags | Desc::kNormal : d.m_usFlags & ~Desc::kNormal);
}

bool IsTwoSidedPrimitive(MUINT32 code) { return (code >= 5 && code <= 10) || code == 12 || code == 13; }

// Two-sided lighting doubles the per-light work, so it is dropped when lighting is off or the
// primitive code is not one of those listed in IsTwoSidedPrimitive.
void DeriveTwoSided(const LightingGroup* f, Desc& d) {
    const bool on = f != nullptr && (f->uiBits & kLightOn) != 0 && (f->uiBits & kTwoSidedLight) != 0 &&
                    IsTwoSidedPrimitive(PrimitiveByte(d) & 0xF);
    d.m_usFlags = static_cast<MUINT16>(on ? d.m_usFlags | Desc::kTwoSided : d.m_usFlags & ~Desc::kTwoSided);
}

// Fills one slot per component and side at 2 * component + side, in the order diffuse, specular,
// ambient, emissive: 0 is the material constant, 1 the first vertex colour, 2 the second. It reads
// kTwoSided, so it must follow DeriveTwoSided.
void DeriveMaterialSources(const LightingGroup* f, const NotifierB* pDecl, Desc& d) {
    for (MUINT32& m : d.m_auiMaterialSource) m = 0;
    if (f == nullptr || (f->uiBits & kColourVertex) == 0) return;
    const bool colour0 = HasElement(pDecl, kUsageColour, 0), colour1 = HasElement(pDecl, kUsageColour, 1);
    const bool twoSided = (d.m_usFlags & Desc::kTwoSided) != 0;
    const MUINT32 face = LightingBits::kExtended5.Get(f->uiBits);
    // The field group starting at bit 15 describes the front, except in two-sided lighting with
    // another face value, where it describes the back. The group at bit 23 then describes the
    // other side.
    const MUINT32 s1 = face == 1 || face == 2 || !twoSided ? 0u : 1u;
    // A source naming a vertex colour that the declaration lacks falls back to the material
    // constant, so the program never reads a colour that is not supplied for it.
    auto source = [&](MUINT32 v) { return v == 1 && colour0 ? 1u : v == 2 && colour1 ? 2u : 0u; };
    for (MUINT32 c = 0; c < 4; ++c) {
        // Specular (c = 1) reads bits 17 and 18 and goes to slot 2 for the front or 3 for the
        // back.
        d.m_auiMaterialSource[2 * c + s1] = source((f->uiBits >> (15 + 2 * c)) & 3);
        if (twoSided) d.m_auiMaterialSource[2 * c + (1 - s1)] = source((f->uiBits >> (23 + 2 * c)) & 3);
    }
}

}  // namespace

// Fills in the derived fields of the caller's descriptor, then emits the program that they
// describe. False means the build stopped, possibly with the descriptor changed and part of the
// program already appended. The vertex state may be null for the derive steps, but the emitters
// refuse it.
MBOOL VsTranslator2x::BuildFixedFunction(const VertexStageGroup* pVertex, const LightingGroup* pFixed,
                                         const NotifierB* pDecl, VsFixedFunctionDesc* pDesc) {
    if (pFixed == nullptr || pDecl == nullptr || pDesc == nullptr) return MFALSE;
    Desc& d = *pDesc;
    d.m_uiApi =
        pVertex != nullptr && VertexBits::kExtended.Get(pVertex->uiVertexFlags) ? Desc::kApiOpenGl : Desc::kApiDirect3D;
    // At most eight stages are generated: eight outputs and eight matrices.
    if (d.m_uiStageCount > kMaxGeneratedStages) d.m_uiStageCount = kMaxGeneratedStages;
    // The order matters: the eye position step reads the light counts and the flags of the two
    // steps before it, the normal step reads the generation flags, and the material sources read
    // the two-sided flag.
    DeriveBlendMode(pVertex, d);
    CountLights(pFixed, d);
    DeriveTexCoordKinds(pFixed, d);
    DeriveDistanceNeeds(d);
    DeriveEyePositionNeed(pFixed, d);
    DeriveNormalNeed(pFixed, d);
    DeriveTwoSided(pFixed, d);
    DeriveMaterialSources(pFixed, pDecl, d);

    Reset();
    m_uiSourceVersion = 0;
    struct Decl {
        MUINT32 reg, usage, index;
    };
    // At most fifteen entries are used: position, normal, two for blending or tweening, two
    // colours, eight coordinates and fog. The register numbers are the ones the emitters read
    // through V().
    Decl decls[24];
    MUINT32 n = 0;
    if (d.m_bPretransformed) {
        decls[n++] = {0, kUsagePositionT, 0};
        decls[n++] = {4, kUsagePointSize, 0};
    } else {
        decls[n++] = {0, kUsagePosition, 0};
        decls[n++] = {1, kUsageNormal, 0};
        // Registers v2 and v3 have two meanings: the second position and normal when tweening,
        // otherwise the blend weights and matrix indices. EmitPosition makes the same choice from
        // the same fields.
        if (d.m_uiBlendMatrices == 5) {
            decls[n++] = {2, kUsagePosition, 1};
            decls[n++] = {3, kUsageNormal, 1};
        } else {
            if (d.m_uiBlendMatrices >= 2) decls[n++] = {2, kUsageBlendWeight, 0};
            if (d.m_usFlags & Desc::kIndexedBlend) decls[n++] = {3, kUsageBlendIndices, 0};
        }
    }
    decls[n++] = {5, kUsageColour, 0};
    decls[n++] = {6, kUsageColour, 1};
    for (MUINT32 t = 0; t < 8; ++t) decls[n++] = {7 + t, kUsageTexCoord, t};
    decls[n++] = {15, kUsageFog, 0};
    for (MUINT32 i = 0; i < n; ++i)
        if (!PrependDeclaration(kV, decls[i].reg, decls[i].usage, decls[i].index, 4, XYZW)) return MFALSE;
    // Already transformed vertices skip lighting, eye distance and fog computation; their values
    // are copied to the outputs.
    if (d.m_bPretransformed) return EmitPretransformed(pVertex, pFixed, pDecl, d);

    // This must come first, because it leaves the normal in r0 and the eye-space position in r3
    // for the steps that follow.
    if (!EmitPosition(pVertex, pDecl, d)) return MFALSE;
    // Normals normalised, or rescaled, after their transform (GL 2.0
    // section 2.11.3). A rescaled normal is normalised: rescaling is meant
    // for normals of unit length, whose rescaled length is 1.
    if ((d.m_usFlags & Desc::kNormal) != 0 && HasElement(pDecl, kUsageNormal, 0) && pFixed != nullptr &&
        (pFixed->uiBits & (kNormalizeNormal | kRescaleNormal)) != 0 && !Put(*this, kNrm, Rd(0, XYZ), R(0)))
        return MFALSE;
    // The eye distance comes after lighting and texture coordinates because lighting uses r8 as
    // scratch and would destroy it. Fog and point size then read r8, so they have to follow.
    if (!EmitLighting(pFixed, pDecl, d) || !EmitTexCoords(pVertex, pFixed, pDecl, d, false) || !EmitEyeDistance(d))
        return MFALSE;
    const MUINT32 fog = FogByte(d);
    // When an OpenGL pixel program reads the fog coordinate, the fog output carries that
    // coordinate instead of a fog factor, even if the fog enable bit is clear.
    if (d.m_bFogCoordinateOutput != 0 && OpenGl(d)) {
        if (!EmitFogCoordinate(d)) return MFALSE;
    } else if ((fog & 1) != 0 && (fog & 0x18) == 0 && !EmitFog(pVertex, pDecl, d)) {
        return MFALSE;
    }

    const MUINT32 prim = PrimitiveByte(d), code = prim & 0xF, fill = (prim >> 4) & 3;
    const bool pointFill =
        fill == 1 && (code == 5 || code == 6 || code == 7 || code == 9 || code == 10 || code == 12 || code == 13);
    // The point size is left out unless the primitive code is 0 or 1, the primitive is filled as
    // points, or the field in the point byte is 3.
    if (code > 1 && !pointFill && ((PointByte(d) >> 4) & 7) != 3) return MTRUE;
    // Input v4 is declared here, not with the others, so that programs which write no point size
    // do not declare it. The pretransformed path has its own declaration of it.
    if (!PrependDeclaration(kV, 4, kUsagePointSize, 0, 4, XYZW)) return MFALSE;
    return EmitPointSize(pVertex, pDecl, d);
}

// ---- position, blending and normal

MBOOL VsTranslator2x::EmitPosition(const VertexStageGroup* pVertex, const NotifierB* pDecl, const Desc& d) {
    if (pVertex == nullptr || pDecl == nullptr) return MFALSE;
    const MUINT32 n = d.m_uiBlendMatrices;
    const bool N = d.m_usFlags & Desc::kNormal, E = d.m_usFlags & Desc::kEyePosition;
    const bool I = d.m_usFlags & Desc::kIndexedBlend, K = d.m_usFlags & Desc::kGenUsesNormal;
    const bool D = HasElement(pDecl, kUsageNormal, 0);
    auto emit = [this](MUINT32 op, const auto&... x) { return Put(*this, op, x...); };
    const Opnd oPos = Opnd().Dst(kRast, kOPos);
    // Generated coordinates multiply the normal by four-component matrix rows, so w is set to 1
    // when a stage uses it. Lighting needs just x, y and z.
    auto normalW = [&]() { return !K || emit(kMov, Rd(0, W), Kc(kRepZ)); };

    if (I) {
        constexpr MUINT32 kIndexMask[5] = {0, X, X | Y, XYZ, XYZW};
        const MUINT32 m = kIndexMask[d.m_uiBlendIndices < 5 ? d.m_uiBlendIndices : 4];
        // The vertex's indices are scaled by c0.x into constant offsets and loaded into a0. Using
        // r0 as scratch is possible because the normal has not been written yet; moving this later
        // would destroy it. With three indices the mask is x, y and z.
        if (!emit(kMul, Rd(0, m), V(3), C(0, kRepX)) || !emit(kMova, Opnd().Dst(kA, 0, m), R(0))) return MFALSE;
    }
    if (n == 5) {  // tweening
        // The tweened position is v0 * c66.y + v2 * c66.x, so with y = 0.75 and x = 0.25 the
        // result lies a quarter of the way to the second position.
        if (!emit(kMul, Rd(2), V(0), C(66, kRepY)) || !emit(kMad, Rd(2), V(2), C(66, kRepX), R(2))) return MFALSE;
        if (E && !emit(kM4x4, Rd(3), R(2), C(2))) return MFALSE;
        if (N) {
            if (D) {
                // The two normals are mixed by the same factors before the transform, so one 3x3
                // product is enough.
                if (!emit(kMul, Rd(0), V(1), C(66, kRepY)) || !emit(kMad, Rd(0), V(3), C(66, kRepX), R(0)) ||
                    !emit(kM3x3, Rd(0, XYZ), R(0), C(6)) || !normalW())
                    return MFALSE;
            } else if (!emit(kMov, Rd(0), C(1))) {
                return MFALSE;
            }
        }
        // The source is the untransformed position even when r3 exists, so c30 must then hold the
        // whole transform to clip space, whereas the blended path applies c30 to the eye-space
        // position. Without an eye position the whole transform is taken from c2.
        return emit(kM4x4, oPos, R(2), C(E ? 30 : 2));
    }
    if (n == 1 && !I) {
        if (E && !emit(kM4x4, Rd(3), V(0), C(2))) return MFALSE;
        if (N) {
            if (D) {
                // The rows at c6 follow the four position rows at c2, and together they make up
                // the seven constants of one matrix set.
                if (!emit(kM3x3, Rd(0, XYZ), V(1), C(6)) || !normalW()) return MFALSE;
            } else if (!emit(kMov, Rd(0), C(1))) {
                return MFALSE;
            }
        }
        // As when tweening, c30 or c2 is applied to the input position itself, not to r3.
        return emit(kM4x4, oPos, V(0), C(E ? 30 : 2));
    }
    // Blending over n matrices, or a palette addressed through a0.
    const bool blendNormal = N && D;
    auto matrix = [&](MUINT32 op, const Opnd& dst, const Opnd& src, MUINT32 k, MUINT32 row) {
        // Fixed matrix sets lie seven constants apart: set 0 has position rows at c2 and normal
        // rows at c6, set 1 at c9 and c13. Four sets end at c29, just below c30.
        if (!I) return emit(op, dst, src, C(row + 7 * k));
        Opnd base = C(row - 2);  // position rows at c[a0.k], normal rows at c[a0.k + 4]
        base.m_uiWord1 = Op::Relative::Set(base.m_uiWord1, 1);
        const Opnd addr = Opnd().Src(kA, 0, Replicate(k));
        // Put has no place for an address operand, so the relative form is built by hand. The
        // instruction list takes it over only when the insertion succeeds; otherwise it is deleted
        // here.
        Instruction* p = Instruction::Create();
        if (p == nullptr) return false;
        p->SetExtraOperands(op, &dst, &src, &base, nullptr, nullptr, &addr, nullptr, 0);
        if (!InsertInstruction(p, 0xFFFFFFFFu)) {
            delete p;
            return false;
        }
        return true;
    };
    // The last matrix takes the remaining weight in r5.x. With three matrices the weights are
    // v2.x, v2.y and r5.x.
    auto weight = [&](MUINT32 k) { return k + 1 < n ? V(2, Replicate(k)) : R(5, kRepX); };
    if (!matrix(kM4x4, Rd(3), V(0), 0, 2)) return MFALSE;
    if (N && !D && !emit(kMov, Rd(0), C(1))) return MFALSE;
    if (blendNormal && !matrix(kM3x3, Rd(0, XYZ), V(1), 0, 6)) return MFALSE;
    if (n > 1) {
        // Subtracts each stored weight from 1. Weights 0.5 and 0.3 leave 0.2 for the third matrix.
        if (!emit(kSub, Rd(5, X), Kc(kRepZ), V(2, kRepX))) return MFALSE;
        if (n > 2 && !emit(kSub, Rd(5, X), R(5, kRepX), V(2, kRepY))) return MFALSE;
        if (n > 3 && !emit(kSub, Rd(5, X), R(5, kRepX), V(2, kRepZ))) return MFALSE;
        // The first weight scales the position just when several matrices blend. A single indexed
        // matrix keeps its full weight.
        if (!emit(kMul, Rd(3), R(3), V(2, kRepX))) return MFALSE;
    }
    // The position goes through r6 and is added at once. The normal lags by one matrix: r7 still
    // holds the result for k - 1 when it is added, and is then overwritten for k.
    for (MUINT32 k = 1; k < n; ++k) {
        if (!matrix(kM4x4, Rd(6), V(0), k, 2)) return MFALSE;
        if (blendNormal) {
            // In the first round r0 holds the normal from matrix 0 and is scaled in place by its
            // weight; later rounds add r7. With two matrices the loop just scales r0 and leaves
            // matrix 1's normal in r7.
            if (k == 1 ? !emit(kMul, Rd(0), R(0), V(2, kRepX)) : !emit(kMad, Rd(0), R(7), weight(k - 1), R(0)))
                return MFALSE;
            if (!matrix(kM3x3, Rd(7, XYZ), V(1), k, 6)) return MFALSE;
        }
        if (!emit(kMad, Rd(3), R(6), weight(k), R(3))) return MFALSE;
    }
    // Adds the normal of the last matrix, which the loop left in r7. Without this step its share
    // would be missing.
    if (blendNormal && n > 1 && !emit(kMad, Rd(0), R(7), weight(n - 1), R(0))) return MFALSE;
    if (blendNormal && !normalW()) return MFALSE;
    // The blended position is in eye space, so c30 supplies just the step from there to clip
    // space.
    return emit(kM4x4, oPos, R(3), C(30));
}

// ---- lighting

MBOOL VsTranslator2x::EmitLighting(const LightingGroup* f, const NotifierB* pDecl, const Desc& d) {
    if (f == nullptr || pDecl == nullptr) return MFALSE;
    auto emit = [this](MUINT32 op, const auto&... x) { return Put(*this, op, x...); };
    // With lighting off the vertex colours pass through unchanged, and an output whose colour is
    // not in the declaration is not written.
    if ((f->uiBits & kLightOn) == 0) {
        if (HasElement(pDecl, kUsageColour, 0) && !emit(kMov, Opnd().Dst(kAttr, 0), V(5))) return MFALSE;
        if (HasElement(pDecl, kUsageColour, 1) && !emit(kMov, Opnd().Dst(kAttr, 1), V(6))) return MFALSE;
        return MTRUE;
    }
    const MUINT32 L = LightCount(f);
    const bool P = (f->uiBits & kSeparateSpecular) != 0;
    const bool twoSided = (d.m_usFlags & Desc::kTwoSided) != 0;
    const bool localViewer = (f->uiBits & kLocalViewer) != 0;
    const MUINT32 sides = twoSided ? 2 : 1;
    // Material sources per side: c67-c70 front, c71-c74 back, or a vertex colour.
    constexpr MUINT32 kMaterial[2][4] = {{67, 69, 68, 70}, {71, 73, 72, 74}};  // diffuse, specular, ambient, emissive
    auto source = [&](MUINT32 s, MUINT32 component) {
        const MUINT32 m = d.m_auiMaterialSource[2 * component + s];
        return m == 1 ? V(5) : m == 2 ? V(6) : C(kMaterial[s][component]);
    };
    // True when the component comes from the material constants. In one-sided lighting the light's
    // own constants are then used without a further multiplication, so they must already contain
    // the material colour.
    auto fromMaterial = [&](MUINT32 s, MUINT32 component) { return d.m_auiMaterialSource[2 * component + s] == 0; };
    // Front sums are r12 and r13 and back sums r14 and r15, the second of each pair being
    // specular.
    auto sum = [](MUINT32 s, bool bSpecular) { return (bSpecular ? 13u : 12u) + 2 * s; };
    auto output = [](MUINT32 s, bool bSpecular) { return s == 0 ? (bSpecular ? 1u : 0u) : (bSpecular ? 11u : 10u); };

    for (MUINT32 s = 0; s < sides; ++s) {
        // Without lights nothing is accumulated, so the ambient and emissive base goes directly to
        // the colour output. Otherwise it starts the sum. The mask omits w, since alpha is written
        // at the end.
        const Opnd target = L > 0 ? Rd(sum(s, false), XYZ) : Opnd().Dst(kAttr, output(s, false), XYZ);
        if (f->uiBits & kNoAmbient) {
            if (!emit(kMov, target, source(s, 3))) return MFALSE;
        } else if (!emit(kMad, target, source(s, 2), C(kSceneAmbient), source(s, 3))) {
            return MFALSE;
        }
        if (L > 0 || P) {
            const Opnd spec = L > 0 ? Rd(sum(s, true)) : Opnd().Dst(kAttr, output(s, true));
            // A separate specular sum starts from c1 and keeps its w, because the lights then add
            // to x, y and z alone. Without separation it starts at zero, so that adding it to the
            // primary colour changes nothing by itself.
            if (!emit(kMov, spec, P ? C(1) : Kc(kRepX))) return MFALSE;
        }
    }
    for (MUINT32 i = 0; i < L; ++i) {
        const MUINT32 b = 76 + 7 * i;
        const bool directional = f->oActive[i].uiType == 3;
        Opnd lightVector, half;
        if (directional) {
            // A directional light has no attenuation, so the factor in r5.x that the shared code
            // below multiplies by is 1.
            if (!emit(kMov, Rd(5, X), Kc(kRepZ))) return MFALSE;
            if (localViewer) {
                // The normalised direction to the viewer is the negated eye-space position. Added
                // to the light direction and normalised again, it gives the half vector.
                if (!emit(kNrm, Rd(8, XYZ), Opnd().Src(kT, 3, 0xE4, 1)) || !emit(kAdd, Rd(8, XYZ), R(8), C(b + 1)) ||
                    !emit(kNrm, Rd(8, XYZ), R(8)))
                    return MFALSE;
                half = R(8);
            } else {
                // With a distant viewer the half vector is the same for each vertex, so it is read
                // from a constant. The same slot holds the attenuation factors of a point or spot
                // light.
                half = C(b + 5);
            }
            lightVector = C(b + 1);
        } else {
            // r6 first holds the squared distance and r8 its inverse root; dst turns them into (1,
            // d, d squared, 1/d). At d = 2 that is (1, 2, 4, 0.5), and factors (1, 0, 0.25) give 1
            // + 0 + 1 = 2, which is inverted below to an attenuation of 0.5.
            if (!emit(kSub, Rd(7), C(b), R(3)) || !emit(kDp3, Rd(6), R(7), R(7)) || !emit(kRsq, Rd(8), R(6, kRepX)) ||
                !emit(kMul, Rd(7, XYZ), R(7), R(8, kRepX)) || !emit(kDst, Rd(6), R(6), R(8)) ||
                !emit(kDp3, Rd(8, X), R(6), C(b + 5)))
                return MFALSE;
            if (!OpenGl(d)) {
                // Direct3D lights have a range: slt gives 1 while the distance is below it and 0
                // from there on, which turns the light off. OpenGL takes the plain reciprocal.
                if (!emit(kRcp, Rd(8, X), R(8, kRepX)) || !emit(kSlt, Rd(8, Y), R(6, kRepY), C(b + 6, kRepY)) ||
                    !emit(kMul, Rd(5, X), R(8, kRepX), R(8, kRepY)))
                    return MFALSE;
            } else if (!emit(kRcp, Rd(5, X), R(8, kRepX))) {
                return MFALSE;
            }
            if (f->oActive[i].uiType == 2) {
                // The cosine between the vector to the light and the spot direction is copied to
                // all components of r6, as lit needs it in more than one place.
                if (!emit(kDp3, Rd(6), R(7), C(b + 1))) return MFALSE;
                if (!OpenGl(d)) {
                    // Direct3D scales and offsets the cosine so that it runs from 0 at the outer
                    // cone to 1 at the inner one when the constants are set so. Limiting it to 1
                    // keeps the inner cone at full strength.
                    if (!emit(kMad, Rd(6, X), R(6, kRepX), C(b + 6, kRepW), C(b + 6, kRepZ)) ||
                        !emit(kMin, Rd(6, X | Y), R(6, kRepX), Kc(kRepZ)))
                        return MFALSE;
                } else if (!emit(kMin, Rd(6, X | Y), R(6, kRepX), Kc(kRepZ)) ||
                           !emit(kSub, Rd(6, X), R(6, kRepX), C(b + 5, kRepW))) {
                    return MFALSE;
                }
                // lit returns y to the power w in z while x is above 0, and 0 otherwise. So x is
                // the cone test and y the base: under OpenGL a cosine of 0.9, a cutoff of 0.8 and
                // an exponent of 2 give x = 0.1 and a factor of 0.81.
                if (!emit(kMov, Rd(6, W), C(b + 4, kRepW)) || !emit(kLit, Rd(6), R(6)) ||
                    !emit(kMul, Rd(5, X), R(5, kRepX), R(6, kRepZ)))
                    return MFALSE;
            }
            // For a distant viewer the view direction lies along z, so the alternative adds just
            // the w of the light's position constant to the z of the light vector.
            if (localViewer) {
                if (!emit(kNrm, Rd(8, XYZ), Opnd().Src(kT, 3, 0xE4, 1)) || !emit(kAdd, Rd(8, XYZ), R(8), R(7)))
                    return MFALSE;
            } else if (!emit(kMov, Rd(8, XYZ), R(7)) || !emit(kAdd, Rd(8, Z), R(8, kRepZ), C(b, kRepW))) {
                return MFALSE;
            }
            if (!emit(kNrm, Rd(8, XYZ), R(8))) return MFALSE;
            lightVector = R(7);
            half = R(8);
        }
        for (MUINT32 s = 0; s < sides; ++s) {
            // Each side's specular power is its own material's (the
            // specular vector's w), as the other side's would light the
            // face with the wrong shininess.
            const Opnd sign = C(kNormalSign, s == 0 ? kRepX : kRepY);
            // The normal is turned to the side being lit. lit then takes N.L in x, N.H in y and
            // the power in w, and gives the diffuse factor in y and the specular one in z, both 0
            // when the light is behind the surface.
            if (!emit(kMul, Rd(0, XYZ), R(0), sign) || !emit(kDp3, Rd(6, X), R(0), lightVector) ||
                !emit(kDp3, Rd(6, Y), R(0), half) || !emit(kMov, Rd(6, W), C(kMaterial[s][1], kRepW)) ||
                !emit(kLit, Rd(6), R(6)))
                return MFALSE;
            Opnd diffuse = C(b + 2), specular = C(b + 3);
            // In two-sided lighting the light constants cannot include one material for both
            // sides, so each side multiplies by its own source, even when that is a constant.
            if (!fromMaterial(s, 0) || twoSided) {
                if (!emit(kMul, Rd(10), source(s, 0), C(b + 2))) return MFALSE;
                diffuse = R(10);
            }
            if (!fromMaterial(s, 1) || twoSided) {
                if (!emit(kMul, Rd(11), source(s, 1), C(b + 3))) return MFALSE;
                specular = R(11);
            }
            // The ambient constant is added as it stands if it already includes the material,
            // otherwise it is multiplied by the ambient source first. Both forms come before
            // attenuation, so distance also weakens the light's ambient part.
            if (fromMaterial(s, 2) && !twoSided) {
                if (!emit(kMad, Rd(10), diffuse, R(6, kRepY), C(b + 4))) return MFALSE;
            } else if (!emit(kMul, Rd(10), diffuse, R(6, kRepY)) ||
                       !emit(kMad, Rd(10), source(s, 2), C(b + 4), R(10))) {
                return MFALSE;
            }
            // The attenuation in r5.x applies to both sums. Multiplying r0 by the sign again
            // undoes the turn, which needs a sign of 1 or -1; the next side, the next light and
            // the texture coordinates all expect the original normal.
            if (!emit(kMul, Rd(11), specular, R(6, kRepZ)) ||
                !emit(kMad, Rd(sum(s, false)), R(10), R(5, kRepX), R(sum(s, false))) ||
                !emit(kMad, Rd(sum(s, true), P ? XYZ : XYZW), R(11), R(5, kRepX), R(sum(s, true))) ||
                !emit(kMul, Rd(0, XYZ), R(0), sign))
                return MFALSE;
        }
    }
    // Without lights the outputs were written directly and the sums never filled, so this copy is
    // skipped. Clamping to 0..1 happens here, after all lights are added, not for each light.
    for (MUINT32 s = 0; s < sides && L > 0; ++s) {
        const Opnd od = Opnd().Dst(kAttr, output(s, false), XYZ).Result(1);
        if (P && OpenGl(d)) {
            // OpenGL's lit secondary colour has alpha 0: the colour sum adds
            // its rgb to the primary colour and keeps the primary alpha.
            if (!emit(kMov, od, R(sum(s, false))) ||
                !emit(kMov, Opnd().Dst(kAttr, output(s, true), XYZ).Result(1), R(sum(s, true))) ||
                !emit(kMov, Opnd().Dst(kAttr, output(s, true), W), Kc(kRepX)))
                return MFALSE;
        } else if (P) {
            if (!emit(kMov, od, R(sum(s, false))) ||
                !emit(kMov, Opnd().Dst(kAttr, output(s, true)).Result(1), R(sum(s, true))))
                return MFALSE;
        } else if (!emit(kAdd, od, R(sum(s, false)), R(sum(s, true)))) {
            return MFALSE;
        }
    }
    // Alpha comes from the diffuse source alone, not from the light sums. The colour writes above
    // omit w of the primary output, so the two do not overwrite each other.
    for (MUINT32 s = 0; s < sides; ++s)
        if (!emit(kMov, Opnd().Dst(kAttr, output(s, false), W), source(s, 0))) return MFALSE;
    return MTRUE;
}

// ---- texture coordinates

MBOOL VsTranslator2x::EmitTexCoordRow(MUINT32 uiComponent, MUINT32 uiIndex, MUINT32 o, MUINT32 n) {
    // The index packs the source kind with its options: for x and y it is 4 * kind + 2 * projected
    // + scaled, for z and w 2 * kind + projected. A projected sphere map in y is therefore 26.
    const bool xy = uiComponent < 2;
    const MUINT32 kind = xy ? uiIndex / 4 : uiIndex / 2;
    const bool projected = xy ? (uiIndex >> 1 & 1u) != 0 : (uiIndex & 1u) != 0;
    const bool scaled = xy && (uiIndex & 1u) != 0 && kind == 0;
    if (kind > 6 || (!xy && kind == 6)) return kind <= 6 ? MTRUE : MFALSE;  // sphere maps have no z or w
    // Projection changes the component that receives the result but not the matrix row: with three
    // components the third row is written to w, where the divide takes it.
    const MUINT32 written = projected || uiComponent == 3 ? W : 1u << uiComponent;
    Opnd src = KindSource(kind, n);
    if (scaled) {
        // The scaled coordinate goes through r7, a scratch register: r0 still
        // holds the normal a later component may read.
        if (!Put(*this, kMul, Rd(7), src, C(kCoordScale + 2 * n))) return MFALSE;
        src = R(7);
    }
    // Each output has four matrix rows from c34, so component 1 of output 2 uses c43. The matrix
    // follows the output, while the source follows the coordinate index n.
    return Put(*this, kDp4, Opnd().Dst(kTex, o, written), src, C(34 + 4 * o + uiComponent));
}

MBOOL VsTranslator2x::EmitTexCoords(const VertexStageGroup* pVertex, const LightingGroup* f, const NotifierB* pDecl,
                                    const Desc& d, bool bPassThrough) {
    if (pVertex == nullptr || pDecl == nullptr) return MFALSE;
    auto emit = [this](MUINT32 op, const auto&... x) { return Put(*this, op, x...); };
    const bool localViewer = f != nullptr && (f->uiBits & kLocalViewer) != 0;
    // r4 points from the eye to the vertex. It needs r3, which DeriveEyePositionNeed requests
    // whenever this flag is set along with the position flag.
    if ((d.m_usFlags & Desc::kGenNeedsEyeVector) && !emit(kNrm, Rd(4), R(3))) return MFALSE;
    if (d.m_usFlags & (Desc::kReflection | Desc::kSphereMap)) {
        if (localViewer || OpenGl(d)) {
            // Computes E - 2(E.N)N, with the doubling done by the result scale of the dot product.
            // For E = (0, 0, -1) and N = (0, 0, 1) the product is -2 and the result (0, 0, 1),
            // back towards the viewer.
            if (!emit(kDp3, Rd(5).Result(0, 1), R(4), R(0)) ||
                !emit(kMad, Rd(5), Opnd().Src(kT, 5, 0xE4, 1), R(0), R(4)))
                return MFALSE;
        } else if (!emit(kMul, Rd(5).Result(0, 1), R(0, kRepZ), R(0)) ||
                   !emit(kSub, Rd(5), C(1, Swz(0, 0, 3, 0)), R(5))) {
            return MFALSE;
        }
        // Sets w to 1 so that the translation part of a texture matrix acts on the reflection
        // vector.
        if (!emit(kMov, Rd(5, W), Kc(kRepZ))) return MFALSE;
    }
    if (d.m_usFlags & Desc::kSphereMap) {
        const Opnd zzwz = C(1, Swz(2, 2, 3, 2));
        // The reflection is moved by one along z, normalised, and its x and y mapped from -1..1 to
        // 0..1 by adding 1 and halving. Under OpenGL (0, 0, 1) becomes (0, 0, 2), then (0, 0, 1),
        // and ends at the centre, (0.5, 0.5). Direct3D subtracts because its z axis points the
        // other way.
        if (!emit(OpenGl(d) ? kAdd : kSub, Rd(6), R(5), zzwz) || !emit(kNrm, Rd(7), R(6)) ||
            !emit(kAdd, Rd(6, X | Y).Result(0, 15), R(7), Kc(kRepZ)) ||
            !emit(kMov, Rd(6, Z | W), OpenGl(d) ? C(1, Swz(2, 2, 2, 3)) : zzwz))
            return MFALSE;
    }
    const MUINT32 stages = d.m_uiStageCount < kMaxGeneratedStages ? d.m_uiStageCount : kMaxGeneratedStages;
    const bool records = HasStageRecords(d);
    MUINT32 used = 0;
    for (MUINT32 s = 0; s < stages; ++s) {
        const TextureStageRecord* rec = records ? StageRecord(d, s) : nullptr;
        const MUINT32 gen = rec != nullptr ? rec->uiTexCoord : 0u;
        // The low three bits give the number of transformed components. Zero means no texture
        // transform, and the coordinate is then copied.
        const MUINT32 count = gen & 7;
        const bool T = !bPassThrough && count != 0;
        const bool honoured = rec != nullptr && (d.m_usFlags & Desc::kProjection) != 0;
        // n is the vertex coordinate set read and o the output written. With the index word they
        // may differ; without it both start as the stage number.
        MUINT32 n = (d.m_usFlags & Desc::kIndexWord) ? IndexField(d, s) : s;
        bool P = false;
        if (honoured) {
            const TextureStageRecord* named =
                (d.m_usFlags & Desc::kProjectionOwnStage) ? rec : StageRecord(d, IndexField(d, s));
            // Bit 3 of a stage record asks for projection. The record is the stage's own or the
            // one its index field names, and a missing record means no projection.
            P = named != nullptr && (named->uiTexCoord >> 3 & 1u) != 0;
        }
        const MUINT32 kx = d.m_aucStageKinds[s][0] & 0xF, ky = d.m_aucStageKinds[s][0] >> 4;
        const MUINT32 kz = d.m_aucStageKinds[s][1] & 0xF, kw = d.m_aucStageKinds[s][1] >> 4;
        MUINT32 o = s;
        // Untransformed Direct3D coordinates are stored under their coordinate index, once each.
        // If stages 0 and 1 both name set 0, the first writes output 0 and the second is skipped.
        // A transformed or generated coordinate needs an output of its own.
        if (!OpenGl(d) && (d.m_usFlags & Desc::kIndexWord) == 0 && !T && (!records || kx == 0)) {
            const MUINT32 idx = IndexField(d, s);
            if (used >> idx & 1u) continue;
            used |= 1u << idx;
            o = n = idx;
        }
        MUINT32 nc = count != 0 ? count : 4;
        // A source cannot give more components than it has: a reflection vector limits a count of
        // 4 to 3, and a sphere map limits it to 2.
        if (nc > kKindLimit[kz < 7 ? kz : 0]) nc = kKindLimit[kz < 7 ? kz : 0];
        if (nc > kKindLimit[kw < 7 ? kw : 0]) nc = kKindLimit[kw < 7 ? kw : 0];
        const bool scaled = false;  // scaled coordinates need the texture's descriptor, not kept here
        // The bit of the last component, which is the divisor when projecting: three components
        // give z.
        const MUINT32 projMask = P && nc >= 1 && nc <= 4 ? 1u << (nc - 1) : 0u;
        if (nc >= 1 && nc <= 3) {
            // The components that the later writes leave open are filled from c1. With two
            // components these are z and w, but y and z when projecting, because the second
            // component then goes to w.
            constexpr MUINT32 kFill[2][3] = {{Y | Z | W, Z | W, W}, {XYZ, Y | Z, Z}};
            if (!emit(kMov, Opnd().Dst(kTex, o, kFill[P ? 1 : 0][nc - 1]), C(1))) return MFALSE;
        }
        const MUINT32 kinds[4] = {kx, ky, kz, kw};
        if (!T) {
            // Components with the same source are gathered so that one move writes them together.
            // A plain coordinate takes one instruction, and mixed OpenGL generation one for each
            // kind.
            MUINT32 masks[7] = {};
            for (MUINT32 c = 0; c < nc; ++c)
                if (kinds[c] < 7) masks[kinds[c]] |= 1u << c;
            for (MUINT32 k = 0; k < 7; ++k) {
                if (masks[k] == 0) continue;
                // Only the group that contains the last component is redirected to w; the other
                // groups keep their places.
                const bool proj = (masks[k] & projMask) != 0;
                const MUINT32 wm = ProjectedMask(masks[k], proj), sw = ProjectedSwizzle(masks[k], proj);
                // Pretransformed vertices have no normal or eye position in registers, so their
                // coordinates are read from the vertex inputs. Kind 4 is the input position and
                // still works.
                Opnd src = bPassThrough && k != 4 ? V(7 + n) : KindSource(k, n);
                src.SwizzleTo(sw);
                if (k == 0 && scaled) {
                    if (!emit(kMul, Opnd().Dst(kTex, o, wm), src, C(kCoordScale + 2 * n))) return MFALSE;
                    const MUINT32 unscaled = wm & (Z | W);
                    if (unscaled != 0 && !emit(kMov, Opnd().Dst(kTex, o, unscaled), src)) return MFALSE;
                } else if (!emit(kMov, Opnd().Dst(kTex, o, wm), src)) {
                    return MFALSE;
                }
            }
            continue;
        }
        if (!OpenGl(d) && rec != nullptr && ((gen >> 4) & 7) == 0) {
            const NotifierA::Element* e = FindElement(pDecl, kUsageTexCoord, n);
            if (e != nullptr && 7 + n < kRecords) {
                const MUINT32 type = VertexElementBits::kType.Get(e->uiPacked);
                // The code is the mask bit of the component after the ones supplied: y for one
                // float and z for two. Three and four floats share w, and other types clear the
                // field.
                const MUINT32 code = type == kDeclFloat1   ? 2u
                                     : type == kDeclFloat2 ? 4u
                                     : type <= kDeclFloat4 ? 8u
                                                           : 0u;
                IrInputRecord& r = m_aoRecords[7 + n];
                r.ucField = static_cast<MUINT8>((r.ucField & 0xF0) | code);
            }
        }
        const MUINT32 sc = scaled ? 1 : 0;
        // Each row runs only if the component count reaches it. With projection and three
        // components, projMask equals z, so the first two rows write x and y and the third writes
        // w.
        if (nc > 0 && !EmitTexCoordRow(0, 4 * kx + 2 * (projMask == X) + sc, o, n)) return MFALSE;
        if (nc >= 2 && !EmitTexCoordRow(1, 4 * ky + 2 * (projMask == Y) + sc, o, n)) return MFALSE;
        if (nc >= 3 && !EmitTexCoordRow(2, 2 * kz + (projMask == Z), o, n)) return MFALSE;
        if (nc == 4 && !EmitTexCoordRow(3, 2 * kw + (projMask == W), o, n)) return MFALSE;
    }
    return MTRUE;
}

// ---- eye distance, fog, point size

MBOOL VsTranslator2x::EmitEyeDistance(const Desc& d) {
    if ((d.m_usFlags & (Desc::kEyeDistance | Desc::kEyeDistanceSquared)) == 0) return MTRUE;
    // The square comes from one dot product and is left in r8.z, where mode 2 range fog reads it.
    // The inverse root and the rest follow only if the distance itself is needed.
    if (!Put(*this, kDp3, Rd(8, Z), R(3), R(3))) return MFALSE;
    if ((d.m_usFlags & Desc::kEyeDistance) == 0) return MTRUE;
    // r8 = (1, d, d^2, 1/d). dst's d is d^2 x 1/d, which at the eye (d = 0)
    // is 0 x infinity, no number: d is taken again as 1 / (1/d), which is 0
    // there, so that a point at the eye keeps its size (GL 2.0 3.3) and
    // range fog its distance.
    return Put(*this, kRsq, Rd(9, X), R(8, kRepZ)) && Put(*this, kDst, Rd(8), R(8, kRepZ), R(9, kRepX)) &&
           Put(*this, kRcp, Rd(8, Y), R(9, kRepX));
}

MBOOL VsTranslator2x::EmitFog(const VertexStageGroup* pVertex, const NotifierB* pDecl, const Desc& d) {
    if (pVertex == nullptr || pDecl == nullptr) return MFALSE;
    auto emit = [this](MUINT32 op, const auto&... x) { return Put(*this, op, x...); };
    const Opnd oFog = Opnd().Dst(kRast, kOFog);
    auto exp = [&](const Opnd& value) {  // the exponential tail: 2^-(density × value)
        return emit(kMul, Rd(9, X), C(kFogConst, kRepW), value) && emit(kExp, oFog, Opnd().Src(kT, 9, kRepX, 1));
    };
    const MUINT32 fog = FogByte(d), mode = (fog >> 5) & 3;
    // Range fog measures the true distance to the eye instead of the depth and applies to Direct3D
    // only. It relies on r8 from EmitEyeDistance.
    const bool gl = OpenGl(d), range = !gl && (fog & 2) != 0;
    // The linear factor can leave 0..1, so it is clamped for OpenGL and for hardware levels up to
    // 4; above that it is written as computed.
    const bool saturate = gl || static_cast<MINT32>(pVertex->uiHardwareLevel) <= 4;
    // The OpenGL source is the vertex's fog coordinate when bit 7 is set and the eye-space depth
    // otherwise. Depth may be negative in front of the eye, which is why the distance is made
    // absolute below.
    const Opnd S = gl && (fog & 0x80) != 0 ? V(15, kRepX) : R(3, kRepZ);
    const Opnd linearDst = Opnd().Dst(kRast, kOFog).Result(saturate ? 1 : 0);
    switch (mode) {
    case 0: return emit(kMov, oFog, V(15, kRepW));
    case 1:
        // With a density of 0.5 a distance of 4 gives 2 to the power -2, or 0.25. Fog defined with
        // base e needs the density constant scaled by log2 of e.
        if (range) return exp(R(8, kRepY));
        if (gl) return emit(kAbs, Rd(9, X), S) && exp(R(9, kRepX));
        return exp(R(3, kRepZ));
    case 2:
        // The value is already squared, so the constant in w must hold the square of the density
        // in this mode. Squaring also removes the sign of the depth.
        if (range) return exp(R(8, kRepZ));
        return emit(kMul, Rd(9, X), S, S) && exp(R(9, kRepX));
    default:
        // Linear fog is y - z * distance. With z = 0.1 and y = 2, for fog from 10 to 20, a
        // distance of 15 gives 0.5.
        if (range) return emit(kMad, linearDst, C(kFogConst, kRepZ), R(8, kRepY).Modifier(1), C(kFogConst, kRepY));
        return emit(kAbs, Rd(9, X), S) &&
               emit(kMad, linearDst, C(kFogConst, kRepZ), R(9, kRepX).Modifier(1), C(kFogConst, kRepY));
    }
}

// The fog coordinate a GL pixel program reads (GL 2.0 section 3.10): the
// vertex's own while the fog byte's bit 7 names it as the source, else the
// eye distance, taken as the absolute eye depth as the fog factor takes it.
MBOOL VsTranslator2x::EmitFogCoordinate(const Desc& d) {
    const Opnd oFog = Opnd().Dst(kRast, kOFog);
    if ((FogByte(d) & 0x80) != 0) return Put(*this, kMov, oFog, V(15, kRepX));
    return Put(*this, kAbs, oFog, R(3, kRepZ));
}

MBOOL VsTranslator2x::EmitPointSize(const VertexStageGroup* pVertex, const NotifierB* pDecl, const Desc& d) {
    if (pVertex == nullptr || pDecl == nullptr) return MFALSE;
    auto emit = [this](MUINT32 op, const auto&... x) { return Put(*this, op, x...); };
    const Opnd oPts = Opnd().Dst(kRast, kOPts);
    const bool A = (PointByte(d) >> 2 & 1u) != 0, perVertex = HasElement(pDecl, kUsagePointSize, 0);
    // The vertex's own size takes precedence over the constant one.
    const Opnd size = perVertex ? V(4, kRepX) : C(kPointParams, kRepW);
    if (A) {
        // Divides the size by the root of a + b * d + c * d squared, using (1, d, d squared) from
        // r8, then scales and limits it. With factors (0, 0, 1) and d = 2 the sum is 4 and the
        // size is halved.
        return emit(kDp3, Rd(5, X), R(8), C(kPointParams)) && emit(kRsq, Rd(5, X), R(5, kRepX)) &&
               emit(kMul, Rd(5, X), R(5, kRepX), size) && emit(kMul, Rd(5, X), R(5, kRepX), C(kPointScale, kRepW)) &&
               emit(kMax, Rd(5, X), R(5, kRepX), C(kPointLimits, kRepX)) &&
               emit(kMin, oPts, R(5, kRepX), C(kPointLimits, kRepY));
    }
    if (perVertex)
        return emit(kMax, Rd(5, X), V(4, kRepX), C(kPointLimits, kRepX)) &&
               emit(kMin, oPts, R(5, kRepX), C(kPointLimits, kRepY));
    // A constant size without attenuation is copied as it stands; the limits in c189 are applied
    // just to per-vertex and attenuated sizes.
    return emit(kMov, oPts, C(kPointParams, kRepW));
}

MBOOL VsTranslator2x::EmitPretransformed(const VertexStageGroup* pVertex, const LightingGroup* f,
                                         const NotifierB* pDecl, const Desc& d) {
    const Opnd oPos = Opnd().Dst(kRast, kOPos);
    // The position is already in its final space, so no matrix applies; the optional offset is a
    // plain addition.
    if (d.m_bPositionOffset ? !Put(*this, kAdd, oPos, V(0), C(kPositionOffset)) : !Put(*this, kMov, oPos, V(0)))
        return MFALSE;
    if (HasElement(pDecl, kUsageColour, 0) && !Put(*this, kMov, Opnd().Dst(kAttr, 0), V(5))) return MFALSE;
    if (HasElement(pDecl, kUsageColour, 1) && !Put(*this, kMov, Opnd().Dst(kAttr, 1), V(6))) return MFALSE;
    // The last argument turns off texture transforms and makes the coordinates come from the
    // vertex inputs.
    if (!EmitTexCoords(pVertex, f, pDecl, d, true)) return MFALSE;
    // Fog and point size are copied without computation or limits, and only when the declaration
    // supplies them. Otherwise these outputs stay unwritten.
    if (HasElement(pDecl, kUsageFog, 0) && !Put(*this, kMov, Opnd().Dst(kRast, kOFog), V(15))) return MFALSE;
    if (HasElement(pDecl, kUsagePointSize, 0) && !Put(*this, kMov, Opnd().Dst(kRast, kOPts), V(4))) return MFALSE;
    return MTRUE;
}
