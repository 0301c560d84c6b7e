#include "testbed/board/SimMmBoard.h"

#include "testbed/shim/KernelShimStandIn.h"

namespace tb {

SimMmBoard::SimMmBoard(std::uint32_t memoryBytes, std::uint32_t windowBytes)
    : memory_(memoryBytes), window_(windowBytes) {
    // MEMCONFIG: configuration type 1, placement-alignment selector 2, and
    // the two bits the driver must clear at bring-up.
    RegisterFile& regs = Registers();
    regs.Poke(kMemConfigRegister, 0x30000000u | (2u << 19) | 1u);
    regs.OnWrite(kKickRegister, [this](std::uint32_t, std::uint32_t, std::uint32_t value) {
        ++kicks_;
        if (counter_ < target_) counter_ = counter_ + 16;
        return value;
    });
}

std::uint8_t* SimMmBoard::Memory() { return KernelBoardMemory(); }

bool SimMmBoard::QueryRegistry(const char* key, std::uint32_t* value) const {
    auto it = registry_.find(key);
    if (it == registry_.end()) return false;
    *value = it->second;
    return true;
}

}  // namespace tb
