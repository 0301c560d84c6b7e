// The program object: creation, storage, words and interface records.
#include "shader/hw/HwProgram.h"

#include <bit>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"

namespace {

// Bytes of a constant area of n entries; the words that follow stay 8-byte
// aligned.
constexpr MUINT32 ConstAreaBytes(MUINT32 n) { return (4 * n + 7) & ~7u; }
static_assert(ConstAreaBytes(kHwOwnedConstants) == 256);

template <class T, size_t N>
void CopyRecords(T (&dst)[N], const T (&src)[N], MUINT32 n) {
    if (n > N) n = N;
    for (MUINT32 i = 0; i < n; ++i) dst[i] = src[i];
}

// A record list with its count.
template <class T, size_t N>
void CopyList(MUINT8& dstCount, T (&dst)[N], MUINT8 srcCount, const T (&src)[N]) {
    dstCount = srcCount;
    CopyRecords(dst, src, srcCount);
}

bool IsConflict(MUINT64 mask, MUINT32 r) { return (mask & HwBit(r)) != 0; }

// Appends a declaration while the list has room and the eight interface
// slots, in which a pair counts twice, have one left.
template <size_t N>
bool AppendDecl(HwLinkDecl (&list)[N], MUINT8& count, MUINT32 pairs, MUINT32 reg, MUINT32 value, MUINT32 kind) {
    if (count >= N || count + 2u * pairs > HwProgram::kInterfaceSlots - 1) return false;
    list[count++] = {static_cast<MUINT16>(value), static_cast<MUINT8>(reg & 0x3F), 0,
                     static_cast<MUINT16>(kind & 0x1FF)};
    return true;
}

}  // namespace

MBOOL AllocateLowestFree(MUINT64* pullMask, MUINT32* puiReg) {
    const MUINT32 r = static_cast<MUINT32>(std::countr_one(*pullMask));
    *puiReg = r;
    if (r > kHwRegisterLimit) return MFALSE;
    *pullMask |= HwBit(r);
    return MTRUE;
}

// ---- creation and storage

void HwProgram::ClearRecord() { MemFill(this, 0, sizeof *this); }

void HwProgram::Init() {
    ClearRecord();
    void* block = g_poAllocator != nullptr ? g_poAllocator->Alloc(kHwOwnedBlockBytes) : nullptr;
    if (block == nullptr) return;
    m_uiWordCapacity = kHwOwnedWords;
    m_ucConstLimit = kHwOwnedConstants;
    m_puiBlock = static_cast<MUINT32*>(block);
    m_pWords = reinterpret_cast<HwInstructionWord*>(static_cast<MUINT8*>(block) + ConstAreaBytes(kHwOwnedConstants));
}

void HwProgram::InitAt(MUINT8** ppCursor, MUINT32 uiWordCapacity, MUINT32 uiConstLimit) {
    ClearRecord();
    if (uiConstLimit > kHwOwnedConstants) uiConstLimit = kHwOwnedConstants;
    MUINT8* block = *ppCursor;
    m_uiWordCapacity = uiWordCapacity;
    m_ucConstLimit = static_cast<MUINT8>(uiConstLimit);
    m_puiBlock = reinterpret_cast<MUINT32*>(block);
    m_pWords = reinterpret_cast<HwInstructionWord*>(block + ConstAreaBytes(uiConstLimit));
    m_pBorrowedBlock = block;
    *ppCursor = block + ConstAreaBytes(uiConstLimit) + 8 * static_cast<size_t>(uiWordCapacity);
}

HwProgram* HwProgram::Create() {
    if (g_poAllocator == nullptr) return nullptr;
    auto* p = static_cast<HwProgram*>(g_poAllocator->Alloc(sizeof(HwProgram)));
    if (p == nullptr) return nullptr;
    p->Init();
    if (p->m_puiBlock == nullptr || p->m_pWords == nullptr) {
        Destroy(p);
        return nullptr;
    }
    return p;
}

void HwProgram::Destroy(HwProgram* p) {
    if (p == nullptr) return;
    p->Release();
    g_poAllocator->Free(p);
}

void HwProgram::Release() {
    if (g_poAllocator != nullptr) {
        if (m_pBorrowedBlock == nullptr) g_poAllocator->Free(m_puiBlock);
        g_poAllocator->Free(m_pSideList);
    }
    m_puiBlock = nullptr;
    m_pWords = nullptr;
    m_pSideList = nullptr;
    m_usSideListCapacity = m_usSideListCount = 0;
    // Nothing can be written into a released program.
    m_uiWordCapacity = 0;
    m_ucConstLimit = 0;
}

MBOOL HwProgram::CopyFrom(const HwProgram& src) {
    if (&src == this) return MTRUE;
    if (src.m_uiWordCount > m_uiWordCapacity || src.m_ucConstEntryCount > m_ucConstLimit) return MFALSE;
    if ((src.m_uiWordCount != 0 && (m_pWords == nullptr || src.m_pWords == nullptr)) ||
        (src.m_ucConstEntryCount != 0 && (m_puiBlock == nullptr || src.m_puiBlock == nullptr)))
        return MFALSE;
    m_ullTempMask = src.m_ullTempMask;
    m_ullInputMask = src.m_ullInputMask;
    m_ullUnitMask = src.m_ullUnitMask;
    m_ullConstMask = src.m_ullConstMask;
    m_ullSpecialMask = src.m_ullSpecialMask;
    m_usSlotMask = src.m_usSlotMask;
    m_ullOutputMask = src.m_ullOutputMask;
    CopyRecords(m_aInputLinks, src.m_aInputLinks, kHwRegisterLimit + 1);
    CopyRecords(m_auiConstValues, src.m_auiConstValues, kHwOwnedConstants);
    CopyList(m_ucPairedCount, m_aPaired, src.m_ucPairedCount, src.m_aPaired);
    CopyList(m_ucInputDeclCount, m_aInputDecls, src.m_ucInputDeclCount, src.m_aInputDecls);
    CopyList(m_ucExtraCount, m_aExtra, src.m_ucExtraCount, src.m_aExtra);
    CopyList(m_ucUnitCount, m_aUnits, src.m_ucUnitCount, src.m_aUnits);
    CopyList(m_ucSpecialCount, m_aSpecials, src.m_ucSpecialCount, src.m_aSpecials);
    CopyList(m_ucOutputPairCount, m_aOutputPairs, src.m_ucOutputPairCount, src.m_aOutputPairs);
    CopyList(m_ucOutputDeclCount, m_aOutputDecls, src.m_ucOutputDeclCount, src.m_aOutputDecls);
    m_ucConstEntryCount = src.m_ucConstEntryCount;
    if (m_ucConstEntryCount != 0) MemCopy(m_puiBlock, src.m_puiBlock, 4u * m_ucConstEntryCount);
    m_uiSavedWordCount = src.m_uiSavedWordCount;
    m_uiWordCount = src.m_uiWordCount;
    if (m_uiWordCount != 0) MemCopy(m_pWords, src.m_pWords, 8u * m_uiWordCount);
    m_usPairMask = src.m_usPairMask;
    m_ucGroupLength = src.m_ucGroupLength;
    m_ucMarkedIndex = src.m_ucMarkedIndex;
    m_ucFlags = static_cast<MUINT8>((m_ucFlags & kHwFlagCompact) | (src.m_ucFlags & ~kHwFlagCompact));
    return MTRUE;
}

MUINT32 HwProgram::GetBlockSize(MUINT32 uiCompact) const {
    if (uiCompact == 0) return kHwOwnedBlockBytes;
    return 8 * m_uiWordCount + ConstAreaBytes(m_ucConstEntryCount);
}

MBOOL HwProgram::SetCompactStorage(MUINT32 uiCompact) {
    const bool compact = uiCompact != 0;
    if (IsCompact() == compact) return MTRUE;
    if ((m_uiWordCount != 0 && m_pWords == nullptr) || (m_ucConstEntryCount != 0 && m_puiBlock == nullptr) ||
        g_poAllocator == nullptr)
        return MFALSE;
    const MUINT32 area = ConstAreaBytes(compact ? m_ucConstEntryCount : kHwOwnedConstants);
    const MUINT32 size = compact ? area + 8 * m_uiWordCount : kHwOwnedBlockBytes;
    MUINT8* block = size != 0 ? static_cast<MUINT8*>(g_poAllocator->Alloc(size)) : nullptr;
    if (size != 0 && block == nullptr) return MFALSE;
    if (m_ucConstEntryCount != 0) MemCopy(block, m_puiBlock, 4u * m_ucConstEntryCount);
    auto* words = reinterpret_cast<HwInstructionWord*>(block + area);
    if (compact && m_uiWordCount == 0) words = nullptr;
    if (m_uiWordCount != 0) MemCopy(words, m_pWords, 8u * m_uiWordCount);
    if (m_pBorrowedBlock == nullptr) g_poAllocator->Free(m_puiBlock);
    m_pBorrowedBlock = nullptr;
    m_puiBlock = reinterpret_cast<MUINT32*>(block);
    m_pWords = words;
    // A compact block holds exactly what is in use: its capacity and its
    // constant room are what the program has.
    m_uiWordCapacity = compact ? m_uiWordCount : kHwOwnedWords;
    m_ucConstLimit = compact ? m_ucConstEntryCount : kHwOwnedConstants;
    m_ucFlags = static_cast<MUINT8>(compact ? (m_ucFlags | kHwFlagCompact) : (m_ucFlags & ~kHwFlagCompact));
    return MTRUE;
}

MBOOL HwProgram::RestoreSavedLength() {
    if (m_uiWordCount >= 4) HwInstructionWord::SetMarker(&m_pWords[m_uiWordCount - 4], 0);
    if (m_uiSavedWordCount <= m_uiWordCount) m_uiWordCount = m_uiSavedWordCount;
    return SetCompactStorage(0);
}

// ---- words

MBOOL HwProgram::CanTakeWords(MUINT32 n) const {
    return m_pWords != nullptr && static_cast<MUINT64>(m_uiWordCount) + n <= m_uiWordCapacity;
}

MBOOL HwProgram::AppendInstruction(MUINT64 ullWord) {
    if (!CanTakeWords(1)) return MFALSE;
    m_pWords[m_uiWordCount++].m_ullBits = ullWord;
    return MTRUE;
}

MBOOL HwProgram::InsertWord(MUINT64 ullWord, MUINT32 uiIndex) {
    if (!CanTakeWords(1)) return MFALSE;
    if (uiIndex < m_uiWordCount) {
        MemMove(&m_pWords[uiIndex + 1], &m_pWords[uiIndex], 8u * (m_uiWordCount - uiIndex));
        m_pWords[uiIndex].m_ullBits = ullWord;
    } else {
        m_pWords[m_uiWordCount].m_ullBits = ullWord;
    }
    ++m_uiWordCount;
    return MTRUE;
}

MBOOL HwProgram::AppendProgramWords(const HwProgram& other) {
    if (other.m_uiWordCount == 0) return MTRUE;
    if (!CanTakeWords(other.m_uiWordCount) || other.m_pWords == nullptr) return MFALSE;
    MemCopy(&m_pWords[m_uiWordCount], other.m_pWords, 8u * other.m_uiWordCount);
    m_uiWordCount += other.m_uiWordCount;
    return MTRUE;
}

// ---- registers and records

MBOOL HwProgram::BindInput(MUINT32 uiReg, MUINT32 uiValue, MUINT32 uiKind) {
    if (uiReg > kHwRegisterLimit || IsConflict(m_ullTempMask | m_ullInputMask | m_ullOutputMask, uiReg)) return MFALSE;
    m_ullInputMask |= HwBit(uiReg);
    m_aInputLinks[uiReg] = {uiValue, uiKind};
    return MTRUE;
}

MBOOL HwProgram::MarkRegisterUsed(MUINT32 uiReg) {
    if (uiReg > kHwRegisterLimit) return MFALSE;
    m_ullTempMask |= HwBit(uiReg);
    return MTRUE;
}

MBOOL HwProgram::DeclareRegister(MUINT32 uiReg, MUINT32 uiLinkValue, MUINT32 uiKind) {
    if (!AppendDecl(m_aInputDecls, m_ucInputDeclCount, m_ucPairedCount, uiReg, uiLinkValue, uiKind)) return MFALSE;
    return BindInput(uiReg, uiLinkValue & 0xFFFF, 0);
}

MBOOL HwProgram::AddPairedInput(const HwPairedInput& rec) {
    if (m_ucPairedCount >= kMaxPaired || m_ucInputDeclCount + 2u * m_ucPairedCount > kInterfaceSlots - 1) return MFALSE;
    HwPairedInput& r = m_aPaired[m_ucPairedCount++];
    r = rec;
    r.m_ucFirstReg &= 0x3F;
    r.m_ucSecondReg &= 0x3F;
    r.m_ucSlot &= 0x1F;
    r.m_ucFlag &= 1;
    r.m_ucCount &= 7;
    r.m_ucFirstKind &= 3;
    r.m_ucSecondKind &= 3;
    for (MUINT8& f : r.m_aucField) f &= 0xF;
    r.m_ucFlagB &= 1;
    r.m_ucFlagC &= 1;
    r.m_ucFlagD &= 1;
    r.m_ucFlagE &= 1;
    r.m_ucFlagF &= 1;
    r.m_usFirstLinkSlot &= 0x1FF;
    r.m_usSecondLinkSlot &= 0x1FF;
    r.m_usFieldG &= 0x3FF;
    r.m_ucEffectiveCount = (r.m_ucFlagB | r.m_ucFlagC | r.m_ucFlagD | r.m_ucFlagE) != 0 ? 4 : r.m_ucCount;
    if (rec.m_ucFirstReg != kHwNoRegister && !BindInput(rec.m_ucFirstReg, r.m_usValue, r.m_ucFirstKind)) return MFALSE;
    if (rec.m_ucSecondReg != kHwNoRegister &&
        !BindInput(rec.m_ucSecondReg, (r.m_usValue + 1u) & 0xFFFF, r.m_ucSecondKind))
        return MFALSE;
    return MTRUE;
}

MBOOL HwProgram::AddExtraInput(MUINT32 uiReg, MUINT32 uiLinkValue, MUINT32 uiKind) {
    if (!AppendDecl(m_aExtra, m_ucExtraCount, 0, uiReg, uiLinkValue, uiKind)) return MFALSE;
    return BindInput(uiReg, uiLinkValue & 0xFFFF, 0);
}

MBOOL HwProgram::AssignPairedRegister(MUINT32 uiReg, MUINT32 uiValue, MUINT32 uiMode, MUINT32 uiKind) {
    if (uiReg != kHwNoRegister && uiReg > kHwRegisterLimit) return MFALSE;
    for (MUINT32 i = 0; i < m_ucPairedCount; ++i) {
        HwPairedInput& r = m_aPaired[i];
        if (uiMode == 3) {
            if (r.m_usValue != uiValue) continue;
            r.m_ucFirstReg = static_cast<MUINT8>(uiReg);
            r.m_ucFirstKind |= uiKind & 3;
        } else {
            if (r.m_usValue != uiValue && r.m_usValue != uiValue - 1) continue;
            if (r.m_usValue == uiValue) --r.m_usValue;
            r.m_ucSecondReg = static_cast<MUINT8>(uiReg);
            r.m_ucSecondKind |= uiKind & 3;
        }
        break;
    }
    return uiReg == kHwNoRegister ? MTRUE : BindInput(uiReg, uiValue, uiKind & 3);
}

MBOOL HwProgram::FindPairedRecord(MUINT32 uiValue, MUINT32* puiIndex) const {
    for (MUINT32 i = 0; i < m_ucPairedCount; ++i) {
        if (m_aPaired[i].m_usValue == uiValue || m_aPaired[i].m_usValue + 1u == uiValue) {
            *puiIndex = i;
            return MTRUE;
        }
    }
    return MFALSE;
}

MBOOL HwProgram::FindOutputDeclaration(MUINT32 uiValue, MUINT32* puiIndex) const {
    for (MUINT32 i = 0; i < m_ucOutputDeclCount; ++i) {
        if (m_aOutputDecls[i].m_usValue == uiValue || m_aOutputDecls[i].m_usValue + 1u == uiValue) {
            *puiIndex = i;
            return MTRUE;
        }
    }
    return MFALSE;
}

MBOOL HwProgram::AddUnitBinding(const HwUnitBinding& b) {
    if (m_ucUnitCount >= kMaxUnits) return MFALSE;
    HwUnitBinding& r = m_aUnits[m_ucUnitCount++];
    r = b;
    r.m_ucUnit &= 0x3F;
    r.m_ucMode1 &= 0xF;
    r.m_ucMode2 &= 3;
    r.m_ucMode3 &= 0xF;
    r.m_ucMode4 &= 3;
    r.m_ucMode5 &= 1;
    r.m_ucMode6 &= 1;
    if (b.m_ucUnit > 11 || IsConflict(m_ullUnitMask, b.m_ucUnit)) return MFALSE;
    m_ullUnitMask |= HwBit(b.m_ucUnit);
    return MTRUE;
}

MBOOL HwProgram::MapConstant(MUINT32 uiConstReg, MUINT32 uiValue) {
    if (uiConstReg >= m_ucConstLimit) return MFALSE;
    uiValue &= 0x3FFFFF;
    if (IsConflict(m_ullConstMask, uiConstReg)) return m_auiConstValues[uiConstReg] == uiValue ? MTRUE : MFALSE;
    if (m_ucConstEntryCount >= kHwOwnedConstants || m_ucConstEntryCount >= m_ucConstLimit || m_puiBlock == nullptr)
        return MFALSE;
    m_puiBlock[m_ucConstEntryCount++] = HwConstantEntry(uiValue, uiConstReg);
    m_ullConstMask |= HwBit(uiConstReg);
    m_auiConstValues[uiConstReg] = uiValue;
    return MTRUE;
}

MBOOL HwProgram::AddSpecialRegister(MUINT32 uiReg, MUINT32 uiValue) {
    if (m_ucSpecialCount >= kMaxSpecials || uiReg < 32) return MFALSE;
    const MUINT32 index = uiReg - 32;
    m_aSpecials[m_ucSpecialCount++] = {static_cast<MUINT16>(uiValue), static_cast<MUINT16>(index & 0x3FF)};
    if (index > 15 || IsConflict(m_ullSpecialMask, index)) return MFALSE;
    m_ullSpecialMask |= HwBit(index);
    return MTRUE;
}

MBOOL HwProgram::MarkSlotBit(MUINT32 n) {
    if (n > 15) return MFALSE;
    m_usSlotMask = static_cast<MUINT16>(m_usSlotMask | (1u << n));
    return MTRUE;
}

MBOOL HwProgram::AddOutputPair(MUINT32 uiFirst, MUINT32 uiSecond, MUINT32 uiValue) {
    if (m_ucOutputPairCount >= kMaxOutputPairs || m_ucOutputDeclCount + 2u * m_ucOutputPairCount > kInterfaceSlots - 1)
        return MFALSE;
    const MUINT32 second = uiSecond & 0x3F;
    m_aOutputPairs[m_ucOutputPairCount++] = {static_cast<MUINT16>(uiValue), static_cast<MUINT8>(uiFirst & 0x3F),
                                             static_cast<MUINT8>(second)};
    const bool hasSecond = second < kHwNoRegister;
    if (uiFirst > kHwRegisterLimit || (hasSecond && second > kHwRegisterLimit)) return MFALSE;
    const MUINT64 used = m_ullInputMask | m_ullOutputMask;
    if (IsConflict(used, uiFirst) || (hasSecond && IsConflict(used, second))) return MFALSE;
    m_ullOutputMask |= HwBit(uiFirst) | (hasSecond ? HwBit(second) : 0);
    return MTRUE;
}

MBOOL HwProgram::AddOutputDeclaration(MUINT32 uiReg, MUINT32 uiLinkValue, MUINT32 uiKind) {
    if (!AppendDecl(m_aOutputDecls, m_ucOutputDeclCount, m_ucOutputPairCount, uiReg, uiLinkValue, uiKind))
        return MFALSE;
    if (uiReg > kHwRegisterLimit || IsConflict(m_ullInputMask | m_ullOutputMask, uiReg)) return MFALSE;
    m_ullOutputMask |= HwBit(uiReg);
    return MTRUE;
}
