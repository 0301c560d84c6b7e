// The primary family's board bring-up steps and video-memory controller:
// BIOS overrides of controller registers, the bring-up sequence, the memory
// test over the simulated memory, board facts from the BIOS data, the clock
// synthesisers the memory needs, the reset that keeps the configuration.
#include <algorithm>
#include <functional>

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispMemCtl.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "tests/displib/BoardFixture.h"

namespace {

// The tests change `dev_.bios`, then call `dev_.Flash()` and `Identify()` in that order, because
// edits to the BIOS data reach the library only through the flash and a fresh identification.
class Memory : public BoardFixture {
protected:
    tb::RegisterFile& Regs() { return board_.Registers(); }
    // Words of video memory as the board holds them.
    MUINT32 Word(MUINT32 off) {
        MUINT32 v;
        std::memcpy(&v, &board_.Memory()[off], 4);
        return v;
    }
    // A controller that has gone through its bring-up.
    void BringUpController() {
        LL_McSelect(&ctx_, 0);
        LL_ProgramClockSynth(&ctx_, 0, 0, 200000);
        LL_McBringUp(&ctx_);
    }
};

TEST_F(Memory, ControllerWritesTakeTheirBiosOverride) {
    dev_.bios.AddValue(0xF2C, 3, 0x1200, 0x0000FF00, 0);  // masked: bits 8-15 replaced
    dev_.bios.AddValue(0xF30, 1, 0xCAFE, 0, 0);           // no mask: the value replaces
    dev_.bios.AddValue(0x8000 + 0x12, 1, 0x123, 0, 0);    // indexed sub-register 0x12
    dev_.Flash();
    Identify();
    Regs().Poke(0xF2C, 0x11223344);
    // The masked entry merges with what the register holds now, not with the 0x55 passed in:
    // 0x11223344 without bits 8-15 is 0x11220044, and adding 0x1200 gives 0x11221244. Without the
    // Poke before it, the kept bits would prove nothing.
    LL_McWrite(&ctx_, 0xF2C, 0x55, 0);
    EXPECT_EQ(Regs().Peek(0xF2C), 0x11221244u);
    LL_McWrite(&ctx_, 0xF30, 0x55, 0);
    EXPECT_EQ(Regs().Peek(0xF30), 0xCAFEu);
    LL_McWrite(&ctx_, 0xF34, 0x55, 0);
    EXPECT_EQ(Regs().Peek(0xF34), 0x55u) << "no entry: the default";
    // A last argument of 1 writes an indexed sub-register, whose override is looked up under
    // 0x8000 plus the index. Sub-register 0x12 therefore takes 0x123 from the BIOS, while 0x13 has
    // no entry and keeps the 0x249 passed in.
    LL_McWrite(&ctx_, 0x12, 0x249, 1);
    LL_McWrite(&ctx_, 0x13, 0x249, 1);
    MUINT32 v = 0;
    LL_McReadIndexed(&ctx_, 0xF00, 0x12, &v);
    EXPECT_EQ(v, 0x123u);
    LL_McReadIndexed(&ctx_, 0xF00, 0x13, &v);
    EXPECT_EQ(v, 0x249u);
    MUINT32 o = 0;
    // Both calls return 0 for different reasons: 0xF38 has no entry, while 0xF30 has one but no
    // place was given for its value.
    EXPECT_EQ(LL_McGetOverride(&ctx_, 0xF38, &o), 0u);
    EXPECT_EQ(LL_McGetOverride(&ctx_, 0xF30, nullptr), 0u);
}

TEST_F(Memory, BringUpLeavesTheControllerSelectedAndItsModeSet) {
    dev_.Flash();
    Identify();
    LL_McBringUp(&ctx_);
    EXPECT_EQ(Regs().Peek(0xF14), 0xD00006u | 0x10000000u);
    EXPECT_EQ(Regs().Peek(0xF10), 0xC7200u);
    EXPECT_EQ(Regs().Peek(0xF0C), 0x200000u);
    EXPECT_EQ(Regs().Peek(0xF08), 0x4A00000u);
    EXPECT_EQ(Regs().Peek(0xF04), 0x0440803Eu);
    MUINT32 v = 0;
    LL_McReadIndexed(&ctx_, 0xF00, 0xFE, &v);
    EXPECT_EQ(v, 1u);
    LL_McReadIndexed(&ctx_, 0xF00, 0x26, &v);
    EXPECT_EQ(v, 0xDD22EE11u);
    EXPECT_EQ(Regs().Peek(0x0000) & (1u << 30), 0u) << "BIOS byte 70 bit 0 is set";
    // With bit 0 clear the drive strengths are written a second time.
    dev_.bios.Byte(70, 0);
    // The changed byte 70 counts only after another flash and identification; the bring-up then
    // runs again on the same board.
    dev_.Flash();
    Identify();
    LL_McBringUp(&ctx_);
    EXPECT_NE(Regs().Peek(0x0000) & (1u << 30), 0u);
}

TEST_F(Memory, TheMemoryTest) {
    dev_.Flash();
    Identify();
    // A controller that is not there: passed, without touching the memory.
    Regs().OnRead(DISP_MC_STATE, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; });
    // The fill marks untouched memory for the whole test. It shows here that an absent controller
    // causes no write at word 0, and further down that word 65535 is left out. Filling again later
    // would hide nothing but is not needed.
    std::fill(board_.Memory().begin(), board_.Memory().end(), 0xA5);
    EXPECT_EQ(LL_MemoryTest(&ctx_), 1u);
    EXPECT_EQ(Word(0), 0xA5A5A5A5u);
    // Not up yet: failed.
    Regs().OnRead(DISP_MC_STATE,
                  [this](std::uint32_t, std::uint32_t) { return dev_.pipe.MemoryReady() ? 0x10000u : 0u; });
    // The new read hook follows the simulated pipeline, which is not ready yet, so the state reads
    // 0 and the test fails. The same hook reports 0x10000 once the controller is up.
    EXPECT_EQ(LL_MemoryTest(&ctx_), 0u);
    // Up: both halves of the pattern are written and read back.
    BringUpController();
    EXPECT_EQ(LL_MemoryTest(&ctx_), 1u);
    // Word i of the first half holds i, and word i of the second half holds i shifted left by 16.
    // The second half starts at word 0x10000, so index 0x1234 there lies at byte 0x448D0 and reads
    // 0x12340000.
    EXPECT_EQ(Word(4 * 0x1234), 0x1234u);
    EXPECT_EQ(Word(4 * (0x10000 + 0x1234)), 0x12340000u);
    EXPECT_EQ(Word(4 * 0xFFFF), 0xA5A5A5A5u) << "word 65535 of each half is not written";
    // A bit that does not hold fails the test.
    dev_.pipe.stuckBitBringUps = 100;
    EXPECT_EQ(LL_MemoryTest(&ctx_), 0u);
    // A failed comparison is reported by the return value alone and leaves no status pending.
    EXPECT_EQ(Status(), 0u);
}

// A board whose frame-buffer reads start failing after a number of words,
// as a glue that answers an error would.
class FailingMemory : public tb::SimBoardOsServices {
public:
    FailingMemory(tb::SimBoard& b, std::function<void()> fail, MUINT32 after)
        : tb::SimBoardOsServices(b), fail_(std::move(fail)), after_(after) {}
    // The real read comes first, so the data handed back is right and a failing test can only stem
    // from the callback. The count must equal `after_` exactly, so the callback fires once, on
    // that read, and not on later ones.
    void ReadMemory32(MUINT32 off, MUINT32* p) override {
        tb::SimBoardOsServices::ReadMemory32(off, p);
        if (++reads_ == after_) fail_();
    }

private:
    std::function<void()> fail_;
    MUINT32 after_, reads_ = 0;
};

TEST_F(Memory, ALoopStoppedByARegisterFailureFailsTheTest) {
    dev_.Flash();
    Identify();
    // With the controller up the memory itself holds its pattern, so the warning raised at the
    // 100th read is the cause of the 0.
    BringUpController();
    FailingMemory failing(
        board_, [this] { LL_SetWarning(&ctx_, "", "", 0, DISP_ERR_FRAME_BUFFER); }, 100);
    glue_.poBoard = &failing;
    EXPECT_EQ(LL_MemoryTest(&ctx_), 0u);
    glue_.poBoard = &os_;
    // A pending status of exactly 1 is cleared by the test.
    LL_ClearStatus(&ctx_);
    FailingMemory one(
        board_, [this] { LL_SetError(&ctx_, "", "", 0, DISP_ERR_NOT_PERMITTED); }, 10);
    glue_.poBoard = &one;
    EXPECT_EQ(LL_MemoryTest(&ctx_), 0u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(Memory, InitMemoryRestoresTheDisplayBlocksEitherWay) {
    dev_.Flash();
    Identify();
    // All eight registers start from one value that is compared after a failed and after a
    // successful run. The second run needs no new Poke, because the first must have put the values
    // back.
    const MUINT32 regs[8] = {0x1C00, 0x1C04, 0x1C08, 0x1C0C, 0x1800, 0x1A00, 0x1980, 0x1B80};
    for (MUINT32 r : regs) Regs().Poke(r, 0x12340001u);
    dev_.pipe.memoryNeverReady = true;
    EXPECT_EQ(LL_InitMemory(&ctx_), 0u);
    for (MUINT32 r : regs) EXPECT_EQ(Regs().Peek(r), 0x12340001u) << std::hex << r;
    dev_.pipe.memoryNeverReady = false;
    // The retry follows without a new identification: a failed start does not keep a later one
    // from succeeding.
    EXPECT_EQ(LL_InitMemory(&ctx_), 1u);
    for (MUINT32 r : regs) EXPECT_EQ(Regs().Peek(r), 0x12340001u) << std::hex << r;
}

TEST_F(Memory, BoardFactsFromTheBiosData) {
    struct Row {
        const char* name;
        MUINT32 sizes, versionSource;
        MUINT8 serial0;
        MUINT32 layout;
        MUINT32 memory, versionCode;
        const char* serial;
        MUINT32 first, second;
    };
    // Each hexadecimal digit of `sizes` is one channel's code, and the totals fit 16 MB shifted
    // left by the code: 0x44 gives 256 + 256 MB = 0x20000000, 0x6521 gives 32 + 64 + 512 + 1024 MB
    // = 0x66000000. Code 7 adds nothing, and an unset word falls back to 0x20000000. The last
    // digit of the version source becomes the low half of the version code. Layouts 0 and 3 both
    // give the halves 0 and 1.
    const Row rows[] = {
        {"two channels of code 4", 0x44, 0x0125, 'R', 1, 0x20000000, 0x00120005, "R7V-0001", 0, 2},
        {"four codes", 0x6521, 0x3F2A, 'R', 2, 0x66000000, 0x1B62000A, "R7V-0001", 1, 2},
        {"unset memory word", 0xFFFFFFFF, 0x0125, 0x1F, 0, 0x20000000, 0x00120005, "* No Serial # *", 0, 1},
        {"serial byte above the text range", 0x7, 0x0125, 0x81, 3, 0, 0x00120005, "* No Serial # *", 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_.bios.Word32(68, r.sizes).Word16(44, MUINT16(r.versionSource)).Byte(22, r.serial0).Word32(64, r.layout);
        dev_.Flash();
        Identify();
        const DispBoardInfo& bi = shared_->oBoardInfo;
        EXPECT_EQ(bi.uiMemorySize, r.memory);
        EXPECT_EQ(bi.uiFirmwareVersion, r.versionCode);
        EXPECT_STREQ(bi.szSerial, r.serial);
        EXPECT_EQ(bi.uiFirstHalfSize, r.first);
        EXPECT_EQ(bi.uiSecondHalfSize, r.second);
        EXPECT_EQ(bi.uiBoardWord, 0x1234u);
    }
    dev_.bios.Byte(22, 'R');
}

TEST_F(Memory, SynthesisersTheClockSelectsAndTheMuxUse) {
    MUINT32 sel[9] = {0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const MUINT32 want[5] = {1, 0, 0, 0, 0};
    // With 0x06 in the first entry and zeros elsewhere, synthesiser 0 is in use and 1 to 4 are
    // not, so a zero entry claims none of them.
    for (MUINT32 i = 0; i < 5; ++i) EXPECT_EQ(LL_ClockSelectUses(sel, i), want[i]) << i;
    sel[3] = 0x1C;  // 0x1C & 0x0E = 12: synthesiser 4
    EXPECT_EQ(LL_ClockSelectUses(sel, 4), 1u);
    EXPECT_EQ(LL_ClockSelectUses(sel, 5), 0u);
    for (MUINT32 v = 0; v < 256; ++v) ASSERT_EQ(LL_ClockMuxUses(v, 2), 0u) << v;
    // 0x44 and 0x47 differ in bits 0 and 1, which do not matter for synthesiser 5; 0x4C differs
    // from 0x44 in bit 3, which does.
    EXPECT_EQ(LL_ClockMuxUses(0x44, 5), 1u);
    EXPECT_EQ(LL_ClockMuxUses(0x47, 5), 1u);
    EXPECT_EQ(LL_ClockMuxUses(0x4C, 5), 0u);
    EXPECT_EQ(LL_ClockMuxUses(0x10, 0), 1u);
    // The memory clocks: synthesiser 0 for the clock select, 5 for a mux of 0x44.
    dev_.bios.Word32(320, 0x44).Word32(268, 150000);
    dev_.Flash();
    Identify();
    LL_InitMemoryClocks(&ctx_);
    // The registers of synthesisers 0 and 5 lie four bytes per number apart: 0xE30 + 4 * 5 =
    // 0xE44. Each frequency may be off by 1 %. Synthesiser 1 is used by neither clock and must not
    // be programmed at all.
    EXPECT_NEAR(tb::SimDisplayPipe::PllFrequencyKhz(Regs().Peek(0xE30)), 200000.0, 2000.0);
    EXPECT_NEAR(tb::SimDisplayPipe::PllFrequencyKhz(Regs().Peek(0xE44)), 150000.0, 1500.0);
    EXPECT_EQ(dev_.pipe.pll[1].programs, 0u);
    EXPECT_EQ(Regs().Peek(0xE00), 0x06u | 0x20000u) << "the final clock select";
    EXPECT_EQ(Regs().Peek(0xE04), 0x20000u);
    EXPECT_EQ(Regs().Peek(DISP_CLOCK_MUX) & 0xFF, 0x44u);
}

TEST_F(Memory, ResetKeepsTheConfigurationButTheRegisterWindow) {
    dev_.Flash();
    Identify();
    std::vector<MUINT32> writes;
    board_.onConfigWrite = [&](std::uint32_t off, std::uint32_t) { writes.push_back(off); };
    Regs().Poke(0x358, 0x60000);
    LL_ResetBoardKeepConfig(&ctx_);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x44u), 0);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x48u), 0);
    ASSERT_FALSE(writes.empty());
    // In PCI configuration space the word at offset 4 turns on address decoding, so it has to
    // follow the base addresses it makes effective. The check for an empty list above keeps
    // `back()` valid.
    EXPECT_EQ(writes.back(), 4u) << "the command word last";
    // The reset adds bit 16 to what was there: 0x60000 becomes 0x70000.
    EXPECT_EQ(Regs().Peek(0x358), 0x70000u);
    EXPECT_EQ(Regs().Peek(0x318) & (3u << 28), 3u << 28);
    EXPECT_EQ(LL_IsClockMuxConfigured(&ctx_), 0u) << "the mux of a board never set up";
}

TEST_F(Memory, BoardAndMiscRegisters) {
    dev_.bios.GpioA(2, 0x20).GpioA(3, 0x23);
    dev_.Flash();
    Identify();
    Regs().Poke(0x1C68, 0xFF);
    LL_InitBoardRegisters(&ctx_);
    // The old 0xFF keeps the bits of 0x22 and gains 0x11, which makes 0x33.
    EXPECT_EQ(Regs().Peek(0x1C68), (0xFFu & 0x22u) | 0x11u) << "the entry keeps its mask bits";
    EXPECT_EQ(Regs().Peek(0x1C10), 2u);
    EXPECT_EQ(Regs().Peek(0x1C00) & ((1u << 25) | 1u), (1u << 25) | 1u);
    EXPECT_EQ(Regs().Peek(0x1C24) & ((1u << 8) | 1u), (1u << 8) | 1u);
    // The version is set in the shared data after `Identify()`, since another identification would
    // fill it from the BIOS again.
    shared_->oBoardInfo.uiFirmwareVersion = 0x1CA80000u;
    Regs().Poke(DISP_GPIO_BANK_A, 1u << 3);
    LL_InitMiscRegisters(&ctx_);
    EXPECT_EQ(Regs().Peek(DISP_GPIO_BANK_A) & ((1u << 13) | (1u << 3)), 1u << 13);
    EXPECT_EQ(Regs().Peek(0x8F8), 0x32F7F1Fu);
    EXPECT_EQ(Regs().Peek(0x3A8), 0x20A05u);
    // The lines of GPIO functions 0x20-0x23 become driven outputs.
    Regs().Poke(DISP_GPIO_BANK_A, 0);
    LL_EnableGpioFunctions(&ctx_);
    const MUINT32 pins = (1u << 2) | (0x400u << 2) | (1u << 3) | (0x400u << 3);
    EXPECT_EQ(Regs().Peek(DISP_GPIO_BANK_A) & pins, pins);
}

}  // namespace
