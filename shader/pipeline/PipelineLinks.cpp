// The program links of a new pipeline: the draw-state description a compile
// is made for, and the pixel and vertex links that reuse a shader object's
// programs when they fit the pipeline's state, derive an object of their
// own when they do not (with the built-in fallback when the compile cannot
// be done), or build the fixed-function program; the chosen programs are
// then merged with the generator's output programs (pixel) or the vertex
// output programs (vertex).
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/frontend/ShaderInterface.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/ir/TokenReader.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "shader/program/ProgramObject.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"
#include "shader/program/ShaderVariantKey.h"

// ---------------------------------------------------------------------------
// The draw-state description

namespace {

// The sources of a sampler entry's copied bits.
enum DescSource : MUINT8 { kD0, kD1, kD2, kS0, kS1, kS2, kS3, kFA, kFB };

// One run of bits copied from a source byte into the 64-bit entry.
struct DescCopy {
    MUINT8 ucEntryBit;
    MUINT8 ucSource;
    MUINT8 ucSourceBit;
    MUINT8 ucWidth;
    MUINT8 bPixelOnly;
};

#define R7V_SAMPLER_ENTRY_COPIES(X) \
    X(0, kD0, 0, 5, 0)              \
    X(5, kFA, 5, 1, 0)              \
    X(7, kD0, 5, 1, 0)              \
    X(8, kFB, 0, 1, 1)              \
    X(9, kFA, 6, 2, 1)              \
    X(14, kD1, 0, 4, 0)             \
    X(29, kD1, 5, 3, 0)             \
    X(32, kD2, 0, 1, 0)             \
    X(33, kFB, 2, 1, 0)             \
    X(34, kS1, 1, 4, 0)             \
    X(39, kS2, 3, 2, 0)             \
    X(41, kS1, 7, 1, 0)             \
    X(42, kS2, 0, 1, 0)             \
    X(43, kS2, 7, 1, 0)             \
    X(44, kS3, 0, 1, 0)             \
    X(45, kFB, 4, 1, 0)             \
    X(46, kFB, 5, 1, 0)             \
    X(47, kS0, 0, 8, 0)             \
    X(55, kS1, 0, 1, 0)

#define R7V_ROW(e, s, b, w, p) DescCopy{e, s, b, w, p},
constexpr DescCopy kEntryCopies[] = {R7V_SAMPLER_ENTRY_COPIES(R7V_ROW)};
#undef R7V_ROW
static_assert(sizeof kEntryCopies / sizeof kEntryCopies[0] == 19);

// Bits the entry computes rather than copies.
constexpr MUINT32 kBitFormatInSet = 6, kBitReductionPair = 11, kBitD0Bit6 = 12, kBitD0Bit7 = 13, kTypeCodeShift = 19,
                  kBitFormat45 = 38;

}  // namespace

MUINT64 SamplerDescEntry(const SamplerRecord& r, bool bPixel, MUINT32 uiPixelOptionWord, MUINT32 uiSamplerOptionWord) {
    RsDrawResource* t = r.poTexture;
    if (t == nullptr) return 0;
    const MUINT8* d = t->GetSamplingDescriptor();
    static const MUINT8 kNone[4] = {0, 0, 0, 0};
    if (d == nullptr) d = kNone;
    const MUINT8 src[9] = {d[0],
                           d[1],
                           d[2],
                           static_cast<MUINT8>(r.uiPacked),
                           static_cast<MUINT8>(r.uiPacked >> 8),
                           static_cast<MUINT8>(r.uiPacked >> 16),
                           static_cast<MUINT8>(r.uiPacked >> 24),
                           static_cast<MUINT8>(r.uiLastWord),
                           static_cast<MUINT8>(r.uiLastWord >> 8)};
    MUINT64 e = 0;
    for (const DescCopy& c : kEntryCopies) {
        if (c.bPixelOnly && !bPixel) continue;
        const MUINT64 v = (src[c.ucSource] >> c.ucSourceBit) & ((1u << c.ucWidth) - 1);
        e |= v << c.ucEntryBit;
    }
    const MUINT32 s1 = src[kS1], s2 = src[kS2];
    if (bPixel) {
        if ((uiPixelOptionWord & 4) != 0) e |= MUINT64{t->IsFormatInSet() & 1} << kBitFormatInSet;
        if (((s2 >> 3) & 0xF) == 8 && ((s2 & 7) * 2 + (s1 >> 7)) == 8) e |= MUINT64{1} << kBitReductionPair;
    }
    if ((uiSamplerOptionWord & 2) != 0) e |= static_cast<MUINT64>((d[0] >> 6) & 1) << kBitD0Bit6;
    if ((uiSamplerOptionWord & 4) != 0) e |= static_cast<MUINT64>((d[0] >> 7) & 1) << kBitD0Bit7;
    e |= MUINT64{t->GetTextureKind() & 0x3FF} << kTypeCodeShift;
    if (t->GetFormatCode() == 45) e |= MUINT64{1} << kBitFormat45;
    return e;
}

namespace {

// Sampler entries of the first 32 binding records (only those describe samplers).
void FillSamplerEntries(ProgramDesc& desc, const RecordArray<SamplerRecord>& records, bool bPixel,
                        MUINT32 uiPixelOption, MUINT32 uiSamplerOption) {
    const MUINT32 n = records.Size() < 32 ? records.Size() : 32;
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT64 e = SamplerDescEntry(records[i], bPixel, uiPixelOption, uiSamplerOption);
        desc.auiWords[2 * i] = static_cast<MUINT32>(e);
        desc.auiWords[2 * i + 1] = static_cast<MUINT32>(e >> 32);
    }
}

MUINT32 PixelOptionA(const PixelStageGroup& p) { return p.uiPixelFlags & 0xFF; }
MUINT32 PixelOptionB(const PixelStageGroup& p) { return (p.uiPixelFlags >> 8) & 0xFF; }

// Drops a derived object that never became the stage's entry.
void Discard(NotifierC*& o) {
    delete o;
    o = nullptr;
}

// The new object and the one it was derived from keep each other.
bool LinkDerived(NotifierC* fresh, NotifierC* from) {
    const bool first = fresh->Attach(from) != 0;
    if (first && from->Attach(fresh)) return true;
    return false;
}

// Whether a program of the set repeats the programs before it (a loop of
// sub-programs); the stage's copy of the set does not keep it.
bool ProgramsRepeat(const HwProgramSet& s) {
    for (MUINT32 i = 0; i < s.m_usCount && s.m_pPrograms != nullptr; ++i)
        if (s.m_pPrograms[i].m_usReserved != 0) return true;
    return false;
}

// The integer constant registers of a stage, and the runs of one program a
// loop of whole programs may be written out to (the copies the compile's own
// unroll makes at most).
constexpr MUINT32 kIntRegisters = 16;
constexpr MUINT32 kMaxRepeatRuns = 32;

// Copies the object's programs into the stage set; a copy that fails
// leaves the set empty.
bool CopyPrograms(HwProgramSet& to, const HwProgramSet& from) {
    to.CopyFrom(from);
    return to.m_usCount == from.m_usCount;
}

}  // namespace

void PipelineShaderState::BuildPixelDesc(ProgramDesc* poDesc, MUINT32* pbForce) const {
    ProgramDesc& d = *poDesc;
    memset(&d, 0, sizeof d);
    const PixelStageGroup& p = m_oPixelRecord;
    FillSamplerEntries(d, p.oSamplers, true, p.uiModeBits, p.uiSamplerCapability);
    *pbForce = 0;
    const ProgramGenState& gs = m_poOwner->oGenerator.oState;
    for (MUINT32 j = 0; j < 8; ++j) {
        RenderTargetSurface* t = gs.apRenderTargets[j];
        if (t == nullptr) continue;
        const MUINT32 cls = t->GetFormatClass() & 7;
        d.auiWords[64 + j] = cls | (t->GetFormatFlag() & 1) << 3;
        if (cls != 0 && cls != 4) *pbForce = 1;
    }
    const MUINT32 a = PixelOptionA(p), b = PixelOptionB(p);
    MUINT32 f = (p.uiModeBits >> 2) & 1;
    f |= (b & 1) << 2;
    f |= ((m_oVsFixedDesc.m_usFlags >> 11) & 1) << 3;
    f |= ((a >> 7) & 1) << 4 | ((a >> 3) & 1) << 5 | ((a >> 2) & 1) << 6 | ((a >> 4) & 1) << 7;
    f |= ((b >> 1) & 1) << 9;
    if ((a & 0x20) != 0 && PassesFormatClass(gs)) f |= 1u << 1;
    if ((a & 0x1C) != 0) f |= ((m_poOwner->oGenerator.oRecord.ucModeByte >> 1) & 1u) << 8;
    d.auiWords[72] = f;
}

void PipelineShaderState::BuildVertexDesc(ProgramDesc* poDesc) const {
    ProgramDesc& d = *poDesc;
    memset(&d, 0, sizeof d);
    FillSamplerEntries(d, m_oVertexRecord.oSamplers, false, 0, m_oPixelRecord.uiSamplerCapability);
    // Elements fetched by method 7, by usage index.
    MUINT32 mask = 0;
    if (m_poVertexDecl != nullptr)
        for (MUINT32 i = 0; i < m_poVertexDecl->uiElementCount; ++i) {
            const MUINT32 w = m_poVertexDecl->aElements[i].uiPacked;
            if (VertexElementBits::kMethod.Get(w) == 7) mask |= 1u << VertexElementBits::kUsageIndex.Get(w);
        }
    d.auiWords[72] = (mask & 0xFFFF) << 11;
}

// ---------------------------------------------------------------------------
// Pixel link

namespace {

// The fixed-function pixel program's stage interface: each slot's
// projection flag and coordinate index as the key holds them (the key's
// slots keep the two fields where the interface's slots keep them).
static_assert(VariantSlot::kCoordFlag.uiShift == 0 && VariantSlot::kCoordField.uiShift == 6 &&
              VariantSlot::kCoordField.uiWidth == 3);
static_assert(ShaderInterface::SlotProjected(1) == 1 && ShaderInterface::SlotCoordIndex(7u << 6) == 7);
void TakeStageCoordinates(const ShaderVariantKey& roKey, ShaderInterface* poIf) {
    for (MUINT32 i = 0; i < ShaderInterface::kSlots && i < ShaderVariantKey::kSlots; ++i) {
        const MUINT32 k = roKey.auiSlots[i];
        MUINT32& e = poIf->auiSlots[i];
        e = VariantSlot::kCoordFlag.Put(e, VariantSlot::kCoordFlag.Get(k));
        e = VariantSlot::kCoordField.Put(e, VariantSlot::kCoordField.Get(k));
    }
}

// The components of each texture-coordinate set that the pass's own
// declaration gives, when the pass reads the vertex streams itself: set k is
// the element of usage 5 and index k, its mask one bit per component. A
// stage's sample then declares the coordinates it reads, whatever of its
// texture's channels it uses.
void TakeDeclaredCoordinates(const NotifierB& roDecl, ShaderInterface* poIf) {
    for (MUINT32 i = 0; i < roDecl.uiElementCount; ++i) {
        const MUINT32 w = roDecl.aElements[i].uiPacked;
        const MUINT32 type = VertexElementBits::kType.Get(w), k = VertexElementBits::kUsageIndex.Get(w);
        if (VertexElementBits::kUsage.Get(w) != kUsageTexCoord || k >= 16 || type >= 18) continue;
        poIf->SetCoordMask(k, (1u << kVertexTypeComponents[type]) - 1);
    }
}

}  // namespace

MBOOL PipelineShaderState::LinkPixelProgram(const ShaderVariantKey* poInterface) {
    ProgramDesc desc;
    MUINT32 force = 0;
    BuildPixelDesc(&desc, &force);
    ShaderStore& store = *m_poShaderStore;
    const ShaderCompileHooks& hooks = store.CompileHooks();
    PixelStageGroup& p = m_oPixelRecord;
    PsTranslator30* program = nullptr;
    NotifierC* fresh = nullptr;
    ShaderInterface frontInterface;
    frontInterface.Reset(m_poContextHolder->Level());
    bool ok = true;

    if (p.uiPixelShader != 0) {
        NotifierC* o = m_poPixelEntry;
        if (o == nullptr) return MFALSE;
        const bool key = ShaderVariantKey::Matches(o->oKey, poInterface) != 0;
        const bool deps = ConstantDependencyKey::Matches(o->oConstKey, p.paiInt, p.puiBool) != 0;
        if (!(key && deps && force == 0)) {
            MUINT32 r = kCompileFailed;
            if (m_poContextHolder->Extended()) {
                r = hooks.pfnTokenStream(o->uiTokenBytes, o->puiTokens, poInterface, &desc, &fresh, p.paiInt,
                                         p.puiBool);
            } else if (o->pvBindingInfo == nullptr) {
                PixelFrontEnd front;
                TokenReader reader;
                reader.Init(o->puiTokens, o->uiTokenBytes);
                if (!front.Translate(&p, &reader, &frontInterface, &program) || program == nullptr) {
                    delete program;
                    return MFALSE;
                }
                r = hooks.pfnIrProgram(program, &desc, &fresh, p.paiInt, p.puiBool);
            } else if (key && force == 0) {
                // Only the folded constants differ.
                r = hooks.pfnLinkPrograms != nullptr ? hooks.pfnLinkPrograms(o, &fresh, p.paiInt) : kCompileFailed;
            } else {
                MUINT32 bytes = o->uiTokenBytes;
                r = hooks.pfnSm4Program(o->puiTokens, &bytes, static_cast<Sm4BindingInfo*>(o->pvBindingInfo), &desc,
                                        &fresh, nullptr);
            }
            if (r == kCompileFallback) {
                if (fresh != nullptr) Discard(fresh);
                r = store.CompileFallbackPixelShader(&fresh);
                m_poOwner->uiSubstitutedProgram = 1;
            }
            if (r != kCompileOk || fresh == nullptr || !LinkDerived(fresh, o)) {
                if (fresh != nullptr) Discard(fresh);
                delete program;
                return MFALSE;
            }
            m_poPixelEntry = fresh;
        }
    } else {
        // The fixed-function program adds the specular colour at its end when
        // the pixel state turns the specular colour on (the separate
        // specular colour of the light model, or the colour sum).
        if (PixelBits::kSpecular.Get(p.uiModeBits) != 0) frontInterface.uiFlags |= ShaderInterface::kSpecularAddFlag;
        // Each stage's coordinate index and projection flag come from the
        // stage state the key was built from: a stage whose coordinates are
        // divided by their last one samples at (s / q, t / q, r / q).
        if (poInterface != nullptr) TakeStageCoordinates(*poInterface, &frontInterface);
        if (m_bVertexStage == 0 && m_poVertexDecl != nullptr) TakeDeclaredCoordinates(*m_poVertexDecl, &frontInterface);
        PixelFrontEnd front;
        MUINT32 r = kCompileFailed;
        if (front.Translate(&p, nullptr, &frontInterface, &program) && program != nullptr)
            r = hooks.pfnIrProgram(program, &desc, &fresh, nullptr, nullptr);
        if (r != kCompileOk || fresh == nullptr) {
            if (fresh != nullptr) Discard(fresh);
            delete program;
            return MFALSE;
        }
        m_poPixelEntry = fresh;
    }

    // Complete the object and the stage's programs.
    NotifierC* o = m_poPixelEntry;
    if (o->poSet == nullptr) ok = false;
    if (ok) {
        // The stored key names the programs it holds: their version and the
        // usage words of the set (what creation stores for its own programs).
        o->oKey.uiVersion = o->poSet->m_uiVersion;
        o->poSet->GatherUsage(&o->oKey.uiMaskA, &o->oKey.uiMaskB, 0);
        m_bPixelProgramsRepeat = ProgramsRepeat(*o->poSet) ? 1 : 0;
        // A loop of whole programs runs as its copies, as many as the
        // integer constants the draw loaded say (the pipeline is keyed on
        // them). Past the bound the set keeps its loop and the draw is not
        // made.
        const MUINT32 unrolled = m_bPixelProgramsRepeat != 0 ? m_oPixelPrograms.UnrollRepeats(
                                                                   *o->poSet, p.paiInt, kIntRegisters, kMaxRepeatRuns)
                                                             : 1;
        if (unrolled == 0)
            m_bPixelProgramsRepeat = 0;
        else if (unrolled == 1)
            ok = CopyPrograms(m_oPixelPrograms, *o->poSet);
        else
            ok = false;
    }
    if (ok) {
        const MUINT32 m = m_oPixelPrograms.Merge(&m_poOwner->oGenerator.oProgramSet);
        if (m == 1)
            m_poOwner->uiSubstitutedProgram = 1;
        else if (m != 0)
            ok = false;
        else if (const MUINT32* w = UpdateOptionWord(); w != nullptr && (*w & 3) != 0)
            m_oPixelPrograms.UpdatePrograms(*w);
    }
    const bool first = ok && o->Attach(m_poOwner) != 0;
    if (!first || !m_poOwner->Attach(o)) {
        if (first && o != fresh) o->Detach(m_poOwner);
        // An object made by this link for this pipeline alone goes with it.
        if (o == fresh) {
            m_poPixelEntry = nullptr;
            Discard(fresh);
        }
        delete program;
        return MFALSE;
    }
    delete program;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Vertex link

MBOOL PipelineShaderState::LinkVertexProgram(const ShaderVariantKey* poInterface) {
    ProgramDesc desc;
    BuildVertexDesc(&desc);
    const MUINT32 declMask = desc.auiWords[72] >> 11;
    ShaderStore& store = *m_poShaderStore;
    const ShaderCompileHooks& hooks = store.CompileHooks();
    VertexStageGroup& v = m_oVertexRecord;
    const MUINT32 g = m_poContextHolder->Level();
    const MUINT32 h = v.uiProgram;
    VsTranslator30* program = nullptr;
    NotifierC* fresh = nullptr;
    NotifierC* shader = nullptr;
    bool sm4 = false;

    // The path: a shader object, or the fixed-function program.
    bool shaderPath = false;
    if (m_bVsPassThrough != 0) {
        shaderPath = false;
    } else if (g > 5 || m_poContextHolder->Extended() || g == 5) {
        if (g <= 5 && h == 0) {
            shaderPath = false;
        } else {
            shader = store.FindVertexProgram(h, nullptr);
            if (shader == nullptr) return MFALSE;
            shaderPath = true;
        }
    } else if ((h & 1) != 0) {
        shader = store.FindVertexProgram(h, nullptr);
        shaderPath = shader != nullptr;
    }

    auto mark = [&] {
        if (sm4)
            oDraw.bCpuVertex = 1;
        else
            m_poOwner->uiSubstitutedProgram = 1;
    };

    if (shaderPath) {
        m_poVertexEntry = shader;
        sm4 = shader->pvBindingInfo != nullptr;
        if (shader->uiSubstituted != 0) mark();
        const bool iface = ShaderVariantKey::MatchesVertexTextures(shader->oKey, poInterface) != 0;
        const bool deps = ConstantDependencyKey::Matches(shader->oConstKey, v.paiInt, v.puiBool) != 0;
        if (!(iface && deps && declMask == 0)) {
            MUINT32 r = kCompileFailed;
            if (m_poContextHolder->Extended()) {
                r = hooks.pfnTokenStream(shader->uiTokenBytes, shader->puiTokens, poInterface, &desc, &fresh, v.paiInt,
                                         v.puiBool);
            } else if (!sm4) {
                VertexFrontEnd front;
                TokenReader reader;
                reader.Init(shader->puiTokens, shader->uiTokenBytes);
                if (!front.Translate(nullptr, nullptr, nullptr, &reader, nullptr, &program) || program == nullptr) {
                    delete program;
                    return MFALSE;
                }
                r = hooks.pfnIrProgram(program, &desc, &fresh, v.paiInt, v.puiBool);
            } else if (iface && declMask == 0) {
                r = hooks.pfnLinkPrograms != nullptr ? hooks.pfnLinkPrograms(shader, &fresh, v.paiInt) : kCompileFailed;
            } else {
                MUINT32 bytes = shader->uiTokenBytes;
                r = hooks.pfnSm4Program(shader->puiTokens, &bytes, static_cast<Sm4BindingInfo*>(shader->pvBindingInfo),
                                        &desc, &fresh, nullptr);
            }
            if (r == kCompileFallback) {
                if (fresh != nullptr) Discard(fresh);
                r = store.CompileFallbackVertexShader(&fresh);
                mark();
            }
            if (r != kCompileOk || fresh == nullptr || !LinkDerived(fresh, shader)) {
                if (fresh != nullptr) Discard(fresh);
                delete program;
                return MFALSE;
            }
            m_poVertexEntry = fresh;
        }
    } else {
        // Fixed function: the light outputs sized to the light count first.
        const MUINT32 n = (m_oFixedRecord.uiBits >> 1) & 0x1F;
        LightOutputRecord zero{};
        if (!m_vLightOut.Resize(n, zero)) return MFALSE;
        FillFixedDesc();
        VertexFrontEnd front;
        MUINT32 r = kCompileFailed;
        if (front.Translate(&v, &m_oFixedRecord, m_poVertexDecl, nullptr, &m_oVsFixedDesc, &program) &&
            program != nullptr)
            r = hooks.pfnIrProgram(program, &desc, &fresh, nullptr, nullptr);
        if (r != kCompileOk || fresh == nullptr) {
            if (fresh != nullptr) Discard(fresh);
            delete program;
            return MFALSE;
        }
        m_poVertexEntry = fresh;
        sm4 = false;
    }

    // Complete the stage's programs: the object's, merged with the output programs.
    NotifierC* o = m_poVertexEntry;
    HwProgramSet* outputs = nullptr;
    bool ok = o->poSet != nullptr;
    if (ok) {
        VertexOutputState state = OutputState();
        ok = BuildVertexOutputPrograms(state, m_oTemplates, o->poSet, &outputs) != 0 && outputs != nullptr;
    }
    if (ok) ok = CopyPrograms(m_oVertexPrograms, *o->poSet);
    m_bVertexProgramsRepeat = ok && ProgramsRepeat(*o->poSet) ? 1 : 0;
    // The stage's set is a vertex set whatever compiled it: the merge and
    // the binders tell the stages apart by it.
    if (ok) m_oVertexPrograms.m_ucFlags |= HwProgramSet::kFlagVertexStage;
    if (ok) {
        const MUINT32 m = m_oVertexPrograms.Merge(outputs);
        if (m == 1)
            mark();
        else if (m != 0)
            ok = false;
        else if (const MUINT32* w = UpdateOptionWord(); w != nullptr && (*w & 3) != 0)
            m_oVertexPrograms.UpdatePrograms(*w);
    }
    if (outputs != nullptr) {
        outputs->Release();
        MDelete(outputs);
    }
    const bool first = ok && o->Attach(m_poOwner) != 0;
    if (!first || !m_poOwner->Attach(o)) {
        if (first && o != fresh) o->Detach(m_poOwner);
        if (o == fresh) {
            m_poVertexEntry = nullptr;
            Discard(fresh);
        }
        delete program;
        return MFALSE;
    }
    delete program;
    return MTRUE;
}

namespace {

// The highest usage index of a generic input (usage 15) of a pixel set: the
// clip z and w that a GL fragment program reads for its window depth and
// 1/w, as the GLSL compiler declares them after the program's own
// varyings. False when the set reads none.
bool HighestGenericInput(const HwProgramSet* poSet, MUINT32* puiIndex) {
    constexpr MUINT32 kInputBinding = 1, kUsageGeneric = 15;
    bool bFound = false;
    for (MUINT32 i = 0; poSet != nullptr && i < poSet->m_ucBindingCount && i < HwProgramSet::kMaxBindings; ++i) {
        const HwBinding& b = poSet->m_aBindings[i];
        if (b.m_ucType != kInputBinding || b.m_ucKind != kUsageGeneric || (bFound && b.m_ucSlot <= *puiIndex)) continue;
        *puiIndex = b.m_ucSlot;
        bFound = true;
    }
    return bFound;
}

// Whether a pixel set reads an input of this usage.
bool ReadsInput(const HwProgramSet* poSet, MUINT32 uiUsage) {
    constexpr MUINT32 kInputBinding = 1;
    for (MUINT32 i = 0; poSet != nullptr && i < poSet->m_ucBindingCount && i < HwProgramSet::kMaxBindings; ++i)
        if (poSet->m_aBindings[i].m_ucType == kInputBinding && poSet->m_aBindings[i].m_ucKind == uiUsage) return true;
    return false;
}

}  // namespace

// The fields of the fixed-function description the vertex link writes.
void PipelineShaderState::FillFixedDesc() {
    VsFixedFunctionDesc& d = m_oVsFixedDesc;
    const bool gl = (m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    d.m_uiApi = gl ? VsFixedFunctionDesc::kApiOpenGl : VsFixedFunctionDesc::kApiDirect3D;
    d.m_poPixelState = &m_oPixelRecord;
    d.m_poFogState = m_poOwner->pFog;
    d.m_poRasterState = m_poOwner->pRaster;
    d.m_uiStageCount = m_uiPixelInputCount;
    MUINT32 f = d.m_usFlags & ~(0x70u << 8);
    bool stageOption = false;
    for (MUINT32 i = 0; i < m_uiPixelInputCount && i < m_oPixelRecord.oStages.Size(); ++i)
        if ((m_oPixelRecord.oStages[i].uiTexCoord & 0x77) != 0) stageOption = true;
    if (m_bVertexStage != 0 && m_bVsPassThrough == 0 && m_uiPixelInputCount != 0 && stageOption) f |= 0x10u << 8;
    if (m_oPixelRecord.uiPixelShader == 0 || (m_poPixelEntry != nullptr && m_poPixelEntry->uiVersion <= 0x103))
        f |= 0x20u << 8;
    const MUINT32* w = m_poContextHolder->Config() != nullptr ? m_poContextHolder->Config()->Pointer(44) : nullptr;
    if (w == nullptr || (*w & 2) == 0) f |= 0x40u << 8;
    d.m_usFlags = static_cast<MUINT16>(f);
    d.m_bPretransformed = m_bVsPassThrough;
    d.m_bPositionOffset = m_bVsPassThroughFog;
    // A GL fragment program's generic input has no other writer under the
    // fixed-function stage: its highest is the clip z and w it reads.
    const NotifierC* poPixel = gl && m_bVsPassThrough == 0 && m_oPixelRecord.uiPixelShader != 0
                                   ? m_poShaderStore->FindPixelShader(m_oPixelRecord.uiPixelShader, nullptr)
                                   : nullptr;
    d.m_uiClipDepthIndex = 0;
    d.m_bClipDepthOutput = poPixel != nullptr && HighestGenericInput(poPixel->poSet, &d.m_uiClipDepthIndex) ? 1 : 0;
    // Its fog input is the fog coordinate, not the fixed-function fog factor.
    constexpr MUINT32 kUsageFog = 11;
    d.m_bFogCoordinateOutput = poPixel != nullptr && ReadsInput(poPixel->poSet, kUsageFog) ? 1 : 0;
}

// What the vertex output programs read of this pipeline.
VertexOutputState PipelineShaderState::OutputState() const {
    VertexOutputState s{};
    s.bPassThrough = m_bVsPassThrough;
    s.bShaderInUse = VertexShaderInUse() ? 1 : 0;
    s.ucVertexOptionA = static_cast<MUINT8>(m_oVertexRecord.uiVertexFlags);
    s.ucVertexOptionB = static_cast<MUINT8>(m_oVertexRecord.uiVertexFlags >> 8);
    const MUINT32 raster = m_poOwner->pRaster != nullptr ? m_poOwner->pRaster->uiWord : 0;
    s.ucPointOptionB = static_cast<MUINT8>(raster >> 8);
    s.ucPointMode = static_cast<MUINT8>(raster);
    s.ucPixelOptionA = static_cast<MUINT8>(m_oPixelRecord.uiPixelFlags);
    s.uiVertexGeneration = m_poContextHolder->Level();
    s.bPixelStage = m_bPixelStage;
    s.uiGsFlag = 0;
    s.bVsExtraOutput = m_oProgramTable.m_bVsExtraOutput;
    s.uiCapabilityWord = m_poContextHolder->ConfigWord(38);
    return s;
}

// The post-link option word the capability record's forty-sixth word points at.
const MUINT32* PipelineShaderState::UpdateOptionWord() const {
    RsDeviceConfig* c = m_poContextHolder->Config();
    return c != nullptr ? c->Pointer(45) : nullptr;
}
