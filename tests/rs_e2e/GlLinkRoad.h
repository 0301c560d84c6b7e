// A road whose GL core link draws on the simulated board: the link on
// capturing services over the road's requester, the device record's main
// context current, texture targets of 64 x 64 made and given back, and the
// submitted command buffers read back from board memory and decoded.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace rsroad {

class GlLinkRoad : public Road {
protected:
    // Gives back what the test made on the link (ReleaseBeforeRecord), the
    // device record, the targets, what the test holds beyond them
    // (ReleaseBeforeLink), then the link, the drawing buffer and the capture.
    void Finish() final {
        if (link != nullptr) {
            ReleaseBeforeRecord();
            record.Free();
            for (MUINT32 h : targets) link->ReleaseSurfaceResource(h);
            targets.clear();
            ReleaseBeforeLink();
            delete link;
            link = nullptr;
        }
        if (drawingBuffer) services->ReleaseDrawingBuffer();
        drawingBuffer = false;
        capture.reset();
    }
    virtual void ReleaseBeforeRecord() {}
    virtual void ReleaseBeforeLink() {}

    // The drawing buffer held, the link on capturing services, and the device
    // record's main context initialised on it.
    void StartLink() {
        ASSERT_TRUE(services->AcquireDrawingBuffer());
        drawingBuffer = true;
        capture.reset(MNew<tb::render::CountingCapture>(services));
        link = MNew<GLCoreLink>();
        ASSERT_NE(link, nullptr);
        link->SetServices(capture.get());
        record.Init(link);
        DeviceLockScope lock;
        ASSERT_TRUE(link->InitDevice(&record.MainContext()));
    }
    // Texture targets of one 64 x 64 level, given back by Finish.
    void CreateTargets(std::initializer_list<MUINT32> handles) {
        for (MUINT32 h : handles) {
            const MUINT32 words[8] = {0, 0, 2, 21, 64, 64, 1, 0};
            ASSERT_EQ(link->CreateSurfaceResource(words, h), kGlStatusOk);
            targets.push_back(h);
        }
    }
    // One draw instance into the one framebuffer pass of target `handle`.
    void DrawInto(MUINT32 handle) {
        record.Context()->SetDrawInstance(1, 0);
        const DrawPass one{handle, 0, 0, 0, 0, 0};
        ASSERT_EQ(record.SetFramebufferTargets(1, &one), 1u);
    }

    // What the writer holds, submitted; decoded from board memory.
    // `fetched` takes the draws of the application's vertices of every
    // buffer submitted since the last read, each once (a draw of linked
    // programs repeats them in every vertex program's pass): the earlier
    // buffers as they were handed over, board memory having taken later ones
    // in their place. OnDecoded sees each of those buffers, in order.
    void SubmitAndDecode(tb::render::StreamDecoder* d) {
        const size_t before = capture->submitted.size();
        ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
        ASSERT_EQ(capture->submitted.size(), before + 1);
        tb::render::CapturedBuffer board;
        ASSERT_TRUE(tb::render::ReadBackFromBoard(capture->submitted.back(), memory, &board));
        fetched.clear();
        for (size_t i = read; i + 1 < capture->submitted.size(); ++i) {
            tb::render::StreamDecoder earlier;
            ASSERT_TRUE(earlier.Decode(capture->submitted[i])) << i << ": " << earlier.Error();
            Take(earlier);
        }
        read = capture->submitted.size();
        ASSERT_TRUE(d->Decode(board)) << d->Error();
        Take(*d);
    }
    virtual void OnDecoded(const tb::render::StreamDecoder&) {}
    // The range packets of the draws read last, as {first, end}.
    std::vector<std::vector<MUINT32>> Ranges() const {
        std::vector<std::vector<MUINT32>> out;
        for (const tb::render::DrawPacket& p : fetched)
            if ((p.header & ~kPacketFetchFlag) == kPacketRange) out.push_back(p.data);
        return out;
    }
    // The range packets of what the link submits now.
    std::vector<std::vector<MUINT32>> SubmittedRanges() {
        tb::render::StreamDecoder d;
        SubmitAndDecode(&d);
        return Ranges();
    }

    std::unique_ptr<tb::render::CountingCapture> capture;
    GLCoreLink* link = nullptr;
    GlDeviceRecord record;
    GlDrawRecordBatch batch;
    std::vector<MUINT32> targets;
    bool drawingBuffer = false;
    size_t read = 0;                              // submitted buffers already read
    tb::render::FetchDrawFilter passes;           // draws of the application's vertices, once each
    std::vector<tb::render::DrawPacket> fetched;  // of the buffers read last

private:
    void Take(const tb::render::StreamDecoder& d) {
        for (const tb::render::DrawPacket& p : passes.Take(d)) fetched.push_back(p);
        OnDecoded(d);
    }
};

}  // namespace rsroad
