// Command buffers as the services received them, and their decoding into
// register writes and the events of the stream: tag writes, waits, the
// end-of-buffer packet and rectangle draws, each relocated dword with the
// patch entry behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Linux/lib/services/IServices.h"
#include "testbed/render/PacketDecode.h"

namespace tb::render {

// One submission: the command dwords (from the first command dword), the
// runs of the submission descriptor, and the two lists.
struct CapturedBuffer {
    std::uint32_t flags = 0;
    std::uint32_t gpu = 0;  // the board address the engine read the buffer from (0: not reported)
    std::vector<std::uint32_t> words;
    std::vector<ServicesSegment> runs;
    std::vector<IServices::AllocationList> allocations;
    std::vector<IServices::PatchAllocationList> patches;
};

// Copies what Render is handed: the header's descriptor, `length` bytes of
// the buffer and the used list entries.
CapturedBuffer CaptureRender(const void* pvBuffer, std::uint32_t length, const IServices::AllocationList* allocations,
                             std::uint32_t allocationCount, const IServices::PatchAllocationList* patches,
                             std::uint32_t patchCount);

// The same submission with its command dwords read back from board memory
// at the buffer's address (the header's 8 bytes skipped); false when the
// buffer had no address or board memory does not hold it.
bool ReadBackFromBoard(const CapturedBuffer& captured,
                       const std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>& memory,
                       CapturedBuffer* out);

struct Event {
    enum Kind { Write, TagWrite, Wait, EndOfBuffer, Rects };
    Kind kind;
    std::uint8_t reg;
    std::uint32_t value;
    std::uint32_t bank;    // window or unit bank of a banked register
    std::uint32_t offset;  // byte offset of the data dword from the first command dword
    int patch;             // index of the patch entry of this dword, -1 for none
    std::uint32_t packet;  // the packet's number in the buffer
};

// One draw packet of the stream.
struct DrawPacket {
    std::uint32_t header;
    std::vector<std::uint32_t> data;
    std::uint32_t offset;  // byte offset of the packet from the first command dword
    std::uint32_t packet;  // the packet's number in the buffer
};

class StreamDecoder {
public:
    // Decodes every run of the buffer, in order; false with Error() when a
    // run does not parse or a patch names a dword no packet wrote.
    bool Decode(const CapturedBuffer& buffer);
    // Decodes plain dwords (counted packets) at byte offset `base`.
    bool DecodeWords(const std::uint32_t* words, std::size_t count, std::uint32_t base = 0);

    const std::vector<Event>& Events() const { return events_; }
    const std::vector<DrawPacket>& Draws() const { return draws_; }
    const RegisterState& State() const { return state_; }
    const std::string& Error() const { return error_; }
    std::uint32_t Packets() const { return packets_; }

    // The writes of one register, in order.
    std::vector<Event> Writes(std::uint8_t reg) const;
    std::vector<Event> OfKind(Event::Kind kind) const;
    // One line per packet, for the runner's listing; of the packets that
    // start in [from, to) bytes when given.
    std::string Listing(std::uint32_t from = 0, std::uint32_t to = 0xFFFFFFFFu) const;

private:
    const CapturedBuffer* buffer_ = nullptr;
    std::vector<Event> events_;
    std::vector<DrawPacket> draws_;
    RegisterState state_;
    std::string error_;
    std::uint32_t packets_ = 0;
    std::vector<std::string> lines_;
    std::vector<std::uint32_t> lineOffsets_;
};

// The draw packets of decoded command buffers that draw the application's
// vertices, each once. A draw of linked programs runs once per pass: its
// vertex programs' passes, looped on the board between a pass-begin word of
// register 0xE6 (0x60 in the top byte; 0x604FFF9F begins the last pass) and
// the write of register 0xC7 that closes the loop, each draw the same
// vertices of the fetch streams; its pixel programs' passes then draw what
// the vertex programs stored. Kept: the draws outside a pass loop or in its
// last pass, unless the pass's set-up record is a pixel program's (the
// 0x2000 half of its class word, bit 29 of register 0xD7): those draw the
// stored vertices. A pass loop may go on in the next buffer: the state
// runs from buffer to buffer.
class FetchDrawFilter {
public:
    std::vector<DrawPacket> Take(const StreamDecoder& d);

private:
    bool looped_ = false, lastPass_ = false;
    std::uint32_t classWord_ = 0;
};

}  // namespace tb::render
