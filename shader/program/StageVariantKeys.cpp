/*
 * Turns the state of a pixel or vertex stage group into a ShaderVariantKey and tests a program
 * object against it. Each builder gathers the group's fields and sampler records into a
 * VariantKeyState on the stack, resets the key with the hardware level, then lets the key encode
 * that state. The match functions build a fresh key this way for every test and compare the folded
 * constants last.
 */
#include "shader/program/StageVariantKeys.h"

#include "WDDM/Interface/RsStateGroups.h"

namespace {

// The key's view of a stage's sampler records: the two flag bytes of the
// record's last word and the bound texture's kind, descriptor and code.
MUINT32 FillSamplers(const RecordArray<SamplerRecord>& a, VariantSamplerState* s) {
    // Records past the 32 slots of a key are ignored.
    const MUINT32 n = a.Size() < ShaderVariantKey::kSlots ? a.Size() : ShaderVariantKey::kSlots;
    for (MUINT32 i = 0; i < n; ++i) {
        const SamplerRecord& r = a[i];
        // The callers' arrays start uninitialised, so clearing here is what makes an unbound slot
        // read as bBound 0 with zero kind, format and code.
        s[i] = VariantSamplerState{};
        // A last word of 0x0445 gives ucFlags1 0x45 (anisotropy 5, unit mode 1) and ucFlags2 0x04
        // (unit bit 2).
        s[i].ucFlags1 = static_cast<MUINT8>(r.uiLastWord);
        s[i].ucFlags2 = static_cast<MUINT8>(r.uiLastWord >> 8);
        if (RsDrawResource* t = r.poTexture) {
            const MUINT8* d = t->GetSamplingDescriptor();
            s[i].bBound = 1;
            s[i].uiKind = t->GetTextureKind();
            s[i].uiFormatWord =
                d != nullptr ? MUINT32(d[0]) | MUINT32(d[1]) << 8 | MUINT32(d[2]) << 16 | MUINT32(d[3]) << 24 : 0;
            s[i].uiSamplerCode = t->GetCountValue();
        }
    }
    // Entries from n on stay unwritten, so readers must stop at this count.
    return n;
}

}  // namespace

MBOOL BuildPixelVariantKey(const PixelStageGroup& g, ShaderVariantKey* k) {
    VariantSamplerState samplers[ShaderVariantKey::kSlots];
    MUINT8 stages[ShaderVariantKey::kSlots] = {};
    const MUINT32 nStages = g.oStages.Size() < ShaderVariantKey::kSlots ? g.oStages.Size() : ShaderVariantKey::kSlots;
    for (MUINT32 i = 0; i < nStages; ++i) stages[i] = static_cast<MUINT8>(g.oStages[i].uiTexCoord & 0xFF);
    VariantKeyState st{};
    st.uiProfile = g.uiHardwareLevel;
    st.ucFlags = static_cast<MUINT8>(g.uiModeBits & 7);
    st.aucModes[0] = g.aucModeBytes[0];
    st.aucModes[1] = g.aucModeBytes[1];
    st.uiFormatOptions = g.uiSamplerCapability;
    st.pucStageFlags = stages;
    st.uiStageCount = nStages;
    st.pSamplers = samplers;
    st.uiSamplerCount = FillSamplers(g.oSamplers, samplers);
    st.ullCoordFields = g.ullTexCoordIndex;
    k->Reset(g.uiHardwareLevel);
    return k->Build(&st);
}

MBOOL BuildVertexVariantKey(const VertexStageGroup& g, ShaderVariantKey* k) {
    VariantSamplerState samplers[ShaderVariantKey::kSlots];
    // Zeroed state leaves pucStageFlags null and the stage count 0, as this path has no stage
    // records.
    VariantKeyState st{};
    st.uiProfile = g.uiHardwareLevel;
    st.uiFormatOptions = g.uiSamplerCapability;
    st.pSamplers = samplers;
    st.uiSamplerCount = FillSamplers(g.oSamplers, samplers);
    k->Reset(g.uiHardwareLevel);
    return k->BuildVertexTextures(&st);
}

namespace {
// The object's key against a key built from the group, and its folded
// constants against the group's integer and boolean constants.
template <class Group>
MBOOL ProgramMatches(const NotifierC& o, const Group& g, MBOOL (*build)(const Group&, ShaderVariantKey*),
                     MBOOL (*match)(const ShaderVariantKey&, const ShaderVariantKey*)) {
    ShaderVariantKey k;
    // The order matters: k holds nothing until build has reset it, and a failed build counts as no
    // match.
    return build(g, &k) && match(o.oKey, &k) && ConstantDependencyKey::Matches(o.oConstKey, g.paiInt, g.puiBool)
               ? MTRUE
               : MFALSE;
}
}  // namespace

MBOOL PixelProgramMatches(const NotifierC& o, const PixelStageGroup& g) {
    return ProgramMatches(o, g, &BuildPixelVariantKey, &ShaderVariantKey::Matches);
}

MBOOL VertexProgramMatches(const NotifierC& o, const VertexStageGroup& g) {
    return ProgramMatches(o, g, &BuildVertexVariantKey, &ShaderVariantKey::MatchesVertexTextures);
}
