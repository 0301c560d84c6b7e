// A session on the board through the kernel module's road, as the X driver
// opens one: the stand-in kernel process, the X side's board object over
// it, the kernel requester on the board's node and a client with its
// session open. Close ends them in the reverse order and answers how many
// blocks the kernel core still held after the last close (0 when nothing
// leaked).
#pragma once

#include "core/mm/BrdgClient.h"
#include "core/mm/KernelRequester.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/kdevice/KernelDeviceLink.h"

namespace tb {

struct KernelSession {
    KernelDeviceLink link;
    KernelLinkBoard* board = nullptr;
    KernelRequester* requester = nullptr;
    BrdgClient* client = nullptr;
    bool started = false, opened = false;

    // What failed, or null once the session is open.
    const char* Open() {
        started = link.Start();
        if (!started) return "start the kernel process";
        board = MNew<KernelLinkBoard>(link);
        requester = board != nullptr ? MNew<KernelRequester>(board, &link) : nullptr;
        const MUINT32 location[3] = {1, 0, 0};
        if (requester == nullptr || !requester->Open(location) || !requester->OpenBoardNode())
            return "open the board's node";
        requester->SetDeviceInitialized();
        client = MNew<BrdgClient>(board, requester);
        opened = client != nullptr && client->OpenSession();
        return opened ? nullptr : "open session";
    }
    long long Close() {
        if (opened) client->CloseSession();
        opened = false;
        delete client;
        delete requester;
        delete board;
        client = nullptr, requester = nullptr, board = nullptr;
        const long long kept = started ? link.Stop() : 0;
        started = false;
        return kept;
    }
    ~KernelSession() { Close(); }
};

}  // namespace tb
