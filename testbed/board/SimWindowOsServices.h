// The operating-system services of a SimMmBoard whose memory the CPU
// reaches through a SimCpuWindow, as the direct requester uses them.
#pragma once

#include <cstring>

#include "testbed/board/InertOsServices.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimCpuWindow.h"
#include "testbed/board/SimMmBoard.h"

namespace tb {

// The board object's services on the simulated board: registers and PCI
// space of the board, board memory through the CPU window, registry answers.
// Reading the presence register takes the reader a microsecond of board
// time, so a driver polling the board lets the engine go on.
class SimWindowOsServices : public InertOsServices {
public:
    SimWindowOsServices(SimMmBoard& b, SimCpuWindow& w) : board(b), window(w) {}

    MUINT64 GetFrameBufferBusAddress() override { return 0xD0000000ull; }
    MUINT32 GetWindowSize() override { return window.WindowBytes(); }
    void* GetBoardMemory() override { return window.Cpu(); }
    void WriteMemory32(MUINT32 o, MUINT32 v) override {
        if (o < window.BoardBytes() - 3) std::memcpy(window.Cpu() + o, &v, 4);
    }
    void ReadMemory8(MUINT32 o, MUINT8* v) override { *v = o < window.BoardBytes() ? window.Cpu()[o] : 0xFF; }
    void ReadMemory32(MUINT32 o, MUINT32* v) override {
        *v = 0xFFFFFFFFu;
        if (o < window.BoardBytes() - 3) std::memcpy(v, window.Cpu() + o, 4);
    }
    void WriteMemory8(MUINT32 o, MUINT8 v) override {
        if (o < window.BoardBytes()) window.Cpu()[o] = v;
    }
    MBOOL IsBoardPresent() override {
        SimClock::Instance().AdvanceUs(1);
        return board.Registers().Read32(SimMmBoard::kPresenceRegister) != 0xFFFFFFFFu;
    }
    void WriteConfig32(MUINT32 o, MUINT32 v) override { board.Config().Write32(o, v); }
    void ReadConfig8(MUINT32 o, MUINT8* v) override { *v = board.Config().Read8(o); }
    void ReadConfig32(MUINT32 o, MUINT32* v) override { *v = board.Config().Read32(o); }
    void WriteConfig8(MUINT32 o, MUINT8 v) override { board.Config().Write8(o, v); }
    void WriteRegister32(MUINT32 o, MUINT32 v) override { board.Registers().Write32(o, v); }
    void ReadRegister8(MUINT32 o, MUINT8* v) override { *v = board.Registers().Read8(o); }
    void ReadRegister32(MUINT32 o, MUINT32* v) override { *v = board.Registers().Read32(o); }
    void WriteRegister8(MUINT32 o, MUINT8 v) override { board.Registers().Write8(o, v); }
    MUINT64 GetRegisterBusAddress() override { return 0xE0000000ull; }
    MUINT32 GetRegisterRangeSize() override { return 0x80000; }
    MUINT32 GetMemorySize() override { return board.MemorySize(); }
    MUINT32 QueryCapabilities(MUINT32* flags) override {
        *flags = 0x300004;
        return 0;
    }
    MUINT32 AllocLockedPages(MUINT32, OsLockedPagesRequest*) override { return 0; }
    MINT32 FreeScatter(const OsScatterRecord*) override { return -1; }
    MBOOL QueryRegistryValue(const char* key, MUINT32* value, MUINT32*) override {
        return board.QueryRegistry(key, value) ? MTRUE : MFALSE;
    }

    SimMmBoard& board;
    SimCpuWindow& window;
};

}  // namespace tb
