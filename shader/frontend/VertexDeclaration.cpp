#include "shader/frontend/VertexDeclaration.h"

#include "core/runtime/MemOps.h"
#include "shader/hw/HwProgramSet.h"

namespace {

namespace B = VertexElementBits;

void* Alloc(MUINT32 uiBytes) { return g_poAllocator != nullptr ? g_poAllocator->Alloc(uiBytes) : nullptr; }
void Free(void* pv) {
    if (g_poAllocator != nullptr && pv != nullptr) g_poAllocator->Free(pv);
}

// Older-format register meanings: usage and index per vertex register 0-16.
struct RegisterUsage {
    MUINT8 ucUsage, ucIndex;
};
constexpr RegisterUsage kDecl8Registers[17] = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {10, 0}, {10, 1}, {5, 0}, {5, 1},
    {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7},  {0, 1},  {3, 1},
};
// Older-format data types 0-7 are declaration types 0-7.
constexpr MUINT8 kDecl8Bytes[8] = {4, 8, 12, 16, 4, 4, 4, 8};
static_assert(kDecl8Bytes[7] == kVertexTypeBytes[7] && kDecl8Registers[16].ucUsage == kUsageNormal);

// FVF bits.
constexpr MUINT32 kFvfReserved0 = 0x1, kFvfPositionMask = 0x400E, kFvfXyz = 0x2, kFvfXyzRhw = 0x4, kFvfNormal = 0x10,
                  kFvfPointSize = 0x20, kFvfDiffuse = 0x40, kFvfSpecular = 0x80, kFvfFog = 0x2000,
                  kFvfLastBetaUbyte4 = 0x1000;
// Texture-coordinate format codes: units of each.
constexpr MUINT32 kFvfTexUnits[4] = {2, 3, 4, 1};
constexpr MUINT32 kFvfTexType[4] = {kDeclFloat2, kDeclFloat3, kDeclFloat4, kDeclFloat1};

// Units of an FVF code's vertex, or 0 when the code is refused.
MUINT32 FvfUnits(MUINT32 code) {
    const MUINT32 position = code & kFvfPositionMask;
    if (code == 0 || (code & kFvfReserved0) != 0 || position > 14) return 0;
    MUINT32 units = 0;
    if (position == kFvfXyz)
        units = 3;
    else if (position == kFvfXyzRhw)
        units = 4;
    else if (position >= 6)
        units = 3 + (position - 4) / 2;  // XYZB1..XYZB5
    if (code & kFvfNormal) units += 3;
    for (MUINT32 bit : {kFvfPointSize, kFvfDiffuse, kFvfSpecular, kFvfFog})
        if (code & bit) units += 1;
    const MUINT32 sets = (code >> 8) & 0xF;
    for (MUINT32 k = 0; k < sets && k < 8; ++k) units += kFvfTexUnits[(code >> (16 + 2 * k)) & 3];
    return units;
}

}  // namespace

MBOOL NotifierB::SetFromPrograms(const HwProgramSet& set, MUINT32 first, MUINT32 last) {
    if (uiElementCount != 0 || first > last || last >= set.m_usCount || set.m_pPrograms == nullptr) return MFALSE;
    MUINT32 n = 0;
    Element out[kMaxElements];
    // One input: the register and the input binding of the value, once per
    // register; w defaults to 1.0.
    const auto add = [&](MUINT32 reg, MUINT32 value, bool bSwap, MUINT32 uiComponents = 0) {
        MUINT32 at = 0;
        const HwBinding* b = set.FindBinding(1, value >> 1, &at);
        if (b == nullptr || reg > 33) return true;
        // A register another value holds already would hide one of the
        // two: the layout fails rather than feed the program the wrong one.
        for (MUINT32 i = 0; i < n; ++i)
            if (B::kStream.Get(out[i].uiPacked) == reg)
                return B::kUsage.Get(out[i].uiPacked) == b->m_ucKind &&
                       B::kUsageIndex.Get(out[i].uiPacked) == b->m_ucSlot;
        if (n >= kMaxElements) return false;
        out[n].uiPacked = B::kStream.Put(reg) | B::kType.Put(kDeclFloat4) | B::kUsage.Put(b->m_ucKind) |
                          B::kUsageIndex.Put(b->m_ucSlot);
        const MUINT32 group = b->m_ucGroup != 0 ? b->m_ucGroup & 15u : 15u;
        out[n++].uiComponents = (uiComponents != 0 ? uiComponents : group) | 8u << BinderInputBits::kDefaultShift |
                                (bSwap ? BinderInputBits::kSwap : 0u);
        return true;
    };
    const bool vertex = (set.m_ucFlags & HwProgramSet::kFlagVertexStage) != 0;
    // The first register of a program's sample coordinates, past its units'
    // registers (units 0-11, register pairs 0-5).
    constexpr MUINT32 kSampleBase = 16;
    static_assert(kSampleBase >= HwProgram::kMaxUnits && kSampleBase + HwProgram::kMaxPaired <= 32,
                  "sample coordinates lie past the units' registers, within the fetch records' 0-31");
    // A value that a program of a vertex set hands on to another (one of
    // its output declarations) reaches the reader through the link buffer:
    // no vertex element holds it, though its number may equal the value of
    // an input binding, and taking it for one would feed that element into
    // a register the program's units read.
    const auto handedOn = [&](MUINT32 value) {
        for (MUINT32 q = 0; vertex && q < set.m_usCount; ++q)
            for (MUINT32 o = 0; o < set.m_pPrograms[q].m_ucOutputDeclCount && o < HwProgram::kMaxOutputDecls; ++o)
                if (set.m_pPrograms[q].m_aOutputDecls[o].m_usValue == value) return true;
        return false;
    };
    for (MUINT32 k = first; k <= last; ++k) {
        const HwProgram& p = set.m_pPrograms[k];
        for (MUINT32 d = 0; d < p.m_ucInputDeclCount && d < HwProgram::kMaxInputDecls; ++d)
            if (!handedOn(p.m_aInputDecls[d].m_usValue) &&
                !add(p.m_aInputDecls[d].m_ucRegister, p.m_aInputDecls[d].m_usValue, false))
                return MFALSE;
        // A sample's coordinates. A program's inputs are named by their
        // units (0-11): a vertex program's register r is its input pair
        // r / 2, and a pixel program's interpolator pair may carry halves
        // of two inputs on its two units. A sample's coordinates are no
        // unit's, so they go under registers of their own, 16 + j for
        // sample j, whichever halves of the sample the program reads: under
        // the sample's first register (4j) they would lie on the pair of
        // units 4j and 4j + 1, hiding the half of the value those read.
        for (MUINT32 j = 0; j < p.m_ucPairedCount && j < HwProgram::kMaxPaired; ++j) {
            const HwPairedInput& r = p.m_aPaired[j];
            if (r.m_ucFlag && !add(kSampleBase + j, r.m_usFirstLink, false)) return MFALSE;
        }
        // The values a program reads through its unit bindings (the
        // interpolated colours and varyings of a pixel program, the
        // attributes of a vertex program): the unit stands for the
        // register. The units of a register pair are 2j (x, y) and 2j + 1
        // (z, w); a unit holding the other half than its place says swaps
        // the input's halves. The two halves of one value (link values 2v
        // and 2v + 1 of binding v) share one input when they lie on one
        // pair in the order that input gives them; the link step may place
        // them on units of different pairs, and then each pair gets an
        // input of its own, or the unit of the other pair reads nothing.
        for (MUINT32 j = 0; j < p.m_ucUnitCount && j < HwProgram::kMaxUnits; ++j) {
            const HwUnitBinding& u = p.m_aUnits[j];
            MUINT32 at = 0;
            const HwBinding* b = set.FindBinding(1, u.m_usValue >> 1, &at);
            const MUINT32 half = u.m_usValue & 1u;
            bool taken = false;
            for (MUINT32 i = 0; b != nullptr && i < n; ++i) {
                const MUINT32 reg = B::kStream.Get(out[i].uiPacked),
                              swap = (out[i].uiComponents & BinderInputBits::kSwap) != 0 ? 1u : 0u;
                taken |= B::kUsage.Get(out[i].uiPacked) == b->m_ucKind &&
                         B::kUsageIndex.Get(out[i].uiPacked) == b->m_ucSlot && reg / 2 == u.m_ucUnit / 2u &&
                         ((u.m_ucUnit & 1u) ^ swap) == half;
            }
            if (taken) continue;
            // The input writes only the halves its pair's units read: the
            // other register of the pair may feed the other unit. A vertex
            // program's unit reads both components of its half from the
            // fetch (the missing ones take their defaults); a pixel
            // program's input keeps the components its value has.
            const MUINT32 swap = half ^ (u.m_ucUnit & 1u);
            MUINT32 halves = 0;
            for (MUINT32 i = 0; i < p.m_ucUnitCount && i < HwProgram::kMaxUnits; ++i) {
                const HwUnitBinding& o = p.m_aUnits[i];
                if (o.m_usValue >> 1 == u.m_usValue >> 1 && o.m_ucUnit / 2u == u.m_ucUnit / 2u &&
                    ((o.m_ucUnit & 1u) ^ swap) == (o.m_usValue & 1u))
                    halves |= (o.m_usValue & 1u) != 0 ? 12u : 3u;
            }
            const MUINT32 group = b != nullptr && b->m_ucGroup != 0 ? b->m_ucGroup & 15u : 15u;
            const MUINT32 mask = vertex || (group & halves) == 0 ? halves : group & halves;
            // A pixel program's register names its input's interpolator
            // pair, unit / 2: a register another input holds already (an
            // input declaration's) leaves the pair's other one, and a pair
            // with neither free fails the layout rather than drop a value
            // the program reads.
            MUINT32 reg = u.m_ucUnit;
            const auto other = [&](MUINT32 r) {
                for (MUINT32 i = 0; i < n; ++i)
                    if (B::kStream.Get(out[i].uiPacked) == r)
                        return b == nullptr || B::kUsage.Get(out[i].uiPacked) != b->m_ucKind ||
                               B::kUsageIndex.Get(out[i].uiPacked) != b->m_ucSlot;
                return false;
            };
            if (!vertex && b != nullptr && other(reg)) {
                reg ^= 1u;
                if (other(reg)) return MFALSE;
            }
            if (!add(reg, u.m_usValue, swap != 0, mask)) return MFALSE;
        }
    }
    for (MUINT32 i = 0; i < n; ++i) aElements[i] = out[i];
    uiElementCount = n;
    return MTRUE;
}

NotifierB::NotifierB() {
    oBlocks.pNext = oBlocks.pPrev = &oBlocks;
    oBlocks.uiAddress = oBlocks.uiCount = 0;
    oBlocks.pVectors = nullptr;
}

NotifierB::~NotifierB() { FreeBlocks(); }

void NotifierB::FreeBlocks() {
    VertexConstantBlock* b = oBlocks.pNext;
    while (b != &oBlocks) {
        VertexConstantBlock* next = b->pNext;
        Free(b->pVectors);
        Free(b);
        b = next;
    }
    oBlocks.pNext = oBlocks.pPrev = &oBlocks;
    uiBlockCount = 0;
}

MBOOL NotifierB::Add(MUINT32 uiStream, MUINT32 uiOffset, MUINT32 uiType, MUINT32 uiUsage, MUINT32 uiIndex,
                     MUINT32 uiMethod) {
    if (uiElementCount >= kMaxElements) return MFALSE;
    Element& e = aElements[uiElementCount++];
    e.uiPacked = B::kStream.Put(uiStream) | B::kOffset.Put(uiOffset) | B::kType.Put(uiType) | B::kMethod.Put(uiMethod) |
                 B::kUsage.Put(uiUsage) | B::kUsageIndex.Put(uiIndex);
    e.uiComponents = 15;
    return MTRUE;
}

MBOOL NotifierB::SetElements(const VertexElement9* e, MUINT32 uiMaxCount) {
    if (uiElementCount != 0 || e == nullptr || uiMaxCount == 0 || e[0].usStream == 0xFF) return MFALSE;
    MUINT32 strides[kStreams] = {};
    for (MUINT32 n = 0;;) {
        const VertexElement9& x = e[n];
        // An element the layout cannot hold is refused rather than folded.
        // The driver's own types past the published ones (the GL arrays of
        // signed bytes and unsigned 16-bit integers) are held; 23 and up
        // have no size.
        if (x.usStream >= kStreams || x.ucType > kDeclDriver22 || x.usOffset > 252 || (x.usOffset & 3) != 0)
            return MFALSE;
        if (!Add(x.usStream, x.usOffset / 4u, x.ucType, x.ucUsage, x.ucUsageIndex, x.ucMethod)) return MFALSE;
        strides[x.usStream] += kVertexTypeBytes[x.ucType];
        ++n;
        if (n == uiMaxCount || e[n].usStream == 0xFF) break;
    }
    for (MUINT32 i = 0; i < kStreams; ++i) ausStride[i] = static_cast<MUINT16>(strides[i]);
    return MTRUE;
}

MBOOL NotifierB::GetFvfVertexSize(MUINT32 uiCode, MUINT32* puiBytes) {
    const MUINT32 units = FvfUnits(uiCode);
    if (puiBytes != nullptr) *puiBytes = units * 4;
    return units != 0 ? MTRUE : MFALSE;
}

MBOOL NotifierB::SetFvf(MUINT32 code) {
    if (uiElementCount != 0 || code == 0) return MFALSE;
    uiFvf = code;
    const MUINT32 position = code & kFvfPositionMask;
    if ((code & kFvfReserved0) != 0 || position > 14) return MFALSE;
    MUINT32 units = 0;
    if (position == kFvfXyz) {
        if (!Add(0, 0, kDeclFloat3, kUsagePosition, 0)) return MFALSE;
        units = 3;
    } else if (position == kFvfXyzRhw) {
        if (!Add(0, 0, kDeclFloat4, kUsagePositionT, 0)) return MFALSE;
        units = 4;
    } else if (position >= 6) {
        const MUINT32 betas = (position - 4) / 2;  // XYZB1..XYZB5
        if (!Add(0, 0, kDeclFloat3, kUsagePosition, 0)) return MFALSE;
        if ((code & kFvfLastBetaUbyte4) == 0) {
            if (!Add(0, 3, betas - 1 < 3 ? betas - 1 : 3, kUsageBlendWeight, 0)) return MFALSE;
        } else {
            if (betas >= 2 && !Add(0, 3, betas - 2 < 3 ? betas - 2 : 3, kUsageBlendWeight, 0)) return MFALSE;
            if (!Add(0, betas + 2, kDeclUbyte4, kUsageBlendIndices, 0)) return MFALSE;
        }
        units = 3 + betas;
    }
    struct Extra {
        MUINT32 bit, type, usage, index, size;
    };
    constexpr Extra kExtras[] = {{kFvfNormal, kDeclFloat3, kUsageNormal, 0, 3},
                                 {kFvfPointSize, kDeclFloat1, kUsagePointSize, 0, 1},
                                 {kFvfDiffuse, kDeclColor, kUsageColour, 0, 1},
                                 {kFvfSpecular, kDeclColor, kUsageColour, 1, 1},
                                 {kFvfFog, kDeclFloat1, kUsageFog, 0, 1}};
    for (const Extra& x : kExtras) {
        if ((code & x.bit) == 0) continue;
        if (!Add(0, units, x.type, x.usage, x.index)) return MFALSE;
        units += x.size;
    }
    const MUINT32 sets = (code >> 8) & 0xF;
    for (MUINT32 k = 0; k < sets && k < 8; ++k) {
        const MUINT32 f = (code >> (16 + 2 * k)) & 3;
        if (!Add(0, units, kFvfTexType[f], kUsageTexCoord, k)) return MFALSE;
        units += kFvfTexUnits[f];
    }
    uiVertexSize = units * 4;
    return MTRUE;
}

MBOOL NotifierB::SetDeclarationTokens(const void* pvTokens, MUINT32 uiBytes) {
    if (uiElementCount != 0 || pvTokens == nullptr || uiBytes == 0) return MFALSE;
    TokenReader r;
    r.Init(pvTokens, uiBytes);
    MUINT32 stream = 0xFFFFFFFFu;
    MUINT32 strides[kStreams] = {};
    bool strideSet[kStreams] = {};
    MUINT32 t;
    while (r.Peek(&t) && t != 0x0000FFFFu && t != 0xFFFFFFFFu) {
        r.Advance();
        switch (t >> 29) {
        case 0: break;  // nop
        case 1: {       // stream selector
            const MUINT32 s = t & 0xF;
            if ((t & (1u << 28)) != 0 || strides[s] != 0 || strideSet[s]) return MFALSE;
            stream = s;
            break;
        }
        case 2: {  // stream data: a register load or a skip
            if (stream == 0xFFFFFFFFu) return MFALSE;
            const MUINT32 count = (t >> 16) & 0xF;
            if ((t & (1u << 28)) != 0) {
                strides[stream] += count * 4;
                break;
            }
            const MUINT32 reg = t & 0x1F;
            if (reg > 16 || count > 7 || (strides[stream] & 3) != 0) return MFALSE;
            // Offsets hold 6 bits of 4-byte units.
            if (strides[stream] / 4 > 63) return MFALSE;
            if (!Add(stream, strides[stream] / 4, count, kDecl8Registers[reg].ucUsage, kDecl8Registers[reg].ucIndex))
                return MFALSE;
            strides[stream] += kDecl8Bytes[count];
            strideSet[stream] = true;
            break;
        }
        case 4: {  // constant memory
            const MUINT32 count = (t >> 25) & 0xF;
            if (count == 0 || r.Remaining() < count * 4) return MFALSE;  // data past the buffer is refused
            VertexConstantBlock* b = static_cast<VertexConstantBlock*>(Alloc(sizeof(VertexConstantBlock)));
            if (b == nullptr) return MFALSE;
            b->pVectors = static_cast<float(*)[4]>(Alloc(count * 16));
            if (b->pVectors == nullptr) {
                Free(b);
                return MFALSE;
            }
            MemCopy(b->pVectors, r.m_puiCursor, count * 16);
            r.m_puiCursor += count * 4;
            b->uiAddress = t & 0x7F;
            b->uiCount = count;
            b->pNext = &oBlocks;
            b->pPrev = oBlocks.pPrev;
            oBlocks.pPrev->pNext = b;
            oBlocks.pPrev = b;
            ++uiBlockCount;
            break;
        }
        default: return MFALSE;
        }
    }
    for (MUINT32 i = 0; i < kStreams; ++i) ausStride[i] = static_cast<MUINT16>(strides[i]);
    return uiElementCount != 0 ? MTRUE : MFALSE;
}

MBOOL NotifierB::SetFromFormat(const MUINT32* w) {
    if (uiElementCount != 0 || w == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < 7; ++i) auiFormatRecord[i] = w[i];
    const MUINT32 w0 = w[0];
    MUINT32 units[kStreams] = {};
    auto offsetByte = [&](MUINT32 word, MUINT32 byte) { return (w[word] >> (8 * byte)) & 0xFF; };
    // Places one element: at its explicit offset, or at its stream's end.
    auto place = [&](MUINT32 streamNumber, MUINT32 explicitOffset, MUINT32 type, MUINT32 size, MUINT32 usage,
                     MUINT32 index) {
        const MUINT32 s = streamNumber & 7;
        const MUINT32 offset = explicitOffset != 0xFF ? explicitOffset : units[s];
        units[s] += size;
        return offset <= 63 && Add(s, offset, type, usage, index);
    };
    struct Format {
        MUINT32 type, size;
    };
    constexpr Format kPosition[4] = {{kDeclFloat2, 2}, {kDeclFloat3, 3}, {kDeclFloat4, 4}, {kDeclShort4, 2}};
    constexpr Format kColour[7] = {
        {0, 0},           {kDeclFloat3, 3},      {kDeclUbyte4N, 1}, {kDeclShort4N, 2}, {kDeclUshort4N, 2},
        {kDeclFloat4, 4}, {kDeclDriverColour, 1}};
    constexpr Format kTex[5] = {{0, 0}, {kDeclFloat1, 1}, {kDeclFloat2, 2}, {kDeclFloat3, 3}, {kDeclFloat4, 4}};
    const MUINT32 posStream = w[1] & 7;
    const Format& pos = kPosition[w0 & 3];
    if (!place(posStream, offsetByte(3, 0), pos.type, pos.size, (w0 >> 11) & 1 ? kUsagePositionT : kUsagePosition, 0))
        return MFALSE;
    if (((w0 >> 2) & 3) == 1 && !place(w[1] >> 4, offsetByte(3, 1), kDeclFloat3, 3, kUsageNormal, 0)) return MFALSE;
    if ((w0 >> 28) & 1 && !place(posStream, 0xFF, kDeclFloat1, 1, kUsagePointSize, 0)) return MFALSE;
    const MUINT32 diffuse = (w0 >> 4) & 7, specular = (w0 >> 8) & 7;
    if (diffuse == 7 || specular == 7) return MFALSE;
    if (diffuse != 0 &&
        !place(w[1] >> 8, offsetByte(3, 2), kColour[diffuse].type, kColour[diffuse].size, kUsageColour, 0))
        return MFALSE;
    if (specular != 0 &&
        !place(w[1] >> 16, offsetByte(4, 0), kColour[specular].type, kColour[specular].size, kUsageColour, 1))
        return MFALSE;
    if (((w0 >> 29) & 3) != 0 && !place(w[1] >> 28, offsetByte(4, 3), kDeclFloat1, 1, kUsageFog, 0)) return MFALSE;
    for (MUINT32 k = 0; k < 4; ++k) {
        const MUINT32 code = (w0 >> (16 + 3 * k)) & 7;
        if (code > 4) return MFALSE;
        if (code != 0 && !place(w[2] >> (4 * k), offsetByte(5, k), kTex[code].type, kTex[code].size, kUsageTexCoord, k))
            return MFALSE;
    }
    if ((w0 >> 31) != 0 && !place(w[2] >> 16, offsetByte(6, 0), kDeclFloat1, 1, kUsageGeneric, 0)) return MFALSE;
    for (MUINT32 i = 0; i < kStreams; ++i) ausStride[i] = static_cast<MUINT16>(units[i] * 4);
    return uiElementCount != 0 ? MTRUE : MFALSE;
}

// ---------------------------------------------------------------------------

VertexDeclarationBuilder::~VertexDeclarationBuilder() {
    if (!m_bHandedOut) delete m_poDeclaration;
    m_poDeclaration = nullptr;
    m_bHandedOut = 0;
}

template <class Fill>
MBOOL VertexDeclarationBuilder::Build(MUINT32 uiVersion, NotifierB** ppOut, Fill fill) {
    if (ppOut != nullptr) *ppOut = nullptr;
    m_uiVersion = uiVersion;
    if (!m_bHandedOut) delete m_poDeclaration;
    m_bHandedOut = 0;
    m_poDeclaration = MNew<NotifierB>();
    if (m_poDeclaration == nullptr) return MFALSE;
    if (!fill(*m_poDeclaration) || ppOut == nullptr) {
        delete m_poDeclaration;
        m_poDeclaration = nullptr;
        return MFALSE;
    }
    *ppOut = m_poDeclaration;
    m_bHandedOut = 1;
    return MTRUE;
}

MBOOL VertexDeclarationBuilder::BuildFromFvf(MUINT32 uiCode, NotifierB** ppOut) {
    return Build(kFromFormat, ppOut, [&](NotifierB& d) { return d.SetFvf(uiCode); });
}
MBOOL VertexDeclarationBuilder::BuildFromState(const MUINT32* puiRecord, NotifierB** ppOut) {
    return Build(kFromFormat, ppOut, [&](NotifierB& d) { return d.SetFromFormat(puiRecord); });
}
MBOOL VertexDeclarationBuilder::BuildFromTokens(const void* pvTokens, MUINT32 uiBytes, NotifierB** ppOut) {
    return Build(kFromTokens, ppOut, [&](NotifierB& d) { return d.SetDeclarationTokens(pvTokens, uiBytes); });
}
MBOOL VertexDeclarationBuilder::BuildFromElements(const VertexElement9* pElements, MUINT32 uiCount, NotifierB** ppOut) {
    return Build(kFromElements, ppOut, [&](NotifierB& d) { return d.SetElements(pElements, uiCount); });
}
