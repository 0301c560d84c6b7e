// The video-memory controller of the primary family: direct registers
// 0xF04-0xF60, indexed sub-registers behind the index/data pair 0xF18/0xF1C,
// the BIOS data's per-register overrides (key = the direct register, or
// sub-index + 0x8000), the fixed timing and bring-up sequences, and the memory
// test that decides whether the memory came up.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

inline constexpr MUINT32 DISP_MC_INDEX = 0xF18;
inline constexpr MUINT32 DISP_MC_DATA = 0xF1C;
inline constexpr MUINT32 DISP_MC_INDEX_BASE = 0xF00;
inline constexpr MUINT32 DISP_MC_INDEX_WRITE = 0x11000;
inline constexpr MUINT32 DISP_MC_INDEX_READ = 0x10000;
inline constexpr MUINT32 DISP_MC_INDEXED_KEY = 0x8000;
inline constexpr MUINT32 DISP_MC_STATE = 0x0F28;  // bit 16 usable, bit 20 not
inline constexpr MUINT32 DISP_MC_STATE_READY = 1u << 16;
inline constexpr MUINT32 DISP_MC_STATE_FAULT = 1u << 20;
inline constexpr MUINT32 DISP_MC_SELECT_SUB = 0xFE;
// Memory test window.
inline constexpr MUINT32 DISP_MC_WINDOW_CONTROL = 0x0000;
inline constexpr MUINT32 DISP_MC_TEST_WORDS = 0xFFFF;  // words 0-65534 of each half

// Writes a controller register (direct, or sub-register reg when indexed),
// taking the BIOS override when there is one.
void LL_McWrite(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiDefault, MUINT32 bIndexed);
void LL_McWriteIndexed(DispContext* ctx, MUINT32 uiBase, MUINT32 uiSub, MUINT32 uiValue);
void LL_McReadIndexed(DispContext* ctx, MUINT32 uiBase, MUINT32 uiSub, MUINT32* puiValue);
// 1 and the value a direct register would receive from its BIOS entry; 0
// without an entry or an out pointer.
MUINT32 LL_McGetOverride(DispContext* ctx, MUINT32 uiRegister, MUINT32* puiValue);
void LL_McProgramTimings(DispContext* ctx);
void LL_McSelect(DispContext* ctx, MUINT32 bOn);
void LL_McBringUp(DispContext* ctx);
// 1 when the memory passed, 0 when it failed.
MUINT32 LL_MemoryTest(DispContext* ctx);
