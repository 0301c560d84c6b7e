// The display manager over a simulated display board: the allocator, the
// board with its flash, monitors and display pipeline, and the manager with
// delays on the simulated clock. The decoders of the board's display
// pipeline read back what the library programmed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/Disp/DispShared.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimDisplayBoard.h"
#include "tests/displib/EdidDecode.h"

class MgrFixture : public ::testing::Test {
protected:
    explicit MgrFixture(bool primary = true) : dev_(board_, primary) {
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Acquire();
    }
    ~MgrFixture() override {
        delete mgr_;
        GlobalAllocator::Release();
    }

    // The manager created and initialised on the flashed board.
    bool Init() {
        dev_.Flash();
        mgr_ = MNew<DispMgr>(&os_);
        if (mgr_ == nullptr) return false;
        mgr_->GetGlue().pfnDelayUs = tb::SimDelayUs;
        return mgr_->GetEngine()->Init() != 0;
    }

    DispContext* Ctx() const { return mgr_->GetEngine()->GetContext(); }
    MUINT32 Status() const { return LL_GetStatus(Ctx()); }
    DispOutput* Output(MUINT32 head) const { return mgr_->GetOutput(head); }
    DispCrtc* Crtc(MUINT32 head) const { return mgr_->GetCrtc(head); }

    // Sets a mode on a head the way the X side does, with a 32-bit surface
    // of the mode's size at the given address.
    MUINT32 SetMode(MUINT32 head, const DispModeDesc& m, MUINT32 address = 0, MUINT32 bpp = 32) {
        return DispMgr::SetMode(Output(head), Crtc(head), &m, bpp, address, m.uiHDisplay, m.uiVDisplay, m.uiHDisplay);
    }

    tb::SimBoard board_;
    tb::SimBoardOsServices os_{board_};
    tb::SimDisplayBoard dev_;
    DispMgr* mgr_ = nullptr;
};

// An X mode from a modeline's numbers (clock in MHz).
inline DispModeDesc ModeFromLine(double mhz, const unsigned h[4], const unsigned v[4], bool hpos, bool vpos,
                                 bool interlaced = false) {
    DispModeDesc m{};
    m.uiClock = MUINT32(mhz * 1000 + 0.5);
    m.uiHDisplay = h[0], m.uiHSyncStart = h[1], m.uiHSyncEnd = h[2], m.uiHTotal = h[3];
    m.uiVDisplay = v[0], m.uiVSyncStart = v[1], m.uiVSyncEnd = v[2], m.uiVTotal = v[3];
    m.uiRefresh = m.uiClock * 1000 / m.uiHTotal / m.uiVTotal;
    m.uiFlags = (hpos ? DISP_MODE_HSYNC_POSITIVE : 0) | (vpos ? DISP_MODE_VSYNC_POSITIVE : 0) |
                (interlaced ? DISP_MODE_INTERLACED : 0);
    return m;
}

// The X mode of a timing edid-decode printed (progressive; porches in lines).
inline DispModeDesc ModeFromRef(const edidref::Ref& r) {
    const unsigned h[4] = {r.w, r.w + r.hf, r.w + r.hf + r.hs, r.w + r.hf + r.hs + r.hb};
    const unsigned v[4] = {r.h, r.h + r.vf, r.h + r.vf + r.vs, r.h + r.vf + r.vs + r.vb};
    return ModeFromLine(r.mhz, h, v, r.hpos, r.vpos);
}

// The preferred timing of an EDID as edid-decode's Xorg modeline gives it.
inline bool PreferredMode(const std::vector<unsigned char>& edid, DispModeDesc* m) {
    const std::string file = edidref::WriteTemp(edid);
    const std::string out = edidref::Shell("edid-decode -X " + file);
    unlink(file.c_str());
    const std::size_t pos = out.find("Modeline");
    if (pos == std::string::npos) return false;
    const std::size_t q = out.find('"', out.find('"', pos) + 1);
    double mhz = 0;
    unsigned h[4], v[4];
    if (std::sscanf(out.c_str() + q + 1, " %lf %u %u %u %u %u %u %u %u", &mhz, &h[0], &h[1], &h[2], &h[3], &v[0], &v[1],
                    &v[2], &v[3]) != 9)
        return false;
    const std::string rest = out.substr(q, out.find('\n', q) - q);
    *m = ModeFromLine(mhz, h, v, rest.find("+HSync") != std::string::npos, rest.find("+VSync") != std::string::npos);
    return true;
}

// The decoded head against the X mode: active, totals, sync and blank,
// polarity, interlace, and the pixel clock within the search's 1 % limit.
inline void ExpectHeadShows(const tb::SimDisplayPipe& pipe, unsigned head, const DispModeDesc& m) {
    SCOPED_TRACE(testing::Message() << "head " << head << ": " << m.uiHDisplay << "x" << m.uiVDisplay);
    const tb::SimTiming t = pipe.Timing(head);
    EXPECT_EQ(t.hActive, m.uiHDisplay);
    EXPECT_EQ(t.hTotal, m.uiHTotal);
    EXPECT_EQ(t.hSyncStart, m.uiHSyncStart);
    EXPECT_EQ(t.hSyncEnd, m.uiHSyncEnd);
    EXPECT_EQ(t.hBlankStart, m.uiHDisplay);
    EXPECT_EQ(t.hBlankEnd, m.uiHTotal);
    EXPECT_EQ(t.vActive, m.uiVDisplay);
    EXPECT_EQ(t.vTotal, m.uiVTotal);
    EXPECT_EQ(t.vSyncStart, m.uiVSyncStart);
    EXPECT_EQ(t.vSyncEnd, m.uiVSyncEnd);
    EXPECT_EQ(t.vBlankStart, m.uiVDisplay);
    EXPECT_EQ(t.vBlankEnd, m.uiVTotal);
    EXPECT_FALSE(t.interlaced);
    EXPECT_NEAR(t.clockKhz, double(m.uiClock), m.uiClock / 100.0);
    const tb::SimOutputRoute r = pipe.Route(head);
    EXPECT_TRUE(r.driven);
    EXPECT_EQ(r.hsyncPositive, (m.uiFlags & DISP_MODE_HSYNC_POSITIVE) != 0);
    EXPECT_EQ(r.vsyncPositive, (m.uiFlags & DISP_MODE_VSYNC_POSITIVE) != 0);
}
