// The translator's constant table: runs of constant vectors become constant
// registers, and a run defined before is shared through the CRC-32 of its
// list.
#include <string.h>

#include "core/runtime/Crc32.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

// Adds at the tail, so a walk from first() meets the vectors in the order they were appended. It
// copies four words whatever the component count, so puiValues must hold four. With no allocator
// or no memory it returns null and leaves the list as it was.
ConstantVector* ConstantVectorList::append(MUINT32 uiFlags, const MUINT32* puiValues) {
    if (g_poAllocator == nullptr) return nullptr;
    ConstantVector* pVector = static_cast<ConstantVector*>(g_poAllocator->Alloc(sizeof(ConstantVector)));
    if (pVector == nullptr) return nullptr;
    // 0 stands for no register yet; internConstants fills it in when the run gets registers of its
    // own.
    pVector->registerNumber = 0;
    pVector->flags = uiFlags;
    memcpy(pVector->values, puiValues, sizeof pVector->values);
    pVector->next = &sentinel;
    pVector->prev = sentinel.prev;
    // sentinel.prev still names the old last node here, so this link must come before the next
    // line overwrites it. In an empty list that node is the sentinel itself, which makes the new
    // vector the first.
    sentinel.prev->next = pVector;
    sentinel.prev = pVector;
    ++count;
    return pVector;
}

void ConstantVectorList::clear() {
    ConstantVector* pVector = sentinel.next;
    while (pVector != &sentinel) {
        // The link is read before Free, because the node may not be touched afterwards.
        ConstantVector* pNext = pVector->next;
        g_poAllocator->Free(pVector);
        pVector = pNext;
    }
    // A sentinel linked to itself is the empty list, ready for append again.
    sentinel.next = &sentinel;
    sentinel.prev = &sentinel;
    count = 0;
}

namespace {

bool ConstantKind(MUINT32 uiKind) {
    return uiKind == IrRegConst || uiKind == IrRegConstInt || uiKind == IrRegConstBool;
}

// Float constants compare as floats (+0 equals -0, a NaN equals nothing),
// the others bit for bit.
bool SameValues(MUINT32 uiKind, const MUINT32* puiA, const MUINT32* puiB) {
    for (MUINT32 c = 0; c < 4; ++c) {
        // A run holding a NaN therefore never matches a stored one, and each definition of it
        // takes new registers.
        if (uiKind == IrRegConst ? !(IrFloatOf(puiA[c]) == IrFloatOf(puiB[c])) : puiA[c] != puiB[c]) return false;
    }
    return true;
}

}  // namespace

// Reads uiCount vectors of uiComponents words each, packed back to back from uiFirstWord. When an
// append fails, the vectors before it stay in the list, so the caller must not intern it.
bool TreeToIrTranslator::appendVectors(MUINT32 uiKind, const MUINT32* puiValues, MUINT32 uiFirstWord,
                                       MUINT32 uiComponents, MUINT32 uiCount, bool bSingleRequest,
                                       ConstantVectorList& list) {
    if (uiComponents < 1 || uiComponents > 4 || uiCount == 0) return false;
    const MUINT32 uiFlags = IrConstantDescriptor::Make(uiKind, uiComponents, bSingleRequest && uiCount == 1);
    for (MUINT32 k = 0; k < uiCount; ++k) {
        // A short vector repeats its last component.
        const MUINT32* v = puiValues + uiFirstWord + k * uiComponents;
        const MUINT32 n = uiComponents;
        // The indices stop at n - 1, so a short vector never reads into the next one: two
        // components a, b become a, b, b, b, and a scalar a becomes a, a, a, a.
        const MUINT32 auiValues[4] = {v[0], v[n > 1 ? 1 : 0], v[n > 2 ? 2 : n - 1], v[n - 1]};
        if (list.append(uiFlags, auiValues) == nullptr) return false;
    }
    return true;
}

// Flattens a type depth first into vectors. The word index and vector count are running totals,
// moved on only after a leaf's vectors are in the list, so each field starts where the one before
// it ended.
bool TreeToIrTranslator::appendTypedVectors(const TType& type, const MUINT32* puiValues, MUINT32* puiWordIndex,
                                            MUINT32* puiVectorCount, bool bSingleRequest, ConstantVectorList& list) {
    MUINT32 uiKind;
    switch (type.getBasic()) {
    case BasicFloat: uiKind = IrRegConst; break;
    case BasicInt: uiKind = IrRegConstInt; break;
    case BasicBool: uiKind = IrRegConstBool; break;
    case BasicStruct: {
        const TStructFieldList* pFields = type.getStruct();
        if (pFields == nullptr) return false;
        for (const TStructField& field : *pFields) {
            // The array length is applied here because the call below looks only at the basic type
            // and size: a field of two 3-component float vectors appends two vectors and moves the
            // word index by 6.
            const MINT32 iRepeat = field.type->isArrayType() ? field.type->getArrayLength() : 1;
            for (MINT32 r = 0; r < iRepeat; ++r) {
                // Fields pass false, so a struct with one vector does not carry the single mark
                // that a plain vector gets.
                if (!appendTypedVectors(*field.type, puiValues, puiWordIndex, puiVectorCount, false, list))
                    return false;
            }
        }
        return true;
    }
    default: return false;
    }
    const MINT32 iSize = type.getVectorSize();
    const MUINT32 n = iSize < 1 ? 1 : static_cast<MUINT32>(iSize);
    // A matrix counts as n vectors of n components: size 3 gives 3 vectors and consumes 9 words.
    const MUINT32 uiVectors = type.isMatrixType() ? n : 1;
    if (!appendVectors(uiKind, puiValues, *puiWordIndex, n, uiVectors, bSingleRequest, list)) return false;
    *puiWordIndex += n * uiVectors;
    *puiVectorCount += uiVectors;
    return true;
}

// Only the components in use are hashed; the repeated tail of a short vector follows from them. A
// vector of a non-constant kind fails the whole list and leaves the CRC at 0.
bool TreeToIrTranslator::hashConstantList(ConstantVectorList& list, MUINT32* puiCrc) {
    *puiCrc = 0;
    Crc32 crc;
    crc.Add(list.size());
    for (ConstantVector* p = list.first(); p != list.end(); p = p->next) {
        const MUINT32 uiKind = IrConstantDescriptor::Kind(p->flags);
        if (!ConstantKind(uiKind)) return false;
        const MUINT32 uiComponents = IrConstantDescriptor::Components(p->flags);
        crc.Add(uiKind);
        crc.Add(uiComponents);
        crc.Add(p->flags & IrConstantDescriptor::kSingle);
        for (MUINT32 c = 0; c < uiComponents && c < 4; ++c) crc.Add(p->values[c]);
    }
    *puiCrc = crc.Value();
    return true;
}

// Returns the first register of an equal stored run, or 0. The CRC only picks a candidate; the
// walk below compares every vector, so a collision cannot share wrong values.
MUINT32 TreeToIrTranslator::findConstantRun(ConstantVectorList& list) {
    MUINT32 uiCrc = 0;
    if (list.size() == 0 || !hashConstantList(list, &uiCrc)) return 0;
    const ConstantRunEntry* pRun = constantIndex.find(uiCrc);
    if (pRun == nullptr || pRun->vectorCount != list.size()) return 0;
    // Walk the list and the table from the run's first register together.
    const ConstantRegister* pFirst = constantTable.find(pRun->firstRegister);
    if (pFirst == nullptr) return 0;
    const MUINT32 uiPosition = constantTable.lowerBound(pRun->firstRegister);
    MUINT32 i = 0;
    for (ConstantVector* p = list.first(); p != list.end(); p = p->next, ++i) {
        if (uiPosition + i >= constantTable.size()) return 0;
        const ConstantRegister& reg = constantTable.at(uiPosition + i).value;
        const MUINT32 uiKind = IrConstantDescriptor::Kind(p->flags);
        // The XOR leaves the flag bits that differ, and this mask keeps the single mark, the kind
        // and the component count. Differences in other bits do not prevent sharing.
        const MUINT32 uiShape = IrConstantDescriptor::kSingle | 31u << IrConstantDescriptor::kKindShift |
                                7u << IrConstantDescriptor::kCountShift;
        if (!ConstantKind(uiKind) || ((reg.flags ^ p->flags) & uiShape) != 0) return 0;
        // The caller gets only the first number, so the run must be consecutive: if it starts at
        // 5, the third vector has to be in 7.
        if (reg.outputNumber != pFirst->outputNumber + i) return 0;
        if (!SameValues(uiKind, reg.values, p->values)) return 0;
    }
    return pFirst->outputNumber;
}

// Returns the first register of the run, shared or new; 0 means an empty list or a failure.
MUINT32 TreeToIrTranslator::internConstants(ConstantVectorList& list) {
    if (list.size() == 0) return 0;
    if (const MUINT32 uiShared = findConstantRun(list)) return uiShared;
    MUINT32 uiFirst = 0;
    for (ConstantVector* p = list.first(); p != list.end(); p = p->next) {
        // Counting up before use keeps 0 free as the failure value. With the counter at 4, three
        // vectors get 5, 6 and 7, and 5 is returned.
        const MUINT32 n = ++registerCounter;
        p->registerNumber = n;
        if (uiFirst == 0) uiFirst = n;
        ConstantRegister reg{n, p->flags, {p->values[0], p->values[1], p->values[2], p->values[3]}};
        bool bInserted = false;
        if (constantTable.findOrInsert(n, reg, &bInserted) == nullptr || !bInserted) return 0;
    }
    // The run is indexed only after all its registers are in the table, since findConstantRun
    // follows the index into that table.
    MUINT32 uiCrc = 0;
    if (!hashConstantList(list, &uiCrc)) return 0;
    // A CRC already indexed keeps its older run.
    if (constantIndex.findOrInsert(uiCrc, ConstantRunEntry{uiFirst, list.size()}) == nullptr) return 0;
    return uiFirst;
}

namespace {

MUINT32 Define(TreeToIrTranslator& t, MUINT32 uiKind, const MUINT32* puiValues, MUINT32 uiFirstWord,
               MUINT32 uiComponents, MUINT32 uiCount) {
    ConstantVectorList list;
    const bool bAppended =
        TreeToIrTranslator::appendVectors(uiKind, puiValues, uiFirstWord, uiComponents, uiCount, true, list);
    return bAppended ? t.internConstants(list) : 0;
}

}  // namespace

MUINT32 TreeToIrTranslator::defineFloatConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                                                 MUINT32 uiCount) {
    return Define(*this, IrRegConst, puiValues, uiFirstWord, uiComponents, uiCount);
}

MUINT32 TreeToIrTranslator::defineIntConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                                               MUINT32 uiCount) {
    return Define(*this, IrRegConstInt, puiValues, uiFirstWord, uiComponents, uiCount);
}

MUINT32 TreeToIrTranslator::defineBoolConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                                                MUINT32 uiCount) {
    return Define(*this, IrRegConstBool, puiValues, uiFirstWord, uiComponents, uiCount);
}

// Both counters are the caller's and are added to, not reset, so successive calls can read
// successive types from one word array. They advance even when the run turns out to be shared.
MUINT32 TreeToIrTranslator::defineTypedConstants(const TType& type, const MUINT32* puiValues, MUINT32* puiWordIndex,
                                                 MUINT32* puiVectorCount) {
    ConstantVectorList list;
    return appendTypedVectors(type, puiValues, puiWordIndex, puiVectorCount, true, list) ? internConstants(list) : 0;
}
