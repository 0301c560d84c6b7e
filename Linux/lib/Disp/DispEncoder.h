// The two external encoders that the library programs over I2C: the TV/DVI
// encoder of an encoder link (link kind 0) with its reset, switch-off, set-up
// for a connector and a timing (the television mode registers and the lock
// sequence of the digital link), load sense and interrupt capability; and
// the serial-digital serializer of a link of kind 3 with its 16-bit
// sub-addresses. Register accesses are one-byte transfers to the link's bus;
// their results are not tested (a failed read leaves 0).
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispLinkRecord;

enum : MUINT32 {
    DISP_TV_REGISTER_ROWS = 67,
    DISP_TV_STANDARD_ROWS = 111,
    DISP_SDI_BASE0 = 0x1400,  // serializer 0; serializer 1 at 0x1500
    DISP_LOCK_STEPS = 102,    // steps of the lock sequence at most
};

// One row of the television register table (twelve words, keyed by word 0
// with the keys of the television parameter table).
struct DispTvRegisterRow {
    MUINT32 auiWord[12];
};
static_assert(sizeof(DispTvRegisterRow) == 48);

// One row of the television standard table: three rows per key 0-36.
struct DispTvStandardRow {
    MUINT8 ucKey, ucStandard, ucRow, ucZero;
    MUINT8 aucRest[156];
};
static_assert(sizeof(DispTvStandardRow) == 160);

const DispTvRegisterRow* LLCHR_GetTvRegisters(MUINT32 uiKey);
// The standard record (ten words) of the key's first standard-table row; null
// for a key the table does not hold.
const MUINT32* LLCHR_GetTvStandard(MUINT32 uiKey);

// The encoder on bus uiTarget: mode bit 0 restores the upper half of
// register 0x1E, bit 1 chooses the order of the reset writes.
void LLCHR_Reset(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiMode);
void LLCHR_Disable(DispContext* ctx, DispLinkRecord* link);
// Sets the encoder up for a connector kind (1 DVI, 2 the digital link, 3 or 4
// television) and a timing; uiTvKey is the mode's television parameter key.
void LLCHR_Program(DispContext* ctx, DispLinkRecord* link, const DispCrtcTiming* timing, MUINT32 uiConnectorKind,
                   MUINT32 uiTvKey);
// The digital link's lock sequence: the number of steps it ran.
MUINT32 LLCHR_LockSequence(DispContext* ctx, MUINT32 uiTarget);
// Load sense: non-zero in *puiResult when a load was sensed (0xC000 both
// channels, 0x4000, 0x8000; 0x2000 and 0x10000 two further sense bits).
void LLCHR_SenseLoad(DispContext* ctx, MUINT32 uiTarget, MUINT32* puiResult);
MUINT32 LLCHR_HasInterrupt(DispContext* ctx, const DispLinkRecord* link);

// Serial-digital timing of a parameter key: 1, or 0 (record unchanged) when
// no row has the key.
MUINT32 LL_GetSdiTiming(DispModeTiming* rec, MUINT32 uiKey);
void LL_SdiProgram(DispContext* ctx, DispLinkRecord* link, MUINT32 uiKey);
void LL_SdiDisable(DispContext* ctx, DispLinkRecord* link);
MUINT32 LL_SdiSerializerBase(MUINT32 uiIndex);
