// A buffer in host memory: a vertex store or a stream buffer whose lock can
// be made to fail; counts its locks and keeps its stream offset and stride.
#pragma once

#include <string.h>

#include <cstdint>
#include <vector>

#include "WDDM/Interface/RsDrawDevice.h"

namespace swtest {

class HostBuffer : public RsDrawResource {
public:
    explicit HostBuffer(size_t bytes) : data(bytes, 0) {}
    MUINT32 Lock(RsDrawLock* l) override {
        if (failLock) return 0;
        ++locks;
        l->pvData = data.data();
        return 1;
    }
    MBOOL Unlock() override {
        ++unlocks;
        return MTRUE;
    }
    MUINT32 GetSize() override { return static_cast<MUINT32>(data.size()); }
    MUINT32 GetStreamOffset() override { return streamOffset; }
    void SetStreamOffset(MUINT32 o) override { streamOffset = o; }
    void SetStreamStride(MUINT32 s) override { streamStride = s; }
    uint32_t Word(size_t i) const {
        uint32_t w;
        memcpy(&w, data.data() + 4 * i, 4);
        return w;
    }
    std::vector<uint8_t> data;
    bool failLock = false;
    int locks = 0, unlocks = 0;
    MUINT32 streamOffset = 0, streamStride = 0;
};

}  // namespace swtest
