/*
 * Clears the in-memory register image and plays it out as register writes and relocations on a
 * stream. A value that belongs to a surface address goes through WriteRegisterAt, which fills in
 * the position that AddRelocation then takes, so the two calls stay paired. A refused call does
 * not stop the sequence; it only turns the final result to failure.
 */
#include "WDDM/Video/VideoProcessRegisters.h"

void VideoProcessRegisters::Reset() {
    uiControl = uiSourceSize = uiSourceChunk = uiSourcePitch = 0;
    for (Plane& p : aoInput) p = Plane{0, SurfaceAddress{0, 0}};
    uiDestOrigin = uiDestPitch = uiDestOffset = 0;
    oDestAddress = SurfaceAddress{0, 0};
    uiOutputParam = 0;
    uiScaleX = uiScaleY = 0x10000;
    uiOffsetX = uiOffsetY = 0;
    uiDeinterlace = 0;
    uiHistoryAOffset = uiHistoryBOffset = 0;
    oHistoryAAddress = oHistoryBAddress = oDeviceAddress = SurfaceAddress{0, 0};
    oColor.Reset();
}

MBOOL VideoProcessRegisters::Write(StreamWriterAux* s) const {
    if (s == nullptr) return MFALSE;
    MBOOL ok = MTRUE;
    // The write stands left of && so that it is still issued after an earlier failure; swapped,
    // the first failure would skip all later writes.
    auto put = [&](MUINT32 reg, MUINT32 value) { ok = s->WriteRegister(reg, value) && ok; };
    MUINT32 last = 0;
    auto relocated = [&](MUINT32 reg, MUINT32 value, const SurfaceAddress& a, MUINT32 slot, bool readOnly) {
        ok = s->WriteRegisterAt(reg, value, &last) && ok;
        ok = s->AddRelocation(last, a, slot, readOnly) && ok;
    };
    put(0x1504, uiSourceSize);
    put(0x1508, uiSourceChunk);
    put(0x1530, uiSourcePitch);
    // An empty plane gets neither write nor relocation. For slot 1, plane 1, k is 4: register
    // 0x151C and relocation slot 53.
    for (MUINT32 k = 0; k < kSlots * kPlanes; ++k)
        if (!IsEmptyAddress(aoInput[k].oAddress))
            relocated(0x150C + 4 * k, aoInput[k].uiOffset, aoInput[k].oAddress, kSlotInput + k, true);
    put(0x1534, uiDestOrigin);
    put(0x153C, uiDestPitch);
    relocated(0x1538, uiDestOffset, oDestAddress, kSlotDest, false);
    put(0x1540, uiOutputParam);
    put(0x156C, uiScaleX);
    put(0x1570, uiOffsetX);
    put(0x1574, uiScaleY);
    put(0x1578, uiOffsetY);
    put(0x158C, uiDeinterlace);
    if (!IsEmptyAddress(oHistoryAAddress)) relocated(0x1584, uiHistoryAOffset, oHistoryAAddress, kSlotHistoryA, false);
    if (!IsEmptyAddress(oHistoryBAddress)) relocated(0x1588, uiHistoryBOffset, oHistoryBAddress, kSlotHistoryB, false);
    // This address has no register of its own, so it reuses the position of the latest relocated
    // write: history B, else history A, else the destination, which is written unconditionally and
    // so leaves a position to use.
    if (!IsEmptyAddress(oDeviceAddress)) ok = s->AddRelocation(last, oDeviceAddress, kSlotDevice, true) && ok;
    // Coefficients are packed in pairs, the even index in the low half: 0x1234 and 0xABCD give
    // 0xABCD1234. Widening before the shift keeps the high half out of signed arithmetic.
    const MUINT32 colour[10] = {oColor.uiRangeLow,
                                oColor.uiRangeHigh,
                                oColor.auiOffset[0],
                                oColor.auiOffset[1],
                                oColor.auiOffset[2],
                                MUINT32(oColor.ausCoefficient[0]) | MUINT32(oColor.ausCoefficient[1]) << 16,
                                MUINT32(oColor.ausCoefficient[2]) | MUINT32(oColor.ausCoefficient[3]) << 16,
                                MUINT32(oColor.ausCoefficient[4]) | MUINT32(oColor.ausCoefficient[5]) << 16,
                                MUINT32(oColor.ausCoefficient[6]) | MUINT32(oColor.ausCoefficient[7]) << 16,
                                MUINT32(oColor.ausCoefficient[8]) | MUINT32(oColor.usSpare) << 16};
    for (MUINT32 i = 0; i < 10; ++i) put(0x1544 + 4 * i, colour[i]);
    MUINT32 pairs[ScalerFilter::kTables * (ScalerFilter::kTableWords + 1)][2];
    const MUINT32 n = ScalerFilter::WritePairs(auiFilter, pairs);
    for (MUINT32 i = 0; i < n; ++i) put(pairs[i][0], pairs[i][1]);
    put(0x1500, uiControl);
    return ok;
}
