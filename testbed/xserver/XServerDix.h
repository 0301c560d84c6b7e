// The stand-in X server's DIX services for the EXA layer: the size of the
// private area every object carries, the server clock, and the Damage
// records registered on a drawable.
#pragma once

#include "Linux/xdrv/XServerHeaders.h"

#include <map>
#include <string>

namespace tb {

// Bytes of private data each screen, pixmap, GC and picture carries; keys
// beyond it are refused.
constexpr int kPrivateBytes = 1024;
PrivatePtr AllocPrivates();
// The server's scanline padding for the depths 1, 4, 8, 15, 16, 24 (32 bits
// per pixel) and 32, as a screen of any of them sets it up.
void SetStandardPadding();

// The server clock that GetTimeInMillis answers.
void SetServerTimeMs(CARD32 ms);
void AdvanceServerTimeMs(CARD32 ms);

int RegisteredDamageCount(DrawablePtr drawable);
// What the Damage layer does when a drawable goes: its records are unregistered and destroyed.
void FreeDrawableDamage(DrawablePtr drawable);

// How often each mi entry was called.
std::map<std::string, int>& MiCalls();

}  // namespace tb
