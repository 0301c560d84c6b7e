// A simulated board attached to the kernel-side core through the stand-in
// shim, and a user process's view of it: files on the board's node and the
// requests it sends with records in its own memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/CoreSession.h"
#include "core/mm/MmTagCounter.h"
#include "kernel/KmDevice.h"
#include "kernel/KmProtocol.h"
#include "testbed/board/SimClock.h"
#include "testbed/shim/KernelShimStandIn.h"
#include "testbed/shim/ShimDevice.h"
#include "testbed/shim/ShimSimBoard.h"

namespace kdev {

// Words of a tag packet: the engine writes the value to the GPU address.
constexpr MUINT32 kPacketWrite = 0x4545421A;

struct Env {
    Env() {
        tb::KernelShimReset();
        tb::SimClock::Instance().Reset();
    }
};

class Device : public ::testing::Test {
protected:
    void SetUp() override {
        savedPasses = g_uiMmMaxWaitPasses;
        g_uiMmMaxWaitPasses = 2000;
        liveAtInit = tb::KernelLiveBlocks();
        index = shim.AddBoard(board.Spec());
        ASSERT_EQ(index, 0);
        board.Connect(shim, index);
    }
    void TearDown() override {
        board.Disconnect();
        g_uiMmMaxWaitPasses = savedPasses;
    }

    KmDevice* Dev() { return shim.Device(index); }
    CoreDevice* Core() { return Dev()->Core(); }

    static bool Logged(const char* text) {
        for (const tb::KernelLogLine& l : tb::KernelLog())
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }

    // ---- the user process's requests
    template <class R>
    static R Sized() {
        R r{};
        r.m_ullSize = sizeof(R);
        return r;
    }
    int Io(int file, MUINT32 word, void* arg) { return shim.Ioctl(file, word, arg); }
    // A file with an open session of `buffers` command buffers.
    int OpenWithSession(MUINT32 buffers = 4) {
        int file = shim.Open(1);
        if (file < 0 || Io(file, kKmWordSetDeviceInitialized, nullptr) != 0) return -1;
        return Io(file, kKmWordOpenSession, &buffers) == 0 ? file : -1;
    }
    // A linear surface of `bytes` bytes in a pool; handle word 0 on failure.
    BrdgHandleRecord CreateSurface(int file, MUINT32 bytes, MUINT32 pool = 0) {
        KmRecCreateSurface r = Sized<KmRecCreateSurface>();
        BrdgSurfaceRequest::Reset(&r.m_oRequest);
        r.m_oRequest.m_uiType = 0;
        r.m_oRequest.m_uiPool = pool;
        BrdgSurface::ConstructDesc(&r.m_oDesc);
        r.m_oDesc.Init(0, 48, 0, 0, bytes, 1, 1, 0, 0, 0);
        if (Io(file, kKmWordCreateSurface, &r) != 0) return BrdgHandleRecord{};
        return r.m_oHandle;
    }
    BmBuffer GetBuffer(int file, MUINT32 wanted = 0) {
        KmRecBmBufferAddr r = Sized<KmRecBmBufferAddr>();
        r.m_uiWanted = wanted;
        return Io(file, kKmWordGetBmBufferAddr, &r) == 0 ? r.m_oBuffer : BmBuffer{};
    }
    // Writes one tag packet (value to GPU address) into a buffer handed out
    // in board memory and submits it; the next buffer comes back in `b`.
    int SubmitWrite(int file, BmBuffer* b, MUINT32 gpu, MUINT32 value) {
        const MUINT32 words[3] = {kPacketWrite, gpu, value};
        std::memcpy(board.Memory() + b->m_uiAddress + 8, words, sizeof words);
        KmRecExecuteDma r = Sized<KmRecExecuteDma>();
        r.m_uiCommandBytes = 8 + sizeof words + 8;
        r.m_oChunks.m_uiCount = 1;
        r.m_oChunks.m_aoChunks[0] = BrdgChunk{0, sizeof words, 0, 0};
        r.m_oBuffer = *b;
        r.m_oBuffer.m_uiAddress = 0;
        const int result = Io(file, kKmWordExecuteDma, &r);
        if (result == 0) *b = r.m_oBuffer;
        return result;
    }
    MUINT32 Word(MUINT32 gpu) {
        MUINT32 v = 0;
        std::memcpy(&v, board.Memory() + gpu, 4);
        return v;
    }
    // Lets the engine run until the word reads the value (bounded).
    bool WaitWord(MUINT32 gpu, MUINT32 value, std::uint64_t us = 200000) {
        for (std::uint64_t i = 0; i < us && Word(gpu) != value; ++i) tb::SimClock::Instance().AdvanceUs(1);
        return Word(gpu) == value;
    }

    Env env;
    tb::ShimSimBoard board;
    tb::ShimDevice shim;
    int index = -1;
    MUINT32 savedPasses = 0;
    std::size_t liveAtInit = 0;  // blocks of the module before the board came
};

}  // namespace kdev
