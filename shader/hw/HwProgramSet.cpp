// Program sets: storage, bindings, merging and link slots.
#include "shader/hw/HwProgramSet.h"

#include <bit>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"
#include "shader/hw/HwRegisterTables.h"

namespace {

// Owned program arrays: the element count in a 16-byte header.
constexpr size_t kArrayHeader = 16;
// Merge accepts two sets whose counts add up to 1022 at most. AddProgram accepts a program while
// the count is below 1023, so 1023 is the highest count it can reach.
constexpr MUINT32 kMergeLimit = 1022;
constexpr MUINT32 kAddLimit = 1023;

// Rounds the cursor up to a multiple of 8 and stores it back: 0x1003 becomes 0x1008, and 0x1008
// stays as it is.
MUINT8* AlignCursor(MUINT8** ppCursor) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(*ppCursor);
    *ppCursor = reinterpret_cast<MUINT8*>((v + 7) & ~uintptr_t{7});
    return *ppCursor;
}

}  // namespace

// The returned pointer lies 16 bytes into the allocation, behind the element count, so it must go
// back through FreeProgramArray and never straight to the allocator. Null means no allocator, too
// large a count, or an allocation that failed here or in one program's Init.
HwProgram* AllocateProgramArray(MUINT32 uiCount) {
    if (g_poAllocator == nullptr || uiCount > HwProgramSet::kMaxPrograms) return nullptr;
    auto* block =
        static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(kArrayHeader + uiCount * sizeof(HwProgram))));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<MUINT32*>(block) = uiCount;
    auto* programs = reinterpret_cast<HwProgram*>(block + kArrayHeader);
    for (MUINT32 i = 0; i < uiCount; ++i) {
        programs[i].Init();
        // A program without its block after Init counts as a failed allocation. The header count
        // is then cut to i + 1, so that FreeProgramArray releases just the programs whose Init has
        // run, this one included.
        if (programs[i].m_puiBlock == nullptr) {
            *reinterpret_cast<MUINT32*>(block) = i + 1;
            FreeProgramArray(programs);
            return nullptr;
        }
    }
    return programs;
}

// Reads the element count from the header in front of the array and releases the programs from
// last to first. Arrays laid out at a caller's cursor have no such header and must not come here.
void FreeProgramArray(HwProgram* pPrograms) {
    if (pPrograms == nullptr) return;
    MUINT8* block = reinterpret_cast<MUINT8*>(pPrograms) - kArrayHeader;
    for (MUINT32 i = *reinterpret_cast<MUINT32*>(block); i-- > 0;) pPrograms[i].Release();
    g_poAllocator->Free(block);
}

// ---- storage

void HwProgramSet::Init(MUINT8** ppCursor, MUINT32 uiCount) {
    // With a cursor the program array lies in the caller's memory and the cursor moves past it;
    // the slots themselves are left untouched until AddProgram fills them. Without one the set
    // starts empty and gets its array from Reserve. Programs held before are not released here, so
    // a set in use needs Clear first.
    if (ppCursor != nullptr) {
        MUINT8* at = AlignCursor(ppCursor);
        m_pPrograms = reinterpret_cast<HwProgram*>(at);
        m_usCapacity = static_cast<MUINT16>(uiCount);
        m_pStorage = at;
        *ppCursor = at + uiCount * sizeof(HwProgram);
    } else {
        m_pPrograms = nullptr;
        m_usCapacity = 0;
        m_pStorage = nullptr;
    }
    m_uiVersion = 0xFFFF0000u;
    m_usCount = 0;
    m_uiHeaderWord = 0;
    // The vertex stage flag is the one flag that outlives Init, so m_ucFlags must already hold a
    // defined value before the call.
    m_ucFlags &= kFlagVertexStage;
    m_ucBindingCount = 0;
    m_ucReservedBit = 0;
    m_usLinkSlotCount = 0;
}

// An owned array is freed as a whole. In caller storage just the first m_usCount programs are
// released, since the slots behind them may never have been initialised. Flags, version and
// bindings keep their values.
void HwProgramSet::Clear() {
    if (m_pPrograms != nullptr) {
        if (OwnsPrograms()) {
            FreeProgramArray(m_pPrograms);
        } else {
            for (MUINT32 i = 0; i < m_usCount; ++i) m_pPrograms[i].Release();
        }
    }
    m_usCapacity = 0;
    m_usCount = 0;
    m_pPrograms = nullptr;
    m_pStorage = nullptr;
}

// Builds a larger owned array and copies the programs before the old one is dropped, so a failure
// leaves the set as it was. The request is capped at kMaxPrograms, so success can still leave less
// capacity than asked for; AddProgram therefore checks the capacity again.
MBOOL HwProgramSet::Reserve(MUINT32 n) {
    MUINT32 target = n < m_usCount ? m_usCount : n;
    if (target > kMaxPrograms) target = kMaxPrograms;
    if (m_usCapacity >= target) return MTRUE;
    HwProgram* programs = AllocateProgramArray(target);
    if (programs == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < m_usCount; ++i) {
        if (!programs[i].CopyFrom(m_pPrograms[i])) {
            FreeProgramArray(programs);
            return MFALSE;
        }
    }
    // Clear sets the count to zero, so it is saved first. Clear also resets m_pStorage, which
    // detaches a grown set from the caller's storage.
    const MUINT16 count = m_usCount;
    Clear();
    m_pPrograms = programs;
    m_usCapacity = static_cast<MUINT16>(target);
    m_usCount = count;
    return MTRUE;
}

// Returns 0 on success, 1 when the set is full, and 3 for a null program, missing room or a failed
// copy. An index at or past the count appends, which is why callers pass ~0u for the end.
MUINT32 HwProgramSet::AddProgram(MUINT32 uiIndex, const HwProgram* pProgram, MUINT8** ppCursor) {
    if (pProgram == nullptr) return 3;
    if (m_usCount >= kAddLimit) return 1;
    // Growth asks for five slots beyond the count, so a full set of 10 goes to 15 and the next
    // four appends need no new array. A set in caller storage cannot grow.
    if (m_usCount >= m_usCapacity && (!OwnsPrograms() || !Reserve(m_usCount + 5u) || m_usCount >= m_usCapacity))
        return 3;
    HwProgram* target = &m_pPrograms[m_usCount];
    // In caller storage the slot behind the last program is still raw memory. InitAt must set it
    // up from the cursor before anything is copied into it, by the shift below or by the final
    // copy.
    if (!OwnsPrograms() && ppCursor != nullptr) {
        AlignCursor(ppCursor);
        target->InitAt(ppCursor, pProgram->m_uiWordCount, pProgram->m_ucConstEntryCount);
    }
    if (uiIndex < m_usCount) {
        // Shifting runs from the end downwards so that no program is overwritten before it has
        // been copied: inserting at 1 into three programs copies 2 to 3, then 1 to 2.
        for (MUINT32 j = m_usCount; j > uiIndex; --j)
            if (!m_pPrograms[j].CopyFrom(m_pPrograms[j - 1])) return 3;
        target = &m_pPrograms[uiIndex];
    }
    if (!target->CopyFrom(*pProgram)) return 3;
    ++m_usCount;
    return 0;
}

// Takes over everything but the programs, their count and their storage. All binding slots are
// copied, whatever the binding count.
void HwProgramSet::CopyHeader(const HwProgramSet& src) {
    m_ucFlags = src.m_ucFlags;
    m_uiVersion = src.m_uiVersion;
    m_ucReservedBit = src.m_ucReservedBit;
    m_usLinkSlotCount = src.m_usLinkSlotCount;
    m_uiHeaderWord = src.m_uiHeaderWord;
    m_ucBindingCount = src.m_ucBindingCount;
    for (MUINT32 i = 0; i < kMaxBindings; ++i) m_aBindings[i] = src.m_aBindings[i];
}

// The set itself is returned in every case, so a failure shows only as an empty set. The header is
// copied last, after all programs have arrived, and a failed copy therefore keeps the old flags
// and bindings.
HwProgramSet* HwProgramSet::CopyFrom(const HwProgramSet& src) {
    if (&src == this) return this;
    Clear();
    if (!Reserve(src.m_usCount)) return this;
    for (MUINT32 i = 0; i < src.m_usCount; ++i) {
        if (AddProgram(~0u, &src.m_pPrograms[i], nullptr) != 0) {
            Clear();
            return this;
        }
    }
    CopyHeader(src);
    return this;
}

// ---- bindings

MUINT32 HwProgramSet::InsertBinding(MUINT32 uiType, MUINT32 uiValue, MUINT32 uiGroup, MUINT32 uiKind, MUINT32 uiSlot,
                                    MUINT32 uiFlag, MUINT32 uiPosition) {
    // Here 0 means failure, a full table, and 1 means success, the reverse of the result codes of
    // AddProgram and Merge.
    if (m_ucBindingCount >= kMaxBindings) return 0;
    MUINT32 at = m_ucBindingCount;
    if (uiPosition < m_ucBindingCount) {
        for (MUINT32 j = m_ucBindingCount; j > uiPosition; --j) m_aBindings[j] = m_aBindings[j - 1];
        at = uiPosition;
    }
    // Each number is cut to the width of its field: type, kind and slot to 5 bits, group to 4, the
    // flag to 1 and the value to 16. A type of 33 is stored as 1.
    m_aBindings[at] = {static_cast<MUINT8>(uiType & 0x1F), static_cast<MUINT16>(uiValue),
                       static_cast<MUINT8>(uiGroup & 0xF), static_cast<MUINT8>(uiKind & 0x1F),
                       static_cast<MUINT8>(uiSlot & 0x1F), static_cast<MUINT8>(uiFlag & 1)};
    ++m_ucBindingCount;
    return 1;
}

MBOOL HwProgramSet::RemoveBinding(MUINT32 uiIndex) {
    if (uiIndex >= m_ucBindingCount) return MFALSE;
    for (MUINT32 j = uiIndex + 1; j < m_ucBindingCount; ++j) m_aBindings[j - 1] = m_aBindings[j];
    --m_ucBindingCount;
    return MTRUE;
}

// The index is both input and output: the search starts at the value passed in, and a match writes
// its position there. To find the next match, call again with that position plus one. Without a
// match the index keeps its value.
const HwBinding* HwProgramSet::FindBinding(MUINT32 uiType, MUINT32 uiValue, MUINT32* puiIndex) const {
    for (MUINT32 i = *puiIndex; i < m_ucBindingCount && i < kMaxBindings; ++i) {
        if (m_aBindings[i].m_ucType == uiType && m_aBindings[i].m_usValue == (uiValue & 0xFFFF)) {
            *puiIndex = i;
            return &m_aBindings[i];
        }
    }
    return nullptr;
}

void HwProgramSet::GetBindingMasks(MUINT32* puiMaskA, MUINT32* puiMaskB) const {
    *puiMaskA = *puiMaskB = 0;
    // Type 1 bindings count only outside the vertex stage and up to version 0x2FF. The version
    // Init sets, 0xFFFF0000, lies above that, so mask A stays empty until a real version is
    // stored.
    const bool typeOne = (m_ucFlags & kFlagVertexStage) == 0 && m_uiVersion <= 0x2FF;
    for (MUINT32 i = 0; i < m_ucBindingCount && i < kMaxBindings; ++i) {
        const HwBinding& b = m_aBindings[i];
        // Values fold into 32 bits, so 5 and 37 share bit 5.
        if (b.m_ucType == 10) *puiMaskB |= 1u << (b.m_usValue % 32);
        if (b.m_ucType == 1 && typeOne) *puiMaskA |= 1u << (b.m_usValue % 32);
    }
}

void HwProgramSet::GatherUsage(MUINT32* puiUsageA, MUINT32* puiUsageB, MUINT32 uiForce) const {
    *puiUsageA = *puiUsageB = 0;
    for (MUINT32 i = 0; i < m_usCount; ++i) m_pPrograms[i].GatherUsage(*this, puiUsageA, puiUsageB, uiForce);
}

// Each program gets the whole set, because the record for one of its inputs may sit in another
// program. The first failure ends the loop, with the programs before it already converted.
MBOOL HwProgramSet::ImportPairedInputs() {
    for (MUINT32 i = 0; i < m_usCount; ++i)
        if (!m_pPrograms[i].ImportPairedInputs(*this)) return MFALSE;
    return MTRUE;
}

// The programs are searched in order, so the first one that declares the value wins.
HwProgram* HwProgramSet::FindOutputProgram(MUINT32 uiValue, MUINT32* puiIndex) const {
    for (MUINT32 i = 0; i < m_usCount; ++i)
        if (m_pPrograms[i].FindOutputDeclaration(uiValue, puiIndex)) return &m_pPrograms[i];
    return nullptr;
}

HwProgram* HwProgramSet::FindPairedRecord(MUINT32 uiValue, MUINT32* puiIndex) const {
    for (MUINT32 i = 0; i < m_usCount; ++i)
        if (m_pPrograms[i].FindPairedRecord(uiValue, puiIndex)) return &m_pPrograms[i];
    return nullptr;
}

// The result is MTRUE in every case; nothing is reported about the single Optimize calls.
MBOOL HwProgramSet::UpdatePrograms(MUINT32 uiOption) {
    for (MUINT32 i = 0; i < m_usCount; ++i) m_pPrograms[i].Optimize(uiOption);
    return MTRUE;
}

// ---- link slots

namespace {

// Assigns link slots walking the programs from the last to the first: a
// value takes its slot at its last reader and gives it back at its
// producer, so values whose lifetimes do not overlap share slots.
class SlotAssignment {
public:
    explicit SlotAssignment(HwProgramSet& set) : S(set) {}
    ~SlotAssignment() { table.FreeCounted(); }

    MUINT32 Run();

private:
    MUINT32 Producers();
    MUINT32 Program(HwProgram& p);
    // Success can still deliver kNoProducerSlot, for a value no program produces, so callers must
    // test the slot as well. 3 means the value is not in the table, 1 that no slot could be had.
    MUINT32 Acquire(MUINT32 v, MUINT32* puiSlot) {
        LinkSlotEntry* e = table.Find(v);
        if (e == nullptr) return 3;
        return e->AcquireSlot(table, mask, puiSlot) ? 0 : 1;
    }

    HwProgramSet& S;
    LinkSlotTable table = {};
    // Slots in use at the current point of the backward walk; the next member gathers each
    // program's peak, from which the slot count is taken.
    LinkSlotEntry::Mask mask = {};
    LinkSlotEntry::Mask used = {};
};

// Output declarations are taken two at a time: with three of them, 0 and 1 form a pair and 2 is
// registered alone with partner 0. This has to be complete before Program asks for slots, since
// the answer depends on whether a value has a producer.
MUINT32 SlotAssignment::Producers() {
    for (MUINT32 p = 0; p < S.m_usCount; ++p) {
        const HwProgram& prog = S.m_pPrograms[p];
        for (MUINT32 k = 0; k < prog.m_ucOutputDeclCount; k += 2) {
            const MUINT32 own = prog.m_aOutputDecls[k].m_usValue;
            const bool paired = k + 1 < prog.m_ucOutputDeclCount;
            const MUINT32 partner = paired ? prog.m_aOutputDecls[k + 1].m_usValue : 0;
            LinkSlotEntry* e = table.Find(own);
            if (e == nullptr || !e->SetProducer(table, paired ? 1 : 0, own, partner)) return 3;
        }
    }
    return 0;
}

// Inputs take their slots before the outputs give theirs back, because both are live while the
// program runs. An input therefore never shares a slot with an output of the same program. Slots
// are stored doubled: slot 5 is written as 10.
MUINT32 SlotAssignment::Program(HwProgram& p) {
    MUINT32 own = kNoProducerSlot;
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i) {
        HwLinkDecl& d = p.m_aInputDecls[i];
        MUINT32 slot = 0;
        if (const MUINT32 r = Acquire(d.m_usValue, &slot); r != 0) return r;
        if (slot != kNoProducerSlot) {
            d.m_usKind = static_cast<MUINT16>(2 * slot);
            d.m_ucNoProducer = 0;
            continue;
        }
        // Inputs nobody produces share one slot of this program.
        if (own == kNoProducerSlot) {
            // The shared slot is taken at the first such input and cleared at the end of this
            // program, so programs placed earlier can use it again.
            own = mask.LowestFree(1);
            if (own >= kLinkSlotCount) return 3;
            mask.Set(own);
        }
        d.m_usKind = static_cast<MUINT16>(2 * own);
        d.m_ucNoProducer = 1;
    }
    for (MUINT32 i = 0; i < p.m_ucPairedCount; ++i) {
        HwPairedInput& r = p.m_aPaired[i];
        if (r.m_ucFlag != 0) continue;
        MUINT32 slot = 0;
        if (const MUINT32 res = Acquire(r.m_usFirstLink, &slot); res != 0) return res;
        // A declared input may lack a producer, but a paired record may not: its link must come
        // from an output of the set.
        if (slot == kNoProducerSlot) return 3;
        r.m_usFirstLinkSlot = static_cast<MUINT16>(2 * slot);
        // The second link is read only when more than two components are in effect.
        if (r.m_ucEffectiveCount <= 2) continue;
        if (const MUINT32 res = Acquire(r.m_usSecondLink, &slot); res != 0) return res;
        if (slot == kNoProducerSlot) return 3;
        r.m_usSecondLinkSlot = static_cast<MUINT16>(2 * slot);
    }
    // Outputs no later program reads still need a slot of their own.
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i) {
        LinkSlotEntry* e = table.Find(p.m_aOutputDecls[i].m_usValue);
        if (e == nullptr) return 3;
        MUINT32 slot = 0;
        if (e->m_uiAssigned == 0 && !e->AcquireSlot(table, mask, &slot)) return 1;
    }
    // This is the program's peak, with inputs and outputs both holding slots. Recording it after
    // the releases below would miss the output slots.
    used.bits[0] |= mask.bits[0];
    used.bits[1] |= mask.bits[1];
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i) {
        HwLinkDecl& d = p.m_aOutputDecls[i];
        MUINT32 slot = 0;
        LinkSlotEntry* e = table.Find(d.m_usValue);
        if (e == nullptr || !e->ReleaseSlot(mask, &slot)) return 3;
        d.m_usKind = static_cast<MUINT16>(2 * slot);
    }
    if (own != kNoProducerSlot) mask.Clear(own);
    return 0;
}

MUINT32 SlotAssignment::Run() {
    // Both fields are cleared first, so the slot count reads 0 after any failure. Registers are
    // normalised before the table is measured and the slots are given out.
    S.m_usLinkSlotCount = 0;
    S.m_ucReservedBit = 0;
    for (MUINT32 p = 0; p < S.m_usCount; ++p)
        if (!S.m_pPrograms[p].NormalizeRegisters()) return 3;
    if (!table.Measure(&S) || !table.AllocateCounted()) return 3;
    if (const MUINT32 r = Producers(); r != 0) return r;
    for (MUINT32 p = S.m_usCount; p-- > 0;)
        if (const MUINT32 r = Program(S.m_pPrograms[p]); r != 0) return r;
    // The length is the highest slot used plus one, not the number of slots used. Slots 0 and 5
    // give 64 - 58 = 6, slot 70 gives 128 - 57 = 71, and no slot at all gives 64 - 64 = 0.
    const MUINT32 length = used.bits[1] != 0 ? 128 - static_cast<MUINT32>(std::countl_zero(used.bits[1]))
                                             : 64 - static_cast<MUINT32>(std::countl_zero(used.bits[0]));
    S.m_usLinkSlotCount = static_cast<MUINT16>(length);
    return 0;
}

// The merge of a second set into the set: the order of the programs is built
// from the last backwards, alternating between the two sets, a program only
// once no unplaced program reads its outputs; a program whose outputs have
// at most one reader is fused with the program placed just before it when
// that one came from the other set.
class SetMerge {
public:
    SetMerge(HwProgramSet& s, const HwProgramSet& o) : S(s), O(o) {}
    ~SetMerge();

    MUINT32 Run();

private:
    struct Placed {
        HwProgram* program;
        bool fromS;
        bool ownCopy;  // a fused copy of a program of the other set, freed here
    };

    bool Prepare();
    void Count(const HwProgramSet& set);
    bool Blocked(const HwProgram& p) const;
    bool Fusable(const HwProgram& p) const;
    void Place(const HwProgram& p);
    void TryFuse(Placed& cand);
    bool Order();
    bool Adopt();

    // The bound keeps the unsigned counter from wrapping: callers pass n - 1 as the limit, so n is
    // taken off only when at least n is left. Values without a cell are skipped.
    static void Subtract(MUINT32* cell, MUINT32 n, MUINT32 above) {
        if (cell != nullptr && *cell > above) *cell -= n;
    }

    HwProgramSet& S;
    const HwProgramSet& O;
    HwRegisterTables refs = {};  // readers of each value over both sets
    HwRegisterTables left = {};  // readers not yet placed
    // Filled from the program that runs last to the one that runs first.
    Placed* order = nullptr;
    MUINT32 orderCount = 0;
};

// Adopt copies the programs into the set's new array, so the fused copies still belong to the
// merge and are destroyed here after success and failure alike.
SetMerge::~SetMerge() {
    for (MUINT32 i = 0; i < orderCount; ++i)
        if (order[i].ownCopy) HwProgram::Destroy(order[i].program);
    g_poAllocator->Free(order);
    refs.Free();
    left.Free();
}

// A declared input counts 1 and a paired link counts 2. A single paired read thus already reaches
// the bound of 2 in Fusable and rules out fusion with the producer.
void SetMerge::Count(const HwProgramSet& set) {
    for (MUINT32 p = 0; p < set.m_usCount; ++p) {
        const HwProgram& prog = set.m_pPrograms[p];
        for (MUINT32 i = 0; i < prog.m_ucInputDeclCount; ++i)
            if (MUINT32* c = refs.Find(prog.m_aInputDecls[i].m_usValue)) *c += 1;
        for (MUINT32 i = 0; i < prog.m_ucPairedCount; ++i) {
            const HwPairedInput& r = prog.m_aPaired[i];
            if (r.m_ucFlag != 0) continue;
            if (MUINT32* c = refs.Find(r.m_usFirstLink)) *c += 2;
            if (r.m_ucEffectiveCount > 2)
                if (MUINT32* c = refs.Find(r.m_usSecondLink)) *c += 2;
        }
    }
}

bool SetMerge::Prepare() {
    order =
        static_cast<Placed*>(g_poAllocator->Alloc((S.m_usCount + O.m_usCount) * static_cast<MUINT32>(sizeof(Placed))));
    // Both sets are measured before the one allocation, so that the cells cover the values of
    // either set.
    if (order == nullptr || !refs.Measure(&S) || !refs.Measure(&O) || !refs.Allocate(1)) return false;
    Count(S);
    Count(O);
    return left.CopyFrom(refs) != 0;
}

// The order is built backwards, so a producer may be placed only once all readers of its outputs
// are. Otherwise a reader would end up running before it.
bool SetMerge::Blocked(const HwProgram& p) const {
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i) {
        const MUINT32* c = left.Find(p.m_aOutputDecls[i].m_usValue);
        if (c != nullptr && *c != 0) return true;
    }
    return false;
}

// Looks at the total counts, not the remaining ones: when a program is ready to be placed, the
// remaining counts of its outputs have all dropped to zero.
bool SetMerge::Fusable(const HwProgram& p) const {
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i) {
        const MUINT32* c = refs.Find(p.m_aOutputDecls[i].m_usValue);
        if (c != nullptr && *c >= 2) return false;
    }
    return true;
}

// Takes off exactly what Count added, with the same weights and the same conditions. If the two
// differ, Blocked holds programs back for good or lets them through too early.
void SetMerge::Place(const HwProgram& p) {
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i) Subtract(left.Find(p.m_aInputDecls[i].m_usValue), 1, 0);
    for (MUINT32 i = 0; i < p.m_ucPairedCount; ++i) {
        const HwPairedInput& r = p.m_aPaired[i];
        if (r.m_ucFlag != 0) continue;
        Subtract(left.Find(r.m_usFirstLink), 2, 1);
        if (r.m_ucEffectiveCount > 2) Subtract(left.Find(r.m_usSecondLink), 2, 1);
    }
}

// Fuses the candidate with the program placed just before it; the other
// set is never changed, so its candidates are fused in a copy with the same
// room as the original.
void SetMerge::TryFuse(Placed& cand) {
    // This entry was placed last but runs directly after the candidate. Without a successful
    // fusion both simply stay separate programs.
    Placed& prev = order[orderCount - 1];
    HwProgram* target = cand.program;
    if (!cand.fromS) {
        target = HwProgram::Create();
        if (target == nullptr) return;
        if (!target->CopyFrom(*cand.program)) {
            HwProgram::Destroy(target);
            return;
        }
        target->m_uiWordCapacity =
            cand.program->m_uiWordCapacity < kHwOwnedWords ? cand.program->m_uiWordCapacity : kHwOwnedWords;
        target->m_ucConstLimit = cand.program->m_ucConstLimit;
    }
    if (!target->Fuse(prev.program)) {
        if (target != cand.program) HwProgram::Destroy(target);
        return;
    }
    // The fused program now stands for both, so the earlier entry is given up and Order writes the
    // candidate into its place. A program that belongs to one of the sets is not destroyed here.
    // The entry keeps the candidate's side, so the next program from the other set can fuse with
    // it in turn.
    if (prev.ownCopy) HwProgram::Destroy(prev.program);
    --orderCount;
    if (target != cand.program) {
        cand.program = target;
        cand.ownCopy = true;
    }
}

// With programs A, B in the set and C in the other, the candidates are B, C, A, which run as A, C,
// B if nothing is blocked or fused.
bool SetMerge::Order() {
    MUINT32 i = S.m_usCount, j = O.m_usCount;
    bool sideS = i != 0;
    bool lastBlocked = false;
    while (i != 0 || j != 0) {
        Placed cand = {sideS ? &S.m_pPrograms[i - 1] : &O.m_pPrograms[j - 1], sideS, false};
        if (Blocked(*cand.program)) {
            // Two blocked candidates in a row mean that neither side can go on, or that the only
            // side left is stuck, so no valid order exists.
            if (lastBlocked) return false;
            lastBlocked = true;
        } else {
            Place(*cand.program);
            if (Fusable(*cand.program) && orderCount != 0 && order[orderCount - 1].fromS != sideS) TryFuse(cand);
            order[orderCount++] = cand;
            (sideS ? i : j) -= 1;
            lastBlocked = false;
        }
        if (i != 0 && j != 0)
            sideS = !sideS;
        else
            sideS = i != 0;
    }
    return true;
}

// The ordered programs become the set's own array, in execution order.
bool SetMerge::Adopt() {
    HwProgram* programs = AllocateProgramArray(orderCount);
    if (programs == nullptr) return false;
    for (MUINT32 k = 0; k < orderCount; ++k) {
        if (!programs[k].CopyFrom(*order[orderCount - 1 - k].program)) {
            FreeProgramArray(programs);
            return false;
        }
    }
    // The entries can point into the set's old programs, so these may be released only after all
    // copies are made.
    S.Clear();
    S.m_pPrograms = programs;
    S.m_usCapacity = S.m_usCount = static_cast<MUINT16>(orderCount);
    return true;
}

// Each failure that ends the merge leaves the set empty, while the other set is not changed.
// Result 1 for too many programs comes with an empty set too.
MUINT32 SetMerge::Run() {
    if (S.m_usCount + O.m_usCount > kMergeLimit) {
        S.Clear();
        return 1;
    }
    if (!Prepare() || !Order() || !Adopt()) {
        S.Clear();
        return 3;
    }
    const MUINT32 r = S.AssignLinkSlots();
    // Result 1, out of link slots, does not discard the merge: the merged programs stay, the
    // bindings are still added, and 1 is passed on to the caller.
    if (r > 1) {
        S.Clear();
        return r;
    }
    for (MUINT32 k = 0; k < O.m_ucBindingCount && k < HwProgramSet::kMaxBindings; ++k) {
        const HwBinding& b = O.m_aBindings[k];
        // The other set's bindings go behind the existing ones without a check for duplicates; a
        // full table fails the merge.
        if (S.InsertBinding(b.m_ucType, b.m_usValue, b.m_ucGroup, b.m_ucKind, b.m_ucSlot, b.m_ucFlag, ~0u) == 0) {
            S.Clear();
            return r != 0 ? r : 3;
        }
    }
    return r;
}

}  // namespace

MUINT32 HwProgramSet::AssignLinkSlots() {
    SlotAssignment a(*this);
    return a.Run();
}

MUINT32 HwProgramSet::Merge(const HwProgramSet* pOther) {
    // Merging nothing succeeds and leaves even the flags alone.
    if (pOther == nullptr || pOther->m_usCount == 0) return 0;
    // Bit 0 is not taken over; it keeps the value this set had.
    m_ucFlags = static_cast<MUINT8>(m_ucFlags | (pOther->m_ucFlags & 0xFE));
    SetMerge m(*this, *pOther);
    return m.Run();
}

// ---- loops of whole programs

namespace {

// Link values from 65474 up name the stage's outputs and are never renamed;
// new values stay in the range of the highest value the set uses.
constexpr MUINT32 kFirstOutputValue = 65474;
// Exclusive upper end for new values while every renamable value lies below it; otherwise new
// values may run up to kFirstOutputValue.
constexpr MUINT32 kRangeTwo = 32768;
constexpr MUINT32 kValues = 65536;
// Trace entries: the program index, and this bit when its group runs again.
constexpr MUINT16 kBackEdge = 0x8000;

// The programs in the order the board runs them, each loop's group as many
// times as its count says.
class RepeatTrace {
public:
    explicit RepeatTrace(const HwProgramSet& s) : S(s) {}
    ~RepeatTrace() {
        if (m_pLeft != nullptr) g_poAllocator->Free(m_pLeft);
    }
    MUINT32 Run(const MINT32 (*paiInt)[4], MUINT32 uiIntCount, MUINT32 uiMaxRuns);

    MUINT16 aTrace[HwProgramSet::kMaxPrograms] = {};
    MUINT32 uiLength = 0;

private:
    const HwProgramSet& S;
    MINT32* m_pLeft = nullptr;  // per program: runs of its group still due, -1 none begun
};

// A nonzero m_usReserved makes a program the end of a group of that many programs, and
// m_ucSideListFlag picks the row whose first number is the run count. Returns 1 when a limit is
// exceeded and 3 for bad loop data or missing memory.
MUINT32 RepeatTrace::Run(const MINT32 (*paiInt)[4], MUINT32 uiIntCount, MUINT32 uiMaxRuns) {
    const MUINT32 n = S.m_usCount;
    if (n == 0) return 0;
    // One allocation holds two arrays of n: the runs still due, then the number of times each
    // program has run.
    m_pLeft = static_cast<MINT32*>(g_poAllocator->Alloc(static_cast<MUINT32>(2 * sizeof(MINT32) * n)));
    if (m_pLeft == nullptr) return 3;
    MINT32* runs = m_pLeft + n;
    for (MUINT32 i = 0; i < n; ++i) m_pLeft[i] = -1, runs[i] = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        // Runs are counted per program over the whole trace, so nested loops multiply: an inner
        // loop of 3 in an outer one of 4 needs 12 runs and fails with a limit of 10.
        if (uiLength >= HwProgramSet::kMaxPrograms || static_cast<MUINT32>(++runs[i]) > uiMaxRuns) return 1;
        aTrace[uiLength++] = static_cast<MUINT16>(i);
        const HwProgram& p = S.m_pPrograms[i];
        const MUINT32 length = p.m_usReserved;
        if (length == 0) continue;
        // Such a group would begin before program 0.
        if (length > i + 1) return 3;
        if (m_pLeft[i] < 0) {
            if (paiInt == nullptr || p.m_ucSideListFlag >= uiIntCount) return 3;
            const MINT32 count = paiInt[p.m_ucSideListFlag][0];
            if (count > 0 && static_cast<MUINT32>(count) > uiMaxRuns) return 1;
            // The count is read at the group's end, when its first run is already in the trace, so
            // a count of zero or less still means one run.
            m_pLeft[i] = count < 1 ? 1 : count;
        }
        if (m_pLeft[i] > 1) {
            --m_pLeft[i];
            aTrace[uiLength - 1] |= kBackEdge;
            // For a group of programs 3 and 4 with count 3, i goes from 4 to 2 and on to 3, giving
            // 3, 4, 3, 4, 3, 4 with the mark on the first two 4s. A group that starts at program 0
            // wraps i to the highest value, and the increment brings it back to 0.
            i -= length;  // the loop's ++ starts the group again
        } else {
            // Marks the loop as not begun, so that an enclosing loop which comes back here reads
            // the full count again.
            m_pLeft[i] = -1;
        }
    }
    return 0;
}

// Renames the link values of the traced copies: every copy after the first
// that stores a value stores it under a new one, which the later readers
// read; at a back edge a pair's first value takes the name its second has.
class RepeatRename {
public:
    RepeatRename() = default;
    ~RepeatRename() {
        if (m_pName != nullptr) g_poAllocator->Free(m_pName);
    }
    bool Init(const HwProgramSet& s);
    // Renames the copy q of program p (one trace entry); false when the
    // new values run out.
    bool Copy(const HwProgram& p, HwProgram& q);
    void BackEdge(const HwProgram& p);

private:
    static bool Renamed(MUINT32 v) { return v < kFirstOutputValue; }
    MUINT16 Read(MUINT32 v) const { return static_cast<MUINT16>(Renamed(v) ? m_pName[v] : v); }
    bool Write(MUINT16& v, MUINT32 uiCount);
    // Keeps m_uiNext one above the highest renamable value in use, so new names cannot meet
    // existing ones.
    void See(MUINT32 v) {
        if (Renamed(v) && v + 1 > m_uiNext) m_uiNext = v + 1;
    }

    MUINT16* m_pName = nullptr;   // per value: its current name
    MUINT8* m_pStored = nullptr;  // per value: stored by a copy already
    MUINT32 m_uiNext = 0, m_uiLimit = 0;
};

bool RepeatRename::Init(const HwProgramSet& s) {
    // One block of 65536 * 3 bytes: the 16-bit names come first, the one-byte flags behind them.
    m_pName = static_cast<MUINT16*>(g_poAllocator->Alloc(kValues * (sizeof(MUINT16) + 1)));
    if (m_pName == nullptr) return false;
    m_pStored = reinterpret_cast<MUINT8*>(m_pName + kValues);
    for (MUINT32 v = 0; v < kValues; ++v) m_pName[v] = static_cast<MUINT16>(v), m_pStored[v] = 0;
    for (MUINT32 k = 0; k < s.m_usCount; ++k) {
        const HwProgram& p = s.m_pPrograms[k];
        for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i) See(p.m_aInputDecls[i].m_usValue);
        for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i) See(p.m_aOutputDecls[i].m_usValue);
        for (MUINT32 i = 0; i < p.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i) {
            const HwPairedInput& r = p.m_aPaired[i];
            // A paired record stores its value and the one above, so the upper one must be counted
            // as used too.
            See(r.m_usFirstLink), See(r.m_usSecondLink), See(r.m_usValue + 1u);
        }
        for (const HwInputLink& l : p.m_aInputLinks) See(l.m_uiValue);
        for (MUINT32 i = 0; i < p.m_usSideListCount && p.m_pSideList != nullptr; ++i)
            See(p.m_pSideList[i].m_usFirst), See(p.m_pSideList[i].m_usSecond);
    }
    m_uiLimit = m_uiNext <= kRangeTwo ? kRangeTwo : kFirstOutputValue;
    return true;
}

// A stored value (uiCount 2: it and the one above it, a pair of registers):
// its first store keeps its name, a later one takes new ones.
bool RepeatRename::Write(MUINT16& v, MUINT32 uiCount) {
    const MUINT32 x = v;
    // A pair that reaches into the output values at its upper end keeps both its names.
    if (!Renamed(x + uiCount - 1)) return true;
    if (m_pStored[x] == 0) {
        // The names are set back to the values themselves because a back edge may have redirected
        // them before this first store.
        for (MUINT32 c = 0; c < uiCount; ++c) m_pStored[x + c] = 1, m_pName[x + c] = static_cast<MUINT16>(x + c);
        return true;
    }
    // With m_uiNext at 41, a second store of the pair 7 and 8 takes 41 and 42 and moves m_uiNext
    // to 43. The two new names stay adjacent, as the registers of a pair rely on value and value +
    // 1.
    if (m_uiNext + uiCount > m_uiLimit) return false;
    for (MUINT32 c = 0; c < uiCount; ++c) m_pName[x + c] = static_cast<MUINT16>(m_uiNext + c);
    v = static_cast<MUINT16>(m_uiNext);
    m_uiNext += uiCount;
    return true;
}

bool RepeatRename::Copy(const HwProgram& p, HwProgram& q) {
    // What the copy reads, by the names before its own stores.
    for (MUINT32 i = 0; i < q.m_ucInputDeclCount; ++i)
        q.m_aInputDecls[i].m_usValue = Read(p.m_aInputDecls[i].m_usValue);
    for (MUINT32 i = 0; i < q.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i) {
        HwPairedInput& r = q.m_aPaired[i];
        if (r.m_ucFlag != 0) continue;  // read from the stage's inputs
        r.m_usFirstLink = Read(r.m_usFirstLink);
        r.m_usSecondLink = Read(r.m_usSecondLink);
    }
    // The registers a sample record fills carry its value and the one above;
    // the others the links they were read from.
    for (MUINT32 k = 0; k < kHwRegisterLimit + 1; ++k) {
        // Values are looked up in the original p, since q's records change during this function
        // and would no longer match.
        const MUINT32 v = p.m_aInputLinks[k].m_uiValue;
        bool sampled = false;
        for (MUINT32 i = 0; i < p.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i)
            sampled |= v == p.m_aPaired[i].m_usValue || v == p.m_aPaired[i].m_usValue + 1u;
        if (!sampled && v < kValues) q.m_aInputLinks[k].m_uiValue = Read(v);
    }
    // What it stores.
    for (MUINT32 i = 0; i < q.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i)
        if (!Write(q.m_aPaired[i].m_usValue, 2)) return false;
    // Sampled registers wait for this second pass because their new names exist only after the
    // Write calls above.
    for (MUINT32 k = 0; k < kHwRegisterLimit + 1; ++k) {
        const MUINT32 v = p.m_aInputLinks[k].m_uiValue;
        for (MUINT32 i = 0; i < p.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i)
            if (v == p.m_aPaired[i].m_usValue || v == p.m_aPaired[i].m_usValue + 1u)
                q.m_aInputLinks[k].m_uiValue = Read(v);
    }
    for (MUINT32 i = 0; i < q.m_ucOutputDeclCount; ++i)
        if (!Write(q.m_aOutputDecls[i].m_usValue, 1)) return false;
    return true;
}

// Runs after the copy that ends a run, so the second value's name is the one this run has just
// stored. A missing side list counts as empty.
void RepeatRename::BackEdge(const HwProgram& p) {
    for (MUINT32 i = 0; i < p.m_usSideListCount && p.m_pSideList != nullptr; ++i) {
        const MUINT32 a = p.m_pSideList[i].m_usFirst, b = p.m_pSideList[i].m_usSecond;
        if (Renamed(a)) m_pName[a] = Read(b);
    }
}

}  // namespace

// Lays the traced programs out one after the other, each as its own copy with renamed values, so
// no loop has to be run any more. The set loses its old contents at once and stays empty after any
// failure; the source must be a different set.
MUINT32 HwProgramSet::UnrollRepeats(const HwProgramSet& src, const MINT32 (*paiInt)[4], MUINT32 uiIntCount,
                                    MUINT32 uiMaxRuns) {
    Clear();
    if (&src == this || g_poAllocator == nullptr) return 3;
    RepeatTrace trace(src);
    RepeatRename rename;
    MUINT32 r = trace.Run(paiInt, uiIntCount, uiMaxRuns);
    if (r == 0 && trace.uiLength != 0 && !rename.Init(src)) r = 3;
    if (r == 0 && trace.uiLength != 0) {
        // Room for the whole trace is reserved up front, so the array does not move while copies
        // are added.
        if (!Reserve(trace.uiLength)) r = 3;
        for (MUINT32 t = 0; r == 0 && t < trace.uiLength; ++t) {
            const HwProgram& p = src.m_pPrograms[trace.aTrace[t] & ~kBackEdge];
            if (AddProgram(~0u, &p, nullptr) != 0) {
                r = 3;
                break;
            }
            if (!rename.Copy(p, m_pPrograms[m_usCount - 1])) r = 1;
            if ((trace.aTrace[t] & kBackEdge) != 0) rename.BackEdge(p);
        }
    }
    if (r != 0) {
        Clear();
        return r;
    }
    // The header brings the source's slot count with it, so it must be copied before the slots are
    // assigned, which sets the count anew.
    CopyHeader(src);
    // The copies' values live apart: their link slots are given anew.
    r = AssignLinkSlots();
    // Unlike Merge, this gives up the programs even when the slots merely run out.
    if (r != 0) Clear();
    return r == 0 ? 0 : r == 1 ? 1 : 3;
}

// Tests only counts against capacities and array sizes, and that needed pointers are present;
// instruction words and values are not looked at. An empty set passes.
MBOOL HwProgramSet::CheckPrograms() const {
    for (MUINT32 i = 0; i < m_usCount; ++i) {
        const HwProgram& p = m_pPrograms[i];
        if (p.m_uiWordCount > p.m_uiWordCapacity || p.m_ucConstEntryCount > p.m_ucConstLimit) return MFALSE;
        if (p.m_uiWordCount != 0 && p.m_pWords == nullptr) return MFALSE;
        if (p.m_ucPairedCount > HwProgram::kMaxPaired || p.m_ucInputDeclCount > HwProgram::kMaxInputDecls ||
            p.m_ucExtraCount > HwProgram::kMaxExtra || p.m_ucUnitCount > HwProgram::kMaxUnits ||
            p.m_ucSpecialCount > HwProgram::kMaxSpecials || p.m_ucOutputPairCount > HwProgram::kMaxOutputPairs ||
            p.m_ucOutputDeclCount > HwProgram::kMaxOutputDecls)
            return MFALSE;
        // A null side list is accepted only with capacity 0, which also forces its count to 0.
        if (p.m_usSideListCount > p.m_usSideListCapacity || (p.m_usSideListCapacity != 0 && p.m_pSideList == nullptr))
            return MFALSE;
    }
    return MTRUE;
}
