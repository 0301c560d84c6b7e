// Defaults and keys of the fixed-function fragment state. Both keys run
// CRC-32 over the little-endian bytes of the fields that select a program;
// a running register is kept without the final inversion.
#include "shader/fixed/FixedFragmentState.h"

#include "core/runtime/Crc32.h"

namespace {

// Field order and widths are part of the key, so changing either changes every key. The second
// destination field enters as one byte, so only its low 8 bits count.
void AddOp(Crc32& crc, const FixedFragmentOp& op) {
    crc.Add(op.m_uiOperation);
    crc.Add(op.m_uiDestination);
    crc.Add(op.m_uiDestField1);
    crc.AddByte(static_cast<MUINT8>(op.m_uiDestField2));
    for (const FixedFragmentArg& a : op.m_aArgs) {
        crc.Add(a.m_uiSource);
        crc.Add(a.m_uiField1);
        crc.Add(a.m_uiField2);
    }
}

// The standard CRC of an operation's 49 bytes.
MUINT32 OpCrc(const FixedFragmentOp& op) {
    // Three words, one byte and three arguments of three words give 12 + 1 + 36 = 49 bytes. The
    // table is not built here; ComputeKey does that first.
    Crc32 crc;
    AddOp(crc, op);
    return crc.Value();
}

}  // namespace

void FixedFragmentOp::Reset() {
    m_uiOperation = 0;
    m_uiDestination = 4;
    m_uiDestField1 = 0;
    m_uiDestField2 = 1;
    for (FixedFragmentArg& a : m_aArgs) a = {kNoSource, 0, 0};
}

// The two word arrays keep their contents; neither enters the key.
void FixedFragmentStage::Reset() {
    m_uiAlphaEnable = 1;
    m_uiField1 = 0;
    m_uiField2 = 0;
    m_oAlpha.Reset();
    m_oColour.Reset();
}

MBOOL FixedFragmentStage::ComputeKey(MUINT32* puiKey) const {
    Crc32::BuildTable();
    Crc32 r;
    r.Add(OpCrc(m_oColour));
    r.AddByte(static_cast<MUINT8>(m_uiAlphaEnable));
    // With alpha off, its operation is left out, so stages that differ only there share a key.
    if (m_uiAlphaEnable != 0) r.Add(OpCrc(m_oAlpha));
    r.AddByte(static_cast<MUINT8>(m_uiField1));
    r.AddByte(static_cast<MUINT8>(m_uiField2));
    *puiKey = r.RunningValue();
    return MTRUE;
}

void FixedFragmentState::Reset() {
    for (FixedFragmentStage& s : m_aStages) s.Reset();
    for (FixedFragmentBlock& b : m_aBlocks) {
        b.m_uiEnable = 0;
        b.m_uiWord1 = 1;
        b.m_uiWord2 = 0;
        for (MUINT32& w : b.m_auiWords3To6) w = 4;
    }
    for (FixedFragmentPair& p : m_aPairs) p = {0, 1.0f};
    m_uiStageCount = 0;
    m_uiReserved = 0;
    m_uiBlockCount = 0;
}

// Stops at the first gap: enable words 1, 0, 1, 0 give 1 here but 3 from CountBlocksInUse.
MUINT32 FixedFragmentState::CountActiveBlocks() const {
    MUINT32 n = 0;
    while (n < kMaxBlocks && m_aBlocks[n].m_uiEnable != 0) ++n;
    return n;
}

MUINT32 FixedFragmentState::CountBlocksInUse() const {
    MUINT32 n = kMaxBlocks;
    while (n > 0 && m_aBlocks[n - 1].m_uiEnable == 0) --n;
    return n;
}

MBOOL FixedFragmentState::ComputeKey(MUINT32* puiKey) const {
    Crc32::BuildTable();
    Crc32 r;
    // The count goes in unclamped, so 10 and 12 stages give different input although both hash ten
    // stages.
    r.Add(m_uiStageCount);
    // Counts beyond the arrays key only the stages and blocks that exist.
    const MUINT32 stages = m_uiStageCount < kMaxStages ? m_uiStageCount : kMaxStages;
    for (MUINT32 i = 0; i < stages; ++i) {
        MUINT32 key = 0;
        m_aStages[i].ComputeKey(&key);
        // The stage key is a running register; inverting it yields the finished CRC, matching the
        // c.Value() added for blocks.
        r.Add(~key);
    }
    r.Add(m_uiBlockCount);
    const MUINT32 blocks = m_uiBlockCount < kMaxBlocks ? m_uiBlockCount : kMaxBlocks;
    for (MUINT32 i = 0; i < blocks; ++i) {
        const FixedFragmentBlock& b = m_aBlocks[i];
        Crc32 c;
        c.Add(b.m_uiEnable);
        // Only words 3 to 5 count; a change to word 1, 2 or 6 leaves the key as it was.
        for (int k = 0; k < 3; ++k) c.Add(b.m_auiWords3To6[k]);
        r.Add(c.Value());
    }
    *puiKey = r.RunningValue();
    return MTRUE;
}
