/*
 * Routes the driver's memory, configuration and register accesses to the simulated board's storage
 * and turns busy waits into steps of the simulated clock. Each access looks at board_.present at
 * the moment of the call, so a test can remove the board between two accesses. The two board hooks
 * see 32-bit writes only; byte writes go straight to storage.
 */
#include "testbed/board/SimBoard.h"

#include <cstring>

namespace tb {

void SimDelayUs(std::uint32_t microseconds) {
    // Widening before the addition keeps 0xFFFFFFFF + 1 from wrapping to 0. Timers that fall due
    // run inside this call.
    if (microseconds != 0) SimClock::Instance().AdvanceUs(std::uint64_t(microseconds) + 1);
}

void SimBoardOsServices::WriteMemory32(MUINT32 off, MUINT32 v) {
    auto& m = board_.Memory();
    // The subtraction comes after the range check, so it cannot wrap: with 0x100000 bytes, 0xFFFFC
    // is the last offset accepted.
    if (!board_.present || off > m.size() || m.size() - off < 4) return;
    if (board_.memoryWriteFilter) v = board_.memoryWriteFilter(off, v);
    std::memcpy(&m[off], &v, 4);
}

void SimBoardOsServices::ReadMemory8(MUINT32 off, MUINT8* p) {
    auto& m = board_.Memory();
    *p = (board_.present && off < m.size()) ? m[off] : 0xFF;
}

void SimBoardOsServices::ReadMemory32(MUINT32 off, MUINT32* p) {
    auto& m = board_.Memory();
    if (!board_.present || off > m.size() || m.size() - off < 4) {
        *p = 0xFFFFFFFFu;
        return;
    }
    std::memcpy(p, &m[off], 4);
}

void SimBoardOsServices::WriteMemory8(MUINT32 off, MUINT8 v) {
    auto& m = board_.Memory();
    if (board_.present && off < m.size()) m[off] = v;
}

void SimBoardOsServices::WriteConfig32(MUINT32 off, MUINT32 v) {
    if (!board_.present) return;
    board_.Config().Write32(off, v);
    // Runs after the write, so the hook finds configuration space already updated.
    if (board_.onConfigWrite) board_.onConfigWrite(off, v);
}
void SimBoardOsServices::ReadConfig8(MUINT32 off, MUINT8* p) {
    *p = board_.present ? board_.Config().Read8(off) : 0xFF;
}
// Only this 32-bit read follows the window; ReadConfig8 at 0x48 returns the configuration byte
// itself.
void SimBoardOsServices::ReadConfig32(MUINT32 off, MUINT32* p) {
    // Offsets 0x44 and 0x48 are a window onto the registers: the register
    // written at 0x44 reads at 0x48.
    if (board_.present && off == 0x48) {
        *p = board_.Registers().Read32(board_.Config().Read32(0x44));
        return;
    }
    *p = board_.present ? board_.Config().Read32(off) : 0xFFFFFFFFu;
}
void SimBoardOsServices::WriteConfig8(MUINT32 off, MUINT8 v) {
    if (board_.present) board_.Config().Write8(off, v);
}

void SimBoardOsServices::WriteRegister32(MUINT32 off, MUINT32 v) {
    if (board_.present) board_.Registers().Write32(off, v);
}
void SimBoardOsServices::ReadRegister8(MUINT32 off, MUINT8* p) {
    *p = board_.present ? board_.Registers().Read8(off) : 0xFF;
}
void SimBoardOsServices::ReadRegister32(MUINT32 off, MUINT32* p) {
    *p = board_.present ? board_.Registers().Read32(off) : 0xFFFFFFFFu;
}
void SimBoardOsServices::WriteRegister8(MUINT32 off, MUINT8 v) {
    if (board_.present) board_.Registers().Write8(off, v);
}

}  // namespace tb
