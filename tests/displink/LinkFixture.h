// The display library on a simulated board with the devices behind its
// links: a DisplayPort transmitter and sink on head 3 (its DDC through the
// transmitter's bridge), a TV encoder on head 2, a serial-digital
// serializer, and the library's reports collected as they are made.
#pragma once

#include <string>
#include <vector>

#include "displib/BoardFixture.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "testbed/board/SimDisplayPort.h"
#include "testbed/board/SimLinkDevices.h"

struct Report {
    std::string where, what;
    MUINT32 a, b;
};

// Collects the library's diagnostics of a glue record.
class ReportLog {
public:
    void Attach(LLOSGlue& glue) {
        glue.pfnReport = [](void* user, const char* w, const char* m, MUINT32 a, MUINT32 b) {
            static_cast<ReportLog*>(user)->reports.push_back({w, m, a, b});
        };
        glue.pvReportUser = this;
    }
    unsigned Count(const std::string& what) const {
        unsigned n = 0;
        for (const Report& r : reports) n += r.what == what;
        return n;
    }
    const Report* Find(const std::string& what) const {
        for (const Report& r : reports)
            if (r.what == what) return &r;
        return nullptr;
    }
    std::vector<Report> reports;
};

// A TV encoder of a variant on head 2 (code 19, connector flags 8), a
// forced television display when property 16 is set.
inline void AddTvEncoder(tb::SimDisplayBoard& dev, tb::SimTvEncoder& enc) {
    dev.bios.Connector(2, 19, 0, 0, 8);
    dev.bios.AddDevice({.type = 4, .id = 19, .lowNibble = 3, .value = 0xEC, .byte6 = 1});
    dev.internal.Attach(&enc);
}

// A serial-digital link (bus kind 29, serializer index 1) on line 9.
inline void AddSerializer(tb::SimDisplayBoard& dev, tb::SimSdiSerializer& sdi) {
    dev.bios.AddDevice({.type = 33, .id = 40, .lowNibble = 1, .value = 0xE8, .byte6 = 1});
    dev.internal.Attach(&sdi);
}

// Head 0 as a dual-link DVI output on two variant-4 transmitters (codes 17
// and 22, up to 330 MHz); the first owns the head's DDC bus, on which the
// monitor answers.
struct DualLinkDvi {
    explicit DualLinkDvi(tb::SimDisplayBoard& dev) {
        dev.bios.GpioB(0, 0).GpioB(1, 0);
        dev.bios.Connector(0, 0, 17, 22, 0);
        dev.bios.AddDevice({.type = 8, .id = 17, .highNibble = 1, .value = 0x76, .byte6 = 1, .w1 = {33000u << 16}});
        dev.bios.AddDevice({.type = 8, .id = 22, .highNibble = 1, .value = 0x78, .byte6 = 1, .w1 = {33000u << 16}});
        for (tb::SimI2cRegisters* t :
             {static_cast<tb::SimI2cRegisters*>(&first), static_cast<tb::SimI2cRegisters*>(&second)}) {
            t->regs[27] = 176;
            t->regs[28] = 0x30;
            dev.internal.Attach(t);
        }
        ddc.Attach(&monitor);
    }
    void Plug(const std::vector<std::uint8_t>& edid) { std::copy(edid.begin(), edid.end(), monitor.regs.begin()); }
    // The mode bytes a transmitter holds: pixel clock / 10 kHz, refresh, totals.
    static unsigned Word(const tb::SimI2cRegisters& t, unsigned i) { return t.regs[2 * i] | t.regs[2 * i + 1] << 8; }

    tb::SimI2cBus ddc;
    tb::SimI2cRegisters monitor{0xA0, 256};
    tb::SimI2cBusOwner first{0x76, &ddc};
    tb::SimI2cRegisters second{0x78};
};

class LinkFixture : public BoardFixture {
protected:
    LinkFixture() {
        dev_.AttachDisplayPort(tx_);
        log_.Attach(glue_);
    }
    DispLinkRecord* Dp() { return LL_GetOutputDpLink(&ctx_, 3); }

    tb::SimDpTransmitter tx_{0x90, 0x92, 0x94};
    ReportLog log_;
};
