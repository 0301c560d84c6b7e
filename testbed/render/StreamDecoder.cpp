/*
 * Copies a submission out of the services' hands, splits its command dwords into packets and turns
 * these into events, draws and text lines. CaptureRender makes the copy, ReadBackFromBoard can
 * swap its dwords for those in board memory, and Decode walks the runs through DecodeWords and
 * then checks the patches. Byte offsets from the first command dword tie everything together:
 * runs, patches, events and draws all use them. A decoder appends to its results and carries its
 * register state on from call to call. FetchDrawFilter replays the finished events between the
 * draws and keeps its own state across buffers.
 */
#include "testbed/render/StreamDecoder.h"

#include <cstdio>
#include <cstring>

namespace tb::render {

// A null buffer or a length shorter than the header gives an empty record, lists included. The
// board address is not known here and stays 0 for the caller to fill in.
CapturedBuffer CaptureRender(const void* pvBuffer, std::uint32_t length, const IServices::AllocationList* allocations,
                             std::uint32_t allocationCount, const IServices::PatchAllocationList* patches,
                             std::uint32_t patchCount) {
    CapturedBuffer c;
    if (pvBuffer == nullptr || length < kServicesCommandDataOffset) return c;
    // The header only points to the run table, so the runs are copied out separately. Without a
    // table there are no runs, and Decode then parses no packets.
    const ServicesSegmentTable* t = static_cast<const ServicesCommandHeader*>(pvBuffer)->m_poSegments;
    if (t != nullptr) {
        c.flags = t->m_uiReserved;
        // The count comes from the submission, so it is capped at the size of the array it
        // indexes.
        for (std::uint32_t i = 0; i < t->m_uiCount && i < ServicesSegmentTable::kMaxSegments; ++i)
            c.runs.push_back(t->m_aoSegments[i]);
    }
    // An incomplete last dword is dropped: a length of 30 leaves 22 bytes after the 8-byte header,
    // which gives 5 dwords.
    const std::uint32_t n = (length - kServicesCommandDataOffset) / 4;
    c.words.resize(n);
    if (n != 0)
        std::memcpy(c.words.data(), static_cast<const std::uint8_t*>(pvBuffer) + kServicesCommandDataOffset, n * 4);
    if (allocations != nullptr) c.allocations.assign(allocations, allocations + allocationCount);
    if (patches != nullptr) c.patches.assign(patches, patches + patchCount);
    return c;
}

bool ReadBackFromBoard(const CapturedBuffer& captured,
                       const std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>& memory,
                       CapturedBuffer* out) {
    *out = captured;
    // The sums are done in 64 bits so that a range running past the 32-bit address space is
    // refused instead of wrapping round. On any refusal the output still holds the captured
    // dwords, not the board's.
    const std::uint64_t bytes = std::uint64_t{captured.words.size()} * 4;
    if (captured.gpu == 0 || bytes > 0xFFFFFFFFu ||
        std::uint64_t{captured.gpu} + kServicesCommandDataOffset + bytes > 0xFFFFFFFFu)
        return false;
    const std::uint8_t* p = memory(captured.gpu + kServicesCommandDataOffset, static_cast<std::uint32_t>(bytes));
    if (p == nullptr) return false;
    if (bytes != 0) std::memcpy(out->words.data(), p, bytes);
    return true;
}

bool StreamDecoder::DecodeWords(const std::uint32_t* words, std::size_t count, std::uint32_t base) {
    std::size_t at = 0;
    while (at < count) {
        Packet p;
        if (!DecodePacket(words + at, count - at, true, &p)) {
            char b[96];
            // The position is given from the first command dword: base 0x40 and dword 3 read as
            // 0x4C. What earlier packets recorded stays in place.
            std::snprintf(b, sizeof b, "at byte 0x%zX: ", base + at * 4);
            error_ = b + p.error;
            return false;
        }
        std::string line;
        char b[64];
        std::snprintf(b, sizeof b, "%06zX [%u]", base + at * 4, words[at]);
        line = b;
        if (p.drawHeader != 0) {
            draws_.push_back({p.drawHeader, p.drawData, base + static_cast<std::uint32_t>(at * 4), packets_});
            std::snprintf(b, sizeof b, " draw %08X:", p.drawHeader);
            line += b;
            // A data block is listed by its size, the other draws by their words.
            if (((p.drawHeader >> 24) & ~0x40u) == 0x24) {
                // Bit 0x40 of the top byte is masked out above, so headers beginning 0x24 and 0x64
                // both come here.
                std::snprintf(b, sizeof b, " %zu dwords", p.drawData.size());
                line += b;
            } else {
                for (std::uint32_t w : p.drawData) {
                    std::snprintf(b, sizeof b, " %u", w);
                    line += b;
                }
            }
        }
        // The whole packet is searched for the command value 3 first, because the tag value may be
        // written ahead of the command that makes it a tag.
        bool tag = false;
        for (const LaneWrite& w : p.writes) tag |= w.reg == kRegCommand && w.value == 3;
        for (const LaneWrite& w : p.writes) {
            // With base 0x100, a packet at dword 5 and data word 2, the offset is 0x100 + 7 * 4 =
            // 0x11C. If several patches name it, the last one is kept.
            const std::uint32_t offset = base + static_cast<std::uint32_t>((at + w.word) * 4);
            int patch = -1;
            if (buffer_ != nullptr)
                for (std::size_t i = 0; i < buffer_->patches.size(); ++i)
                    if (buffer_->patches[i].uiPatchOffset == offset) patch = static_cast<int>(i);
            // The bank is read before the write is applied, so the event carries the bank in force
            // when the write arrived.
            const std::uint32_t bank = state_.BankOf(w.reg);
            state_.Apply(w.reg, w.value);
            Event::Kind k = Event::Write;
            if (w.reg == kRegTagValue && tag)
                k = Event::TagWrite;
            else if (w.reg == 0x43)
                k = Event::Wait;
            else if (w.reg == 0x1B)
                k = Event::EndOfBuffer;
            else if (w.reg == kRegCommand && IsDrawCommand(w.value))
                k = Event::Rects;
            // A special write is recorded twice, first as a plain Write, so Writes finds it as
            // well as OfKind.
            events_.push_back({Event::Write, w.reg, w.value, bank, offset, patch, packets_});
            if (k != Event::Write) events_.push_back({k, w.reg, w.value, bank, offset, patch, packets_});
            std::snprintf(b, sizeof b, " %02X=%08X%s", w.reg, w.value, patch >= 0 ? "*" : "");
            line += b;
        }
        lines_.push_back(line);
        lineOffsets_.push_back(base + static_cast<std::uint32_t>(at * 4));
        ++packets_;
        at += p.words;
    }
    return true;
}

bool StreamDecoder::Decode(const CapturedBuffer& buffer) {
    buffer_ = &buffer;
    for (const ServicesSegment& s : buffer.runs) {
        const std::uint32_t start = s.Start(), end = s.End();
        // Runs are in bytes and must be whole dwords inside the copy; an empty run passes and
        // decodes nothing.
        if (start > end || end > buffer.words.size() * 4 || (start & 3) || (end & 3)) {
            error_ = "run " + std::to_string(start) + ".." + std::to_string(end) + " outside the buffer";
            return false;
        }
        if (!DecodeWords(buffer.words.data() + start / 4, (end - start) / 4, start)) return false;
    }
    // Checked after all runs, since a patch may belong to any of them. A draw at byte 0x40 with
    // three data dwords accepts patches from 0x48 up to, but not including, 0x54.
    for (const IServices::PatchAllocationList& p : buffer.patches) {
        bool found = false;
        for (const Event& e : events_) found |= e.offset == p.uiPatchOffset;
        // Data words of draw packets (index data addresses) are patched too.
        for (const DrawPacket& d : draws_)
            found |= p.uiPatchOffset >= d.offset + 8 && p.uiPatchOffset < d.offset + 8 + 4 * d.data.size();
        if (!found) {
            error_ = "patch at byte " + std::to_string(p.uiPatchOffset) + " names no data dword";
            return false;
        }
    }
    buffer_ = nullptr;
    return true;
}

std::vector<Event> StreamDecoder::Writes(std::uint8_t reg) const {
    std::vector<Event> out;
    for (const Event& e : events_)
        if (e.kind == Event::Write && e.reg == reg) out.push_back(e);
    return out;
}

std::vector<Event> StreamDecoder::OfKind(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event& e : events_)
        if (e.kind == kind) out.push_back(e);
    return out;
}

std::string StreamDecoder::Listing(std::uint32_t from, std::uint32_t to) const {
    std::string s;
    // A packet is chosen by its start, so one that begins before the range and reaches into it is
    // left out.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lineOffsets_[i] >= from && lineOffsets_[i] < to) s += lines_[i] + "\n";
    return s;
}

std::vector<DrawPacket> FetchDrawFilter::Take(const StreamDecoder& d) {
    std::vector<DrawPacket> out;
    const std::vector<Event>& ev = d.Events();
    std::size_t e = 0;
    // The writes before byte offset `to` move the state on.
    const auto advance = [&](std::uint32_t to) {
        // The position e is kept between calls, so each event is applied once. This relies on
        // events and draws coming in rising offset order.
        for (; e < ev.size() && ev[e].offset < to; ++e) {
            const Event& w = ev[e];
            // The second record of a special write is passed over, as its plain Write has already
            // been seen.
            if (w.kind != Event::Write) continue;
            if (w.reg == 0xE6 && w.value >> 24 == 0x60) {
                looped_ = true;
                lastPass_ = w.value == 0x604FFF9Fu;
            } else if (w.reg == 0xC7) {
                looped_ = false;
            } else if (w.reg == 0xD7) {
                classWord_ = w.value;
            }
        }
    };
    for (const DrawPacket& p : d.Draws()) {
        advance(p.offset);
        // lastPass_ counts only while a loop is open, so its old value after a loop closes does no
        // harm. A class word of 0x20000000 drops the draw even outside a loop.
        if ((looped_ && !lastPass_) || (classWord_ >> 29 & 1) != 0) continue;
        out.push_back(p);
    }
    // The writes after the last draw are applied too, so that the next buffer starts from the
    // right state.
    advance(0xFFFFFFFFu);
    return out;
}

}  // namespace tb::render
