// A writer over services that keep its command buffers in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "WDDM/RsCommandStream.h"
#include "WDDM/EngineContextGroup.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/render/RenderStandIns.h"

namespace rstest {

class WriterTest : public ::testing::Test {
protected:
    WriterTest() { GlobalAllocator::Acquire(); }
    ~WriterTest() override {
        writer.reset();
        GlobalAllocator::Release();
    }
    // A writer on engine 1; options word 0 bit 0 chooses the four-lane tag packet.
    StreamWriterSubclass& Make(MUINT32 option0 = 0, DmaTagRecord* status = nullptr) {
        options[0] = option0;
        writer.reset(MNew<StreamWriterSubclass>());
        EXPECT_TRUE(
            writer->Init(options, &services, status != nullptr ? &statusAddress : nullptr, status, 1, nullptr, &ring));
        return *writer;
    }
    // Decodes the submission i.
    tb::render::StreamDecoder Decoded(size_t i = 0) {
        tb::render::StreamDecoder d;
        EXPECT_LT(i, services.submitted.size());
        if (i < services.submitted.size()) {
            EXPECT_TRUE(d.Decode(services.submitted[i])) << d.Error();
        }
        return d;
    }

    MUINT32 options[40] = {};
    tb::render::FakeServices services;
    tb::render::TestUploadRing ring;
    SurfaceAddress statusAddress = SurfaceAddress::Make(kSurfAddrSpace, 0x100, 3);
    std::unique_ptr<StreamWriterSubclass> writer;
};

}  // namespace rstest
