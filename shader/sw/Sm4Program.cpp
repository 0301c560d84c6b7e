/*
 * Turns a tokenized shader program into a list of owned instruction records, and gives later
 * passes the tools to copy, rewrite and reorder them. Parse reads the version and length tokens,
 * then creates one record at a time, decodes it from the shared reader and hands it to Insert.
 * Each Take moves the reader's cursor on, so fields must be read in stream order, and the first
 * failure stops the parse. Ownership runs downwards: the program deletes its records, a record
 * holds its operands by value, and an operand deletes its relative index operands and data words.
 */
#include "shader/sw/Sm4Program.h"

#include <string.h>

namespace {

// Relative indices nest (an index of an index ...); real programs use one
// level, and a few more are refused so that a hostile stream cannot recurse
// without bound.
constexpr MUINT32 kMaxRelativeDepth = 4;

// The limit keeps n * 4 within 32 bits: 0x3FFFFFFF words give 0xFFFFFFFC bytes, and one more would
// wrap to 0.
MUINT32* AllocWords(MUINT32 n) {
    if (g_poAllocator == nullptr || n > 0x3FFFFFFFu) return nullptr;
    return static_cast<MUINT32*>(g_poAllocator->Alloc(n * 4));
}

void FreeBlock(void* p) {
    if (p != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(p);
}

}  // namespace

// ---- operands

void Sm4Operand::Reset() {
    m_ucSelection = kSm4SelectNone;
    m_ucType = 0;
    m_ucComponents = 0;
    m_ucMask = 0;
    m_ucModifier = kSm4ModNone;
    m_ucSwizzle = kSm4IdentitySwizzle;
    m_ucDimension = 0;
    m_ucDataArray = 0;
    // The pointers are overwritten here, not freed, so an operand that may own something has to
    // pass through Release first, as Clear does.
    for (Sm4Index& i : m_aIndex) i = {0, nullptr};
    for (MUINT32& v : m_auiValue) v = 0;
    m_puiData = nullptr;
    m_uiDataCount = 0;
}

void Sm4Operand::Release() {
    for (Sm4Index& i : m_aIndex) {
        // The destructor of the relative operand runs Release in turn, so a whole chain of nested
        // indices goes with this one delete.
        delete i.m_poRelative;
        i.m_poRelative = nullptr;
    }
    if (m_ucDataArray != 0) FreeBlock(m_puiData);
    m_puiData = nullptr;
    m_ucDataArray = 0;
}

void Sm4Operand::Clear() {
    Release();
    Reset();
}

void Sm4Operand::DropRelative(MUINT32 i) {
    if (i >= 3) return;
    delete m_aIndex[i].m_poRelative;
    m_aIndex[i].m_poRelative = nullptr;
}

// Fields that the token does not supply keep their old values, so decoding expects a freshly reset
// operand. On failure the operand may be half filled, but whatever it already owns is still freed
// by its destructor.
MBOOL Sm4Operand::Decode(TokenReader* r, MUINT32 uiDepth) {
    MUINT32 token;
    if (!r->Take(&token)) return MFALSE;
    switch (token & 3) {
    case 0:
        m_ucComponents = 0;
        m_ucSelection = kSm4SelectNone;
        break;
    case 1:
        m_ucComponents = 1;
        m_ucSelection = kSm4SelectNone;
        break;
    case 2:
        // Bits 2 and 3 choose how the bits from 4 upwards are read: a four-bit write mask, four
        // two-bit lanes, or a single component number.
        switch ((token >> 2) & 3) {
        case 0:
            m_ucComponents = 4;
            m_ucSelection = kSm4SelectMask;
            m_ucMask = static_cast<MUINT8>((token >> 4) & 0xF);
            break;
        case 1:
            m_ucComponents = 4;
            m_ucSelection = kSm4SelectSwizzle;
            m_ucSwizzle = static_cast<MUINT8>(token >> 4);
            break;
        case 2:
            m_ucComponents = 1;
            m_ucSelection = kSm4SelectSwizzle;
            m_ucSwizzle = static_cast<MUINT8>((token >> 4) & 3);
            break;
        default: return MFALSE;
        }
        break;
    default:  // N components: count and selection stay as they are
        break;
    }
    // Bit 31 announces another extended token, so the chain is followed until a token has it
    // clear. Kinds other than 1 are consumed and ignored. A token of 0x41 has kind 1 and modifier
    // (0x41 >> 6) & 0xF = 1, which is kSm4ModNeg.
    for (MUINT32 last = token; (last & 0x80000000u) != 0;) {
        if (!r->Take(&last)) return MFALSE;
        if ((last & 0x3F) == 1) m_ucModifier = static_cast<MUINT8>((last >> 6) & 0xF);
    }
    m_ucType = static_cast<MUINT8>((token >> 12) & 0xF);
    switch (m_ucType) {
    case kSm4Immediate32:
        for (MUINT32 c = 0; c < m_ucComponents && c < 4; ++c)
            if (!r->Take(&m_auiValue[c])) return MFALSE;
        break;
    case kSm4Immediate64: return MFALSE;
    case kSm4InputPrimitiveId:
    case kSm4NullType: break;
    default:
        m_ucDimension = static_cast<MUINT8>((token >> 20) & 3);
        // The dimension is a two-bit field, so it cannot exceed the three entries of m_aIndex. The
        // representation of index i starts at bit 22, 25 or 28.
        for (MUINT32 i = 0; i < m_ucDimension; ++i) {
            const MUINT32 rep = (token >> (22 + 3 * i)) & 3;
            Sm4Index& x = m_aIndex[i];
            x.m_uiValue = 0;
            if (rep == 1) return MFALSE;  // 64-bit index
            // Representation 0 is an immediate word, 2 a relative operand, and 3 both, with the
            // immediate word first in the stream.
            if (rep == 0 || rep == 3)
                if (!r->Take(&x.m_uiValue)) return MFALSE;
            if (rep >= 2) {
                // The outermost operand has depth 0, so four levels of relative operands are
                // accepted and a fifth is refused.
                if (uiDepth >= kMaxRelativeDepth) return MFALSE;
                // The new operand is attached before it is decoded, so a failure further down
                // leaves it owned and not leaked.
                x.m_poRelative = MNew<Sm4Operand>();
                if (x.m_poRelative == nullptr || !x.m_poRelative->Decode(r, uiDepth + 1)) return MFALSE;
            }
        }
        break;
    }
    return Validate();
}

MBOOL Sm4Operand::ReadCustomData(TokenReader* r) {
    m_ucDataArray = 1;
    MUINT32 length;
    if (!r->Take(&length) || length < 2) return MFALSE;
    // The length also counts the opcode token and the length token itself: a length of 5 means
    // three data words, and 2 means an empty block that allocates nothing.
    const MUINT32 n = length - 2;
    // The block's words must lie inside the stream.
    if (n > r->Remaining()) return MFALSE;
    if (n != 0) {
        m_puiData = AllocWords(n);
        if (m_puiData == nullptr) return MFALSE;
        memcpy(m_puiData, r->m_puiCursor, n * 4);
        r->m_puiCursor += n;
    }
    m_uiDataCount = n;
    return MTRUE;
}

// Absent indices are squeezed out: with 5, kSm4NoIndex and 7, entries 0 and 1 become 5 and 7 and
// the dimension is 2. Relative pointers in the entries written are overwritten without being
// freed, so clear an operand that may hold some first.
void Sm4Operand::Set(MUINT32 uiType, MUINT32 uiIndex0, MUINT32 uiIndex1, MUINT32 uiIndex2) {
    m_ucType = static_cast<MUINT8>(uiType);
    const MUINT32 in[3] = {uiIndex0, uiIndex1, uiIndex2};
    MUINT32 n = 0;
    for (MUINT32 v : in)
        if (v != kSm4NoIndex) m_aIndex[n++] = {v, nullptr};
    m_ucDimension = static_cast<MUINT8>(n);
}

void Sm4Operand::SetImmediate4(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) {
    // With the dimension set to 0 below, HasRelative would no longer report these operands, so
    // they are freed now.
    for (MUINT32 i = 0; i < 3; ++i) DropRelative(i);
    m_ucType = kSm4Immediate32;
    m_ucComponents = 4;
    m_ucSelection = kSm4SelectSwizzle;
    m_ucSwizzle = kSm4IdentitySwizzle;
    m_ucModifier = kSm4ModNone;
    m_ucDimension = 0;
    m_auiValue[0] = a;
    m_auiValue[1] = b;
    m_auiValue[2] = c;
    m_auiValue[3] = d;
}

MBOOL Sm4Operand::CopyFrom(const Sm4Operand& o) {
    // Without this test, Release would free the very parts that are about to be copied.
    if (&o == this) return MTRUE;
    Release();
    m_ucSelection = o.m_ucSelection;
    m_ucType = o.m_ucType;
    m_ucComponents = o.m_ucComponents;
    m_ucMask = o.m_ucMask;
    m_ucSaturate = o.m_ucSaturate;
    m_ucModifier = o.m_ucModifier;
    m_ucSwizzle = o.m_ucSwizzle;
    m_ucDimension = o.m_ucDimension;
    memcpy(m_auiValue, o.m_auiValue, sizeof m_auiValue);
    m_uiDataCount = o.m_uiDataCount;
    MBOOL ok = MTRUE;
    for (MUINT32 i = 0; i < 3; ++i) {
        m_aIndex[i] = {o.m_aIndex[i].m_uiValue, nullptr};
        // Only indices within the dimension carry their relative operand over. The nested CopyFrom
        // repeats this for each deeper level.
        if (i < o.m_ucDimension && o.m_aIndex[i].m_poRelative != nullptr) {
            Sm4Operand* rel = MNew<Sm4Operand>();
            if (rel != nullptr && rel->CopyFrom(*o.m_aIndex[i].m_poRelative)) {
                m_aIndex[i].m_poRelative = rel;
            } else {
                // A failed part is dropped and the copy goes on, so the result can still be used
                // and destroyed normally; only the answer tells that it is incomplete.
                delete rel;
                ok = MFALSE;
            }
        }
    }
    m_puiData = nullptr;
    m_ucDataArray = o.m_ucDataArray;
    if (o.m_ucDataArray != 0 && o.m_uiDataCount != 0 && o.m_puiData != nullptr) {
        m_puiData = AllocWords(o.m_uiDataCount);
        if (m_puiData != nullptr) {
            memcpy(m_puiData, o.m_puiData, o.m_uiDataCount * 4);
        } else {
            // The count must not promise words that the null pointer cannot deliver.
            m_uiDataCount = 0;
            ok = MFALSE;
        }
    }
    return ok;
}

MUINT32 Sm4Operand::WrittenComponent() const {
    if (m_ucSelection == kSm4SelectMask) {
        const MUINT32 m = m_ucMask & 0xF;
        // m & (m - 1) clears the lowest set bit, so anything left means several components. Mask 4
        // leaves 0 and yields component 2; mask 6 leaves 4 and yields the answer 4.
        if (m == 0 || (m & (m - 1)) != 0) return 4;
        return static_cast<MUINT32>(__builtin_ctz(m));
    }
    return m_ucComponents == 1 ? 0 : 4;
}

MUINT32 Sm4Operand::SourceComponent(MUINT32 uiLane) const {
    if (m_ucSelection == kSm4SelectSwizzle) {
        // Lane 0 sits in the lowest two bits: swizzle 0x1B gives component 3 for lane 0 and
        // component 0 for lane 3. A select-one operand gives the same component for every lane.
        if (m_ucComponents == 4) return (m_ucSwizzle >> (2 * (uiLane & 3))) & 3;
        if (m_ucComponents == 1) return m_ucSwizzle & 3;
    }
    return m_ucComponents == 1 ? 0 : (uiLane & 3);
}

MUINT32 Sm4Operand::WriteMask() const {
    if (m_ucSelection == kSm4SelectMask) return m_ucMask & 0xF;
    return m_ucComponents == 1 ? 1 : 0;
}

// ---- instruction records

void Sm4Instruction::Reset() {
    m_usVersion = 0;
    m_ucDestCount = 0;
    m_ucSourceCount = 0;
    m_ucOpcode = kSm4Ret;
    m_ucSaturate = 0;
    m_ucIntegerSources = m_ucIntegerResult = m_ucFloatResult = 0;
    // Clear frees owned parts, so a used record can be reset. It is equally valid in the
    // constructor, because the operands have been constructed by then.
    for (Sm4Operand& o : m_aDest) o.Clear();
    for (Sm4Operand& o : m_aSrc) o.Clear();
    m_uiWordA = m_uiWordB = 0;
    m_uiUseCount = 0;
}

Sm4Instruction& Sm4Instruction::operator=(const Sm4Instruction& o) {
    if (&o == this) return *this;
    m_usVersion = o.m_usVersion;
    m_ucDestCount = o.m_ucDestCount;
    m_ucSourceCount = o.m_ucSourceCount;
    m_ucOpcode = o.m_ucOpcode;
    m_ucSaturate = o.m_ucSaturate;
    m_ucIntegerSources = o.m_ucIntegerSources;
    m_ucIntegerResult = o.m_ucIntegerResult;
    m_ucFloatResult = o.m_ucFloatResult;
    // The counts of the source record decide what is copied. Operands beyond them are cleared, so
    // nothing from this record's earlier instruction survives.
    for (MUINT32 d = 0; d < 2; ++d) {
        if (d < o.m_ucDestCount)
            m_aDest[d].CopyFrom(o.m_aDest[d]);
        else
            m_aDest[d].Clear();
    }
    for (MUINT32 s = 0; s < 5; ++s) {
        if (s < o.m_ucSourceCount)
            m_aSrc[s].CopyFrom(o.m_aSrc[s]);
        else
            m_aSrc[s].Clear();
    }
    m_uiWordA = o.m_uiWordA;
    m_uiWordB = o.m_uiWordB;
    m_uiUseCount = o.m_uiUseCount;
    return *this;
}

MBOOL Sm4Instruction::ReadOpcodeToken(TokenReader* r) {
    MUINT32 token;
    if (!r->Take(&token)) return MFALSE;
    // Seven bits can hold up to 127, beyond the last opcode, and no range check happens here.
    // Token 0x2038 gives opcode 56 (Mul) with the saturate bit set.
    m_ucOpcode = static_cast<MUINT8>(token & 0x7F);
    m_ucSaturate = static_cast<MUINT8>((token >> 13) & 1);
    return MTRUE;
}

MBOOL Sm4Instruction::ReadOperands(TokenReader* r, MUINT32 uiDest, MUINT32 uiSrc, MUINT32 uiAllowSaturate) {
    // These limits match the sizes of m_aDest and m_aSrc, which the loops below index without
    // further checks.
    if (uiDest > 2 || uiSrc > 5) return MFALSE;
    m_ucDestCount = static_cast<MUINT8>(uiDest);
    m_ucSourceCount = static_cast<MUINT8>(uiSrc);
    // This must come before the destination loop, which copies the bit into each destination.
    // ReadOpcodeToken has to have run earlier to supply it.
    if (uiAllowSaturate == 0) m_ucSaturate = 0;
    for (MUINT32 d = 0; d < uiDest; ++d) {
        if (!m_aDest[d].Decode(r)) return MFALSE;
        m_aDest[d].m_ucSaturate = m_ucSaturate;
    }
    for (MUINT32 s = 0; s < uiSrc; ++s)
        if (!m_aSrc[s].Decode(r)) return MFALSE;
    return MTRUE;
}

// Turns the record into a move of four raw 32-bit values. Destination 0 keeps its register and
// mask, so it must already be filled in; the result then lands where the old instruction wrote.
MBOOL Sm4Instruction::MakeImmediateMove(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) {
    m_ucIntegerSources = m_ucIntegerResult = m_ucFloatResult = 0;
    m_ucSaturate = 0;
    m_aDest[0].m_ucSaturate = 0;
    m_aDest[1].Clear();
    for (MUINT32 s = 1; s < 5; ++s) m_aSrc[s].Clear();
    m_ucDestCount = 1;
    m_ucSourceCount = 1;
    m_ucOpcode = kSm4Mov;
    m_aSrc[0].Clear();
    m_aSrc[0].SetImmediate4(a, b, c, d);
    return MTRUE;
}

void Sm4Instruction::SetImmediateSource(MUINT32 uiValue) {
    m_ucSourceCount = 1;
    m_ucIntegerSources = 1;
    Sm4Operand& s = m_aSrc[0];
    s.Clear();
    s.m_ucType = kSm4Immediate32;
    s.m_ucSelection = kSm4SelectSwizzle;
    s.m_ucComponents = 1;
    // One component with swizzle 0 makes SourceComponent answer 0 for every lane, so each lane
    // reads the single value.
    s.m_ucSwizzle = 0;
    s.m_auiValue[0] = uiValue;
}

void Sm4Instruction::SetConstantBufferSource(MUINT32 uiBuffer, MUINT32 uiElement, MUINT32 uiComponent,
                                             MUINT32 uiInteger) {
    m_ucSourceCount = 1;
    m_ucIntegerSources = static_cast<MUINT8>(uiInteger & 1);
    Sm4Operand& s = m_aSrc[0];
    // Clear has to precede Set, which would otherwise overwrite relative pointers without freeing
    // them.
    s.Clear();
    s.Set(kSm4ConstantBuffer, uiBuffer, uiElement);
    s.m_ucSelection = kSm4SelectSwizzle;
    s.m_ucComponents = 1;
    s.m_ucSwizzle = static_cast<MUINT8>(uiComponent & 3);
}

MUINT32 Sm4Instruction::GetDeclarationUsage() const {
    const MUINT32 name = m_uiWordA;
    switch (m_ucOpcode) {
    case kSm4DclOutput: return m_aDest[0].m_ucType == kSm4OutputDepth ? kSm4UsageDepth : kSm4UsageOther;
    case kSm4DclOutputSiv:
        if (name == 1) return kSm4UsagePosition;
        // Clip and cull names are treated alike for both opcodes. Name 1 counts as a position only
        // on an output; on a pixel input it falls to kSm4UsageOther.
        [[fallthrough]];
    case kSm4DclInputPsSiv:
        if (name == 2) return kSm4UsageClipDistance;
        if (name == 3) return kSm4UsageCullDistance;
        return kSm4UsageOther;
    case kSm4DclInputSgv: return name == 6 || name == 8 ? kSm4UsageSystemId : kSm4UsageOther;
    case kSm4DclInputPsSgv: return name == 7 ? kSm4UsageSystemId : kSm4UsageOther;
    default: return kSm4UsageOther;
    }
}

// ---- the program

Sm4Program::~Sm4Program() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) delete m_ppInstructions[i];
    FreeBlock(m_ppInstructions);
}

// Moves the record pointers, not the records, into a block of n entries. The old block is freed
// only after the new one is filled, so a failure leaves the list intact. n must not be below
// m_uiCount, or the copy would overrun the new block.
MBOOL Sm4Program::ReserveExactly(MUINT32 n) {
    if (g_poAllocator == nullptr) return MFALSE;
    auto** p = static_cast<Sm4Instruction**>(g_poAllocator->Alloc(n * static_cast<MUINT32>(sizeof(void*))));
    if (p == nullptr) return MFALSE;
    if (m_uiCount != 0) memcpy(p, m_ppInstructions, m_uiCount * sizeof(void*));
    FreeBlock(m_ppInstructions);
    m_ppInstructions = p;
    m_uiCapacity = n;
    return MTRUE;
}

MBOOL Sm4Program::Grow() {
    // Doubling the largest capacity allowed gives 0x1FFFFFFE entries, which at 8 bytes each is
    // 0xFFFFFFF0 and still fits the 32-bit size.
    if (m_uiCapacity > 0x0FFFFFFFu) return MFALSE;
    return ReserveExactly(m_uiCapacity < 2 ? m_uiCapacity + 1 : m_uiCapacity * 2);
}

void Sm4Program::ClearList() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) delete m_ppInstructions[i];
    // The count drops to 0 before any reallocation, so ReserveExactly does not carry over pointers
    // to deleted records. If that reservation fails, Insert still grows the list on demand.
    m_uiCount = 0;
    if (m_uiCapacity < 64) ReserveExactly(64);
}

void Sm4Program::DropLast() {
    if (m_uiCount == 0) return;
    delete m_ppInstructions[--m_uiCount];
}

void Sm4Program::Reset() {
    m_uiKind = m_uiVersion = m_uiVersionCopy = 0;
    ClearList();
}

Sm4Instruction* Sm4Program::CreateInstruction() { return MNew<Sm4Instruction>(); }

// Takes ownership of the record only on success; on failure the caller must delete it, as Parse
// does. A position past the end appends.
MBOOL Sm4Program::Insert(MUINT32 uiPosition, Sm4Instruction* poRecord) {
    if (m_uiCount == m_uiCapacity && !Grow()) return MFALSE;
    if (uiPosition > m_uiCount) uiPosition = m_uiCount;
    // The ranges overlap, hence memmove: inserting at 1 in a list of three shifts entries 1 and 2
    // to 2 and 3.
    memmove(m_ppInstructions + uiPosition + 1, m_ppInstructions + uiPosition, (m_uiCount - uiPosition) * sizeof(void*));
    m_ppInstructions[uiPosition] = poRecord;
    ++m_uiCount;
    return MTRUE;
}

MBOOL Sm4Program::Parse(TokenReader* r) {
    Reset();
    MUINT32 version, length;
    if (!r->Take(&version)) return MFALSE;
    m_uiKind = version >> 16;
    // The major number moves up to bits 8 to 11: a version token of 0x00010040 gives kind 1 and
    // version 0x400.
    m_uiVersion = m_uiVersionCopy = ((version & 0xF0) << 4) | (version & 0xF);
    // The length token lies beyond the header window: open the window to it.
    if (!r->SetLength(8)) return MFALSE;
    if (!r->Take(&length)) return MFALSE;
    // The length counts tokens of four bytes from the start of the stream, and the bound keeps the
    // byte count from wrapping.
    if (length > 0x3FFFFFFFu || !r->SetLength(length * 4)) return MFALSE;
    while (!r->AtEnd()) {
        Sm4Instruction* rec = CreateInstruction();
        if (rec == nullptr) return MFALSE;
        rec->m_usVersion = static_cast<MUINT16>(m_uiVersion & 0xFFF);
        if (!rec->Decode(r)) {
            delete rec;
            return MFALSE;
        }
        const bool front = rec->IsDeclaration() || rec->IsImmediateConstantBuffer();
        // Declarations and immediate constant buffers each go in at position 0, so they end up
        // ahead of the code in reverse stream order: A, B, Mov becomes B, A, Mov. Other
        // instructions keep their order. Records inserted before a failure stay until the next
        // Reset or the destructor.
        if (!Insert(front ? 0 : m_uiCount, rec)) {
            delete rec;
            return MFALSE;
        }
    }
    return MTRUE;
}
