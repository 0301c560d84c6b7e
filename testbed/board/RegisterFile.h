// Simulated register aperture of the board: sparse 32-bit registers addressed
// by byte offset, a log of every write, and hooks by register or by range so
// that simulated devices (I2C lines, engines, DisplayPort) can attach
// themselves without this file knowing them. 8-bit accesses reach the byte of
// the aligned 32-bit register, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace tb {

class RegisterFile {
public:
    // A read hook may replace the value read; a write hook sees the old and
    // new value and returns the value to store.
    using ReadHook = std::function<std::uint32_t(std::uint32_t offset, std::uint32_t stored)>;
    using WriteHook =
        std::function<std::uint32_t(std::uint32_t offset, std::uint32_t oldValue, std::uint32_t newValue)>;

    struct Write {
        std::uint32_t offset;  // byte offset of the access
        std::uint32_t value;
        std::uint8_t size;  // 1 or 4
    };

    std::uint32_t Read32(std::uint32_t offset);
    std::uint8_t Read8(std::uint32_t offset);
    void Write32(std::uint32_t offset, std::uint32_t value);
    void Write8(std::uint32_t offset, std::uint8_t value);

    // Stored value without hooks or logging (for tests and devices).
    std::uint32_t Peek(std::uint32_t offset) const;
    void Poke(std::uint32_t offset, std::uint32_t value);

    void OnRead(std::uint32_t offset, ReadHook hook) {
        readHooks_[offset & ~3u] = std::move(hook);
        forecastHooks_.erase(offset & ~3u);
    }
    void OnWrite(std::uint32_t offset, WriteHook hook) { writeHooks_[offset & ~3u] = std::move(hook); }
    // Hooks for every register in [base, base + size).
    void OnReadRange(std::uint32_t base, std::uint32_t size, ReadHook hook);
    void OnWriteRange(std::uint32_t base, std::uint32_t size, WriteHook hook);

    // What the next 32-bit reads of a register give while nothing else
    // reaches the board in between (no write, no other read, no time passing
    // but what those reads pass themselves): a device whose read hook is a
    // function of its state and the clock fills up to `count` values in
    // order and returns how many it can promise. A reader that cannot wait
    // for each answer (the kernel link) takes them ahead and has the reads
    // carried out later, in their place. A later OnRead of the register drops
    // its forecast.
    using ForecastHook = std::function<std::uint32_t(std::uint32_t offset, std::uint32_t* values, std::uint32_t count)>;
    void OnForecast(std::uint32_t offset, ForecastHook hook) { forecastHooks_[offset & ~3u] = std::move(hook); }
    // 0 for a register with no forecast and on a pulled board.
    std::uint32_t Forecast(std::uint32_t offset, std::uint32_t* values, std::uint32_t count) const;

    // Hooks of single bytes (index/data register pairs and the like): an
    // 8-bit access to the offset goes to the hook instead of the word.
    using ByteReadHook = std::function<std::uint8_t()>;
    using ByteWriteHook = std::function<void(std::uint8_t value)>;
    void OnByte(std::uint32_t offset, ByteReadHook read, ByteWriteHook write) {
        byteHooks_[offset] = {std::move(read), std::move(write)};
    }

    // A pulled board: every read answers all ones and writes go nowhere,
    // whatever device hooks the registers carry.
    void Unplug() { present_ = false; }
    bool Present() const { return present_; }

    // The log keeps the latest writes: past kMaxLoggedWrites the older half
    // goes, so a long run's log stays bounded. WriteCount counts them all.
    static constexpr std::size_t kMaxLoggedWrites = std::size_t{1} << 22;
    // A process that never reads the log keeps at most `limit` writes
    // (none for 0); WriteCount goes on counting every one.
    void LimitLog(std::size_t limit) {
        logLimit_ = limit < kMaxLoggedWrites ? limit : kMaxLoggedWrites;
        if (writes_.size() > logLimit_)
            writes_.erase(writes_.begin(), writes_.end() - static_cast<std::ptrdiff_t>(logLimit_));
        writes_.shrink_to_fit();
    }
    const std::vector<Write>& Writes() const { return writes_; }
    std::uint64_t WriteCount() const { return writeCount_; }
    std::uint64_t ReadCount() const { return reads_; }
    void ClearLog() {
        writes_.clear();
        writeCount_ = 0;
        reads_ = 0;
    }
    void Reset();

private:
    struct Range {
        std::uint32_t base, size;
        ReadHook read;
        WriteHook write;
    };
    std::uint32_t ReadAligned(std::uint32_t aligned);
    void WriteAligned(std::uint32_t aligned, std::uint32_t value);

    std::unordered_map<std::uint32_t, std::uint32_t> regs_;
    std::unordered_map<std::uint32_t, ReadHook> readHooks_;
    std::unordered_map<std::uint32_t, WriteHook> writeHooks_;
    std::unordered_map<std::uint32_t, ForecastHook> forecastHooks_;
    std::vector<Range> ranges_;
    struct ByteHook {
        ByteReadHook read;
        ByteWriteHook write;
    };
    std::unordered_map<std::uint32_t, ByteHook> byteHooks_;
    void Log(const Write& w);

    std::vector<Write> writes_;
    std::size_t logLimit_ = kMaxLoggedWrites;
    std::uint64_t writeCount_ = 0;
    std::uint64_t reads_ = 0;
    bool present_ = true;
};

}  // namespace tb
