// Writing the state parts into the command stream: every dirty block of a
// part becomes register packets; the surfaces of the blocks in use are
// referenced for the emitter's tag tracking on every emission.
//
// Each packet makes its own room first. When the writer loses its buffer
// (a flush for room failed) nothing more is written; the emitter sees it
// and stops the emission.
#include <string.h>

#include <initializer_list>

#include "WDDM/Interface/HwState.h"
#include "WDDM/RsStateEmitter.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

using W = StreamWriterSubclass;

// Room for one packet of n data dwords under one index dword, then the packet.
bool Put(W& w, MUINT32 uiIndex, std::initializer_list<MUINT32> data) {
    // The two dwords beyond the data are the index and one more for a count dword in front, as the
    // ready blocks of HwStateGroup9 write one when the writer is counting.
    if (!w.Room(static_cast<MUINT32>(data.size()) + 2)) return false;
    RsPacket p(w);
    p.Index(uiIndex);
    for (MUINT32 v : data) p.Data(v);
    p.End();
    return true;
}

// A block of plain registers: when its dirty bit is set, one packet of the
// block's fields in lane order, then the bit is cleared.
template <class Part>
struct RegBlock {
    MUINT32 uiBit;
    MUINT32 uiIndex;
    MUINT32 uiCount;
    // One index dword names at most four registers, hence four entries. Unused ones stay null and
    // are not reached, because uiCount bounds the loop.
    MUINT32 Part::*apField[4];
};

// Blocks go out in table order. When room runs out, the blocks already written have lost their
// bits and the rest keep theirs, so the next emission carries on where this one stopped.
template <class Part, size_t N>
bool WriteBlocks(W& w, Part& p, const RegBlock<Part> (&blocks)[N]) {
    for (const RegBlock<Part>& b : blocks) {
        if (!(p.uiDirty & (1u << b.uiBit))) continue;
        if (!w.Room(b.uiCount + 2)) return false;
        RsPacket k(w);
        k.Index(b.uiIndex);
        for (MUINT32 i = 0; i < b.uiCount; ++i) k.Data(p.*(b.apField[i]));
        k.End();
        p.uiDirty &= ~(1u << b.uiBit);
    }
    return true;
}

MUINT32 FloatBits(float f) {
    // Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000, where a cast
    // would give 1.
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}

constexpr MUINT64 kAllOnes = ~0ull;

// --- Output masks and actions ----------------------------------------------

using G1 = HwStateGroup1;
constexpr RegBlock<G1> kGroup1Blocks[] = {
    {Group1Blocks::kControl, RegIndex(0xF0, 0xEF, 0xD7), 3, {&G1::uiRegF0, &G1::uiRegEF, &G1::uiRegD7}},
    {Group1Blocks::kRegEE, RegIndex(0xEE), 1, {&G1::uiRegEE}},
    {Group1Blocks::kRectangle,
     RegIndex(0xEC, 0xF2, 0xF3, 0xF4),
     4,
     {&G1::uiRegEC, &G1::uiRegF2, &G1::uiRegF3, &G1::uiRegF4}},
    {Group1Blocks::kReg22, RegIndex(0x22), 1, {&G1::uiReg22}},
};

// The derived mask: each of the three low bytes 255 where the raw byte is
// 255, else 254; the top byte stays.
MUINT32 DerivedMask(MUINT32 uiRaw, MUINT32 uiOld) {
    // For example, raw 0x00FF12FF with an old value of 0xAB000000 gives 0xABFFFEFF: the middle
    // byte is not 255 and becomes 0xFE, and 0xAB is kept from the old value.
    MUINT32 r = uiOld & 0xFF000000u;
    for (MUINT32 b = 0; b < 24; b += 8) r |= (((uiRaw >> b) & 0xFF) == 0xFF ? 0xFFu : 0xFEu) << b;
    return r;
}

// The wait of a synchronised surface operation: on the surface's last
// write when it is a resource, else on the last writes of everything read.
void WaitForSurface(RsStateEmitter& e, const SurfaceAddress& a) {
    W& w = e.Writer();
    // A resource carries its own write tag per engine, so the wait can be limited to that surface.
    // An address of another kind has no such record and falls back on the emitter's tag.
    if (a.Kind() == kSurfAddrResource && a.Record() != nullptr) {
        w.EmitTagWrite(0);
        w.EmitTagWait(a.Record()->GetTag(kDmaTagWrite, w.GetEngineIndex()));
    } else {
        w.EmitTagWait(e.LastReadSourceWrite());
    }
}

}  // namespace

void HwStateGroup1::Emit(RsStateEmitter& e) {
    using namespace Group1Blocks;
    W& w = e.Writer();
    // Raw masks need both flags and a top byte of register 0xF0 with bit 0x80 set that is not
    // 0xC0, 0xE0 or 0xF0 once its lowest bit is ignored. A top byte of 0x81 qualifies; 0xC1 and
    // 0x40 do not.
    MUINT32 uiChoice = 0;
    if (bRawMasks && bRawMasksAllowed) {
        const MUINT32 top = uiRegF0 >> 24;
        const MUINT32 t = top & ~1u;
        uiChoice = ((top & 0x80) && t != 0xC0 && t != 0xE0 && t != 0xF0) ? 1 : 0;
    }
    // The request is overwritten with the outcome, so a refused request has to be made again
    // before a later emission can use the raw masks.
    bRawMasks = uiChoice;
    if (uiDirty & Flag(kMasks)) {
        uiMaskA7Alt = DerivedMask(uiMaskA7, uiMaskA7Alt);
        uiMaskC6Alt = DerivedMask(uiMaskC6, uiMaskC6Alt);
    }
    // A switch between raw and derived masks must resend the registers even if neither mask
    // changed, since they still hold the other kind.
    if (uiChoice != bLastRawMasks) {
        bLastRawMasks = uiChoice;
        uiDirty |= Flag(kMasks);
    }
    if (uiDirty & kAll) {
        // Returning here also skips the actions below; the dirty bits and action bits that remain
        // are picked up by the next emission.
        if (!w.Room(119) || !WriteBlocks(w, *this, kGroup1Blocks)) return;
        if (uiDirty & Flag(kMasks)) {
            if (!Put(w, RegIndex(0xA7, 0xC6), {uiChoice ? uiMaskA7 : uiMaskA7Alt, uiChoice ? uiMaskC6 : uiMaskC6Alt}))
                return;
            uiDirty &= ~Flag(kMasks);
        }
        // The counter stores must come before sync copy B, which replaces oStoreSurface: they
        // belong to the surface of the previous copy. Both run only when some register block was
        // dirty, unlike EmitActions, which runs even if none was.
        EmitPendingCounterStores(e);
        EmitPendingSyncCopyB(e);
    }
    EmitActions(e);
}

void HwStateGroup1::EmitActions(RsStateEmitter& e) {
    W& w = e.Writer();
    // The request ends with this call even when surface A is unset and nothing is written.
    if (uiActions & kActionSyncA) {
        EmitSyncCopyA(e);
        uiActions &= ~kActionSyncA;
    }
    if (uiActions & kActionReset) {
        w.EmitTagWait(kAllOnes);
        if (!Put(w, RegIndex(0xA5, 0xD3), {0, 0})) return;
        uiActions &= ~kActionReset;
    }
    // The list is circular with pFlushList as its head node, so unlinking needs no special case
    // for the first or last node. Only uiFlushCount ends the walk, so it must match the number of
    // linked nodes. If the buffer is lost, the nodes still linked wait for the next emission.
    while (uiFlushCount != 0 && e.HasBuffer()) {
        HwFlushNode* n = pFlushList->pNext;
        EmitSurfaceFlush(e, n->oAddress, 0);
        n->pPrev->pNext = n->pNext;
        n->pNext->pPrev = n->pPrev;
        g_poAllocator->Free(n);
        --uiFlushCount;
    }
}

MBOOL HwStateGroup1::EmitSurfaceFlush(RsStateEmitter& e, const SurfaceAddress& a, MUINT32 uiSlot) {
    if (!a.IsSet()) return MFALSE;
    W& w = e.Writer();
    w.EmitTagWait(kAllOnes);
    // The two words carry this slot and the next one in bits 8 to 11, wrapping at 16. Slot 0 gives
    // 0x64000004 and 0x64000101; slot 15 gives 0x64000F04 and 0x64000001.
    const MUINT32 w1 = 0x64000004u | (uiSlot & 15) << 8;
    const MUINT32 w2 = 0x64000001u | ((uiSlot + 1) & 15) << 8;
    if (!w.Room(6)) return MFALSE;
    w.EnsurePatchRoom(1);
    e.ReferenceResource(a, 0);
    // Room is checked again because the patch and reference calls came in between; the packet
    // relies on this check, not on the earlier one.
    if (!w.Room(6)) return MFALSE;
    RsPacket p(w);
    p.Index(RegIndex(0x1E, 0xE6, 0xE6, 0xE6)).Address(a, 0x3D).Data(w1).Data(w2).Data(0x40008000u);
    p.End();
    // The next tag is recorded as the surface's last write before the tag write is emitted.
    // WaitForSurface reads the same entry for this engine when a later sync copy needs to wait.
    if (a.Kind() == kSurfAddrResource && a.Record() != nullptr)
        a.Record()->SetTag(w.GetNextTag(), kDmaTagWrite, w.GetEngineIndex());
    w.EmitTagWrite(0);
    return MTRUE;
}

MBOOL HwStateGroup1::EmitSyncCopyA(RsStateEmitter& e) {
    if (!oSyncSurfaceA.IsSet()) return MFALSE;
    W& w = e.Writer();
    w.EnsurePatchRoom(1);
    e.ReferenceResource(oSyncSurfaceA, 1);
    WaitForSurface(e, oSyncSurfaceA);
    constexpr MUINT32 k = 0x24081913u;
    // Register 0x44 takes the word eight times in all: three here, four in the second packet and
    // one in the last, ahead of the two surface addresses.
    if (!Put(w, RegIndex(0xE6, 0x44, 0x44, 0x44), {0x42000000u, k, k, k}) ||
        !Put(w, RegIndex(0x44, 0x44, 0x44, 0x44), {k, k, k, k}))
        return MFALSE;
    if (!w.Room(5)) return MFALSE;
    RsPacket p(w);
    p.Index(RegIndex(0x44, 0x2E, 0x2F)).Data(k).Address(oSyncSurfaceA, 0x2C).Address(oSyncSurfaceA.At(12), 0x2E);
    p.End();
    return MTRUE;
}

void HwStateGroup1::EmitSyncCopyB(RsStateEmitter& e) {
    if (oSyncSurfaceB.IsSet()) {
        W& w = e.Writer();
        e.ReferenceResource(oSyncSurfaceB, 1);
        WaitForSurface(e, oSyncSurfaceB);
        constexpr MUINT32 k = 0x28041968u;
        // As in EmitSyncCopyA, register 0x44 gets its word eight times, here split two, four and
        // two.
        if (!Put(w, RegIndex(0xE6, 0x44, 0x44), {0x42000000u, k, k}) || !w.Room(11)) return;
        {
            // The scope closes this packet object before room is asked for the next one, so no
            // packet is open when that request has to flush.
            RsPacket p(w);
            p.Index(RegIndex(0x44, 0x44, 0x44, 0x44)).Data(k).Data(k).Data(k).Data(k);
            p.Index(RegIndex(0x44, 0x44, 0xE6, 0xE6)).Data(k).Data(k).Data(3).Data(3);
            p.End();
        }
        if (!w.Room(4)) return;
        RsPacket p(w);
        p.Index(RegIndex(0x2E, 0x2F)).Address(oSyncSurfaceB, 0x2C).Address(oSyncSurfaceB.At(20), 0x2E);
        p.End();
    }
    // This stands outside the test on purpose of the data flow: an unset surface B makes the store
    // surface unset too, and EmitCounterStores then writes nothing. A return for lack of room
    // leaves the old store surface in place.
    oStoreSurface = oSyncSurfaceB;
}

void HwStateGroup1::EmitCounterStores(RsStateEmitter& e, const SurfaceAddress& a, const SurfaceAddress& b) {
    // Both surfaces must be set, although b serves only as a condition; the addresses written all
    // come from a.
    if (!a.IsSet() || !b.IsSet()) return;
    W& w = e.Writer();
    w.SplitRun();
    e.ReferenceResource(a, 0);
    static constexpr MUINT32 kStores[3][2] = {{8, 0xA1000009u}, {12, 0xA3000009u}, {16, 0xA4000009u}};
    for (MUINT32 i = 0; i < 3; ++i) {
        const bool last = i == 2;
        if (!w.Room(last ? 5 : 4)) return;
        RsPacket p(w);
        // The stores go to offsets 8, 12 and 16 of the surface, each address followed by its own
        // word for register 0x42. Only the third packet adds a closing word for register 0xE6.
        p.Index(last ? RegIndex(0x1A, 0x42, 0xE6) : RegIndex(0x1A, 0x42)).Address(a.Plus(kStores[i][0]), 0x30);
        p.Data(kStores[i][1]);
        if (last) p.Data(0x40008000u);
        p.End();
    }
}

void HwStateGroup1::EmitPendingCounterStores(RsStateEmitter& e) {
    if (!(uiActions & kActionCounters)) return;
    EmitCounterStores(e, oStoreSurface, oStoreAuxSurface);
    uiActions &= ~kActionCounters;
}

void HwStateGroup1::EmitPendingSyncCopyB(RsStateEmitter& e) {
    if (!(uiActions & kActionSyncB)) return;
    EmitSyncCopyB(e);
    uiActions &= ~kActionSyncB;
}

// --- Pixel stage ------------------------------------------------------------

namespace {
using G2 = HwStateGroup2;
constexpr RegBlock<G2> kUnitBlocks[] = {
    {UnitBlocks::kReg7C, RegIndex(0x7C, 0x7D, 0x87), 3, {&G2::uiReg7C, &G2::uiReg7D, &G2::uiReg87}},
    {UnitBlocks::kReg82, RegIndex(0x82, 0x83, 0x84, 0x85), 4, {&G2::uiReg82, &G2::uiReg83, &G2::uiReg84, &G2::uiReg85}},
    {UnitBlocks::kReg80, RegIndex(0x80, 0x81, 0x7E, 0x7F), 4, {&G2::uiReg80, &G2::uiReg81, &G2::uiReg7E, &G2::uiReg7F}},
};
using G4 = HwStateGroup4;
constexpr RegBlock<G4> kBankBlocks[] = {
    {Group4Blocks::kKey, RegIndex(0x90, 0x91, 0x92), 3, {&G4::uiReg90, &G4::uiReg91, &G4::uiReg92}},
    {Group4Blocks::kFillValue,
     RegIndex(0x94, 0x95, 0x96, 0x97),
     4,
     {&G4::uiReg94, &G4::uiReg95, &G4::uiReg96, &G4::uiReg97}},
    {Group4Blocks::kReg9C,
     RegIndex(0x9C, 0x9D, 0x9E, 0x9F),
     4,
     {&G4::uiReg9C, &G4::uiReg9D, &G4::uiReg9E, &G4::uiReg9F}},
};
// Bits 13 and 14 of the register 0xF0 value hold the unit number.
constexpr MUINT32 kSelectUnitMask = 3u << 13;
// With this bit set, the units leave register 0xF0 as it is. The value HwStateGroup3 selects has
// it set, so once an auxiliary unit has switched, no later unit in that emission switches again.
constexpr MUINT32 kSelectNoSwitch = 1u << 31;
}  // namespace

void HwStateGroup2::Emit(RsStateEmitter& e, MUINT32* puiPending, MUINT32* puiSelect) {
    using namespace UnitBlocks;
    W& w = e.Writer();
    *puiPending &= ~(1u << (uiUnit & 3));
    if (uiInUse & Flag(kTexture)) e.ReferenceResource(oTexture, 1);
    if (uiInUse & Flag(kAuxSurface)) e.ReferenceResource(oAuxSurface, 1);
    // A clean unit has by now left the pending mask, which tells HwStateGroup4 that the unit is
    // listed and must not be switched off.
    if (uiDirty == 0) return;
    // The register is written only when the selected unit changes. Starting from 0, unit 2 makes
    // the select value 0x00004000, and a second emission for unit 2 would write nothing here.
    if (!(*puiSelect & kSelectNoSwitch) && ((*puiSelect >> 13) & 3) != (uiUnit & 3)) {
        *puiSelect = (*puiSelect & ~kSelectUnitMask) | (uiUnit & 3) << 13;
        if (!Put(w, RegIndex(0xF0), {*puiSelect})) return;
    }
    if (!Put(w, RegIndex(0x70 + (uiUnit & 3)), {uiUnitReg})) return;
    if (uiDirty & Flag(kTexture)) {
        if (!w.Room(5)) return;
        RsPacket p(w);
        p.Index(RegIndex(0x78, 0x79, 0x7A)).Address(oTexture, 0x0B + (uiUnit & 3)).Data(uiReg79).Data(uiReg7A);
        p.End();
    }
    if (!WriteBlocks(w, *this, kUnitBlocks)) return;
    if (uiDirty & Flag(kAuxSurface)) {
        if (!w.Room(3)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xC0)).Address(oAuxSurface, 0x0F + (uiUnit & 3));
        p.End();
    }
    // Cleared at the very end, so an early return keeps the texture and auxiliary surface bits and
    // both are sent again.
    uiDirty = 0;
}

void HwStateGroup3::Emit(RsStateEmitter& e, MUINT32* puiPending, MUINT32* puiSelect) {
    using namespace AuxUnitBlocks;
    W& w = e.Writer();
    *puiPending &= ~(1u << (uiUnit & 3));
    if (uiInUse & Flag(kSurface)) e.ReferenceResource(oSurface, 1);
    if (uiDirty == 0) return;
    // The first dirty auxiliary unit replaces the whole select value, not just the unit bits.
    // HwStateGroup4 puts the original back after its unit lists.
    if (!(*puiSelect & kSelectNoSwitch)) {
        *puiSelect = 0xC0000000u;
        if (!Put(w, RegIndex(0xF0), {*puiSelect})) return;
    }
    if (!Put(w, RegIndex(0x74 + (uiUnit & 3)), {uiUnitReg})) return;
    if (uiDirty & Flag(kSurface)) {
        // With either of the low two bits set, the unit gets only register 0x79 and no surface
        // address; with both clear, the address goes out in the same packet.
        if ((uiUnitReg & 3) != 0) {
            if (!Put(w, RegIndex(0x79), {uiReg79})) return;
        } else {
            if (!w.Room(4)) return;
            RsPacket p(w);
            p.Index(RegIndex(0x78, 0x79)).Address(oSurface, 0x0B + (uiUnit & 3)).Data(uiReg79);
            p.End();
        }
    }
    uiDirty = 0;
}

void HwStateGroup4::Emit(RsStateEmitter& e, const MUINT32* puiRegF0) {
    using namespace Group4Blocks;
    W& w = e.Writer();
    // Done ahead of the dirty tests, so what it changes in this part can still go out in this
    // emission.
    if (bForceSolidColour) {
        SetSolidColour(0x00FF00FF);
        if (!Put(w, RegIndex(0xEF), {0})) return;
    }
    // Textures are handled in pairs, so an odd count takes in the partner as well: with 3 textures
    // the loops cover entries 0 to 3 and write two packets.
    const MUINT32 T = uiTextureCount < kMaxTextures ? uiTextureCount : kMaxTextures;
    if ((uiInUse & Flag(kTextures)) && T != 0)
        for (MUINT32 t = 0; t < T; t += 2) {
            e.ReferenceResource(aoTexture[t], 1);
            e.ReferenceResource(aoTexture[t + 1], 1);
        }
    if (uiDirty & Flag(kControl)) {
        if (!Put(w, RegIndex(0x88, 0x89, 0x8A, 0xC1), {uiReg88, uiReg89, uiReg8A, uiRegC1})) return;
        uiDirty &= ~Flag(kControl);
    }
    if (uiDirty & Flag(kTextures)) {
        // Asks for eight pair packets of five dwords at once. The dirty bit falls only after the
        // last pair, so a failure part way sends all pairs again.
        if (!w.Room(40)) return;
        for (MUINT32 p = 0; 2 * p < T; ++p) {
            if (!w.Room(5)) return;
            RsPacket k(w);
            // Pair 1, for example, goes to registers 2, 3 and 0x11.
            k.Index(RegIndex(2 * p, 2 * p + 1, 0x10 + p));
            k.Address(aoTexture[2 * p], 0x1B + 2 * p).Address(aoTexture[2 * p + 1], 0x1C + 2 * p);
            k.Data(auTexturePairReg[p]);
            k.End();
        }
        uiDirty &= ~Flag(kTextures);
    }
    if (uiDirty & Flag(kProgram)) {
        EmitProgram(e);
        uiDirty &= ~Flag(kProgram);
    }
    if (uiDirty & Flag(kConstants)) {
        EmitConstants(e);
        uiDirty &= ~Flag(kConstants);
    }
    if (uiDirty & kBank) {
        // Writes a tag and waits for that same tag, so the commands ahead have reached this point
        // before the 0x9C block changes.
        if (uiDirty & Flag(kReg9C)) w.EmitTagWait(w.EmitTagWrite(0));
        // Registers 0x90 to 0x9F also receive program words and inline constants, each under its
        // own value in register 0x8F. The bank blocks therefore need their own 0x8F value first,
        // and must come after the program and the constants.
        if (!Put(w, RegIndex(0xE6, 0x8F), {0x04000001u, 0x80000600u}) || !WriteBlocks(w, *this, kBankBlocks)) return;
    }

    // The unit lists, on every emission.
    const MUINT32 U = uiUnitCount < kUnits ? uiUnitCount : kUnits;
    const MUINT32 V = uiAuxUnitCount < kUnits ? uiAuxUnitCount : kUnits;
    if (!w.Room(8 * U + 10 * V + 24)) return;
    // A running copy of register 0xF0 that both unit lists share and change, so each unit knows
    // what the ones before it selected.
    MUINT32 uiSelect = *puiRegF0;
    // Must be worked out before the lists run, because a unit's Emit clears its dirty bits. It
    // holds only when every unit is listed, present and clean.
    bool bAllClean = U == kUnits;
    for (MUINT32 u = 0; u < kUnits && bAllClean; ++u) bAllClean = apUnit[u] != nullptr && apUnit[u]->uiDirty == 0;
    // One bit per unit; each listed unit clears its own, and those left over get an idle value. If
    // only auxiliary unit 1 is listed, 0xD remains and registers 0x74, 0x76 and 0x77 are written.
    // The mask is then refilled for the texture units.
    MUINT32 uiPending = 0xF;
    for (MUINT32 j = 0; j < V; ++j)
        if (apAuxUnit[j] != nullptr) apAuxUnit[j]->Emit(e, &uiPending, &uiSelect);
    for (MUINT32 u = 0; u < kUnits; ++u)
        if ((uiPending & (1u << u)) && !Put(w, RegIndex(0x74 + u), {0x00000100u})) return;
    uiPending = 0xF;
    for (MUINT32 j = 0; j < U; ++j)
        if (apUnit[j] != nullptr) apUnit[j]->Emit(e, &uiPending, &uiSelect);
    for (MUINT32 u = 0; u < kUnits; ++u) {
        if (!(uiPending & (1u << u))) continue;
        if (!Put(w, RegIndex(0x70 + u), {0})) return;
        // Keeps the stored word in step with the 0 just written to the register.
        if (apUnit[u] != nullptr) apUnit[u]->uiUnitReg = 0;
    }
    // When all units were clean, none of them wrote its unit register, so unit 0's is repeated
    // here. The pointer is known to be set, since bAllClean checked it.
    if (bAllClean && !Put(w, RegIndex(0x70), {apUnit[0]->uiUnitReg})) return;
    // Register 0xF0 belongs to another part, which will not resend it while clean, so any switch
    // made by the units has to be undone here.
    if (uiSelect != *puiRegF0) Put(w, RegIndex(0xF0), {*puiRegF0});
}

void HwStateGroup4::EmitProgram(RsStateEmitter& e) {
    W& w = e.Writer();
    if (!oProgramSurface.IsSet()) {
        // Without program words the length counts as 0: the two leading packets still go out, but
        // no instructions follow.
        const MUINT32 I = pProgramWords != nullptr ? uiProgramLength : 0;
        if (!w.Room(5 * I + 8)) return;
        if (!Put(w, RegIndex(0xE6, 0xE3), {0x04000001u, static_cast<MUINT32>(w.GetIssuedTag())}) ||
            !Put(w, RegIndex(0xC2, 0xC3), {4, 0}))
            return;
        for (MUINT32 k = 0; k < I; ++k) {
            // Eight word pairs fill registers 0x90 to 0x9F, then the control field steps by 64 and
            // the registers start over. For k = 9 the control word is 0x80000040 and the pair goes
            // to 0x92 and 0x93.
            const MUINT32 control = 0x80000000u | ((8 * k) & 0xFC0);
            if (!Put(w, RegIndex(0x8F, 0x90 + ((2 * k) & 15), 0x90 + ((2 * k + 1) & 15)),
                     {control, pProgramWords[2 * k], pProgramWords[2 * k + 1]}))
                return;
        }
        return;
    }
    if (uiInUse & Group4Blocks::Flag(Group4Blocks::kProgram)) e.ReferenceResource(oProgramSurface, 1);
    if (!w.Room(5)) return;
    RsPacket p(w);
    p.Index(RegIndex(0xC2, 0xC3, 0x8F)).Address(oProgramSurface, 0x13).Address(oProgramSurface, 0x14).Data(0);
    p.End();
}

void HwStateGroup4::EmitConstants(RsStateEmitter& e) {
    W& w = e.Writer();
    const bool bInUse = (uiInUse & Group4Blocks::Flag(Group4Blocks::kConstants)) != 0;
    if (bInUse) {
        e.ReferenceResource(oReg8DSurface, 1);
        e.ReferenceResource(oReg8ESurface, 1);
    }
    if (!w.Room(6)) return;
    {
        RsPacket p(w);
        p.Index(RegIndex(0x8C, 0x8D, 0x8E, 0x8F)).Data(uiReg8C);
        // Without the surfaces in use their address dwords stay 0.
        if (bInUse)
            p.Address(oReg8DSurface, 0x17).Address(oReg8ESurface, 0x18);
        else
            p.Data(0).Data(0);
        p.Data(0);
        p.End();
    }
    // The values below are sent only for inline constants; otherwise the packet above is all this
    // block needs.
    if (!InlineConstants()) return;
    const MUINT32 VC = uiVectorConstantCount < kMaxVectorConstants ? uiVectorConstantCount : kMaxVectorConstants;
    const MUINT32 SC = uiScalarConstantCount < kMaxScalarConstants ? uiScalarConstantCount : kMaxScalarConstants;
    const MUINT32 uiTag = static_cast<MUINT32>(w.GetIssuedTag());
    if (VC != 0) {
        if (!w.Room(5 * VC + 4) || !Put(w, RegIndex(0xE6, 0xE3), {0x04000001u | (uiReg8C & 0x03007F00u), uiTag}))
            return;
        for (MUINT32 j = 0; j < VC; ++j) {
            float f[2];
            ReadVectorConstant(aVectorConstant[j], f);
            const MUINT32 h = aVectorConstant[j].usHeader;
            // Header bits 1 to 3 choose the register pair, the bits from 4 up choose the slot,
            // offset by 24 and wrapping at 64. Header 0x26 gives pair 3 and slot 26, so 0xC0000680
            // goes to 0x8F and the floats to 0x96 and 0x97.
            const MUINT32 k = (h >> 1) & 7;
            const MUINT32 slot = ((h >> 4) + 24) & 63;
            if (!Put(w, RegIndex(0x8F, 0x90 + 2 * k, 0x91 + 2 * k),
                     {0xC0000000u | slot << 6, FloatBits(f[0]), FloatBits(f[1])}))
                return;
        }
    }
    if (SC != 0) {
        if (!w.Room(4 * (SC + 1)) || !Put(w, RegIndex(0xE6, 0xE3), {0x04000001u, uiTag})) return;
        for (MUINT32 j = 0; j < SC; ++j) {
            MUINT32 v = 0;
            ReadScalarConstant(aScalarConstant[j], &v);
            // The low four bits of the index choose the register and the rest the group of
            // sixteen. Header 0x2A gives index 21: register 0x95 under control word 0x800008C0.
            const MUINT32 u = aScalarConstant[j].usHeader >> 1;
            if (!Put(w, RegIndex(0x8F, 0x90 + (u & 15)), {0x80000000u | ((4 * (u & ~15u) + 0x880) & 0xFC0), v})) return;
        }
    }
}

// --- Output stage and context ----------------------------------------------

namespace {
using G6 = HwStateGroup6;
constexpr RegBlock<G6> kOutputBlocks[] = {
    {Group6Blocks::kRegA8, RegIndex(0xA8, 0xA9, 0xAA), 3, {&G6::uiRegA8, &G6::uiRegA9, &G6::uiRegAA}},
    {Group6Blocks::kRegAB, RegIndex(0xAB, 0xAC, 0xAE), 3, {&G6::uiRegAB, &G6::uiRegAC, &G6::uiRegAE}},
    {Group6Blocks::kBounds,
     RegIndex(0xF5, 0xF6, 0xC4, 0xC5),
     4,
     {&G6::uiRegF5, &G6::uiRegF6, &G6::uiRegC4, &G6::uiRegC5}},
    {Group6Blocks::kRegF1, RegIndex(0xF1), 1, {&G6::uiRegF1}},
};

}  // namespace

void HwStateGroup6::Emit(RsStateEmitter& e) {
    using namespace Group6Blocks;
    W& w = e.Writer();
    const MUINT32 n = uiColorTargetCount < kTargets ? uiColorTargetCount : kTargets;
    for (MUINT32 i = 0; i < n; ++i)
        if (uiInUse & (kFirstColorTarget << i)) e.ReferenceResource(aoColorTarget[i], 0);
    if (uiInUse & Flag(kRegB8)) e.ReferenceResource(oRegB8Surface, 0);
    if (uiInUse & Flag(kRegBA)) e.ReferenceResource(oRegBASurface, 0);
    if (uiInUse & Flag(kRegBE)) e.ReferenceResource(oRegBESurface, 0);
    if (uiInUse & Flag(kRegBC)) {
        e.ReferenceResource(oReg24Surface, 0);
        e.ReferenceResource(oRegBCSurface, 0);
        e.ReferenceResource(oRegBDSurface, 0);
    }
    // References were made above because surfaces in use need them even when no register is dirty.
    if (!(uiDirty & kWritten) || !w.Room(57)) return;
    MUINT32 uiRunning;
    // Changing a colour target in use closes the work on the old targets with a tag write, which
    // takes up the pending sync flag they left. The flag then starts from 0 and is gathered from
    // the new targets. Without such a change it is carried on as it was.
    if (uiDirty & uiInUse & kColorTargets) {
        w.EmitTagWrite(e.m_bPendingSync ? 1 : 0);
        uiRunning = 0;
        e.m_bPendingSync = 0;
    } else {
        uiRunning = e.m_bPendingSync;
    }
    for (MUINT32 i = 0; i < n; ++i) {
        if (uiDirty & (kFirstColorTarget << i)) {
            if (!w.Room(4)) return;
            RsPacket p(w);
            p.Index(RegIndex(0xB0 + 2 * i, 0xB1 + 2 * i)).Address(aoColorTarget[i], i + 2).Data(auColorTargetReg[i]);
            p.End();
            uiDirty &= ~(kFirstColorTarget << i);
            uiRunning |= IsSyncTargetWord(auColorTargetReg[i]) ? 1 : 0;
        }
        // Stored after each target, not once at the end, so a return for lack of room does not
        // lose a sync target already written.
        e.m_bPendingSync = uiRunning;
    }
    if (uiDirty & Flag(kRegB8)) {
        if (!w.Room(4)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xB8, 0xB9)).Address(oRegB8Surface, 6).Data(uiRegB9);
        p.End();
        uiDirty &= ~Flag(kRegB8);
    }
    if (uiDirty & Flag(kRegBA)) {
        if (!w.Room(4)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xBA, 0xBB)).Address(oRegBASurface, 7).Data(uiRegBB);
        p.End();
        uiDirty &= ~Flag(kRegBA);
    }
    if (uiDirty & Flag(kRegBE)) {
        if (!w.Room(3)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xBE)).Address(oRegBESurface, 8);
        p.End();
        uiDirty &= ~Flag(kRegBE);
    }
    // Without a surface for register 0x24 the block is passed over with its dirty bit still set,
    // so it goes out once that surface exists.
    if ((uiDirty & Flag(kRegBC)) && oReg24Surface.IsSet()) {
        if (!w.Room(3)) return;
        {
            RsPacket p(w);
            p.Index(RegIndex(0x24)).Address(oReg24Surface, 0x2B);
            p.End();
        }
        if (!Put(w, RegIndex(0xE6, 0xE6, 0xE6), {0x6DC00000u, 1, 1}) || !w.Room(4)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xBC, 0xBD)).Address(oRegBCSurface, 9).Address(oRegBDSurface, 10);
        p.End();
        uiDirty &= ~Flag(kRegBC);
    }
    if (uiDirty & Flag(kRegAD)) {
        if (!w.Room(8)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xAD, 0xAD, 0xAD, 0xAD)).Data(uiRegAD).Data(uiRegAD).Data(uiRegAD).Data(uiRegAD);
        p.Index(RegIndex(0xAF)).Data(uiRegAF);
        p.End();
        uiDirty &= ~Flag(kRegAD);
    }
    // Nothing follows, so the result is not needed: blocks that found no room stay dirty.
    WriteBlocks(w, *this, kOutputBlocks);
}

void HwStateGroup5::Emit(RsStateEmitter& e) {
    using namespace Group5Blocks;
    if (!(uiDirty & Flag(kContext))) return;
    // The bit falls only if the packet was written; otherwise the next emission tries again.
    if (Put(e.Writer(), RegIndex(0x19, 0x18), {uiReg19, uiReg18})) uiDirty &= ~Flag(kContext);
}

// --- Program and constant part ----------------------------------------------

namespace {
using G9 = HwStateGroup9;
constexpr RegBlock<G9> kProgramBlocks[] = {
    {ProgramBlocks::kRegEC, 0xEBEAF4EC, 4, {&G9::uiRegEC, &G9::uiRegF4, &G9::uiRegEA, &G9::uiRegEB}},
    {ProgramBlocks::kReg30, RegIndex(0x30), 1, {&G9::uiReg30}},
};
// RegIndex puts its first argument in the lowest byte. The indexes written as plain constants read
// the same way: 0x63626160 sends its four data dwords to 0x60, 0x61, 0x62 and 0x63, in that order.
static_assert(RegIndex(0xEC, 0xF4, 0xEA, 0xEB) == 0xEBEAF4EC);

// Truncates toward zero, clamped to the 32-bit range first.
MINT32 ToInteger(float f) {
    // Only NaN differs from itself. It is caught first because both range tests are false for it,
    // and converting it to an integer is undefined in C++.
    if (!(f == f)) return 0;
    // The float constant rounds up to 2 to the power of 31, so whatever passes this test and the
    // next one fits the cast. For example, -3.7 becomes -3.
    if (f >= 2147483647.0f) return 0x7FFFFFFF;
    if (f <= -2147483648.0f) return static_cast<MINT32>(0x80000000u);
    return static_cast<MINT32>(f);
}
}  // namespace

void HwStateGroup9::Emit(RsStateEmitter& e) {
    using namespace ProgramBlocks;
    W& w = e.Writer();
    // From here on each section clears its dirty bit after its last packet. A return for lack of
    // room therefore leaves that section and the later ones to the next emission.
    if (!WriteBlocks(w, *this, kProgramBlocks)) return;
    if (uiDirty & Flag(kStream)) {
        if (!Put(w, RegIndex(0x28), {0})) return;
        const MUINT32 n = uiStreamCount < kStreamWords ? uiStreamCount : kStreamWords;
        // Sends whole groups of four; with 10 elements these are 0 to 7, and elements 8 and 9 are
        // left for the short packet.
        for (MUINT32 i = 0; i + 4 <= n; i += 4)
            if (!Put(w, 0x23232323u, {auStream[i], auStream[i + 1], auStream[i + 2], auStream[i + 3]})) return;
        // The last one to three elements under a shorter index.
        if (const MUINT32 r = n % 4; r != 0) {
            if (!w.Room(r + 2)) return;
            RsPacket p(w);
            // Lanes without data get 0x45 in place of 0x23: two remaining elements give 0x23,
            // 0x23, 0x45 and just two data dwords.
            p.Index(RegIndex(0x23, r > 1 ? 0x23 : 0x45, r > 2 ? 0x23 : 0x45));
            for (MUINT32 i = n - r; i < n; ++i) p.Data(auStream[i]);
            p.End();
        }
        uiDirty &= ~Flag(kStream);
    }
    if (uiDirty & Flag(kReadyBlocks)) {
        for (MUINT32 k = 0; k < kBlocks; ++k) {
            if (!abBlockPresent[k]) continue;
            const MUINT32* b = bUseAltBlocks ? aAltBlock[k] : aBlock[k];
            // The first word of a block is the number of dwords after it. The clamp keeps the copy
            // inside the array, which also holds that count word.
            const MUINT32 c = b[0] < kBlockWords ? b[0] : kBlockWords - 1;
            // An empty block is skipped, while missing room ends the emission; the inner test
            // tells the two apart.
            if (c == 0 || !w.Room(c + 1)) {
                if (c == 0) continue;
                return;
            }
            // The block is copied in directly, without RsPacket, so the count dword is written by
            // hand. It leaves out the block's first dword: a block of 5 gives 4. The extra dword
            // asked for above pays for it.
            if (w.IsCounting()) *w.m_puiWrite++ = (c - 1) & 0xFFFFFF;
            memcpy(w.m_puiWrite, b + 1, c * 4);
            w.m_puiWrite += c;
        }
        uiDirty &= ~Flag(kReadyBlocks);
    }
    if (uiDirty & Flag(kRegD0)) {
        if (!Put(w, RegIndex(0xD0, 0xD1), {uiRegD0, uiRegD1})) return;
        uiDirty &= ~Flag(kRegD0);
    }
    if (uiDirty & kProgramSource) {
        // With no surface, the program comes from the CPU block. If that is missing too, nothing
        // is written and the bits are simply cleared.
        if (!oProgramSurface.IsSet()) {
            if (pCpuBlock != nullptr) {
                // An entry is 32 bytes, or eight dwords; a remainder below that is not sent. Each
                // entry costs 15 dwords of stream: 3 for its address and 6 for each half.
                const MUINT32 entries = uiCpuBlockBytes / 32;
                if (!w.Room(15 * entries + 10) || !Put(w, RegIndex(0xE3), {static_cast<MUINT32>(w.GetIssuedTag())}))
                    return;
                for (MUINT32 j = 0; j < entries; ++j) {
                    const MUINT32* p = pCpuBlock + 8 * j;
                    // Register 0x68 takes the byte offset of the entry, 0x80000060 for entry 3,
                    // and wraps after 512 entries.
                    if (!Put(w, RegIndex(0x68), {0x80000000u | ((32 * j) & 0x3FE0)}) ||
                        !Put(w, 0x63626160u, {p[0], p[1], p[2], p[3]}) ||
                        !Put(w, 0x67666564u, {p[4], p[5], p[6], p[7]}))
                        return;
                }
                // The two trailer values either go to registers of their own or share 0x6A, B in
                // the high half and A in the low half: B = 2 and A = 5 give 0x00020005.
                if (bSplitReg6D) {
                    if (!Put(w, RegIndex(0x6D), {uiTrailerB}) || !Put(w, RegIndex(0x69, 0x6A), {4, uiTrailerA})) return;
                } else if (!Put(w, RegIndex(0x69, 0x6A), {4, (uiTrailerB << 16) | (uiTrailerA & 0xFFFF)})) {
                    return;
                }
            }
        } else {
            if (uiInUse & Flag(kProgramSurface)) e.ReferenceResource(oProgramSurface, 1);
            if (uiDirty & Flag(kProgramSurface)) {
                if (!w.Room(3)) return;
                RsPacket p(w);
                p.Index(RegIndex(0x69)).Address(oProgramSurface, 25);
                p.End();
            }
            if ((uiDirty & Flag(kReg6A)) && !Put(w, RegIndex(0x6A), {uiReg6A})) return;
            if ((uiDirty & Flag(kReg6D)) && !Put(w, RegIndex(0x6D), {uiReg6D})) return;
        }
        uiDirty &= ~kProgramSource;
    }
    if (uiDirty & Flag(kConstantSlots)) {
        MINT32 prev = -1;
        for (MUINT32 j = 0; j < kSlots; ++j) {
            HwConstantSlot& s = aConstant[j];
            if (!s.bDirty) continue;
            const MUINT32 r = s.uiRegister;
            // Two constant registers share one entry, the entries starting at 128. Register 5 lies
            // in entry 130, so the address word is 0x80001040, and being odd it uses the upper
            // half, 0x64 to 0x67.
            const MUINT32 a = (r >> 1) + 128;
            if (SlotNeedsAddress(j, &prev) && !Put(w, RegIndex(0x68), {0x80000000u | (a & 0x1FF) << 5})) return;
            if (!Put(w, (r & 1) ? 0x67666564u : 0x63626160u, {s.auValue[0], s.auValue[1], s.auValue[2], s.auValue[3]}))
                return;
            // Cleared slot by slot, so after a lost buffer only the slots not yet sent are
            // repeated.
            s.bDirty = 0;
        }
        uiDirty &= ~Flag(kConstantSlots);
    }
    if (uiDirty & kConstantSource) {
        // A constant surface takes the place of both fixed groups; their values are sent only
        // without one.
        if (oConstantSurface.IsSet()) {
            uiReg6B = (uiReg6B & ~0x6E4Fu) | 0x1030u;
            if (uiInUse & kConstantSource) e.ReferenceResource(oConstantSurface, 1);
            if (!w.Room(5)) return;
            RsPacket p(w);
            p.Index(RegIndex(0x68, 0x6B, 0x6C)).Data(0).Data(uiReg6B).Address(oConstantSurface, 26);
            p.End();
        } else {
            if (uiDirty & (Flag(kFixedA) | Flag(kFixedAW1) | Flag(kFixedAW0))) {
                const Vec4f& a0 = avFixedA[0];
                const Vec4f& a1 = avFixedA[1];
                // The address 0x1300 is entry 152. The address register shares this packet with x,
                // y and z, so the fourth lane, 0x63, opens the next packet. The w lanes are filled
                // from uiFixedAW0 and uiFixedAW1 and not from the vectors.
                if (!Put(w, 0x62616068u, {0x80001300u, FloatBits(a0.x), FloatBits(a0.y), FloatBits(a0.z)}) ||
                    !w.Room(8))
                    return;
                RsPacket p(w);
                p.Index(0x66656463u).Data(uiFixedAW0).Data(FloatBits(a1.x)).Data(FloatBits(a1.y)).Data(FloatBits(a1.z));
                p.Index(RegIndex(0x67)).Data(uiFixedAW1);
                p.End();
            }
            if (uiDirty & Flag(kFixedB)) {
                // Six vectors fill entries 153 to 155, two per entry. An even one sets the address
                // and fills the lower half, and the odd one after it fills the upper half without
                // a new address. For j = 4 the address word is 0x80001360.
                for (MUINT32 j = 0; j < 6; ++j) {
                    const Vec4f& v = avFixedB[j];
                    if (j % 2 == 0) {
                        if (!w.Room(8)) return;
                        RsPacket p(w);
                        p.Index(0x62616068u).Data(0x80000000u | (153 + j / 2) << 5);
                        p.Data(FloatBits(v.x)).Data(FloatBits(v.y)).Data(FloatBits(v.z));
                        p.Index(RegIndex(0x63)).Data(FloatBits(v.w));
                        p.End();
                    } else if (!Put(w, 0x67666564u, {FloatBits(v.x), FloatBits(v.y), FloatBits(v.z), FloatBits(v.w)})) {
                        return;
                    }
                }
            }
        }
        uiDirty &= ~kConstantSource;
    }
    // Fills entry 168, whose address is 0x1500: the value, the packed position and surface A twice
    // from 0x60 to 0x63, then two plain words and surface B twice from 0x64 to 0x67.
    if (uiDirty & Flag(kSlot168)) {
        if (uiInUse & Flag(kSlot168)) {
            e.ReferenceResource(oAuxSurfaceA, 1);
            e.ReferenceResource(oAuxSurfaceB, 1);
        }
        // Y takes the high half and X the low half. The mask keeps the sign bits of a negative X
        // out of Y: X = -1 and Y = 2 give 0x0002FFFF.
        const MUINT32 xy =
            static_cast<MUINT32>(ToInteger(fAuxY)) << 16 | (static_cast<MUINT32>(ToInteger(fAuxX)) & 0xFFFF);
        if (!w.Room(5)) return;
        {
            RsPacket p(w);
            p.Index(0x62616068u).Data(0x80001500u).Data(uiAuxValue).Data(xy).Address(oAuxSurfaceA, 21);
            p.End();
        }
        if (!w.Room(5)) return;
        {
            RsPacket p(w);
            p.Index(0x66656463u).Address(oAuxSurfaceA, 22).Data(uiAuxWord0).Data(uiAuxWord1).Address(oAuxSurfaceB, 19);
            p.End();
        }
        if (!w.Room(3)) return;
        RsPacket p(w);
        p.Index(RegIndex(0x67)).Address(oAuxSurfaceB, 20);
        p.End();
        uiDirty &= ~Flag(kSlot168);
    }
}
