// The roads a board test runs on: the board reached through the direct
// requester (the board in this process) and through the kernel module's
// requester (the board and the kernel core in the stand-in kernel
// process); and on the direct board once more with a second adapter, so
// that the desktop spans two adapters and the vertices of every draw are
// mirrored into the second adapter's buffer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/gl/SecondAdapter.h"

namespace ctxtest {

struct Road {
    BoardGL::Requester requester;
    bool secondAdapter;
};

// A context of kSide x kSide pixels with depth and stencil (and, in
// kFormatDoubleAccum, an accumulation buffer) on the road the test is given.
template <int kSide, MINT32 kPixelFormat = tb::kFormatDoubleD24S8>
class BoardRoadTest : public BoardContextTest, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override {
        StartContext(kPixelFormat, kSide, kSide, GetParam().requester);
        if (HasFatalFailure()) return;
        if (GetParam().secondAdapter) {
            ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
        }
    }
    void TearDown() override {
        BoardContextTest::TearDown();
        m_oAdapter.Remove();
    }
    SecondAdapter m_oAdapter;
};

inline const auto kRoads =
    ::testing::Values(Road{BoardGL::Requester::Direct, false}, Road{BoardGL::Requester::Kernel, false},
                      Road{BoardGL::Requester::Direct, true});

inline std::string RoadName(const ::testing::TestParamInfo<Road>& i) {
    return std::string(i.param.requester == BoardGL::Requester::Direct ? "Direct" : "Kernel") +
           (i.param.secondAdapter ? "WithASecondAdapter" : "");
}

}  // namespace ctxtest
