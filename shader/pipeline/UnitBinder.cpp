// The unit binder: a texture unit that reads another program's output,
// set up from a paired input or the link declarations, and refreshed
// when the output buffer moves.
#include "shader/pipeline/ProgramBinders.h"

// ---------------------------------------------------------------------------
// Units

MBOOL UnitBinder::InitFromPairedInput(MUINT32 index, const HwPairedInput& r, const HwProgramSet& set, UnitSlot* s) {
    // A flagged or empty input is refused before the slot is touched. The zero check also keeps
    // the count minus one below from wrapping.
    if (r.m_ucFlag || r.m_ucEffectiveCount == 0 || s == nullptr) return MFALSE;
    poSlot = s;
    s->uiIndex = index;
    s->uiCoordinateSource = (index + 4) % 8;
    s->aucLink[0] = static_cast<MUINT8>(r.m_usFirstLinkSlot + 1);
    s->aucLink[1] = static_cast<MUINT8>(r.m_usSecondLinkSlot);
    s->aucLink[2] = static_cast<MUINT8>(r.m_usSecondLinkSlot + 1);
    s->aucLink[3] = static_cast<MUINT8>(r.m_usFirstLinkSlot);
    s->uiLinkSlotByte = (set.m_ucReservedBit & 1u) << 7 | (set.m_usLinkSlotCount & 0x7Fu);
    // Stored as the count minus one in two bits: four coordinates give 3, two give 1.
    s->uiCoordinateCount = (r.m_ucEffectiveCount - 1u) & 3;
    s->uiFieldBits = 0xFFFFFFFFu;
    uiDirty = 0xFFFFFFFFu;
    return MTRUE;
}

MBOOL UnitBinder::InitFromDeclarations(MUINT32 index, const HwLinkDecl& a, const HwLinkDecl* b, const HwProgramSet& set,
                                       UnitSlot* s) {
    if (s == nullptr) return MFALSE;
    poSlot = s;
    s->uiIndex = index;
    s->uiCoordinateSource = 3;
    s->aucLink[0] = static_cast<MUINT8>(a.m_usKind + 1);
    s->aucLink[3] = static_cast<MUINT8>(a.m_usKind);
    // The slot byte becomes 0 only when no declaration present has a producer; one producer out of
    // two is enough to keep the set's slot count.
    const bool noProducer = a.m_ucNoProducer && (b == nullptr || b->m_ucNoProducer);
    s->uiLinkSlotByte = noProducer ? 0 : (set.m_ucReservedBit & 1u) << 7 | (set.m_usLinkSlotCount & 0x7Fu);
    if (b != nullptr) {
        s->aucLink[1] = static_cast<MUINT8>(b->m_usKind);
        s->aucLink[2] = static_cast<MUINT8>(b->m_usKind + 1);
        s->uiCoordinateCount = 3;
    } else {
        s->aucLink[1] = s->aucLink[2] = 0;
        s->uiCoordinateCount = 1;
    }
    s->uiFieldBits = 0xFFFFFFFFu;
    uiDirty = 0xFFFFFFFFu;
    return MTRUE;
}

// Takes the buffer's address and format on the first call after an Init, which sets every dirty
// bit, or when bit 0x20 of the state is set. A refusal leaves uiDirty as it was, so the next call
// tries again.
MBOOL UnitBinder::Update(BinderState* st) {
    if ((uiDirty & 1) || (st->uiDirty & 0x20)) {
        if (st->poOutputBuffer == nullptr || poSlot == nullptr) return MFALSE;
        poSlot->oAddress = *st->poOutputBuffer;
        const MUINT32 f = st->uiOutputBufferFormat;
        // Bits 16 to 18 of the format land in bits 0 to 2 and bit 23 in bit 3: 0x00830000 gives 3
        // | 8 = 11.
        poSlot->uiFormatBits = ((f >> 16) & 7) | ((f >> 23) & 1) << 3;
        poSlot->uiRegisterFormat = f >> 25;
        poSlot->uiFieldBits |= 3;
    }
    uiDirty = 0;
    return MTRUE;
}
