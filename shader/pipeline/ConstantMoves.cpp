// The steps of the draw-time update that read bound resources and move
// constant data: the sampler constants of both stages, the resource
// budgets, the vec4 store, the constant-buffer textures, the sign table and
// the auxiliary textures of the pixel stage, and the gathering of every
// program record's constants into the pipeline's constant buffer.
#include <string.h>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/RsDeviceConfig.h"
#include "shader/pipeline/ConstantGather.h"
#include "shader/pipeline/PipelineConstantAreas.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "shader/pipeline/SamplerConstants.h"
#include "shader/program/ProgramObject.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/Sm4BindingInfo.h"

namespace {

// Pixel binding records the update itself fills: the sign table, then the
// two auxiliary textures.
constexpr MUINT32 kSignTableBinding = 28, kAuxBindingA = 29, kAuxBindingB = 30;
// The capability word below which the holder's third vec4 store is of kind 3.
constexpr MUINT32 kStoreLimitWord = RsDeviceConfig::kTextureLimitB;

// The sampler-use mask of a shader-model-4.0 shader: bit u for each unit its
// programs use (units above 31 have no bit).
MUINT32 SamplerUseMask(const Sm4BindingInfo& b) {
    MUINT32 m = 0;
    for (const MUINT32 e : b.m_aUnits)
        if (Sm4BindingInfo::Used(e) != 0 && Sm4BindingInfo::Unit(e) < 32) m |= 1u << Sm4BindingInfo::Unit(e);
    return m;
}

const Sm4BindingInfo* BindingOf(const NotifierC* o) {
    return o != nullptr ? static_cast<const Sm4BindingInfo*>(o->pvBindingInfo) : nullptr;
}

// One binding record as the sampler constants read it: the bound texture's
// extents, the sampler word, the level range (base level, level limit and
// the two level-of-detail offsets) and the tile exponent with its flag byte.
SamplerConstInput InputOf(const SamplerRecord& r, bool bFixedSelector) {
    SamplerConstInput in{};
    RsDrawResource* t = r.poTexture;
    if (t != nullptr) {
        in.bTexture = true;
        in.uiWidth = t->GetWidth();
        in.uiHeight = t->GetHeight();
        in.uiDepth = t->GetDepth();
        in.uiLevels = t->GetLevelCount();
        in.uiArraySize = t->GetArraySize();
        in.uiDimension = t->GetDimensionKind();
        in.bBuffer = t->IsBufferType() != 0;
    }
    in.uiSamplerWord = r.uiPacked;
    in.uiBaseLevel = r.uiMaxMipLevel;
    in.uiLevelLimit = r.uiParam5;
    in.fLodLo = r.fParam6;
    in.fLodHi = r.fParam7;
    in.ucTileExponent = r.ucSmallA;
    in.ucFlags = static_cast<MUINT8>(SamplerBits::kFlagByte.Get(r.uiLastWord));
    in.bFixedSelector = bFixedSelector;
    return in;
}

template <MUINT32 N>
void SamplerConstantsOf(const SamplerRecord& r, bool bFixed, Vec4f (&a)[PipelineShaderState::kSamplerConstKinds][N],
                        MUINT32 i) {
    ComputeSamplerConstants(InputOf(r, bFixed), &a[0][i], &a[1][i], &a[2][i], &a[3][i], &a[4][i]);
}

// A locked constant-buffer texture: its rows, pitch and row count; unlocks
// on every path.
class LockedRows {
public:
    explicit LockedRows(RsDrawResource* t) : m_t(t) {
        if (t == nullptr) return;
        if (t->Lock(&m_lock) == 0) return;
        m_locked = true;
        m_rows = t->GetHeight() != 0 ? t->GetHeight() : 1;
    }
    ~LockedRows() {
        if (m_locked) m_t->Unlock();
    }
    LockedRows(const LockedRows&) = delete;
    LockedRows& operator=(const LockedRows&) = delete;
    MUINT8* Data() const { return m_locked ? static_cast<MUINT8*>(m_lock.pvData) : nullptr; }
    MUINT32 Pitch() const { return m_lock.uiPitch; }
    MUINT32 Rows() const { return m_rows; }
    // Copies n vectors into row 0, cut to the row.
    void CopyRow0(const Vec4f* src, MUINT32 n) const {
        const MUINT32 room = Pitch() / constants::kVectorBytes;
        if (src == nullptr || Data() == nullptr) return;
        memcpy(Data(), src, size_t{n < room ? n : room} * constants::kVectorBytes);
    }

private:
    RsDrawResource* m_t;
    RsDrawLock m_lock{0, 0, 0, nullptr, 0};
    bool m_locked = false;
    MUINT32 m_rows = 0;
};

// The windows of a stage's constant array as whole buffers: as many as the
// array holds (15 on the newer devices, none before).
MUINT32 WindowCount(const RsContextHolder& h, MUINT32 bVertex) {
    const MUINT32 n = StageConstantVectors(&h, bVertex) / constants::kRowVectors;
    return n < constants::kBuffers ? n : constants::kBuffers;
}

// A count of the plain constant array's vectors, cut to what the array holds.
MUINT32 Vectors(const RsContextHolder& h, MUINT32 bVertex, MUINT32 n) {
    const MUINT32 held = StageConstantVectors(&h, bVertex);
    return n < held ? n : held;
}

// A shader-model-4.0 shader's buffers into the texture's rows: only the
// windows the stage's array holds are read; the others' rows are cleared as
// unused.
void UploadShaderBuffers(const LockedRows& rows, const Vec4f* windows, MUINT32 windowCount, const Sm4BindingInfo& b,
                         MUINT32* sizes) {
    MUINT32 mask = 0;
    for (MUINT32 i = 0; i < constants::kBuffers && i < windowCount; ++i)
        if (b.m_auiConstantBufferSize[i] != 0) mask |= 1u << i;
    constants::UploadBufferRows(rows.Data(), rows.Pitch(), rows.Rows(), reinterpret_cast<const MUINT8*>(windows), mask,
                                b.m_auiConstantBufferSize, sizes);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sampler constants

MBOOL PipelineShaderState::UpdatePixelSamplerConstants() {
    MUINT32 m = m_oPixelRecord.uiActiveSamplers;
    if (m_oPixelRecord.uiPixelShader != 0 && m_poShaderStore != nullptr)
        if (const Sm4BindingInfo* b =
                BindingOf(m_poShaderStore->FindPixelShader(m_oPixelRecord.uiPixelShader, nullptr)))
            m |= SamplerUseMask(*b);
    m &= (1u << kPixelSamplers) - 1;  // records 28 to 31 are the update's own
    const bool fixed = m_oPixelRecord.uiExtendedFlag != 0;
    const RecordArray<SamplerRecord>& r = m_oPixelRecord.oSamplers;
    for (MUINT32 i = 0; m >> i != 0; ++i)
        if ((m >> i) & 1 && i < r.Size()) SamplerConstantsOf(r[i], fixed, m_aoPsSamplerConst, i);
    return MTRUE;
}

MBOOL PipelineShaderState::UpdateVertexSamplerConstants() {
    MUINT32 m = m_oVertexRecord.auiUsedMask[1];
    if (m_bVsPassThrough == 0 && m_poShaderStore != nullptr && m_poContextHolder != nullptr && VertexShaderInUse())
        if (const Sm4BindingInfo* b = BindingOf(m_poShaderStore->FindVertexProgram(m_oVertexRecord.uiProgram, nullptr)))
            m |= SamplerUseMask(*b);
    const bool fixed = m_oPixelRecord.uiExtendedFlag != 0;
    const RecordArray<SamplerRecord>& r = m_oVertexRecord.oSamplers;
    for (MUINT32 i = 0; i < kVertexSamplers && (m & 0xFFFFu) >> i != 0; ++i)
        if ((m >> i) & 1 && i < r.Size()) SamplerConstantsOf(r[i], fixed, m_aoVsSamplerConst, i);
    // Bit 16 is the blend-index stream's; the vertex stage has no sampler above.
    return (m >> 17) == 0 ? MTRUE : MFALSE;
}

// ---------------------------------------------------------------------------
// Budgets and the vec4 store

MBOOL PipelineShaderState::UpdateResourceBudgets() {
    RsDrawResource* first = m_oPixelRecord.oSlot1.poValue;
    RsDrawResource* second = m_oPixelRecord.oSlot2.poValue;
    if (first == nullptr || second == nullptr) return MFALSE;
    const MUINT32 units = first->GetSizeUnits();
    const MUINT32 q = units != 0 ? first->GetSize() / units : 0;
    // The program sets carry no per-set figure here: a zero figure gives a
    // zero budget.
    const MUINT32 fp = 0, fv = 0;
    constants::ComputeBudgets(q, second->GetSize(), fp, fv, &m_oProgramTable.auiWords[1]);
    m_oProgramTable.uiFlags |= 1u << 1;
    return MTRUE;
}

MBOOL PipelineShaderState::SelectVec4Store() {
    if (RsDrawResource* own = m_oPixelRecord.oSlot3.poValue) {
        m_poSelectedResource = own;
        m_uiSelectedKind = 1;
        return MTRUE;
    }
    RsContextHolder* h = m_poContextHolder;
    if (h == nullptr) return MFALSE;
    // The two stores made on demand, kept by the holder.
    const auto cached = [h](MUINT32 slot, MUINT32 pool) {
        RsDrawResource* s = h->InternalResource(slot);
        if (s != nullptr || h->Device() == nullptr) return s;
        s = h->Device()->CreateVec4Store(h->ConfigWord(RsDeviceConfig::kVertexStoreSize), pool);
        if (s != nullptr && !h->KeepResource(slot, s)) {
            RsDrawResource::Drop(s);
            s = nullptr;
        }
        return s;
    };
    RsDrawResource* store;
    MUINT32 kind;
    if ((m_poGsEmulator != nullptr && m_poGsEmulator->HasShader()) || m_uiPixelModeFlag != 0) {
        store = cached(RsContextHolder::kSpareA, 2);
        kind = 2;
    } else if ((m_oPixelRecord.uiPixelFlags >> 6) & 1) {
        store = cached(RsContextHolder::kSpareB, 3);
        kind = 4;
    } else {
        store = h->InternalResource(RsContextHolder::kVec4Store);
        kind = h->ConfigWord(kStoreLimitWord) < 0xFFFFFFFFu ? 3 : 4;
    }
    if (store == nullptr) {
        m_uiSelectedKind = 0;
        return MFALSE;
    }
    m_poSelectedResource = store;
    m_uiSelectedKind = kind;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Constant-buffer textures

void PipelineShaderState::UploadPixelConstantBuffers() {
    const LockedRows rows(m_oProgramTable.m_poPsConstTexture);
    if (rows.Data() == nullptr || m_poContextHolder == nullptr) return;
    if ((m_oVertexRecord.uiVertexFlags & 0x80) != 0) {
        rows.CopyRow0(m_oPixelRecord.pConstants, Vectors(*m_poContextHolder, 0, m_oPixelPrograms.m_uiHeaderWord));
        return;
    }
    const Sm4BindingInfo* b = m_poShaderStore != nullptr
                                  ? BindingOf(m_poShaderStore->FindPixelShader(m_oPixelRecord.uiPixelShader, nullptr))
                                  : nullptr;
    if (b == nullptr || m_oPixelRecord.pConstants == nullptr) return;
    UploadShaderBuffers(rows, m_oPixelRecord.pConstants, WindowCount(*m_poContextHolder, 0), *b, m_auiPsCbSize);
}

void PipelineShaderState::UploadVertexConstantBuffers() {
    const LockedRows rows(m_oProgramTable.m_poVsConstTexture);
    if (rows.Data() == nullptr || m_poContextHolder == nullptr) return;
    if (m_bVsPassThrough != 0 || !VertexShaderInUse()) {
        // Groups of 28 floats, as many as fit the texture's first row.
        const MUINT32 room = rows.Pitch() / (28 * sizeof(float));
        MUINT32 n = m_vWorldView.Size() < m_vWorldViewInvT.Size() ? m_vWorldView.Size() : m_vWorldViewInvT.Size();
        if (n > room) n = room;
        constants::WriteBlendMatrices(m_vWorldView.begin(), m_vWorldViewInvT.begin(), n,
                                      reinterpret_cast<float*>(rows.Data()));
        return;
    }
    if ((m_oVertexRecord.uiVertexFlags & 0x80) != 0) {
        rows.CopyRow0(m_oVertexRecord.pConstants, Vectors(*m_poContextHolder, 1, m_oVertexPrograms.m_uiHeaderWord));
        return;
    }
    if (m_poContextHolder->Level() <= 5) {
        rows.CopyRow0(m_oVertexRecord.pConstants, Vectors(*m_poContextHolder, 1, 256));
        return;
    }
    const Sm4BindingInfo* b = m_poShaderStore != nullptr
                                  ? BindingOf(m_poShaderStore->FindVertexProgram(m_oVertexRecord.uiProgram, nullptr))
                                  : nullptr;
    if (b == nullptr || m_oVertexRecord.pConstants == nullptr) return;
    UploadShaderBuffers(rows, m_oVertexRecord.pConstants, WindowCount(*m_poContextHolder, 1), *b, m_auiVsCbSize);
}

// ---------------------------------------------------------------------------
// Sign table and auxiliary textures

MBOOL PipelineShaderState::UploadSignTable() {
    float* table = static_cast<float*>(g_poAllocator->Alloc(constants::kSignEntries * sizeof(float)));
    if (table == nullptr) return MFALSE;
    constants::BuildSignTable(m_oPixelRecord.auiStipple, table);
    MBOOL ok = MTRUE;
    if (RsDrawResource* t = m_oPixelRecord.oStipple.poValue) {
        RsContext* c = m_poContextHolder != nullptr ? m_poContextHolder->Context() : nullptr;
        ok = c != nullptr && c->FillDefaultTexture(table) ? MTRUE : MFALSE;
        if (ok) {
            RecordArray<SamplerRecord>& r = m_oPixelRecord.oSamplers;
            if (r.Size() > kSignTableBinding) r[kSignTableBinding].poTexture = t;
            m_oPixelRecord.auiFlagWords[5] |= 1u << 8;
        }
    }
    g_poAllocator->Free(table);
    return ok;
}

void PipelineShaderState::BindAuxiliaryTextures() {
    RsDrawResource* a = m_oPixelRecord.apSlotPair[0];
    RsDrawResource* b = m_oPixelRecord.apSlotPair[1];
    RecordArray<SamplerRecord>& r = m_oPixelRecord.oSamplers;
    if (a == nullptr || b == nullptr || r.Size() <= kAuxBindingB) return;
    r[kAuxBindingA].poTexture = a;
    r[kAuxBindingB].poTexture = b;
}

// ---------------------------------------------------------------------------
// The gather

MBOOL PipelineShaderState::GatherProgramConstants() {
    const MUINT32 n = m_oProgramTable.m_poProgramRecords != nullptr ? m_oProgramTable.m_uiRecordCount : 0;
    if (n == 0) return MTRUE;  // nothing to gather, nothing to map
    RsDrawResource* buffer = m_oProgramTable.m_poConstantBuffer;
    if (buffer == nullptr) return MFALSE;
    const MUINT32 bytes = buffer->GetSize();
    // A plain lock, as the instruction upload's: the mapping ends at the
    // unlock and the CPU window is not held between draws.
    RsDrawLock lock{0, 0, bytes, nullptr, 0};
    if (buffer->Lock(&lock) == 0) return MFALSE;
    SurfaceAddress base = kDefaultSurfaceAddress;
    if (lock.pvData == nullptr || !buffer->GetAddress(0, &base)) {
        buffer->Unlock();
        return MFALSE;
    }
    MUINT32 o = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        ProgramStatePart& part = m_oProgramTable.m_poProgramRecords[i];
        HwStateGroup4& g = part.oProgram;
        constants::GatherEntry entries[HwStateGroup4::kMaxVectorConstants];
        constants::GatherPacked packed[HwStateGroup4::kMaxScalarConstants];
        const MUINT32 ec = g.uiVectorConstantCount < HwStateGroup4::kMaxVectorConstants
                               ? g.uiVectorConstantCount
                               : HwStateGroup4::kMaxVectorConstants;
        const MUINT32 pc = g.uiScalarConstantCount < HwStateGroup4::kMaxScalarConstants
                               ? g.uiScalarConstantCount
                               : HwStateGroup4::kMaxScalarConstants;
        for (MUINT32 k = 0; k < ec; ++k) entries[k] = {g.aVectorConstant[k].usHeader, g.aVectorConstant[k].pfValues};
        for (MUINT32 k = 0; k < pc; ++k)
            packed[k] = {static_cast<MUINT32>(g.aScalarConstant[k].usHeader >> 1), g.aScalarConstant[k].puiValue};
        constants::GatherRecord r{entries, ec, packed, pc, {}, {}};
        o = constants::GatherRecordAt(&r, o, i + 1 == n, static_cast<MUINT8*>(lock.pvData), bytes, base);
        g.oReg8DSurface = r.oEntryList;
        g.oReg8ESurface = r.oPackedList;
        // The record's constants are in place: the state emission sends
        // their addresses; the binder's request is met.
        g.uiDirty |= Group4Blocks::Flag(Group4Blocks::kConstants);
        g.uiChanged |= Group4Blocks::Flag(Group4Blocks::kConstants);
        g.uiInUse |= g.uiChanged;
        part.auiDirty[0] &= ~(1u << 2);
    }
    buffer->Unlock();
    return MTRUE;
}
