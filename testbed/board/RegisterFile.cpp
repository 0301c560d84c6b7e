/*
 * Simulates a board's registers as a sparse map of 32-bit words, where an unwritten word reads as
 * zero. Bus-style accesses are counted, writes are logged, and both pass through hooks that can
 * replace the value. Peek and Poke reach the stored words directly, without hooks, counts or the
 * presence check.
 */
#include "testbed/board/RegisterFile.h"

namespace tb {

std::uint32_t RegisterFile::Peek(std::uint32_t offset) const {
    auto it = regs_.find(offset & ~3u);
    return it == regs_.end() ? 0 : it->second;
}

void RegisterFile::Poke(std::uint32_t offset, std::uint32_t value) { regs_[offset & ~3u] = value; }

std::uint32_t RegisterFile::ReadAligned(std::uint32_t aligned) {
    ++reads_;
    if (!present_) return 0xFFFFFFFFu;
    std::uint32_t v = Peek(aligned);
    // A hook on the exact word wins over ranges, and among ranges the first registered wins. The
    // value a hook returns is not stored.
    if (auto it = readHooks_.find(aligned); it != readHooks_.end()) return it->second(aligned, v);
    for (const Range& r : ranges_)
        if (r.read && aligned - r.base < r.size) return r.read(aligned, v);
    return v;
}

void RegisterFile::WriteAligned(std::uint32_t aligned, std::uint32_t value) {
    if (!present_) return;
    const std::uint32_t old = Peek(aligned);
    if (auto it = writeHooks_.find(aligned); it != writeHooks_.end()) {
        value = it->second(aligned, old, value);
    } else {
        for (const Range& r : ranges_)
            if (r.write && aligned - r.base < r.size) {
                value = r.write(aligned, old, value);
                break;
            }
    }
    // What is stored is the hook's result, which may differ from the value written.
    regs_[aligned] = value;
}

std::uint32_t RegisterFile::Forecast(std::uint32_t offset, std::uint32_t* values, std::uint32_t count) const {
    if (!present_ || count == 0) return 0;
    auto it = forecastHooks_.find(offset & ~3u);
    return it == forecastHooks_.end() ? 0 : it->second(offset & ~3u, values, count);
}

std::uint32_t RegisterFile::Read32(std::uint32_t offset) { return ReadAligned(offset & ~3u); }

std::uint8_t RegisterFile::Read8(std::uint32_t offset) {
    // Byte hooks are keyed by the exact byte offset, not the aligned word.
    if (auto it = byteHooks_.find(offset); it != byteHooks_.end() && it->second.read) {
        ++reads_;
        return present_ ? it->second.read() : 0xFF;
    }
    return static_cast<std::uint8_t>(ReadAligned(offset & ~3u) >> (8 * (offset & 3)));
}

void RegisterFile::Log(const Write& w) {
    ++writeCount_;
    if (logLimit_ == 0) return;
    // A full log drops its older half, rounded up so that a limit of 1 still frees a place. With
    // limit 5, three entries go and two stay before the new one.
    if (writes_.size() >= logLimit_)
        writes_.erase(writes_.begin(), writes_.begin() + static_cast<std::ptrdiff_t>((logLimit_ + 1) / 2));
    writes_.push_back(w);
}

void RegisterFile::Write32(std::uint32_t offset, std::uint32_t value) {
    // Logged before the presence check, so writes to an absent board are recorded too.
    Log({offset, value, 4});
    WriteAligned(offset & ~3u, value);
}

void RegisterFile::Write8(std::uint32_t offset, std::uint8_t value) {
    Log({offset, value, 1});
    if (auto it = byteHooks_.find(offset); it != byteHooks_.end() && it->second.write) {
        if (present_) it->second.write(value);
        return;
    }
    const std::uint32_t shift = 8 * (offset & 3);
    // Merges through Peek so that a byte write triggers no read hook. Writing 0xAA at offset 2
    // over 0x11223344 gives 0x11AA3344.
    const std::uint32_t word = (Peek(offset) & ~(0xFFu << shift)) | (std::uint32_t(value) << shift);
    WriteAligned(offset & ~3u, word);
}

void RegisterFile::OnReadRange(std::uint32_t base, std::uint32_t size, ReadHook hook) {
    ranges_.push_back({base, size, std::move(hook), nullptr});
}

void RegisterFile::OnWriteRange(std::uint32_t base, std::uint32_t size, WriteHook hook) {
    ranges_.push_back({base, size, nullptr, std::move(hook)});
}

// Hooks are dropped along with the values, so devices must register theirs again afterwards.
void RegisterFile::Reset() {
    regs_.clear();
    readHooks_.clear();
    writeHooks_.clear();
    forecastHooks_.clear();
    ranges_.clear();
    byteHooks_.clear();
    present_ = true;
    ClearLog();
}

}  // namespace tb
