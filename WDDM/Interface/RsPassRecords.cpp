#include "WDDM/Interface/RsPassRecords.h"

#include <string.h>

void VertexPassRecord::Init() {
    oRecord.Init();
    // The pass draws under the pixel stage's control words (registers 0x88,
    // 0x89, 0x8A and 0xC1) as Init leaves them; another record's draw, a
    // built-in program's for one, may leave its own there. Holding the block
    // makes a rebound record send it again.
    oRecord.uiInUse = Group4Blocks::Flag(Group4Blocks::kControl);
    oVertexStage.Init();
    auiWord[0] = auiWord[1] = auiWord[2] = 0;
    uiWord = 0;
    uiLastOutputPass = 0;
    oRecord.uiUnitCount = oRecord.uiAuxUnitCount = 0;
    memset(static_cast<void*>(aA), 0, sizeof aA);
    memset(static_cast<void*>(aB), 0, sizeof aB);
    for (MUINT32 u = 0; u < kUnits; ++u) {
        oRecord.apUnit[u] = &aA[u].oPart;
        oRecord.apAuxUnit[u] = &aB[u].oPart;
        aA[u].oPart.uiUnit = u;
        aA[u].oPart.Init();
        aB[u].oPart.uiUnit = u;
        aB[u].oPart.Init();
    }
    uiElementCount = 0;
    memset(static_cast<void*>(aElements), 0, sizeof aElements);
    oExtraElement = PassElement{0, kDefaultSurfaceAddress, 0};
}

void VertexPassRecord::RaiseAll() {
    oVertexStage.uiChanged |= oVertexStage.uiInUse;
    oRecord.uiChanged |= oRecord.uiInUse;
    for (MUINT32 u = 0; u < oRecord.uiUnitCount && u < kUnits; ++u) aA[u].oPart.uiChanged |= aA[u].oPart.uiInUse;
    for (MUINT32 u = 0; u < oRecord.uiAuxUnitCount && u < kUnits; ++u) aB[u].oPart.uiChanged |= aB[u].oPart.uiInUse;
}

void PixelPassRecord::Init() {
    memset(static_cast<void*>(this), 0, sizeof *this);
    HwStateGroup10::Init(&oPart);
}

void PixelPassRecord::TakePending() {
    for (HwConstantSlot& s : oPart.aConstant) s.bDirty |= s.bInUse;
}

namespace {

// Room for n records in a table's array; records of a grown array are
// initialised, as the table's Reset leaves them.
template <class Records>
MBOOL ReserveRecords(Records& roRecords, MUINT32 n) {
    const MUINT32 r = roRecords.Reserve(n);
    if (r == 2)
        for (auto& oRecord : roRecords) oRecord.Init();
    return r != 0 ? MTRUE : MFALSE;
}

}  // namespace

MBOOL VertexPassTable::Reserve(MUINT32 n) { return ReserveRecords(aRecords, n); }

void VertexPassTable::Reset() {
    memset(auiHead, 0, sizeof auiHead);
    for (VertexPassRecord& r : aRecords) r.Init();
    memset(auiTail, 0, sizeof auiTail);
}

// Chains the records to those of the previous table: with a previous record
// the parts that differ are marked changed, without one everything in use
// is; every record gets the next serial.
void VertexPassTable::Chain(VertexPassTable* poPrevious, MUINT32* puiSerial) {
    VertexPassRecord* prev = nullptr;
    if (poPrevious != nullptr && poPrevious->uiCount != 0 && poPrevious->uiCount <= poPrevious->Capacity())
        prev = &poPrevious->aRecords[poPrevious->uiCount - 1];
    for (MUINT32 i = 0; i < uiCount && i < Capacity(); ++i) {
        VertexPassRecord& r = aRecords[i];
        if (prev != nullptr) {
            r.oVertexStage.Diff(prev->oVertexStage);
            r.oRecord.Diff(prev->oRecord);
        } else {
            r.RaiseAll();
        }
        r.oRecord.uiCacheStamp = r.oVertexStage.uiCacheStamp = *puiSerial + 1;
        ++*puiSerial;
        prev = &r;
    }
}

void VertexPassTable::MarkAll() {
    uiFlags = 0xFFFFFFFFu;
    for (VertexPassRecord& r : aRecords) r.auiWord[1] = r.auiWord[2] = 0xFFFFFFFFu;
}

void VertexPassTable::ClearMarks() {
    uiFlags = 0;
    for (VertexPassRecord& r : aRecords) {
        r.auiWord[1] = r.auiWord[2] = 0;
        r.oRecord.uiDirty = r.oVertexStage.uiDirty = 0;
        for (VertexPassRecord::APart& a : r.aA) a.oPart.uiDirty = 0;
        for (VertexPassRecord::BPart& b : r.aB) b.oPart.uiDirty = 0;
    }
}

MUINT32 VertexPassTable::Limit() const {
    const MUINT32 a = auiLimit[0], b = auiLimit[1];
    if (a == 0) return b;
    if (b == 0) return a;
    return a < b ? a : b;
}

MBOOL PixelPassTable::Reserve(MUINT32 n) { return ReserveRecords(aRecords, n); }

void PixelPassTable::Reset() {
    uiFlags = 0;
    auiHead[0] = 0;
    uiTableFlags = 0;
    memset(auiTail, 0, sizeof auiTail);
    for (PixelPassRecord& r : aRecords) r.Init();
}

void PixelPassTable::Chain(PixelPassTable* poPrevious, MUINT32* puiSerial) {
    PixelPassRecord* prev = nullptr;
    if (poPrevious != nullptr && poPrevious->uiCount != 0 && poPrevious->uiCount <= poPrevious->Capacity())
        prev = &poPrevious->aRecords[poPrevious->uiCount - 1];
    for (MUINT32 i = 0; i < uiCount && i < Capacity(); ++i) {
        PixelPassRecord& r = aRecords[i];
        if (prev != nullptr) {
            r.oPart.Diff(prev->oPart);
        } else {
            r.oPart.uiChanged |= r.oPart.uiInUse;
            if (r.oPart.uiChanged & ProgramBlocks::Flag(ProgramBlocks::kConstantSlots)) r.TakePending();
        }
        r.oPart.uiSpare = *puiSerial + 1;
        ++*puiSerial;
        prev = &r;
    }
}

void PixelPassTable::MarkAll() {
    uiFlags = 0xFFFFFFFFu;
    for (PixelPassRecord& r : aRecords) r.uiVersion = 0xFFFFFFFFu;
}

void PixelPassTable::ClearMarks() {
    uiFlags = 0;
    for (PixelPassRecord& r : aRecords) r.uiVersion = 0;
}
