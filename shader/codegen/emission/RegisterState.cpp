// The register state of the emission: its life, its files' limits, scratch
// registers, and the mapping of operand words to hardware register words.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"

namespace {

constexpr MUINT32 kLanesMask = 0x0C000000;
constexpr MUINT32 kDefineLimit = 32;
constexpr MUINT32 kHighRange = 0xFF000000;  // general registers 24-31
constexpr OperandWord kReservedKind8 = 0x9400FFFF;
constexpr OperandWord kScratchConstant = builtin::kOneUpper | kLane1;
constexpr MUINT32 kTexcoordUsage = 10;

constexpr bool HasLanes(OperandWord w) { return w != kNoRegister && (w & kLanesMask) != 0; }
constexpr MUINT32 Below(MUINT32 k) { return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1; }
// The set bits of the mask, counted in place (the target has no count
// instruction of its own, and the library's costs a call).
constexpr MUINT32 Count(MUINT32 m) {
    m = m - ((m >> 1) & 0x55555555u);
    m = (m & 0x33333333u) + ((m >> 2) & 0x33333333u);
    return (((m + (m >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}
static_assert(Count(0) == 0 && Count(1) == 1 && Count(0x80000001u) == 2 && Count(0xFFFFFFFFu) == 32 &&
              Count(0x00FF00F0u) == 12);
MINT32 Clamp(MINT32 v, MINT32 lo, MINT32 hi) { return v < lo ? lo : v > hi ? hi : v; }
// The position of the n-th lowest set bit of the mask (n from 1), or -1.
MINT32 NthBit(MUINT32 m, MUINT32 n) {
    if (n == 0 || Count(m) < n) return -1;  // fewer than n bits: no walk through them
    for (; n > 1; --n) m &= m - 1;
    return __builtin_ctz(m);
}

// The fixed hardware numbers of the special inputs 1 to 6 (index 0 takes a
// scratch register).
constexpr MUINT16 kSpecialInputRegister[7] = {0, 123, 121, 124, 125, 126, 127};

}  // namespace

RegisterState::RegisterState(const CodeGenContext* pContext) : m_pContext(pContext) {
    m_general.Init();
    m_second.Init();
    m_third.Init();
    m_upper.Init();
    m_low.Init();
    m_middle.Init();
}

void RegisterState::Reset(MINT32 a, MINT32 b) {
    m_uiGeneralExtra = static_cast<MUINT32>(Clamp(a, 0, 16));
    m_uiReservedOutputs = static_cast<MUINT32>(Clamp(b, 0, 8));
    m_usKind2Left = 64;
    m_usKind1Left = 12;
    m_usKind8Left = 32;
    m_usKind9Left = 16;
    m_general.Init();
    m_second.Init();
    m_third.Init();
    m_upper.Init();
    m_low.Init();
    m_middle.Init();
    const MUINT32 room[5] = {64, 12, 16, 32, 12};
    RecordList* lists[5] = {&m_vKind2, &m_vKind1, &m_vKind9, &m_vKind8, &m_vExtra};
    for (MUINT32 k = 0; k < 5; ++k) {
        lists[k]->Clear();
        lists[k]->Reserve(room[k]);  // a failure leaves the array empty; appends grow it later
    }
    m_uiScratchOperand = m_uiScratchConstant = kNoRegister;
    m_uiInputFlagA = m_uiInputFlagB = m_uiInputMode = 0;
    // The held second-level owners belong to the sub-program being placed:
    // a fresh attempt holds none.
    m_auiSecondOwner[0] = m_auiSecondOwner[1] = m_uiThirdOwner = kNoRegister;
    m_uiSameAnswerBudgets = kEveryBudget;
    m_uiApart = kEveryPart;
}

void RegisterState::MoveReadRange(MINT32 a) { m_uiGeneralExtra = static_cast<MUINT32>(Clamp(a, 0, 16)); }

// With the read limit a + 8: "r is below it" holds for a > r - 8.
void RegisterState::NoteBelowLimit(MINT32 r) const {
    if (r < 0) return;
    const MINT32 first = r - 7;  // the lowest a with r below a + 8
    const MUINT32 from = first <= 0 ? kEveryBudget : first > 16 ? 0 : kEveryBudget & ~((1u << first) - 1);
    m_uiSameAnswerBudgets &= static_cast<MUINT32>(r) < ReadLimit() ? from : ~from & kEveryBudget;
}

void RegisterState::NoteAcquire(MINT32 holder, MUINT32 uiPair, MUINT32 uiPairLimit3) const {
    const RegisterLaneFile32& g = m_general;
    // The search of the range finds the lowest holder when it lies below the limit.
    NoteBelowLimit(holder);
    if (holder >= 0 && static_cast<MUINT32>(holder) < ReadLimit()) return;
    if (uiPair != 0 && g.pairCount >= (uiPairLimit3 != 0 ? 3u : 4u)) return;
    const MUINT32 free = ~(g.used0 | g.used1 | g.locked0 | g.locked1);
    if (free == 0) return;
    // A single placement takes the lowest free register below the limit; a
    // pair needs the two lowest below it.
    const MUINT32 rest = uiPair != 0 ? free & (free - 1) : free;
    NoteBelowLimit(rest == 0 ? -1 : __builtin_ctz(rest));
}

MINT32 RegisterState::FindGeneral(OperandWord x) const {
    const MUINT32 k = ReadLimit();
    if (k == 0 || k > kGeneralRegisters) return -1;
    // The lowest holder in the file; the read range starts at 0, so its own
    // search gives the same holder when it lies below the limit, else none.
    const MINT32 holder = m_general.Search(x, 0, static_cast<MINT32>(kGeneralRegisters));
    NoteBelowLimit(holder);
    return holder < static_cast<MINT32>(k) ? holder : -1;
}

bool RegisterState::Fits(MUINT32 uiLimit, MINT32* piExcess) const {
    const MUINT32 live = m_general.used0 | m_general.used1;
    const MUINT32 pinned = (m_general.locked0 | m_general.locked1) & ~live;
    const MUINT32 low = Below(uiLimit);
    const MUINT32 liveLow = Count(live & low), pinnedLow = Count(pinned & low);
    const MUINT32 high = Count(live & kHighRange) + Count(pinned & kHighRange);
    if (liveLow <= 8 && liveLow + pinnedLow + high <= 32) return true;
    if (piExcess != nullptr) *piExcess = static_cast<MINT32>(liveLow) - 8;
    return false;
}

bool RegisterState::CheckPressure(MINT32* piExcess) const {
    // Both counts of Fits grow with the limit: the file fits as long as
    // the limit stays at or below the ninth live register and the register
    // that brings live and pinned ones past 32 with the high range.
    const MUINT32 live = m_general.used0 | m_general.used1;
    const MUINT32 pinned = (m_general.locked0 | m_general.locked1) & ~live;
    const MUINT32 high = Count(live & kHighRange) + Count(pinned & kHighRange);
    const MUINT32 lowMask = ~kHighRange;
    MINT32 edge = NthBit(live & lowMask, 9);
    // (More than 32 in the high range would never fit, whatever the limit.)
    const MINT32 crowd = high > 32 ? -1 : NthBit((live | pinned) & lowMask, 33 - high);
    if (crowd >= 0 && (edge < 0 || crowd < edge)) edge = crowd;
    NoteBelowLimit(edge);
    return Fits(ReadLimit(), piExcess);
}

bool RegisterState::CheckPressureToClose(MINT32* piExcess) const { return Fits(ReadLimit(), piExcess); }

OperandWord RegisterState::ReserveScratch(OperandWord x) {
    const MUINT32 live = m_general.used0 | m_general.used1;
    const MUINT32 pinned = m_general.locked0 | m_general.locked1;
    const struct {
        MUINT32 candidates;
        MUINT32 first, limit;
    } attempts[4] = {
        {live & ~pinned, kDefineFirst, kDefineLimit},
        {~(live | pinned), kDefineFirst + m_uiReservedOutputs, kDefineLimit},
        {~(live | pinned), 0, ReadLimit()},
        {~(live | pinned), kDefineFirst, kDefineLimit},
    };
    for (const auto& a : attempts) {
        // The third attempt's range ends at the read limit.
        if (&a == &attempts[2] && a.candidates != 0) NoteBelowLimit(__builtin_ctz(a.candidates));
        OperandWord y;
        m_general.ReserveFirst(&y, a.candidates, x, static_cast<MINT32>(a.first), static_cast<MINT32>(a.limit));
        if (HasLanes(y)) return y;
    }
    return kNoRegister;
}

bool RegisterState::ReserveScratchTriple(OperandWord* y1, OperandWord* y2, OperandWord* y3) {
    if (!HasLanes(m_uiScratchOperand)) return false;
    OperandWord* out[3] = {y1, y2, y3};
    for (OperandWord* y : out) *y = ReserveScratch(m_uiScratchOperand);
    for (OperandWord* y : out)
        if (*y != kNoRegister) UnpinGeneral(*y & 0xFFFF);
    return true;
}

void RegisterState::ClearWritten(MUINT32 r) {
    if (r >= kGeneralRegisters) return;
    m_general.held0 &= ~(1u << r);
    m_general.held1 &= ~(1u << r);
}

bool RegisterState::IsWritten(MUINT32 r, OperandWord x) const {
    if (r >= kGeneralRegisters) return false;
    return ((m_general.held0 | m_general.held1) & (1u << r)) != 0 && SameRegister(m_general.slot[r], x);
}

void RegisterState::CopyTo(RegisterState& target) const {
    if (&target == this) return;
    CopyParts(target, kEveryPart);
    target.m_uiApart = kEveryPart;  // whatever snapshot it had, it is no longer
}

void RegisterState::SaveTo(RegisterState& snapshot) {
    if (&snapshot == this) return;
    m_uiApart = CopyParts(snapshot, m_uiApart);
}

void RegisterState::RestoreFrom(const RegisterState& snapshot) {
    if (&snapshot == this) return;
    m_uiApart = snapshot.CopyParts(*this, m_uiApart);
}

MUINT32 RegisterState::CopyParts(RegisterState& target, MUINT32 uiParts) const {
    target.m_usKind2Left = m_usKind2Left;
    target.m_usKind1Left = m_usKind1Left;
    target.m_usKind8Left = m_usKind8Left;
    target.m_usKind9Left = m_usKind9Left;
    target.m_general = m_general;
    if ((uiParts & kSecondPart) != 0) target.m_second = m_second;
    if ((uiParts & kThirdPart) != 0) target.m_third = m_third;
    if ((uiParts & kUpperPart) != 0) target.m_upper = m_upper;
    if ((uiParts & kLowPart) != 0) target.m_low = m_low;
    if ((uiParts & kMiddlePart) != 0) target.m_middle = m_middle;
    MUINT32 apart = 0;
    if ((uiParts & kRecordPart) != 0) {
        const RecordList* from[5] = {&m_vKind2, &m_vKind1, &m_vKind9, &m_vKind8, &m_vExtra};
        RecordList* to[5] = {&target.m_vKind2, &target.m_vKind1, &target.m_vKind9, &target.m_vKind8, &target.m_vExtra};
        for (MUINT32 k = 0; k < 5; ++k) {
            to[k]->Clear();
            if (!to[k]->Reserve(from[k]->Size())) {
                for (const RegisterRecord& r : *from[k])
                    if (!to[k]->PushBack(r)) break;
                apart = kRecordPart;  // a shorter copy: the arrays still differ
                continue;
            }
            to[k]->AppendAll(*from[k]);
        }
    }
    target.m_uiScratchOperand = m_uiScratchOperand;
    target.m_uiScratchConstant = m_uiScratchConstant;
    target.m_uiInputFlagA = m_uiInputFlagA;
    target.m_uiInputFlagB = m_uiInputFlagB;
    target.m_uiInputMode = m_uiInputMode;
    target.m_auiSecondOwner[0] = m_auiSecondOwner[0];
    target.m_auiSecondOwner[1] = m_auiSecondOwner[1];
    target.m_uiThirdOwner = m_uiThirdOwner;
    target.m_uiGeneralExtra = m_uiGeneralExtra;
    target.m_uiReservedOutputs = m_uiReservedOutputs;
    target.m_pContext = m_pContext;
    return apart;
}

// ---- file access by class

bool RegisterState::DefineGeneral(MUINT16 t, OperandWord x, MUINT32 uiPair, MUINT32 uiPin, OperandWord* y) {
    const MUINT32 evenFirst = (x & 1) == 0 ? 1 : 0;
    return m_general.AcquireExcludingReleased(t, x, uiPair, evenFirst, uiPin, y, kDefineFirst, kDefineLimit) != 0;
}

bool RegisterState::UseGeneral(MUINT16 t, OperandWord x, MUINT32 uiPair, MUINT32 uiEvenFirst, MUINT32 uiPairLimit3,
                               OperandWord* y) {
    // The lowest holder in the file: a search of the read range, which
    // starts at 0, finds it when it lies below the limit.
    const MINT32 holder = m_general.Search(x, 0, static_cast<MINT32>(kGeneralRegisters));
    const MINT32 limit = static_cast<MINT32>(ReadLimit());
    const MINT32 inRange = holder < limit ? holder : -1;
    // No new pair while the file is over its limits (the holder's search
    // answers as FindGeneral does).
    if (uiPair != 0) {
        NoteBelowLimit(holder);
        if (inRange < 0 && !CheckPressure()) {
            *y = kNoRegister;
            return true;
        }
    }
    NoteAcquire(holder, uiPair, uiPairLimit3);
    return m_general.AcquireFound(inRange, t, x, uiPair, uiEvenFirst, uiPairLimit3, 1, y, 0, limit) != 0;
}

bool RegisterState::MapSecond(MUINT16 t, OperandWord x, bool bUse, OperandWord* y) {
    m_uiApart |= kSecondPart;
    return (bUse ? m_second.Acquire(t, x, 0, 0, 0, 1, y, 0, 2)
                 : m_second.AcquireExcludingReleased(t, x, 0, 0, 0, y, 0, 2)) != 0;
}
bool RegisterState::MapThird(MUINT16 t, OperandWord x, bool bUse, OperandWord* y) {
    m_uiApart |= kThirdPart;
    return (bUse ? m_third.Acquire(t, x, 0, 0, 0, 1, y, 0, 1)
                 : m_third.AcquireExcludingReleased(t, x, 0, 0, 0, y, 0, 1)) != 0;
}

namespace {
template <class File>
bool MapPlain(File& f, MUINT16 t, OperandWord x, bool bUse, OperandWord* y, MINT32 n) {
    return (bUse ? f.Acquire(t, x, 1, y, 0, n) : f.AcquireExcludingReleased(t, x, 0, y, 0, n)) != 0;
}
}  // namespace

bool RegisterState::MapUpper(MUINT16 t, OperandWord x, bool bUse, OperandWord* y) {
    m_uiApart |= kUpperPart;
    return MapPlain(m_upper, t, x, bUse, y, 23);
}
bool RegisterState::MapLow(MUINT16 t, OperandWord x, bool bUse, OperandWord* y) {
    m_uiApart |= kLowPart;
    return MapPlain(m_low, t, x, bUse, y, 4);
}
bool RegisterState::MapMiddle(MUINT16 t, OperandWord x, bool bUse, OperandWord* y) {
    m_uiApart |= kMiddlePart;
    return MapPlain(m_middle, t, x, bUse, y, 4);
}

// ---- sources and destinations

bool RegisterState::MapSource(MUINT16 t, OperandWord x, MUINT32 uiPair, MUINT32 uiEvenFirst, MUINT32 uiPairLimit3,
                              OperandWord* y) {
    switch (OperandKindOf(x)) {
    case 0: return UseGeneral(t, x, uiPair, uiEvenFirst, uiPairLimit3, y);
    case 6:
    case 13:
        // The value sits in a general register and is read from its
        // second-level register.
        if (!UseGeneral(t, x, 0, 1, 0, y)) return false;
        if (!HasLanes(*y)) return true;
        return OperandKindOf(x) == kKindPredicate ? MapSecond(t, x, true, y) : MapThird(t, x, true, y);
    case 12: return MapUpper(t, x, true, y);
    case 10: return MapLow(t, x, true, y);
    case 11: return MapMiddle(t, x, true, y);
    case 1: return MapKind1(x, y);
    case 2: return MapKind2(x, y);
    case 4: return MapKind4(x, y);
    case 8: return MapKind8(x, y);
    case 9: return MapKind9(x, y);
    case 7:
    case 14: *y = x; return true;
    default: *y = kNoRegister; return true;
    }
}

bool RegisterState::MapDestination(MUINT16 t, OperandWord x, OperandWord* y) {
    switch (OperandKindOf(x)) {
    case 0:
        if (const MINT32 g = FindGeneral(x); g >= 0) {
            m_general.ReleaseFound(g, y, x);
            return true;
        }
        return DefineGeneral(t, x, 0, 0, y);
    case 3: return DefineGeneral(t, x, OperandRegister(x) != 0xFFFE ? 1 : 0, 0, y);
    case 6:
    case 13: {
        const bool second = OperandKindOf(x) == kKindPredicate;
        m_uiApart |= second ? kSecondPart : kThirdPart;
        if (const MINT32 held = FindGeneral(x); held >= 0) {
            OperandWord g;
            m_general.ReleaseFound(held, &g, x);
            if (second)
                m_second.Release(y, x, 0, 2);
            else
                m_third.Release(y, x, 0, 1);
            return true;
        }
        if (!DefineGeneral(t, x, 0, 0, y)) return false;
        if (!HasLanes(*y)) return true;
        if (!(second ? MapSecond(t, x, true, y) : MapThird(t, x, true, y))) return false;
        if (!HasLanes(*y)) return true;
        // Nothing placed reads the value: its second-level register is free
        // again, and the general register keeps it for the flush.
        if (second) {
            m_second.Release(y, x, 0, 2);
            if (*y != kNoRegister) m_auiSecondOwner[*y & 1] = x;
        } else {
            m_third.Release(y, x, 0, 1);
            if (*y != kNoRegister) m_uiThirdOwner = x;
        }
        return true;
    }
    case 12:
        m_uiApart |= kUpperPart;
        if (m_upper.Find(x) >= 0) return (*y = m_upper.Release(x)), true;
        return MapUpper(t, x, false, y);
    case 10:
        m_uiApart |= kLowPart;
        if (m_low.Find(x) >= 0) return (*y = m_low.Release(x)), true;
        return MapLow(t, x, false, y);
    case 11:
        m_uiApart |= kMiddlePart;
        if (m_middle.Find(x) >= 0) return (*y = m_middle.Release(x)), true;
        return MapMiddle(t, x, false, y);
    default: return true;  // the operand word stays as it is
    }
}

bool RegisterState::Coalesce(OperandWord x, OperandWord* y) {
    switch (OperandKindOf(*y)) {
    case 0:
    case 3:
        NoteBelowLimit(m_general.Search(x, 0, static_cast<MINT32>(kGeneralRegisters)));
        return m_general.MoveTo(x, y, 0, static_cast<MINT32>(ReadLimit())) != 0;
    case 6: m_uiApart |= kSecondPart; return m_second.MoveTo(x, y, 0, 2) != 0;
    case 13: m_uiApart |= kThirdPart; return m_third.MoveTo(x, y, 0, 1) != 0;
    case 12:
        m_uiApart |= kUpperPart;
        m_upper.MoveTo(x, y);
        return true;
    case 10:
        m_uiApart |= kLowPart;
        m_low.MoveTo(x, y);
        return true;
    case 11:
        m_uiApart |= kMiddlePart;
        m_middle.MoveTo(x, y);
        return true;
    default: *y = kNoRegister; return true;
    }
}

bool RegisterState::HeldForAnother(MUINT16 t, OperandWord x, OperandWord y) const {
    MINT32 i = -1;
    const MUINT16* owners = nullptr;
    switch (OperandKindOf(y)) {
    case 0:
    case 3:
        i = m_general.Search(x, 0, static_cast<MINT32>(kGeneralRegisters));
        owners = m_general.owner;
        break;
    case 6: i = m_second.Search(x, 0, 2), owners = m_second.owner; break;
    case 13: i = m_third.Search(x, 0, 1), owners = m_third.owner; break;
    case 12: i = m_upper.Find(x), owners = m_upper.owner; break;
    case 10: i = m_low.Find(x), owners = m_low.owner; break;
    case 11: i = m_middle.Find(x), owners = m_middle.owner; break;
    default: break;
    }
    return i >= 0 && owners[i] != t;
}

// ---- the counted classes

namespace {
// The next register of a counted class, numbered downward from `base` plus
// the count left, recorded for operand x; kNoRegister once none is left.
// False only when the record cannot be kept.
template <class List>
bool TakeCounted(List& v, MUINT16& usLeft, MUINT32 uiBase, OperandWord x, OperandWord* y) {
    if (usLeft == 0) {
        *y = kNoRegister;
        return true;
    }
    const OperandWord m = (static_cast<MUINT32>(usLeft - 1) + uiBase) | (x & 0xFFFF0000);
    RegisterRecord rec = kDefaultRecord;
    rec.m_uiOperand = x, rec.m_uiRegister = m;
    if (!v.PushBack(rec)) return false;
    --usLeft;
    *y = m;
    return true;
}
}  // namespace

// A look-up that finds its record changes the records only when it adds
// lanes to it; reading a constant again leaves them as they are.
bool RegisterState::MapKind2(OperandWord x, OperandWord* y) {
    if (RegisterRecord* r = FindRegisterRecord(m_vKind2.begin(), m_vKind2.end(), x); r != m_vKind2.end()) {
        const OperandWord w = r->m_uiRegister | (x & kLanesMask);
        if (w != r->m_uiRegister) {
            m_uiApart |= kRecordPart;
            r->m_uiRegister = w;
        }
        *y = (r->m_uiRegister & 0xFFFF) | (x & 0xFFFF0000);
        return true;
    }
    m_uiApart |= kRecordPart;
    return TakeCounted(m_vKind2, m_usKind2Left, 0, x, y);
}

bool RegisterState::MapKind9(OperandWord x, OperandWord* y) {
    if (RegisterRecord* r = FindRegisterRecord(m_vKind9.begin(), m_vKind9.end(), x); r != m_vKind9.end()) {
        *y = r->m_uiRegister;
        return true;
    }
    m_uiApart |= kRecordPart;
    return TakeCounted(m_vKind9, m_usKind9Left, 32, x, y);
}

bool RegisterState::MapKind8(OperandWord x, OperandWord* y) {
    if (RegisterRecord* r = FindRegisterRecord(m_vKind8.begin(), m_vKind8.end(), x); r != m_vKind8.end()) {
        *y = r->m_uiRegister;
        return true;
    }
    m_uiApart |= kRecordPart;
    OperandWord w;
    if (!MapKind9(kReservedKind8, &w)) return false;
    if (m_usKind8Left == 0 || !HasLanes(w)) {
        *y = kNoRegister;
        return true;
    }
    RegisterRecord rec = kDefaultRecord;
    rec.m_uiOperand = x, rec.m_uiRegister = w;
    if (!m_vKind8.PushBack(rec)) return false;
    --m_usKind8Left;
    *y = w;
    return true;
}

bool RegisterState::MapKind4(OperandWord x, OperandWord* y) {
    m_uiApart |= kRecordPart;
    const OperandWord base = x & ~kLanesMask;
    if (base < KindBits(kKindMisc) || base > KindBits(kKindMisc) + 6) {
        *y = kNoRegister;
        return true;
    }
    const MUINT32 index = base & 0xFFFF;
    if (index == 0) {
        if (RegisterRecord* r = FindExtraRecord(x); r != m_vExtra.end()) {
            r->m_uiRegister |= x & kLanesMask;
            *y = (r->m_uiRegister & ~kLanesMask) | (x & kLanesMask);
            return true;
        }
        const OperandWord w = ReserveScratch(x);
        if (w == kNoRegister) {  // no scratch register now: nothing to record
            *y = kNoRegister;
            return true;
        }
        RegisterRecord rec = kDefaultRecord;
        rec.m_uiOperand = x, rec.m_uiRegister = w;
        if (!m_vExtra.PushBack(rec)) return false;
        m_uiInputFlagA = 1;
        *y = w;
        return true;
    }
    if (index == 1) m_uiInputFlagB = 1;
    if (index == 4 || index == 5) m_uiInputFlagA = 1;
    *y = (x & 0xFFFF0000) | kSpecialInputRegister[index];
    return true;
}

bool RegisterState::InputDeclaration(OperandWord x, MUINT32* puiEntry) const {
    const MUINT32 d = InputDeclarationIndex(OperandRegister(x));
    if (m_pContext == nullptr || d >= 64) return false;
    *puiEntry = m_pContext->m_auiDeclTable[d >> 1][d & 1];
    return true;
}

bool RegisterState::MapKind1(OperandWord x, OperandWord* y) {
    m_uiApart |= kRecordPart;
    const MUINT32 n = OperandRegister(x);
    MUINT32 e;
    if (!InputDeclaration(x, &e)) return false;  // an input outside the declaration table
    const OperandWord lanes = x & kLanesMask;
    bool companions = false;
    // The input number of the first companion: the input set-up reads the
    // companion's value (the back colour of a two-sided pair) from it.
    MUINT32 companion = 0;
    OperandWord m;
    if (RegisterRecord* r = FindKind1Record(x); r != m_vKind1.end()) {
        r->m_uiRegister |= lanes;
        m = r->m_uiRegister;
    } else {
        if ((e & 0x3C0) != 0x3C0) {
            const MUINT32 mode = (e & 0x8000) != 0 ? 2 : 1;
            if (m_uiInputMode == 0) {
                m_uiInputMode = mode;
            } else if (m_uiInputMode != mode) {
                *y = kNoRegister;
                return true;
            }
        }
        if (m_usKind1Left == 0) {
            *y = kNoRegister;
            return true;
        }
        m = (12u - m_usKind1Left) | (x & 0xFFFF0000);
        --m_usKind1Left;
        if ((e & 0x4000) != 0 && m_pContext != nullptr) {
            // The coordinate set this input pairs with: every texture
            // coordinate declaration of usage index k + 2 rides along.
            const CgVector<CgDeclRecord>& decls = m_pContext->m_vType1Decls;
            const auto usage = [](const CgDeclRecord& r) { return (r.m_uiFields >> 9) & 31; };
            const auto index = [](const CgDeclRecord& r) { return (r.m_uiFields >> 14) & 31; };
            const CgDeclRecord* first = nullptr;
            for (const CgDeclRecord& r : decls)
                if (usage(r) == kTexcoordUsage && r.m_uiRegister == n / 2) {
                    first = &r;
                    break;
                }
            if (first != nullptr) {
                const MUINT32 k = index(*first) + 2;
                for (const CgDeclRecord& r : decls) {
                    if (usage(r) != kTexcoordUsage || index(r) != k) continue;
                    if (m_usKind1Left == 0) {
                        *y = kNoRegister;
                        return true;
                    }
                    RegisterRecord c = kDefaultRecord;
                    c.m_uiOperand = KindBits(kKindInput) | lanes | ((2 * r.m_uiRegister + (x & 1)) & 0xFFFF);
                    c.m_uiRegister = (12u - m_usKind1Left) | (x & 0xFFFF0000);
                    if (!companions) companion = c.m_uiRegister & 0xFFFF;
                    if (!m_vKind1.PushBack(c)) return false;
                    --m_usKind1Left;
                    m_uiInputFlagB = 1;
                    companions = true;
                }
            }
        }
        RegisterRecord rec = kDefaultRecord;
        rec.m_uiOperand = x, rec.m_uiRegister = m;
        rec.m_auiWords[0] = companion;
        if (!m_vKind1.PushBack(rec)) return false;
    }
    const MUINT32 q = m & 0xFFFF, h = q & 1;
    if (m_pContext != nullptr && m_pContext->m_iProgramKind != kCgPixelProgram) {
        *y = 70 + 8 * (q / 2) + h;
        return true;
    }
    if ((e & (1u << (6 + h))) != 0 && (e & (1u << (4 + h))) == 0) {
        *y = 68 + 8 * (q / 2) + h;
        return true;
    }
    if (RegisterRecord* r = FindExtraRecord(x); r != m_vExtra.end()) {
        r->m_uiRegister |= lanes;
        *y = (r->m_uiRegister & ~kLanesMask) | lanes;
        return true;
    }
    RegisterRecord rec = kDefaultRecord;
    rec.m_uiOperand = x;
    rec.m_uiRegister = ReserveScratch(x);
    if ((e & 0x2000) != 0 && !HasLanes(m_uiScratchOperand)) {
        m_uiScratchOperand = ReserveScratch(x | kLanesMask);
        if (!MapKind2(kScratchConstant, &m_uiScratchConstant)) return false;
    }
    if ((e & (1u << (10 + h))) != 0)
        for (MUINT32 k = 0; k < 3; ++k) rec.m_auiWords[k] = ReserveScratch(x | kLanesMask);
    if (companions) rec.m_auiWords[0] = ReserveScratch(x);
    if (!m_vExtra.PushBack(rec)) return false;
    *y = rec.m_uiRegister;
    return true;
}
