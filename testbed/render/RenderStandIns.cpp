/*
 * Plays the services from ordinary memory: AcquireCommandBuffers hands out a command buffer and
 * two lists kept in vectors, Render copies what was written there and hands the same storage out
 * again, and Escape answers a few codes. Switches make chosen calls fail, while counters and logs
 * keep what happened for later checks. There is one set of storage, so a new acquisition replaces
 * the contents of the one before.
 */
#include "testbed/render/RenderStandIns.h"

#include <cstring>

namespace tb::render {

FakeServices::FakeServices(std::uint32_t bytes, std::uint32_t allocs, std::uint32_t patches)
    : bufferBytes(bytes), allocationEntries(allocs), patchEntries(patches) {}

FakeServices::~FakeServices() = default;

MHANDLE FakeServices::AcquireCommandBuffers(MUINT32, MUINT32, MUINT32, MUINT32, void*& pvCommandBuffer,
                                            MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                                            MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                                            MUINT32& uiPatchCapacity) {
    // A refused acquisition leaves the output arguments and the counter untouched.
    if (failContext) return nullptr;
    // The marker value lets unwritten dwords be told from written ones. Assigning may move the
    // storage, so pointers from an earlier acquisition must not be used again.
    buffer_.assign(bufferBytes / 4, 0xDEADBEEFu);
    allocations_.assign(allocationEntries, AllocationList{});
    patches_.assign(patchEntries, PatchAllocationList{});
    pvCommandBuffer = buffer_.data();
    uiCommandBufferSize = bufferBytes;
    poAllocationList = allocations_.data();
    uiAllocationCapacity = allocationEntries;
    poPatchList = patches_.data();
    uiPatchCapacity = patchEntries;
    ++contextsCreated;
    // The handle is the running count, raised beforehand so that the first one is 1 and not null.
    context_ = reinterpret_cast<MHANDLE>(static_cast<uintptr_t>(contextsCreated));
    return context_;
}

MBOOL FakeServices::ReleaseCommandBuffers(MHANDLE) {
    // The handle is not looked at: any release empties the shared storage, and a Render before the
    // next acquisition would report capacities of 0.
    ++contextsDestroyed;
    buffer_.clear();
    allocations_.clear();
    patches_.clear();
    return MTRUE;
}

MBOOL FakeServices::Render(MUINT32 uiCommandLength, MUINT32, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                           void*& pvCommandBuffer, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                           MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                           MHANDLE hContext, MUINT32*, MUINT32 uiBroadcastCount, MHANDLE* phBroadcast) {
    // A video-processing context's buffer starts with its own header
    // (length, "QEL3", "DDRV"): kept as it stands with its lists.
    const auto* words = static_cast<const std::uint32_t*>(pvCommandBuffer);
    // The length is tested first, since words 1 and 2 exist only from 12 bytes on; shorter
    // submissions take the other branch.
    if (words != nullptr && uiCommandLength >= 12 && words[1] == 0x334C4551u && words[2] == 0x56524444u) {
        RawSubmission r;
        r.context = hContext;
        r.words.assign(words, words + uiCommandLength / 4);
        r.allocations.assign(poAllocationList, poAllocationList + uiAllocationCount);
        r.patches.assign(poPatchList, poPatchList + uiPatchCount);
        if (phBroadcast != nullptr) r.broadcast.assign(phBroadcast, phBroadcast + uiBroadcastCount);
        raw.push_back(std::move(r));
    } else {
        submitted.push_back(CaptureRender(pvCommandBuffer, uiCommandLength, poAllocationList, uiAllocationCount,
                                          poPatchList, uiPatchCount));
    }
    // Runs after the copies are taken, so old commands cannot pass for new ones; the two lists are
    // not wiped. The capacities are the vectors' own, so sizes changed by escape 4111 apply from
    // the next acquisition.
    std::fill(buffer_.begin(), buffer_.end(), 0xDEADBEEFu);
    pvCommandBuffer = buffer_.data();
    uiCommandBufferSize = static_cast<MUINT32>(buffer_.size() * 4);
    poAllocationList = allocations_.data();
    uiAllocationCapacity = static_cast<MUINT32>(allocations_.size());
    poPatchList = patches_.data();
    uiPatchCapacity = static_cast<MUINT32>(patches_.size());
    // The submission has been recorded even when the answer is failure.
    return renderResult ? MTRUE : MFALSE;
}

MBOOL FakeServices::Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32, void*) {
    // Logged before the code is examined, so refused escapes appear too. The data is copied before
    // an answer overwrites it, in whole dwords: 10 bytes keep two.
    escapes.push_back(uiCode);
    std::vector<std::uint32_t> data(uiSize / 4);
    if (pvData != nullptr && uiSize != 0) std::memcpy(data.data(), pvData, data.size() * 4);
    escapeData.push_back(data);
    auto* w = static_cast<std::uint32_t*>(pvData);
    switch (uiCode) {
    case 4107:
        if (failSpaceEscape || uiSize < 16) return MFALSE;
        std::memcpy(w, kSpaceBase, 16);
        return MTRUE;
    case 4111:
        if (failSizesEscape || uiSize < 12) return MFALSE;
        bufferBytes = w[0];
        allocationEntries = w[1];
        patchEntries = w[2];
        return MTRUE;
    case 4108:
        if (uiSize < 12) return MFALSE;
        // The current escape is already counted, so the value follows its place in the log: the
        // third escape gets 0xB0000003.
        w[0] = 0xB0000000u + static_cast<std::uint32_t>(escapes.size());
        w[1] = 0x00C00000u;
        return MTRUE;
    case 4109: return MTRUE;
    default: return MFALSE;
    }
}

PRESENT_RESULT FakeServices::Present(MHANDLE s, MHANDLE d, MHANDLE, MUINT32, MHANDLE*) {
    ++presents;
    lastPresentSource = s;
    lastPresentDestination = d;
    // This overload answers 7 and the one with rectangles 8, so the result shows which one ran.
    // The rectangle count is left as it was.
    return 7;
}

PRESENT_RESULT FakeServices::Present(MHANDLE s, MHANDLE d, MHANDLE, MRECT32*, MUINT32 n, MUINT32, MUINT32, MHANDLE*) {
    ++presents;
    lastPresentSource = s;
    lastPresentDestination = d;
    lastPresentCount = n;
    return 8;
}

}  // namespace tb::render
