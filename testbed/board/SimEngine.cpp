/*
 * Register hooks turn writes to the stream registers into a one-microsecond clock timer, and each
 * tick runs a slice of commands from the main stream or from the innermost open call. Decode hands
 * a packet to Packet, which knows the fixed headers, or to Lanes, which applies counted register
 * writes in order and passes them to the 2D, 3D and pixel units. Hooks and timers share one State
 * through weak pointers, so they do nothing once the engine is gone. A blocked wait leaves the
 * read position where it is and the same packet is decoded again on the next slice. A fault stays
 * set for the life of the engine.
 */
#include "testbed/board/SimEngine.h"

#include <cstdio>
#include <cstring>

#include "testbed/board/Sim2dEngine.h"
#include "testbed/board/Sim3dPath.h"
#include "testbed/board/SimPixelUnit.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

namespace {

// Registers the engine answers.
constexpr std::uint32_t kStreamStart = 0x400;
constexpr std::uint32_t kStreamWrite = 0x404;
constexpr std::uint32_t kKick = 0x314;
constexpr std::uint32_t kStatus = 0x8F0;
constexpr std::uint32_t kSecondCounter = 0x106C;
constexpr std::uint32_t kIrqRaised = 0x8E0;
constexpr std::uint32_t kIrqAck = 0x8E4;
constexpr std::uint32_t kIrqEnable = 0x8E8;
constexpr std::uint32_t kIrqSummary = 0x8F4;
constexpr std::uint32_t kIrq2Ack = 0x8F8;
constexpr std::uint32_t kIrq2Enable = 0x8FC;
constexpr std::uint32_t kBusyBits = 3u << 16;
constexpr std::uint32_t kMemConfig = 0xF04;

// Packet headers.
constexpr std::uint32_t kTag = 0x4545421A, kTagSeparate = 0x4545401C, kJump = 0x453E421A;
constexpr std::uint32_t kDrainTarget = 0x4545451B, kDrainTag = 0x4545E3E6, kDrainTag2 = 0x45E3E6E6;
constexpr std::uint32_t kWait = 0x45454543, kCall = 0x45452D2C, kCallNested = 0x04000001, kCallTail = 0xE6E6E6E6;

// Packets the engine only steps over, with their lengths in words.
struct Skip {
    std::uint32_t header, words;
};
// A header found neither here nor in Packet's switch advances by a single word. A 0x453CE6E6 at
// address p is followed by the packet at p + 16.
constexpr Skip kSkips[] = {{0x45454524, 2}, {0x453CE6E6, 4}, {0x44444444, 10}, {0x45452F2E, 3}, {kCallTail, 9}};

// A finished frame is popped only once it is innermost again, so a call in the last words of a
// segment still uses up a level. With eight frames open, a further call faults.
constexpr std::size_t kMaxCallDepth = 8;

// Occlusion counter commands, written to the command register 0xE6 with the
// counter slot in bits 8-11: 0x64000004 stores the counter as 64 bits at
// the address in register 0x1E; 0x64000001 selects the slot the samples
// that follow count in. The board keeps one counter that never resets, so
// the selection changes nothing it draws; a query takes the difference of
// two stores.
constexpr std::uint32_t kCounterCommand = 0x64;                 // bits 24-31
constexpr std::uint32_t kCounterStore = 4, kCounterSelect = 1;  // bits 0-7
constexpr std::uint8_t kCounterAddress = 0x1E;

}  // namespace

struct SimEngine::State {
    struct Mapping {
        std::uint32_t gpu, bytes;
        // Borrowed: the engine keeps the bare pointer and does not free it, so the memory must
        // stay in place while the mapping is in use.
        std::uint8_t* cpu;
    };
    // Positions are byte addresses and end is exclusive: the frame is finished once pos reaches
    // it.
    struct Frame {
        std::uint32_t pos, end;
        bool lengthWords;     // packets carry a length word in front
        std::uint32_t begin;  // where the buffer starts
    };
    // What decoding one packet decided. Packet and Lanes set words, Decode derives next from it,
    // and RunWords does the moving, so a blocked or faulted step has no effect on the read
    // position.
    struct Step {
        std::uint32_t next = 0;
        std::uint32_t words = 1;
        bool blocked = false;
        bool jump = false;
        std::uint32_t jumpTo = 0;
        bool call = false;
        Frame callee{};
    };

    // Held by reference, as the register hooks hold it, so the register file has to outlive the
    // engine.
    RegisterFile& regs;
    Translate translate;
    std::vector<Mapping> maps;
    bool alive = true, stalled = false, faulted = false;
    // Byte addresses with the two low bits cleared. Read and write are compared for equality, so
    // the last packet submitted has to end exactly on the write pointer.
    std::uint32_t read = 0, write = 0, drainTarget = 0;
    std::vector<Frame> frames;
    std::uint32_t wordsPerUs = 4096;
    bool tickArmed = false;
    std::uint64_t tickDeadline = 0, tickId = 0;
    std::uint32_t vsyncPeriod = 0, vsyncMask = 0;
    std::uint64_t vsyncId = 0;
    // Second-group sources live here, not in a register, and are seen through kIrqSummary. The
    // vertical-sync sources live in register kIrqRaised instead.
    std::uint32_t raised2 = 0;
    InterruptHandler irq;
    Stats stats;
    // Nonzero while a tick or the interrupt handler is running. A status read made then must not
    // advance the clock, or it would start timers from inside a timer.
    int inCallback = 0;
    // The registers of the render core's counted packets.
    render::RegisterState state;
    bool pixelOn = false, pixelStepOver = false;
    std::string unrunReason;  // the last work not carried out
    SimPixelUnit pixel;
    Sim3dPath path3d;
    bool strict3d = false;
    SimEngine::RunWatch watch;
    SimEngine::Report report;
    bool toldDraw = false, toldQuad = false, toldCounter = false, toldPixel = false;
    // Board addresses of the surfaces drawn into during a run (all ones: any).
    std::vector<std::uint32_t> written;

    State(RegisterFile& r, Translate t) : regs(r), translate(std::move(t)) {}

    // The first mapping that holds the whole range wins, and translate is the fallback, also for a
    // range that straddles two mappings. Subtracting instead of adding avoids wraparound near the
    // top of the address space. In a mapping of 0x100 bytes at 0x1000, 8 bytes at 0x10F8 fit
    // exactly, while 8 bytes at 0x10FC leave only 4 and are refused.
    std::uint8_t* At(std::uint32_t gpu, std::uint32_t bytes) {
        for (const Mapping& m : maps)
            if (gpu >= m.gpu && gpu - m.gpu <= m.bytes && m.bytes - (gpu - m.gpu) >= bytes)
                return m.cpu + (gpu - m.gpu);
        return translate ? translate(gpu, bytes) : nullptr;
    }
    // A failed read returns 0, which is also a valid word, so a caller has to look at faulted
    // before acting on the value.
    std::uint32_t Word(std::uint32_t gpu) {
        std::uint8_t* p = At(gpu & ~3u, 4);
        if (p == nullptr) {
            faulted = true;
            return 0;
        }
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void Store(std::uint32_t gpu, std::uint32_t v) {
        std::uint8_t* p = At(gpu & ~3u, 4);
        if (p == nullptr) {
            faulted = true;
            return;
        }
        std::memcpy(p, &v, 4);
    }

    // A blocked, stalled or faulted engine with words left is not idle, so the status register
    // keeps showing it busy.
    bool Idle() const { return frames.empty() && read == write; }

    void Raise() {
        if (irq) {
            ++inCallback;
            irq();
            --inCallback;
        }
    }

    // A draw this board cannot carry out: counted, the first of its kind told.
    void Unrun(bool* told, const std::string& reason) {
        ++stats.unrun;
        unrunReason = reason;
        if (*told) return;
        *told = true;
        if (report)
            report(reason);
        else
            std::fprintf(stderr, "simulated board: %s\n", reason.c_str());
    }

    // The value is in memory before the handler runs, so a handler reading the counter sees the
    // new tag. The source bit is recorded even when disabled and stays until acknowledged through
    // kIrq2Ack; the enable register decides only whether the handler is called.
    void WriteTag(std::uint32_t addr, std::uint32_t value) {
        Store(addr, value);
        ++stats.tagWrites;
        raised2 |= kEngineTagSource;
        if (regs.Peek(kIrq2Enable) & kEngineTagSource) Raise();
    }

    // An occlusion counter command; one the board does not model is
    // reported and leaves memory as it was.
    void Counter(std::uint32_t command) {
        char b[160];
        const std::uint32_t op = command & 0xFF;
        // Bits 12-23 have to be zero, while the slot in bits 8-11 is ignored because there is a
        // single counter. So 0x64000304 is a plain store, and 0x64001004 is reported as not
        // carried out.
        const bool plain = (command & 0x00FFF000u) == 0;
        if (plain && op == kCounterSelect) return;
        if (!plain || op != kCounterStore) {
            std::snprintf(b, sizeof b,
                          "occlusion counter command 0x%08X not carried out: the board models stores (4) "
                          "and slot selections (1) only",
                          command);
            Unrun(&toldCounter, b);
            return;
        }
        if (!state.Written(kCounterAddress)) {
            Unrun(&toldCounter, "occlusion counter store not carried out: register 0x1E names no address");
            return;
        }
        std::uint8_t* p = At(state.Reg(kCounterAddress) & ~7u, 8);
        if (p == nullptr) {
            faulted = true;
            return;
        }
        // The running total is stored as it stands, without a reset, so the difference of two
        // stores is the number of samples passed between them.
        const std::uint64_t v = path3d.SamplesPassed();
        std::memcpy(p, &v, 8);
        ++stats.counterStores;
    }

    // One packet whose header is at p.
    Step Packet(std::uint32_t p) {
        Step s;
        const std::uint32_t h = Word(p);
        auto w = [&](std::uint32_t i) { return Word(p + 4 * i); };
        switch (h) {
        case kTag:
        case kTagSeparate:
            WriteTag(w(1) & ~3u, w(2));
            s.words = 3;
            break;
        case kJump:
            WriteTag(w(1) & ~3u, w(2));
            s.jump = true;
            s.jumpTo = w(3) & ~3u;
            s.words = 4;
            break;
        case kDrainTarget:
            // Kept in State because the value to write arrives in a later packet, and because
            // waits without a counter register fall back to this address.
            drainTarget = w(1) & ~3u;
            s.words = 2;
            break;
        case kDrainTag:
            WriteTag(drainTarget, w(2));
            s.words = 3;
            break;
        case kDrainTag2:
            WriteTag(drainTarget, w(3));
            s.words = 4;
            break;
        case kWait: {
            std::uint32_t counter = regs.Peek(kSecondCounter) & ~3u;
            if (counter == 0) counter = drainTarget;
            // The low four bits take no part in the comparison: a counter of 0x4F satisfies a wait
            // for 0x40.
            const std::uint32_t value = Word(counter) & ~15u;
            // The signed difference keeps the order right when the counter wraps. A counter of
            // 0x10 against a target of 0xFFFFFFF0 gives +0x20 and passes; 0x30 against 0x40 gives
            // -0x10 and blocks.
            if (static_cast<std::int32_t>(value - (w(1) & ~15u)) < 0) {
                s.blocked = true;
                return s;
            }
            ++stats.waits;
            s.words = 2;
            break;
        }
        case kCall:
        case kCallNested:
            s.call = true;
            // Bit 1 of the end word tells that the segment's packets carry length words, and it is
            // masked out of the address: 0x2002 means an end at 0x2000 with length words. A
            // kCallNested segment is read without them whatever that bit says.
            s.callee = Frame{w(1) & ~3u, w(2) & ~3u, h == kCall && (w(2) & 2) != 0, w(1) & ~3u};
            s.words = 3;
            break;
        default:
            for (const Skip& k : kSkips)
                if (k.header == h) s.words = k.words;
            break;
        }
        return s;
    }

    // A counted packet of register lanes: waits block before anything is
    // applied; tag words, stores and 2D operations act as they are written.
    Step Lanes(std::uint32_t p) {
        Step s;
        const std::uint32_t count = Word(p);
        // Tested before the vector is sized, so that a garbage length word cannot ask for
        // gigabytes.
        if (count > (1u << 20)) {
            faulted = true;  // no command buffer is that long
            return s;
        }
        // Two words of the packet lie outside its count, which is why an undecoded packet is
        // stepped over by count + 2 as well.
        std::vector<std::uint32_t> words(std::size_t(count) + 2);
        for (std::uint32_t i = 0; i < words.size() && !faulted; ++i) words[i] = Word(p + 4 * i);
        render::Packet k;
        if (faulted) return s;
        if (!render::DecodePacket(words.data(), words.size(), true, &k)) {
            // Not register lanes: stepped over by its count, as padding is.
            s.words = count + 2;
            return s;
        }
        // A draw packet works on the register state left by the packets before it, and returns
        // without reaching the lane loops below.
        if (k.drawHeader != 0) {
            ++stats.draws3d;
            const auto memory = [this](std::uint32_t gpu, std::uint32_t n) { return At(gpu, n); };
            switch (path3d.Draw(state, k.drawHeader, k.drawData, p, memory, regs.Peek(kMemConfig))) {
            case Sim3dPath::Result::Undrawn:
                ++stats.undrawn3d;
                Unrun(&toldDraw, "3D work not carried out: " + path3d.Reason());
                // Returning with the fault set keeps the read position on this draw packet.
                // Without strict3d the draw is counted and stepped over like a finished one.
                if (strict3d) {
                    faulted = true;
                    return s;
                }
                break;
            case Sim3dPath::Result::Drawn: written.push_back(~0u); break;
            case Sim3dPath::Result::Data:  // read by address by the draws after it
                path3d.DataBlock(p, p + 4 * k.words);
                break;
            }
            s.words = k.words;
            return s;
        }
        // Settled over the whole packet first, so a kRegTagValue lane is written as a tag even
        // when the command value 3 comes after it. Without that command the lane only updates the
        // register state.
        bool tagPacket = false;
        // A blocked packet is decoded again from its start, so a lane applied before the wait was
        // found would take effect twice. It also means that a wait compares against the
        // drainTarget of earlier packets, not one set by a 0x1B lane of this packet.
        for (const render::LaneWrite& w : k.writes) {
            tagPacket |= w.reg == render::kRegCommand && w.value == 3;
            if (w.reg == 0x43) {
                // A command buffer waits on the counter its own tag words advance.
                std::uint32_t counter = drainTarget;
                // The register is the fallback here, the reverse of the order a kWait packet uses.
                if (counter == 0) counter = regs.Peek(kSecondCounter) & ~3u;
                if (static_cast<std::int32_t>((Word(counter) & ~15u) - (w.value & ~15u)) < 0) {
                    s.blocked = true;
                    return s;
                }
                ++stats.waits;
            }
        }
        for (const render::LaneWrite& w : k.writes) {
            // The write goes into the state first, so the units below see it. Lanes act in packet
            // order: a 0x42 lane writes its tag to whatever address register 0x1A holds at that
            // moment, so the address has to come before it.
            state.Apply(w.reg, w.value);
            path3d.Observe(w.reg, w.value);
            if (!pixelOn && w.reg == 0x5E) Unrun(&toldQuad, "a program quad left undrawn: the pixel unit is off");
            if (pixelOn) {
                switch (pixel.Observe(state, w.reg, w.value, regs.Peek(kMemConfig),
                                      [this](std::uint32_t gpu, std::uint32_t n) { return At(gpu, n); })) {
                case SimPixelUnit::Result::None: break;
                case SimPixelUnit::Result::Drawn:
                    ++stats.pixelDraws;
                    written.push_back(~0u);
                    break;
                case SimPixelUnit::Result::Fault:
                    if (pixelStepOver) {
                        Unrun(&toldPixel, "a program quad left undrawn: " + pixel.Error());
                        break;
                    }
                    faulted = true;
                    return s;
                }
            }
            switch (w.reg) {
            case render::kRegCommand:
                if ((w.value >> 24) == kCounterCommand) Counter(w.value);
                break;
            case 0x1B: drainTarget = w.value & ~3u; break;
            case 0x42: WriteTag(state.Reg(0x1A) & ~3u, w.value); break;
            case 0x40: WriteTag(state.Reg(0x1C) & ~3u, w.value); break;
            case render::kRegTagValue:
                if (tagPacket) WriteTag(drainTarget, w.value);
                break;
            case 0xFC:
                // Recorded before the operation runs, so the address is listed whatever the
                // result.
                written.push_back(state.Reg(0xB0) & ~3u);
                switch (Sim2dEngine::Run(state, w.value, regs.Peek(kMemConfig),
                                         [this](std::uint32_t gpu, std::uint32_t n) { return At(gpu, n); })) {
                case Sim2dEngine::Result::Drawn: break;
                case Sim2dEngine::Result::Undrawn: ++stats.undrawn; break;
                case Sim2dEngine::Result::Fault: faulted = true; break;
                }
                break;
            default: break;
            }
            // A fault ends the packet midway. The lanes before it stay applied, and RunWords
            // leaves the read position at the start of the packet.
            if (faulted) return s;
        }
        s.words = k.words;
        return s;
    }

    // Length words are recognised only in segments called with them; there, a first word that is
    // no count is still taken as a fixed header. Three words at 0x1000 give a next of 0x100C.
    Step Decode(std::uint32_t p, bool lengthWords) {
        const std::uint32_t w0 = Word(p);
        if (lengthWords && render::IsCountWord(w0)) {
            Step s = Lanes(p);
            s.next = p + 4 * s.words;
            return s;
        }
        Step s = Packet(p);
        s.next = p + 4 * s.words;
        return s;
    }

    // Runs at most `budget` words; stops when idle, blocked or stalled.
    void Run(std::uint32_t budget) {
        // Decided once, before the run, so that a call before the run gets its matching call after
        // it even if the run ends idle or faulted.
        const bool work = watch && !Idle() && !stalled && !faulted;
        if (work) watch(false, written);
        RunWords(budget);
        if (work) {
            watch(true, written);
            // The list is emptied right after the watcher returns, so a watcher that needs the
            // addresses later must copy them.
            written.clear();
        }
    }

    void RunWords(std::uint32_t budget) {
        while (budget > 0 && !stalled && !faulted) {
            const bool inCall = !frames.empty();
            // Returning from a segment costs no budget. The loop goes round again because the
            // caller may be at its own end too.
            if (inCall && frames.back().pos >= frames.back().end) {
                frames.pop_back();
                // The 3D path has to know which buffer is being read again. The pair 0, 0 stands
                // for the main stream, as it does at a stream start.
                if (frames.empty())
                    path3d.BeginBuffer(0, 0);
                else
                    path3d.BeginBuffer(frames.back().begin, frames.back().end);
                continue;
            }
            if (!inCall && read == write) break;
            const std::uint32_t at = inCall ? frames.back().pos : read;
            Step s = Decode(at, inCall && frames.back().lengthWords);
            // Leaving before the position moves is what makes a wait retry: the next run decodes
            // this same packet.
            if (s.blocked || faulted) break;
            if (inCall)
                frames.back().pos = s.next;
            else
                read = s.next;
            // A jump moves only the main stream. Inside a segment its tag is still written, and
            // reading goes on after the packet.
            if (s.jump && !inCall) {
                read = s.jumpTo;
                ++stats.jumps;
            }
            // The caller's position has already moved past the call packet, so popping the callee
            // resumes at the right place.
            if (s.call) {
                if (frames.size() >= kMaxCallDepth) {
                    faulted = true;
                    break;
                }
                frames.push_back(s.callee);
                path3d.BeginBuffer(s.callee.begin, s.callee.end);
                ++stats.calls;
            }
            // A packet is run whole even if it exceeds what is left, and the subtraction stops at
            // zero because the unsigned budget would otherwise wrap. With 5 words left, a 9-word
            // packet still runs and then ends the loop.
            budget -= s.words < budget ? s.words : budget;
        }
    }
};

namespace {

void ArmTick(const std::shared_ptr<SimEngine::State>& s);

void Tick(const std::weak_ptr<SimEngine::State>& weak) {
    auto s = weak.lock();
    if (!s || !s->alive) return;
    // Cleared before the run, so a stream write made by the interrupt handler can arm the next
    // tick. The ArmTick below then finds that timer and adds no second one.
    s->tickArmed = false;
    ++s->inCallback;
    s->Run(s->wordsPerUs);
    --s->inCallback;
    // A blocked engine is not idle, so it is armed again and polls its wait each microsecond.
    if (!s->Idle() && !s->stalled && !s->faulted) ArmTick(s);
}

// Keeps at most one live timer. At time 100 a deadline of 101 is live and nothing is armed; if the
// clock goes back to 0, 101 lies beyond the next microsecond and a new timer is set.
void ArmTick(const std::shared_ptr<SimEngine::State>& s) {
    SimClock& clock = SimClock::Instance();
    // A clock reset forgets our timer: a deadline that is not the next
    // microsecond is stale.
    if (s->tickArmed && s->tickDeadline >= clock.NowUs() && s->tickDeadline <= clock.NowUs() + 1) return;
    std::weak_ptr<SimEngine::State> weak = s;
    s->tickId = clock.At(1, [weak](std::uint64_t) { Tick(weak); });
    s->tickDeadline = clock.NowUs() + 1;
    s->tickArmed = true;
}

void VSync(const std::weak_ptr<SimEngine::State>& weak) {
    auto s = weak.lock();
    if (!s || !s->alive || s->vsyncPeriod == 0) return;
    std::uint32_t bits = 0;
    // Monitor bits become source bits: a mask of 0x5 picks monitors 0 and 2 and raises 0x1 | 0x100
    // = 0x101.
    for (std::uint32_t m = 0; m < 4; ++m)
        if (s->vsyncMask & (1u << m)) bits |= SimEngine::kVSyncBits[m];
    s->regs.Poke(kIrqRaised, s->regs.Peek(kIrqRaised) | bits);
    ++s->stats.vsyncs;
    // The next sync is armed before the handler is called, so a SetVSync made from the handler
    // finds the new timer's id and can cancel it.
    s->vsyncId = SimClock::Instance().At(s->vsyncPeriod, [weak](std::uint64_t) { VSync(weak); });
    if (s->regs.Peek(kIrqEnable) & bits) s->Raise();
}

}  // namespace

SimEngine::SimEngine(SimBoard& board)
    : SimEngine(board.Registers(), [&board](std::uint32_t gpu, std::uint32_t bytes) -> std::uint8_t* {
          // The board is captured by reference and asked for its memory at each access, so it has
          // to outlive the engine.
          auto& m = board.Memory();
          if (gpu > m.size() || m.size() - gpu < bytes) return nullptr;
          return m.data() + gpu;
      }) {}

SimEngine::SimEngine(RegisterFile& regs, Translate translate)
    : s_(std::make_shared<State>(regs, std::move(translate))) {
    std::weak_ptr<State> weak = s_;
    // The lock alone is not enough: a tick in progress holds the state, which can therefore
    // outlast the destructor. The hooks stay registered, and without a live engine they act as
    // plain registers.
    auto live = [weak]() {
        auto s = weak.lock();
        return s && s->alive ? s : nullptr;
    };
    regs.OnWrite(kStreamStart, [live](std::uint32_t, std::uint32_t, std::uint32_t v) {
        if (auto s = live()) {
            // Equal pointers leave the engine idle until a write pointer arrives, and any open
            // calls of the old stream are dropped.
            s->read = s->write = v & ~3u;
            s->frames.clear();
            s->path3d.BeginBuffer(0, 0);
        }
        return v;
    });
    regs.OnWrite(kStreamWrite, [live](std::uint32_t, std::uint32_t, std::uint32_t v) {
        if (auto s = live()) {
            s->write = v & ~3u;
            // A stalled engine still takes the new pointer but sets no timer; Stall(false) arms it
            // later.
            if (!s->stalled) ArmTick(s);
        }
        return v;
    });
    regs.OnWrite(kKick, [live](std::uint32_t, std::uint32_t, std::uint32_t v) {
        if (auto s = live(); s && !s->Idle() && !s->stalled) ArmTick(s);
        return v;
    });
    regs.OnRead(kStatus, [live](std::uint32_t, std::uint32_t stored) {
        auto s = live();
        if (!s) return stored;
        // A status read takes the reader a microsecond, in which the engine runs on.
        if (s->inCallback == 0) SimClock::Instance().AdvanceUs(1);
        // Idle is asked after the clock has moved, so the reader sees the result of the
        // microsecond it has just spent. Bits other than 16 and 17 keep their stored values.
        return (stored & ~kBusyBits) | (s->Idle() ? 0u : kBusyBits);
    });
    regs.OnWrite(kIrqAck, [live, &regs](std::uint32_t, std::uint32_t, std::uint32_t v) {
        if (!live()) return v;
        // Each set bit clears its source: with 0x101 raised, writing 0x1 leaves 0x100.
        regs.Poke(kIrqRaised, regs.Peek(kIrqRaised) & ~v);
        return 0u;
    });
    regs.OnRead(kIrqSummary, [live, &regs](std::uint32_t, std::uint32_t stored) {
        auto s = live();
        if (!s) return stored;
        // Bit 31 shows vertical syncs only when enabled, whereas the second-group bits appear
        // whether enabled or not.
        const bool vsync = (regs.Peek(kIrqRaised) & regs.Peek(kIrqEnable)) != 0;
        return (vsync ? 0x80000000u : 0u) | s->raised2;
    });
    regs.OnWrite(kIrq2Ack, [live](std::uint32_t, std::uint32_t, std::uint32_t v) {
        auto s = live();
        if (!s) return v;
        s->raised2 &= ~v;
        return 0u;
    });
}

SimEngine::~SimEngine() {
    s_->alive = false;
    SimClock& clock = SimClock::Instance();
    if (s_->tickArmed) clock.Cancel(s_->tickId);
    if (s_->vsyncPeriod != 0) clock.Cancel(s_->vsyncId);
}

void SimEngine::Map(std::uint32_t gpu, std::uint32_t bytes, std::uint8_t* cpu) {
    s_->maps.push_back({gpu, bytes, cpu});
}

// Stalling cancels no timer: a pending tick finds the flag, reads no words and does not arm itself
// again. That is why the release has to arm one when work is left.
void SimEngine::Stall(bool on) {
    s_->stalled = on;
    if (!on && !s_->Idle()) ArmTick(s_);
}

bool SimEngine::Stalled() const { return s_->stalled; }
bool SimEngine::Faulted() const { return s_->faulted; }
bool SimEngine::Idle() const { return s_->Idle(); }
void SimEngine::RunNow(std::uint32_t maxWords) { s_->Run(maxWords); }

void SimEngine::SetVSync(std::uint32_t periodUs, std::uint32_t monitorMask) {
    SimClock& clock = SimClock::Instance();
    // The old timer has to go first, or two chains of VSync would run side by side, each arming
    // itself again.
    if (s_->vsyncPeriod != 0) clock.Cancel(s_->vsyncId);
    s_->vsyncPeriod = periodUs;
    s_->vsyncMask = monitorMask;
    if (periodUs == 0) return;
    std::weak_ptr<State> weak = s_;
    s_->vsyncId = clock.At(periodUs, [weak](std::uint64_t) { VSync(weak); });
}

void SimEngine::OnInterrupt(InterruptHandler handler) { s_->irq = std::move(handler); }
void SimEngine::EnablePixelUnit(bool on, bool stepOver) {
    s_->pixelOn = on;
    s_->pixelStepOver = stepOver;
}
void SimEngine::OnUnrun(Report report) { s_->report = std::move(report); }
const std::string& SimEngine::PixelUnitError() const { return s_->pixel.Error(); }
void SimEngine::SetPixelLayout(
    std::function<std::uint64_t(std::uint32_t address, std::uint32_t word1, std::uint32_t x, std::uint32_t y)> layout) {
    s_->pixel.SetLayout(std::move(layout));
}
void SimEngine::SetStrict3d(bool on) { s_->strict3d = on; }
const std::string& SimEngine::Undrawn3dReason() const { return s_->path3d.Reason(); }
const std::string& SimEngine::UnrunReason() const { return s_->unrunReason; }
void SimEngine::SetShaderUnit(std::function<bool(Sim3dRun& run)> unit) { s_->path3d.SetShaderUnit(std::move(unit)); }
std::uint64_t SimEngine::VerticesRun3d() const { return s_->path3d.VerticesRun(); }
void SimEngine::SetPixelShaderUnit(std::function<bool(Sim3dPixelRun& run)> unit) {
    s_->path3d.SetPixelUnit(std::move(unit));
}
std::uint64_t SimEngine::FragmentsRun3d() const { return s_->path3d.FragmentsRun(); }
// Zero is raised to one, since a tick with no budget would arm itself forever without reading a
// word.
void SimEngine::SetWordsPerUs(std::uint32_t words) { s_->wordsPerUs = words != 0 ? words : 1; }
void SimEngine::WatchRuns(RunWatch watch) { s_->watch = std::move(watch); }
const SimEngine::Stats& SimEngine::GetStats() const { return s_->stats; }

}  // namespace tb
