/*
 * Turns a surface layout into the 12-byte descriptors that engine operations use, one slot per
 * operation number. FillSlot asks GetOperationView for the format, memory location and address as
 * the operation sees them, then works out pitch, height and depth and packs them into the layout's
 * slot. Operations 16, 18, 19, 20 and 22 arrange their fields in their own way and return early;
 * the others share one sequence in which later steps override earlier ones, so its order matters.
 * Words are stored low byte first, whatever the host's byte order.
 */
#include "core/mm/MmSlot.h"

#include "core/mm/MmDevice.h"
#include "core/mm/MmSurfaceLayout.h"

#include <initializer_list>

void MmSlot::Reset(MmSlot* poSlot) {
    static constexpr MUINT8 kReset[12] = {0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0};
    for (MUINT32 i = 0; i < 12; ++i) poSlot->m_aucBytes[i] = kReset[i];
}

MUINT32 MmSlot::AddressWord() const {
    return MUINT32(m_aucBytes[0]) | (MUINT32(m_aucBytes[1]) << 8) | (MUINT32(m_aucBytes[2]) << 16) |
           (MUINT32(m_aucBytes[3]) << 24);
}

// Reads two bytes, so uiByte may be at most 10.
MUINT16 MmSlot::Field16(MUINT32 uiByte) const {
    return static_cast<MUINT16>(m_aucBytes[uiByte] | (m_aucBytes[uiByte + 1] << 8));
}

void MmSlot::SetAddressWord(MUINT32 uiWord) {
    for (MUINT32 i = 0; i < 4; ++i) m_aucBytes[i] = static_cast<MUINT8>(uiWord >> (8 * i));
}

// Keeps only the low 16 bits of the value.
void MmSlot::SetField16(MUINT32 uiByte, MUINT32 uiValue) {
    m_aucBytes[uiByte] = static_cast<MUINT8>(uiValue);
    m_aucBytes[uiByte + 1] = static_cast<MUINT8>(uiValue >> 8);
}

namespace {

constexpr bool In(MUINT32 v, std::initializer_list<MUINT32> set) {
    for (MUINT32 x : set)
        if (x == v) return true;
    return false;
}

// The remap shared by operations 1, 3, 4 and 8.
constexpr MUINT32 GeneralRemap(MUINT32 f, MUINT32 op, MUINT32 mode) {
    // Operation 1 gets here only with a non-zero mode, because RemapFormat answers mode 0 itself.
    // Operations 3, 4 and 8 keep format 0.
    if (f == 0) return op == 1 ? (mode == 1 ? 120 : 48) : 0;
    if (f == 23) return 21;
    if (f == 49 || f == 51) return 48;
    if (In(f, {56, 57, 58, 59, 60, 63})) return 59;
    // Operations 3 and 4 keep 61 and 62; FillSlot's pitch choice for operation 3 tests for them.
    if ((f == 61 || f == 62) && (op == 1 || op == 8)) return 59;
    if (In(f, {70, 74, 78, 81, 84, 85, 88, 89, 92, 93})) return 80;
    if (In(f, {100, 101, 102, 104, 105, 106, 109, 112, 113, 116, 117, 120, 121, 123, 124, 125, 127})) return 120;
    return f;
}

// Operations without a case and formats without an entry pass through unchanged.
constexpr MUINT32 RemapFormat(MUINT32 f, MUINT32 op, MUINT32 mode) {
    switch (op) {
    case 0:
    case 12:
    case 14:
    case 15: return 120;
    case 1: return mode == 0 ? 120 : GeneralRemap(f, op, mode);
    case 3:
    case 4:
    case 8: return GeneralRemap(f, op, mode);
    case 6:
    case 9:
        if (f == 49 || f == 51) return 48;
        if (In(f, {57, 58, 61, 62})) return 56;
        if (In(f, {85, 88, 89, 92, 93})) return 78;
        if (In(f, {101, 105, 109, 113, 121, 123, 124, 125})) return 102;
        return f;
    case 19: return f == 56 ? 40 : f == 81 ? 89 : f == 104 ? 107 : f == 120 ? 121 : f;
    default: return f;
    }
}
// These stop the build when an edit to the tables changes a sampled result, such as format 61
// staying 61 for operation 3 but becoming 59 for operation 8.
static_assert(RemapFormat(7, 0, 0) == 120 && RemapFormat(120, 19, 1) == 121 && RemapFormat(0, 1, 1) == 120);
static_assert(RemapFormat(0, 3, 1) == 0 && RemapFormat(61, 3, 1) == 61 && RemapFormat(61, 8, 1) == 59);
static_assert(RemapFormat(62, 9, 0) == 56 && RemapFormat(128, 4, 1) == 128 && RemapFormat(0, 1, 2) == 48);

constexpr MUINT32 AlignUp4(MUINT32 v) { return (v + 3) & ~3u; }

}  // namespace

void GetOperationView(const MmSurfaceLayout* poLayout, MUINT32 uiOp, MUINT32* puiFormat, MUINT32* puiLocation,
                      MUINT32* puiAddress) {
    const MmSurfaceLayout& L = *poLayout;
    const bool bGpuValid = (L.m_uiState & MM_LAYOUT_GPU_VALID) != 0;
    MUINT32 uiFormat = RemapFormat(L.m_uiFormat, uiOp, L.m_uiMode);
    MUINT32 uiLocation = L.m_uiMemoryType;
    MUINT32 uiAddress = bGpuValid ? L.m_uiGpuAddress : 0;
    // The alternate address is taken even when the layout has no valid GPU address.
    if (uiOp == 5 && L.m_uiLevel == 1) uiAddress = L.m_uiAltAddress;
    // Aperture addresses that the page tables map go to the engine as the
    // physical address behind them, for the operations that need it.
    if (bGpuValid && uiLocation == 1 && (In(uiOp, {17, 20, 21, 22}) || uiFormat == 3)) {
        MmPageTables* poTables = L.m_poDevice != nullptr ? L.m_poDevice->m_poPageTables : nullptr;
        MUINT32 uiPhysical = 0;
        // Address and location change together or not at all; without a translation the aperture
        // address stays with location 1.
        if (poTables != nullptr && poTables->Translate(uiAddress, &uiPhysical)) {
            uiAddress = uiPhysical;
            uiLocation = 0;
        }
    }
    *puiFormat = uiFormat;
    *puiLocation = uiLocation;
    *puiAddress = uiAddress;
}

void FillSlot(MmSurfaceLayout* poLayout, MUINT32 uiOp) {
    if (uiOp >= kMmSlotCount) return;
    MmSurfaceLayout& L = *poLayout;
    MUINT32 uiFormat = 0, uiLocation = 0, uiAddress = 0;
    GetOperationView(poLayout, uiOp, &uiFormat, &uiLocation, &uiAddress);

    MmSlot& s = L.m_aoSlots[uiOp];
    MUINT8* b = s.m_aucBytes;
    const MUINT32 uiMode = L.m_uiMode & 7, uiLevel = L.m_uiLevel & 3, uiFlags = L.m_uiInitFlags;
    const MUINT32 uiWide = L.IsWide() ? 1 : 0;
    // The location sits in the two low bits, so the address must be a multiple of 4 to survive
    // whole. The slice step below reads this word back, so it has to be written first.
    s.SetAddressWord((uiAddress & ~3u) | (uiLocation & 3));
    // Clears what the early-returning cases leave unwritten; operation 20, for one, sets neither
    // pitch, mode nor depth.
    for (MUINT32 i = 4; i < 12; ++i) b[i] = 0;
    MUINT32 uiPitch = 0;
    MUINT32 uiHeight = uiOp == 1 ? L.m_uiAlignedHeight : L.m_uiHeight;
    MUINT32 uiDepth = 0;

    switch (uiOp) {
    case 16:
        b[4] = static_cast<MUINT8>(L.m_uiWidth);
        b[5] = static_cast<MUINT8>(L.m_uiSlotWord);
        b[6] = static_cast<MUINT8>(uiMode | (L.m_uiSlotLevel & 3) << 3);
        b[7] = static_cast<MUINT8>(L.m_uiFormat << 1);
        s.SetField16(MmSlot::kHeight, uiHeight);
        // Bit 8 + op marks the slot valid, here bit 24.
        L.m_uiSlotsValid |= 1u << (8 + uiOp);
        return;
    case 20:
        b[7] = static_cast<MUINT8>(uiFormat << 1);
        s.SetField16(MmSlot::kHeight, uiHeight);
        L.m_uiSlotsValid |= 1u << (8 + uiOp);
        return;
    case 18:
    case 19:
        s.SetField16(MmSlot::kPitch, L.m_uiAlignedPitch & 0x3FFF);
        b[6] =
            static_cast<MUINT8>(uiMode | uiLevel << 3 | uiWide << 5 | (uiFlags & 1) << 6 | ((uiFlags >> 2) & 1) << 7);
        b[7] = static_cast<MUINT8>(uiFormat << 1);
        // For operations 18 and 19 the height field carries the width and the depth field carries
        // the height.
        s.SetField16(MmSlot::kHeight, L.m_uiWidth & 0x3FFF);
        s.SetField16(MmSlot::kDepth, L.m_uiHeight & 0x1FFF);
        L.m_uiSlotsValid |= 1u << (8 + uiOp);
        return;
    case 22:
        s.SetField16(MmSlot::kPitch, L.m_uiAlignedPitch & 0x3FFF);
        b[6] = static_cast<MUINT8>(uiMode | uiLevel << 3 | uiWide << 5 | (uiFlags & 1) << 6);
        b[7] = static_cast<MUINT8>(uiFormat << 1);
        s.SetField16(MmSlot::kHeight, uiHeight);
        L.m_uiSlotsValid |= 1u << (8 + uiOp);
        return;
    default: break;
    }

    // Pitch field.
    if (uiMode != 0) {
        // Surface formats 92, 93, 124 and 125 reach this test unchanged only for operations 5 and
        // 7; operations 3 and 6 have remapped them by now.
        if (In(uiOp, {3, 5, 6, 7}))
            uiPitch = ((uiFlags & MM_INIT_WIDE_PITCH) && In(uiFormat, {61, 62, 92, 93, 124, 125})) ? L.m_uiAlignedPitch
                                                                                                   : L.m_uiWidth;
        else
            uiPitch = L.m_uiAlignedPitch;
    } else {
        uiPitch = uiOp == 4 ? 0xFFFF : uiOp == 1 ? 1 : uiOp == 5 ? L.m_uiWidth : L.m_uiAlignedPitch;
    }
    b[6] = static_cast<MUINT8>(uiMode | ((uiFlags >> 2) & 1) << 7);
    b[7] = static_cast<MUINT8>(uiFormat << 1);
    if (uiOp == 3 && (uiFlags & MM_INIT_MIN_32X16)) {
        uiPitch = L.m_uiAlignedPitch;
        uiHeight = L.m_uiAlignedHeight;
    }
    uiDepth = (uiFormat == 63 || uiFormat == 127) ? L.m_uiDepthGiven : L.m_uiDepth;
    uiDepth &= 0xFFF;
    // Rounds both extents up to whole groups of four, so 1366 by 270 becomes 1368 by 272. Surface
    // format 23 arrives here as 21.
    if (uiOp == 3 && In(uiFormat, {16, 21, 23})) {
        uiPitch = AlignUp4(uiPitch & 0xFFFF);
        uiHeight = AlignUp4(uiHeight & 0xFFFF);
    }
    // Bit 5 is the wide bit; operation 4 leaves it clear.
    if (uiOp != 4) b[6] = static_cast<MUINT8>((b[6] & ~0x20u) | uiWide << 5);

    MUINT32 uiDepthHigh = 0;
    if (uiOp >= 5 && uiOp <= 7) {
        b[7] = static_cast<MUINT8>((b[7] & ~1u) | ((uiFlags >> 1) & 1));
        b[6] = static_cast<MUINT8>((b[6] & ~0x40u) | (uiFlags & 1) << 6);
        // The low four bits of m_uiExtra travel in bits 12 to 15 of the depth field, which is why
        // the depth itself is held to 12 bits.
        uiDepthHigh = (L.m_uiExtra & 15) << 12;
        if (uiOp == 5 || uiLevel == 2) b[6] = static_cast<MUINT8>((b[6] & ~0x18u) | uiLevel << 3);
        if (uiFlags & MM_INIT_TIGHT_SMALL) {
            uiPitch -= 2;
            uiHeight -= 2;
            // The mask keeps the reduced depth from spilling into those upper four bits.
            if (uiLevel == 2) uiDepth = (uiDepth - 2) & 0xFFF;
        }
    } else {
        if (uiLevel == 1) uiDepth = 1;
        if (uiOp == 3 && uiLevel == 2) b[6] = static_cast<MUINT8>((b[6] & ~0x18u) | 2u << 3);
        bool bToStep15 = false;
        if (uiOp != 3 && uiOp != 4) {
            if (uiMode != 0 && uiLevel == 3) {
                // Lays the width out as rows of the pitch alignment, rounding the row count up:
                // width 1000 with alignment 64 gives pitch 64 and height 16. An alignment of 0
                // counts as 1, which avoids dividing by zero.
                const MUINT32 a = L.m_uiPitchAlign != 0 ? L.m_uiPitchAlign : 1;
                uiPitch = a;
                uiHeight = (L.m_uiWidth + a - 1) / a;
                uiDepth = 1;
            } else if (uiMode != 0) {
                if (uiOp == 1)
                    bToStep15 = true;
                else
                    uiPitch = L.m_uiAlignedPitch;
            }
            const bool bSlice = (uiOp == 8 && uiLevel == 2) || (uiOp == 9 && (L.m_uiState & MM_LAYOUT_SLICE));
            if (!bToStep15 && bSlice) {
                // A wide surface reaches its slice by moving the address, with the location bits
                // kept; otherwise the depth goes into the pitch field.
                MUINT32 uiWord = s.AddressWord();
                if (uiWide)
                    uiWord = (((uiWord & ~3u) + L.GetSliceOffset()) & ~3u) | (uiWord & 3u);
                else
                    uiPitch = uiDepth;
                // Bits 2 to 5 take the slice number and bit 6 takes bit 5 of the aligned pitch,
                // replacing those address bits. Slice 5 with an aligned pitch of 96 puts 0x54
                // there.
                uiWord = (uiWord & ~0x7Cu) | (L.m_uiSlice & 15) << 2 | ((L.m_uiAlignedPitch >> 5) & 1) << 6;
                s.SetAddressWord(uiWord);
                b[6] |= 0x40;
            }
        }
        // Applies to format 0 in modes 0 and 1, the ones that remap it to 120 for operation 1.
        if (uiOp == 1 && L.m_uiFormat == 0 && uiFormat == 120) {
            uiHeight = L.m_uiAlignedHeight / 4;
            uiPitch = L.m_uiSlotPitch / 8;
        }
    }
    // These overrides come last so that no earlier pitch or height choice survives them.
    if (uiOp == 14 || uiOp == 15) uiPitch = uiHeight = 0;
    // Eight times the width, rounded up to a multiple of 64: width 100 gives 800, then 832.
    if (uiOp == 12) uiPitch = (L.m_uiWidth * 8 + 63) & ~63u;
    if (uiOp == 8 && (uiFlags & MM_INIT_CLASS3)) b[6] &= ~7u;

    s.SetField16(MmSlot::kPitch, uiPitch);
    s.SetField16(MmSlot::kHeight, uiHeight);
    s.SetField16(MmSlot::kDepth, (uiDepth & 0xFFF) | uiDepthHigh);
    L.m_uiSlotsValid |= 1u << (8 + uiOp);
}
