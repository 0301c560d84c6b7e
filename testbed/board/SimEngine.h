// The simulated board's command engine. It walks the command streams the
// driver hands it (from the stream start register up to the write pointer,
// following jumps and segment calls), writes the DMA-tag counters as the
// streams tell it, blocks on wait packets until their tag is reached, and
// raises the vertical-sync and engine interrupts in their registers (write
// one to clear). Time comes from tb::SimClock: the engine runs a slice of
// its stream each simulated microsecond while it has work, and every read of
// the board's status register costs the reader one microsecond, so that a
// driver spinning on a tag lets the engine catch up. It can be told to
// stall, so that a test sees the driver's bounded waits give up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testbed/board/SimBoard.h"

namespace tb {

struct Sim3dRun;
struct Sim3dPixelRun;

class SimEngine {
public:
    // Reaches `bytes` bytes at a GPU address; null outside every mapping.
    using Translate = std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>;
    using InterruptHandler = std::function<void()>;

    // VSync sources of the raised/acknowledge/enable registers, by monitor.
    static constexpr std::uint32_t kVSyncBits[4] = {0x1, 0x2, 0x100, 0x200};
    // Second-group source raised each time the engine writes a tag counter.
    static constexpr std::uint32_t kEngineTagSource = 0x1;

    // GPU addresses 0 up to the board's memory size reach its memory.
    explicit SimEngine(SimBoard& board);
    SimEngine(RegisterFile& regs, Translate translate);
    ~SimEngine();
    SimEngine(const SimEngine&) = delete;
    SimEngine& operator=(const SimEngine&) = delete;

    // Further GPU ranges (system memory behind the aperture, for instance).
    void Map(std::uint32_t gpu, std::uint32_t bytes, std::uint8_t* cpu);

    // A stalled engine reads nothing; releasing it lets it go on.
    void Stall(bool on);
    bool Stalled() const;
    // The engine met an address it cannot reach or calls nested too deep.
    bool Faulted() const;
    // No words between the read and the write pointer and no call open.
    bool Idle() const;
    // Runs until idle, blocked or stalled, at most `maxWords` words, without
    // advancing the clock.
    void RunNow(std::uint32_t maxWords = 1u << 20);

    // Vertical syncs every `periodUs` on the monitors of `monitorMask`
    // (bits 0..3); 0 stops them. Off until set.
    void SetVSync(std::uint32_t periodUs, std::uint32_t monitorMask = 0xF);
    // Called whenever an enabled source is raised.
    void OnInterrupt(InterruptHandler handler);

    // The pixel unit (off until turned on): quad draws of the colour
    // program are run and their pixels written to memory; a draw it cannot
    // run stops the engine (Faulted) with the reason in PixelUnitError.
    // With `stepOver` such a draw is unrun instead (counted and told, see
    // OnUnrun) and the engine goes on: a board serving an X server or an
    // application draws the quads it can and must not stop at the others.
    void EnablePixelUnit(bool on, bool stepOver = false);
    const std::string& PixelUnitError() const;
    // The pixel unit's layout of tiled surfaces whose elements are not 32
    // bits, given by the rig (its surfaces' descriptors); it takes precedence
    // over the board model's for them, ~0 leaving an element to the model.
    void SetPixelLayout(
        std::function<std::uint64_t(std::uint32_t address, std::uint32_t word1, std::uint32_t x, std::uint32_t y)>
            layout);

    // Draws this board cannot carry out (a 3D draw packet its 3D path does
    // not carry out yet; a program quad with the pixel unit off, or one it
    // cannot run when it steps over such quads) write nothing: each is
    // counted (unrun; undrawn3d for the draw packets), and
    // the first of each kind is told here with its reason, so that a test or
    // a stand-in process reports it instead of showing an untouched target.
    // Reported on standard error when no one is told.
    using Report = std::function<void(const std::string& reason)>;
    void OnUnrun(Report report);
    // A strict engine stops at an undrawn draw packet instead (Faulted). Off
    // by default, since most of the suite draws through paths the board does
    // not carry out yet; the last undrawn packet's reason is kept.
    void SetStrict3d(bool on);
    const std::string& Undrawn3dReason() const;
    // The reason of the last work counted in Stats::unrun, told or not.
    const std::string& UnrunReason() const;
    // The model of the shader unit the 3D path runs the passes'
    // sub-programs on (Sim3dPath.h); none by default, which leaves every
    // pass with a sub-program undrawn.
    void SetShaderUnit(std::function<bool(Sim3dRun& run)> unit);
    // The model of the shader unit's pixel stage the pixel passes run on;
    // none by default, which leaves every pixel pass undrawn.
    void SetPixelShaderUnit(std::function<bool(Sim3dPixelRun& run)> unit);
    // Vertices the 3D path's vertex passes wrote into the vertex store, and
    // fragments its pixel passes shaded.
    std::uint64_t VerticesRun3d() const;
    std::uint64_t FragmentsRun3d() const;

    // Words the engine can read per simulated microsecond.
    void SetWordsPerUs(std::uint32_t words);

    // Told before every run of words (bAfter false) and after it, with the
    // board addresses of the surfaces the run drew into (all ones: any); the
    // board's CPU window keeps its host-descriptor views current by it.
    using RunWatch = std::function<void(bool bAfter, const std::vector<std::uint32_t>& written)>;
    void WatchRuns(RunWatch watch);

    struct Stats {
        std::uint64_t tagWrites = 0;  // counter writes of tag packets
        std::uint64_t waits = 0;      // wait packets met
        std::uint64_t calls = 0;      // segments called
        std::uint64_t jumps = 0;
        std::uint64_t vsyncs = 0;
        std::uint64_t undrawn = 0;     // 2D operations on surfaces the model does not lay out
        std::uint64_t pixelDraws = 0;  // quads the pixel unit drew
        std::uint64_t draws3d = 0;     // draw packets met
        std::uint64_t undrawn3d = 0;   // draw packets the 3D path could not carry out
        std::uint64_t unrun = 0;       // draws this board cannot carry out (each one reported)
        std::uint64_t counterStores = 0;  // occlusion counts written to memory
    };
    const Stats& GetStats() const;

    struct State;  // shared with the register hooks and clock timers

private:
    std::shared_ptr<State> s_;
};

}  // namespace tb
