// The request dispatch of the device protocol (kernel/KmProtocol.h): every
// request from a user process reaches the board's direct requester through
// here. Any local user who can open a node can send any bytes, so every id,
// count, index, offset and size is checked before it is used, and a failing
// request changes nothing and copies nothing back.
#pragma once

#include "core/runtime/MTypes.h"

struct KmClient;
struct KmDevice;

// 0 on success, -1 on failure. The two further words are the shim's: a
// request whose two words are both 0 is refused (19 and 22 excepted).
MINT32 KmDispatchRequest(KmDevice* poDevice, KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1,
                         MUINT64 ullWord2);

extern "C" int KmIoctl(KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1, MUINT64 ullWord2);
