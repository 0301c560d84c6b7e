// A head's picture: what its scan-out shows, read back from board memory and
// written as a PNG file, for a person to look at after a run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "testbed/board/SimDisplayPipe.h"

namespace tb {

// Gives the board memory at a board address, or null past its end.
using BoardMemoryReader = std::function<const std::uint8_t*(std::uint32_t address)>;

// Writes the head's view rectangle of its scan-out surface as an RGB PNG.
// False with the reason in `why` for a head that scans nothing out, a format
// it cannot picture, memory past the board's end or a file it cannot write.
bool WriteHeadPicture(const SimScanout& scanout, const BoardMemoryReader& memory, const std::string& path,
                      std::string* why);

}  // namespace tb
