// A state emitter on a writer over in-memory services, a record with all
// its parts, and the packets a piece of code writes, decoded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "WDDM/RsStateEmitter.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/render/RenderStandIns.h"

namespace rstest {

// A record and the parts it points at, initialised as an owner sets them up.
using Record = HwStateRecordWithParts;

class StateTest : public ::testing::Test {
protected:
    StateTest() { GlobalAllocator::Acquire(); }
    ~StateTest() override {
        emitter.reset();
        writer.reset();
        GlobalAllocator::Release();
    }
    // Options word 0 bit 0: the writer's capability bit.
    void Make(MUINT32 emitterOptions = 3, MUINT32 option0 = 0) {
        options[0] = option0;
        writer.reset(MNew<StreamWriterSubclass>());
        ASSERT_TRUE(writer->Init(options, &services, nullptr, nullptr, 1, nullptr, &ring));
        emitter.reset(MNew<RsStateEmitter>());
        ASSERT_TRUE(emitter->Init(writer.get(), emitterOptions));
    }
    // The packets `write` puts into the buffer in progress, decoded.
    tb::render::StreamDecoder Written(const std::function<void()>& write) {
        MUINT32* from = writer->m_puiWrite;
        write();
        tb::render::StreamDecoder d;
        EXPECT_EQ(writer->m_puiStart, services.Buffer()) << "the code under test flushed";
        EXPECT_TRUE(d.DecodeWords(from, writer->m_puiWrite - from)) << d.Error();
        return d;
    }
    // The dwords `write` writes, raw.
    std::vector<MUINT32> Dwords(const std::function<void()>& write) {
        MUINT32* from = writer->m_puiWrite;
        write();
        return std::vector<MUINT32>(from, writer->m_puiWrite);
    }

    MUINT32 options[40] = {};
    tb::render::FakeServices services{0x40000, 256, 256};
    tb::render::TestUploadRing ring;
    std::unique_ptr<StreamWriterSubclass> writer;
    std::unique_ptr<RsStateEmitter> emitter;
};

// Register indices written, in order.
inline std::vector<std::uint8_t> Registers(const tb::render::StreamDecoder& d) {
    std::vector<std::uint8_t> regs;
    for (const tb::render::Event& e : d.Events())
        if (e.kind == tb::render::Event::Write) regs.push_back(e.reg);
    return regs;
}

inline MUINT32 Bits(float f) {
    MUINT32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace rstest
