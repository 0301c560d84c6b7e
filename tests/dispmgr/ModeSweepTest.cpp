// Every DMT and CEA-861 mode of the library's tables, set on a head through
// the mode list, decodes from the CRTC registers to the geometry edid-decode
// gives for it; the mode lists built from the test monitors' EDIDs hold the
// modes edid-decode lists for them.
#include "MgrFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispTimings.h"

namespace {

using edidref::Ref;

// One line of edid-decode's lists: "DMT 0x04:   640x480    59.94 Hz ... 25.175000 MHz".
struct Listed {
    std::string id;
    unsigned w = 0, h = 0;
    bool interlaced = false;
    double hz = 0, mhz = 0;
};

std::vector<Listed> ParseList(const std::string& text, const std::string& prefix) {
    std::vector<Listed> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t p = line.find(prefix);
        const std::size_t colon = line.find(':', p);
        // A line counts only if it has the prefix and a colon behind it, which skips headings and
        // blank lines of the tool's output.
        if (p == std::string::npos || colon == std::string::npos) continue;
        Listed l;
        l.id = line.substr(p + prefix.size(), colon - p - prefix.size());
        Ref r;
        if (!edidref::ParseSummary(line, &r)) continue;
        l.w = r.w, l.h = r.h, l.interlaced = r.interlaced, l.mhz = r.mhz;
        const std::size_t hz = line.find(" Hz");
        // The rate is the number before " Hz": the search goes back from there to the preceding
        // space and converts what follows. The leading space in " Hz" keeps it from matching
        // inside "MHz" or "kHz".
        l.hz = std::atof(line.c_str() + line.rfind(' ', hz - 1) + 1);
        out.push_back(l);
    }
    return out;
}

// Geometry of a timing the way the CRTC registers carry it (borders are
// blanking; interlaced modes count one field).
struct Geometry {
    unsigned hActive, hSyncStart, hSyncEnd, hTotal, vActive, vSyncStart, vSyncEnd, vTotal;
    bool interlaced, hpos, vpos;
    // The comparison covers all eleven members, so polarity and interlace count as much as the
    // positions.
    bool operator==(const Geometry&) const = default;
};

// Borders move the sync outward and widen the total on both sides. 640x480 with border 8, porches
// 8 and 40 and sync 96 gives sync from 656 to 752 and a total of 640 + 16 + 8 + 96 + 40 = 800. An
// interlaced mode has its height halved to one field; the vertical porches are added as they
// stand.
Geometry FromRef(const Ref& r) {
    const unsigned v = r.interlaced ? r.h / 2 : r.h;
    return {r.w,
            r.w + r.hborder + r.hf,
            r.w + r.hborder + r.hf + r.hs,
            r.w + 2 * r.hborder + r.hf + r.hs + r.hb,
            v,
            v + r.vborder + r.vf,
            v + r.vborder + r.vf + r.vs,
            v + 2 * r.vborder + r.vf + r.vs + r.vb,
            r.interlaced,
            r.hpos,
            r.vpos};
}

// The polarities come from the output route, the rest from the head's timing. The values are
// listed in the order of `Geometry`'s members, which has to stay the same here and in `FromRef`.
Geometry FromPipe(const tb::SimDisplayPipe& p, unsigned head) {
    const tb::SimTiming t = p.Timing(head);
    const tb::SimOutputRoute r = p.Route(head);
    return {t.hActive,  t.hSyncStart, t.hSyncEnd,   t.hTotal,        t.vActive,      t.vSyncStart,
            t.vSyncEnd, t.vTotal,     t.interlaced, r.hsyncPositive, r.vsyncPositive};
}

// This serves failure messages only: horizontal numbers, a slash, vertical numbers, then "i" for
// interlaced and the two polarities, horizontal first.
std::string Text(const Geometry& g) {
    std::ostringstream o;
    o << g.hActive << " " << g.hSyncStart << " " << g.hSyncEnd << " " << g.hTotal << " / " << g.vActive << " "
      << g.vSyncStart << " " << g.vSyncEnd << " " << g.vTotal << (g.interlaced ? " i" : "") << (g.hpos ? " +" : " -")
      << (g.vpos ? "+" : "-");
    return o.str();
}

class ModeSweep : public MgrFixture {
protected:
    void SetUp() override {
        // The check comes before the manager is created, and a skip or a failed assertion here
        // keeps the test body from running without a manager.
        if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
        // The monitor has to be plugged in before `Init()`, which sets up the library on the board
        // as it finds it.
        dev_.Plug(0, tb::AnalogMonitorEdid());
        ASSERT_TRUE(Init());
        ASSERT_EQ(mgr_->GetEngine()->EnableHardware(1), 1u);
    }

    // Sets a listed-to-be mode on head 0 through the list; false when the
    // board does not take it.
    bool SetById(DispModeId id, const DispModeTiming& t) {
        DispContext* ctx = Ctx();
        // The identifiers listed beforehand are remembered so that the end of the function removes
        // only a mode it added itself. Modes the monitor brought stay, and a long sweep does not
        // fill the list.
        std::set<DispModeId> before;
        DispModeId e = 0;
        for (MUINT32 n = 0; n < LL_ModeListCount(ctx); ++n)
            if (LL_GetListModeId(ctx, n, &e)) before.insert(e);
        EXPECT_EQ(LL_AddListMode(ctx, id, 0), 0u);
        MUINT32 cur = 0, crtc = 0;
        EXPECT_EQ(LL_GetCurrentCrtcId(ctx, &cur), 0u);
        EXPECT_EQ(LL_ReserveCrtc(ctx, &crtc), 0u);
        const MUINT32 src[1] = {0}, slot[1] = {0};
        // The new record starts as a copy of the current one, so settings not touched below carry
        // over. The surface, viewport and route are then fitted to the mode before it is set by
        // its identifier; the pitch is given as the width in pixels.
        LL_CopyCrtcRecord(ctx, cur, crtc);
        LL_SetScanoutFormat(ctx, crtc, 0, 5);
        LL_SetScanoutAddress(ctx, crtc, 0, 0);
        LL_SetScanoutSize(ctx, crtc, 0, t.uiHActive, t.uiVActive);
        LL_SetScanoutPitch(ctx, crtc, 0, t.uiHActive);
        LL_SetViewport(ctx, crtc, 0, 0, 0, t.uiHActive, t.uiVActive);
        LL_RouteOutputs(ctx, crtc, src, slot, 1);
        const bool taken = LL_SetModeById(ctx, crtc, 0, id) == 0;
        if (taken) {
            // A record is either committed or released. Without the release each refused mode
            // would keep one reserved.
            EXPECT_EQ(LL_CommitCrtc(ctx, crtc), 0u) << std::hex << id;
        } else {
            LL_ReleaseCrtc(ctx, crtc);
        }
        if (!before.count(id)) LL_RemoveModeId(ctx, id);
        return taken;
    }

    // The reference timings of a list, fetched once per identifier.
    Ref RefOf(const std::string& option, const std::string& id) {
        // Option and identifier together form the key, since the DMT and VIC lists can both
        // contain the same number. Keeping the result spares a run of the external program each
        // time a candidate comes up again.
        auto it = refs_.find(option + id);
        if (it != refs_.end()) return it->second;
        Ref r;
        EXPECT_TRUE(edidref::ParseBlock(edidref::Shell("edid-decode " + option + " " + id), &r)) << id;
        return refs_[option + id] = r;
    }

    // Sets every mode of a source and compares it with the candidates of
    // edid-decode's list of the same size; deliberate differences by row.
    void Sweep(MUINT32 uiSource, const std::string& listOption, const std::string& prefix, const std::string& option,
               const std::map<MUINT32, std::string>& deliberate) {
        const std::vector<Listed> list = ParseList(edidref::Shell("edid-decode " + listOption), prefix);
        // An empty list would mean that the tool's output was not understood, and no mode could
        // find a candidate, so the sweep stops here.
        ASSERT_FALSE(list.empty());
        unsigned set = 0;
        DispModeId id = 0;
        for (MUINT32 n = 0; LL_EnumModeId(Ctx(), uiSource, n, &id); ++n) {
            DispModeTiming t;
            ASSERT_TRUE(LL_GetModeTiming(Ctx(), id, &t, nullptr));
            SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << id << std::dec << " " << t.uiHActive << "x"
                                            << t.uiVActive << "@" << t.uiRefresh << " " << t.uiPixelClock << " kHz");
            // A refusal is accepted only from 400000 kHz up. A refused mode changes nothing on the
            // head, so there is nothing to decode.
            if (!SetById(id, t)) {
                EXPECT_GE(t.uiPixelClock, 400000u) << "only modes beyond the DAC's clock are refused";
                continue;
            }
            ++set;
            const Geometry got = FromPipe(dev_.pipe, 0);
            EXPECT_NEAR(dev_.pipe.Timing(0).clockKhz, double(t.uiPixelClock), t.uiPixelClock / 100.0);
            bool matched = false;
            std::string candidates;
            for (const Listed& l : list) {
                if (l.w != t.uiHActive || l.h != t.uiVActive || l.interlaced != ((t.uiFlags & 1) != 0)) continue;
                // The clocks may differ by 0.2 %: `l.mhz` * 2 is in kHz, about 50 kHz for 25.175
                // MHz. This lets through the 0.1 % between rates such as 60 and 59.94 Hz.
                if (std::fabs(l.mhz * 1000 - t.uiPixelClock) > l.mhz * 2) continue;
                const Geometry want = FromRef(RefOf(option, l.id));
                candidates += prefix + l.id + ": " + Text(want) + "\n";
                // One agreeing candidate is enough, as several listed modes can share size and
                // clock. All of them are collected as text for the failure message.
                matched = matched || want == got;
            }
            const auto d = deliberate.find(DispModeIndex(id));
            if (d != deliberate.end()) {
                // A row named as deliberate must really differ. If the table is changed to agree
                // with edid-decode, this fails until the row is taken out of the map.
                EXPECT_FALSE(matched) << "named as deliberate: " << d->second;
                continue;
            }
            EXPECT_TRUE(matched) << "decoded " << Text(got) << "\n" << candidates;
        }
        // This keeps the sweep from passing with nearly every mode refused.
        EXPECT_GT(set, 20u);
    }

    std::map<std::string, Ref> refs_;
};

TEST_F(ModeSweep, DmtModesDecodeToEdidDecodesGeometry) {
    // The keys of the map are table indices as `DispModeIndex` returns them, not the identifiers
    // edid-decode prints.
    Sweep(DISP_SRC_DMT, "--list-dmts", "DMT ", "--dmt",
          {{85, "the row holds CVT-RB 2048x1152 (156.75 MHz), not the published 162 MHz row"},
           {76, "1856x1392@120 RB: the table's row has a 75-line back porch (total 1474), edid-decode's 74"},
           {78, "1920x1440@120 RB: the table's row has 3/4/78 (total 1525), edid-decode's 2/3/78"}});
}

TEST_F(ModeSweep, CeaModesDecodeToEdidDecodesGeometry) {
    Sweep(DISP_SRC_CEA, "--list-vics", "VIC ", "--vic",
          {{0x0C, "1440x576p50: the table's row has a positive vertical sync, edid-decode's negative"},
           {0x0D, "1440x576p50 (16:9): the table's row has a positive vertical sync, edid-decode's negative"}});
}

}  // namespace

namespace {

struct ModeKey {
    unsigned w, h, hz;
    // The ordering is what `std::set` needs. It also makes modes with equal size and rate collapse
    // into one key, whichever source they came from.
    bool operator<(const ModeKey& o) const { return std::tie(w, h, hz) < std::tie(o.w, o.h, o.hz); }
};

// Refresh rates agree within the rounding of each side (72.81 Hz is the
// table's 72 and edid-decode's 73).
bool Holds(const std::set<ModeKey>& s, const ModeKey& k) {
    for (int d = -1; d <= 1; ++d)
        if (s.count({k.w, k.h, unsigned(int(k.hz) + d)})) return true;
    return false;
}

std::set<ModeKey> EdidDecodeModes(const std::vector<unsigned char>& edid) {
    const std::string file = edidref::WriteTemp(edid);
    const std::string out = edidref::Shell("edid-decode " + file);
    // The temporary file is removed as soon as the tool has run, before the parsing, so no later
    // path can leave it behind.
    unlink(file.c_str());
    std::set<ModeKey> keys;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // A timing line carries both a rate and a pixel clock; other lines that mention only one
        // of them are passed over.
        if (line.find(" Hz") == std::string::npos || line.find(" MHz") == std::string::npos) continue;
        Ref r;
        if (!edidref::ParseSummary(line, &r)) continue;
        const std::size_t hz = line.find(" Hz");
        const double rate = std::atof(line.c_str() + line.rfind(' ', hz - 1) + 1);
        // The rate is rounded to the nearest integer, so 59.94 becomes 60. `Holds` absorbs what is
        // left of the difference to the table's own rounding.
        keys.insert({r.w, r.h, unsigned(std::lround(rate))});
    }
    return keys;
}

class MonitorModes : public MgrFixture {};

TEST_F(MonitorModes, ListsHoldTheModesEdidDecodeLists) {
    if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    const std::vector<unsigned char> edids[2] = {tb::AnalogMonitorEdid(), tb::DviCeaMonitorEdid()};
    dev_.Plug(0, edids[0]);
    dev_.Plug(1, edids[1]);
    ASSERT_TRUE(Init());
    for (MUINT32 out = 0; out < 2; ++out) {
        SCOPED_TRACE(out);
        std::set<ModeKey> listed;
        for (MUINT32 n = 0; n < LL_ModeListCount(Ctx()); ++n) {
            const DispModeListEntry* e = LL_GetModeEntry(Ctx(), n);
            // Free slots have no mode to look up, and bit `out` of the mask tells whether the mode
            // belongs to the monitor on this output.
            if (e->uiModeId == DISP_FREE_MODE || !(e->uiOutputMask & (1u << out))) continue;
            // The tables give interlaced modes their frame rate, edid-decode the field rate.
            DispModeTiming t;
            ASSERT_TRUE(LL_GetModeTiming(Ctx(), e->uiModeId, &t, nullptr));
            // An interlaced mode with 30 frames per second is entered as 60, the field rate, so
            // that both sets count alike.
            listed.insert({e->uiHActive, e->uiVActive, e->uiRefresh * ((t.uiFlags & DISP_FLAG_INTERLACED) ? 2 : 1)});
        }
        std::set<ModeKey> want = EdidDecodeModes(edids[out]);
        // Named: VIC 97 (3840x2160 at 60 Hz) lies beyond the table's CEA-861 rows.
        if (out == 1) {
            // The erase doubles as a check: it must remove exactly one key, so the exception
            // cannot outlive the mode it was made for.
            EXPECT_EQ(want.erase({3840, 2160, 60}), 1u);
        }
        // Both directions are collected in full and compared with an empty text, so a single
        // failure names every missing or surplus mode.
        std::ostringstream missing, extra;
        for (const ModeKey& k : want)
            if (!Holds(listed, k)) missing << k.w << "x" << k.h << "@" << k.hz << " ";
        for (const ModeKey& k : listed)
            if (!Holds(want, k)) extra << k.w << "x" << k.h << "@" << k.hz << " ";
        EXPECT_EQ(missing.str(), "");
        EXPECT_EQ(extra.str(), "");
        // Two empty sets would agree with each other; this asks for at least five modes per
        // monitor.
        EXPECT_GE(listed.size(), 5u);
    }
}

}  // namespace
