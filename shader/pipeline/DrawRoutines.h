// The emission routines of the draw packet builder's routine table: plain
// vertex ranges, indexed draws over index data copied into the command
// stream, the index copies themselves, and the draw of sub-draw lists.
// They write at the main engine writer's position.
#pragma once

#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"

class RsDrawPacketBuilder;

namespace DrawRoutines {

// Header of a block of data dwords in the command stream (index data,
// CPU-fetched vertices); the low bits hold the dword count minus one.
constexpr MUINT32 kPacketData = 0x24000000u;

void PlainRange(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32 bLast, MUINT32 n, MUINT32 uiFlag);
void Indexed16(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32 bLast, MUINT32 n, MUINT32 uiFlag);
void Indexed32(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32 bLast, MUINT32 n, MUINT32 uiFlag);
void SubDrawRanges(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32 bLast, MUINT32 n,
                   MUINT32 uiFlag);
MBOOL IndexCopy16(RsDrawPacketBuilder& b);
MBOOL IndexCopy32(RsDrawPacketBuilder& b);
MBOOL IndexCopyGeneric(RsDrawPacketBuilder& b);
MBOOL SubDrawIndex(RsDrawPacketBuilder& b);
MUINT32 SubDrawFit(RsDrawPacketBuilder& b, MUINT32 n);

// Opens a data block of n dwords at the writer's position: its first data
// dword, with the address the commands read it by; null when no room
// could be made or the buffer has no address.
MUINT32* OpenDataBlock(RsDrawPacketBuilder& b, MUINT32 n, SurfaceAddress* poAddress);

}  // namespace DrawRoutines
