// The result of a compile as the shader store takes it: its size, and the
// program set written from it (flags, version, binding records, the
// sub-programs with their data, the literal-constant table).
#include "shader/codegen/CodeGenContext.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/program/ShaderVariantKey.h"

namespace {

// The real sizes of the store's set header and program record: the store
// lays out the same records (NewProgramObject).
constexpr MUINT32 kOutputSetBytes = sizeof(HwProgramSet);
constexpr MUINT32 kOutputRecordBytes = sizeof(HwProgram);

}  // namespace

// An upper layer can use the sum as a buffer size: one set header, then for every sub-program one
// record plus the data that GetBlockSize(1) reports. A null entry still counts its record but no
// data.
MUINT32 CodeGenContext::GetOutputSize() const {
    MUINT32 size = kOutputSetBytes;
    for (const HwProgram* p : m_vSubPrograms) size += kOutputRecordBytes + (p != nullptr ? p->GetBlockSize(1) : 0);
    return size;
}

// Lends the vector's own array and copies nothing, so the list holds only while m_vSubPrograms
// stays unchanged. A vector that has no storage reports 0 programs.
MUINT32 CodeGenContext::GetSubPrograms(HwProgram* const** pppList) const {
    if (pppList != nullptr) *pppList = m_vSubPrograms.begin();
    return m_vSubPrograms.Capacity() != 0 ? m_vSubPrograms.Size() : 0;
}

// Each program goes in at index m_usCount, and its copy is then looked up at m_usCount - 1, so the
// code relies on AddProgram raising the count by one when it succeeds. The first failure ends the
// loop and leaves the earlier programs in the set.
MUINT32 CodeGenContext::AppendSubPrograms(HwProgramSet* pSet, MUINT8** ppCursor) {
    for (const HwProgram* p : m_vSubPrograms) {
        const MUINT32 r = pSet->AddProgram(pSet->m_usCount, p, ppCursor);
        if (r != kCodeGenSuccess) return r;
        // The link data goes with the copy, in a buffer of its own.
        HwProgram& q = pSet->m_pPrograms[pSet->m_usCount - 1];
        g_poAllocator->Free(q.m_pSideList);
        // Cleared before the capacity test and the allocation, so neither the early continue nor a
        // failure leaves the freed pointer in the record.
        q.m_pSideList = nullptr;
        q.m_usSideListCapacity = p->m_usSideListCapacity;
        q.m_usSideListCount = p->m_usSideListCount;
        q.m_ucSideListFlag = p->m_ucSideListFlag;
        q.m_usReserved = p->m_usReserved;
        if (q.m_usSideListCapacity == 0) continue;
        q.m_pSideList = static_cast<HwSideEntry*>(g_poAllocator->Alloc(q.m_usSideListCapacity * sizeof(HwSideEntry)));
        if (q.m_pSideList == nullptr) {
            // With no buffer the counts must go to 0 too, or the record would describe entries
            // behind a null pointer.
            q.m_usSideListCapacity = q.m_usSideListCount = q.m_usReserved = 0;
            q.m_ucSideListFlag = 0;
            return kCodeGenFailure;
        }
        // The smaller of count and capacity bounds the copy, because the new buffer has room for
        // exactly the capacity.
        const MUINT32 n =
            p->m_usSideListCount < p->m_usSideListCapacity ? p->m_usSideListCount : p->m_usSideListCapacity;
        for (MUINT32 i = 0; i < n && p->m_pSideList != nullptr; ++i) q.m_pSideList[i] = p->m_pSideList[i];
    }
    return kCodeGenSuccess;
}

namespace {

// Raw memory for n entries with no constructor run, or null on failure. The caller fills the
// entries before a count covers them.
template <class T>
T* AllocEntries(MUINT32 n) {
    return static_cast<T*>(g_poAllocator->Alloc(n * sizeof(T)));
}

}  // namespace

MBOOL CodeGenContext::BuildConstantTable(ProgramLinkTables** ppSlot) {
    ProgramLinkTables* t = g_poAllocator != nullptr
                               ? static_cast<ProgramLinkTables*>(g_poAllocator->Alloc(sizeof(ProgramLinkTables)))
                               : nullptr;
    *ppSlot = t;
    // The slot already holds the table here, so on any later MFALSE Serialize can release the
    // half-built table through it. That is also why Clear runs before the first array is
    // allocated.
    if (t == nullptr) return MFALSE;
    t->Clear();
    if (const MUINT32 n = m_vConstants.Size(); n != 0) {
        if ((t->pFloats = AllocEntries<LinkFloatConstant>(n)) == nullptr) return MFALSE;
        // Set only once the array exists, so the count never speaks for a null array.
        t->uiFloatCount = n;
        for (MUINT32 i = 0; i < n; ++i) {
            const CgConstRecord& c = m_vConstants[i];
            t->pFloats[i] = {c.m_uiRegister, {c.m_auiValues[0], c.m_auiValues[1], c.m_auiValues[2], c.m_auiValues[3]}};
        }
    }
    // Only the constants the program defines itself: the caller's own are
    // not the program's to carry.
    if (const MUINT32 n = m_uiDefinedVectorConsts; n != 0) {
        if ((t->pInts = AllocEntries<LinkIntConstant>(n)) == nullptr) return MFALSE;
        MUINT32 k = 0;
        for (const CgVectorConst& v : m_vVectorConsts)
            if (v.m_uiSupplied == 0 && k < n)
                t->pInts[k++] = {v.m_uiRegister, {v.m_aiValues[0], v.m_aiValues[1], v.m_aiValues[2], v.m_aiValues[3]}};
        // The count is what was written, not n: if n is 3 and two records have m_uiSupplied 0, it
        // is 2. The test k < n stops the opposite mismatch from writing past the array.
        t->uiIntCount = k;
    }
    if (const MUINT32 n = m_uiDefinedScalarConsts; n != 0) {
        if ((t->pBools = AllocEntries<LinkBoolConstant>(n)) == nullptr) return MFALSE;
        MUINT32 k = 0;
        for (const CgScalarConst& s : m_vScalarConsts)
            if (s.m_uiSupplied == 0 && k < n) t->pBools[k++] = {s.m_uiRegister, s.m_uiValue};
        t->uiBoolCount = k;
    }
    // The loops whose counts the draw computes from a uniform, by the
    // integer registers of their two counts.
    if (const MUINT32 n = m_vLoopBounds.Size(); n != 0) {
        if ((t->pLoopBounds = AllocEntries<LinkLoopBound>(n)) == nullptr) return MFALSE;
        for (const CgLoopBound& b : m_vLoopBounds) {
            // Both counts are indices into m_vVectorConsts, turned into register numbers below. An
            // index outside the vector fails the whole table.
            if (b.m_uiOuter >= m_vVectorConsts.Size() || b.m_uiInner >= m_vVectorConsts.Size()) return MFALSE;
            t->pLoopBounds[t->uiLoopBoundCount++] = {m_vVectorConsts[b.m_uiOuter].m_uiRegister,
                                                     m_vVectorConsts[b.m_uiInner].m_uiRegister,
                                                     b.m_uiUniform,
                                                     b.m_uiComponent,
                                                     b.m_iStart,
                                                     b.m_iStep,
                                                     b.m_uiCompare,
                                                     b.m_iScale,
                                                     b.m_iDivisor,
                                                     b.m_iAdded};
        }
    }
    return MTRUE;
}

// The steps run in order and each needs the success of the one before. On failure only the
// constant table is undone here; whatever already went into the set stays there.
MUINT32 CodeGenContext::Serialize(HwProgramSet* pSet, ProgramLinkTables** ppSlot, MUINT8** ppCursor) {
    *ppSlot = nullptr;
    MUINT32 r = pSet != nullptr ? SerializeHeader(pSet) : kCodeGenFailure;
    if (r == kCodeGenSuccess) r = AppendSubPrograms(pSet, ppCursor);
    if (r == kCodeGenSuccess && (!BuildConstantTable(ppSlot) || !pSet->CheckPrograms())) r = kCodeGenFailure;
    if (r != kCodeGenSuccess && *ppSlot != nullptr) {
        (*ppSlot)->Release();
        g_poAllocator->Free(*ppSlot);
        *ppSlot = nullptr;
    }
    return r;
}

MUINT32 CodeGenContext::SerializeHeader(HwProgramSet* pSet) const {
    // Mask 0xC4 keeps bits 2, 6 and 7; the others are rewritten. Kind 1, reader flag 0 and
    // translator flags 1, 0, 1 give 0x01 | 0x08 | 0x20 = 0x29, so old flags of 0x84 end as 0xAD.
    MUINT8 flags = static_cast<MUINT8>(pSet->m_ucFlags & 0xC4);
    flags |= static_cast<MUINT8>(m_iProgramKind & 1);
    flags |= static_cast<MUINT8>((m_uiReaderFlags & 1) << 1);
    for (MUINT32 k = 0; k < 3; ++k) flags |= static_cast<MUINT8>((m_auiTranslatorFlags[k] & 1) << (3 + k));
    pSet->m_ucFlags = flags;
    pSet->m_uiVersion = m_uiVersion;
    struct List {
        const CgVector<CgDeclRecord>* decls;
        MUINT32 type;
    };
    for (const List& l : {List{&m_vType1Decls, 1}, List{&m_vType6Decls, 6}, List{&m_vType10Decls, 10}})
        for (const CgDeclRecord& d : *l.decls) {
            // Set just for type 1 registers from 0x2000 up.
            const MUINT32 flag = l.type == 1 && d.m_uiRegister > 0x1FFF ? 1 : 0;
            // The three fields are bits 2-5, 9-13 and 14-18 of the word: 0x8604 gives 1, 3 and 2.
            if (pSet->InsertBinding(l.type, d.m_uiRegister, (d.m_uiFields >> 2) & 0xF, (d.m_uiFields >> 9) & 0x1F,
                                    (d.m_uiFields >> 14) & 0x1F, flag, 0xFFFFFFFF) == 0)
                return kCodeGenFailure;
        }
    pSet->m_uiHeaderWord = m_vConstDecls.Size();
    return kCodeGenSuccess;
}
