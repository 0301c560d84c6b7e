/*
 * Backs the draw side with ordinary process memory, so a test can set the answers its resources
 * give and read back what was asked of them. Resources and command buffers take their board
 * addresses from one shared counter, which steps in whole 4 KiB pages. The device logs each
 * creation request before deciding whether to refuse it. The harness builds the chain from command
 * buffers up to the context holder and tears it down in an order that keeps each part alive while
 * others still use it.
 */
#include "testbed/render/DrawDoubles.h"

#include <cstring>

#include "WDDM/Resources/RsFormats.h"

namespace tb::render {

int TestResource::s_live = 0;
std::uint32_t TestResource::s_nextAddress = 0x00100000;

TestResource::TestResource(ResourceKind k, std::uint32_t bytes, std::uint32_t w, std::uint32_t h, std::uint32_t n,
                           std::uint32_t f, std::uint32_t p)
    : kind(k), width(w), height(h), format(f), pool(p) {
    ++s_live;
    if (k == ResourceKind::Texture) {
        // A format outside the table is sized as format 12, so the lookup stays in range.
        const std::uint32_t bits = Zor::FormatIdBitsPerElement(f < Zor::kFormatIdCount ? f : 12);
        // Each level halves both extents but keeps at least 1: 8x2 with 4 levels gives 8x2, 4x1,
        // 2x1 and 1x1, which at 32 bits per element is 64, 16, 8 and 4 bytes.
        for (std::uint32_t l = 0; l < n; ++l) {
            const std::uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
            levels.emplace_back(std::size_t(lw) * lh * std::max(1u, bits / 8), 0xCD);
        }
    } else {
        // Even a buffer of 0 bytes gets its one level, so code that uses levels[0] on buffers
        // needs no check.
        levels.emplace_back(bytes, 0xCD);
    }
    // A stream buffer lies in video memory, as the device's allocated ones answer.
    if (k == ResourceKind::Stream) memoryKind = 4;
    record.m_uiBaseAddress = s_nextAddress;
    // Rounds up to whole pages: a size of 0x1234 moves the next address on by 0x2000. Past
    // 0x1F000000 the counter starts over, so addresses are distinct only within one round.
    s_nextAddress += (GetSize() + 0xFFF) & ~0xFFFu;
    if (s_nextAddress > 0x1F000000) s_nextAddress = 0x00100000;
}

TestResource::~TestResource() { --s_live; }

TestResource* NewResource(ResourceKind kind, std::uint32_t bytes, std::uint32_t w, std::uint32_t h, std::uint32_t n,
                          std::uint32_t f, std::uint32_t p) {
    return MNew<TestResource>(kind, bytes, w, h, n, f, p);
}

// Only counts the call. The object and its memory live on until it is deleted, which is when
// s_live drops.
MUINT32 TestResource::Release() {
    ++released;
    return 1;
}

// The meaning of uiOffset depends on the kind: a level index for a texture, a byte offset for the
// rest. Refused locks are counted too. An offset equal to the size is accepted and yields the end
// pointer. Pitch is set for textures only: width 100 at level 2 with 32 bits gives 25 * 4 = 100
// bytes.
MUINT32 TestResource::Lock(RsDrawLock* l) {
    ++locks;
    if (failLock) return 0;
    const std::uint32_t level = kind == ResourceKind::Texture ? l->uiOffset : 0;
    if (level >= levels.size()) return 0;
    const std::uint32_t offset = kind == ResourceKind::Texture ? 0 : l->uiOffset;
    if (offset > levels[level].size()) return 0;
    l->pvData = levels[level].data() + offset;
    const std::uint32_t bits = Zor::FormatIdBitsPerElement(format < Zor::kFormatIdCount ? format : 12);
    l->uiPitch = kind == ResourceKind::Texture ? std::max(1u, width >> level) * std::max(1u, bits / 8) : 0;
    return 1;
}

MBOOL TestResource::Unlock() {
    ++unlocks;
    return MTRUE;
}

// The value is logged even when the fill is refused. A texture ignores offset and size and has
// level 0 filled with whole words; other kinds repeat only the low byte, so 0x12345678 writes
// 0x78.
MBOOL TestResource::Fill(MUINT32 v, MUINT32 offset, MUINT32 size) {
    fills.push_back(v);
    if (failFill) return MFALSE;
    if (kind == ResourceKind::Texture) {
        for (std::size_t i = 0; i + 4 <= levels[0].size(); i += 4) std::memcpy(levels[0].data() + i, &v, 4);
        return MTRUE;
    }
    // Added in 64 bits, so a large offset plus size can't wrap round and pass the check.
    if (std::uint64_t(offset) + size > levels[0].size()) return MFALSE;
    std::memset(levels[0].data() + offset, static_cast<int>(v & 0xFF), size);
    return MTRUE;
}

MBOOL TestResource::GetAddress(MUINT32, SurfaceAddress* out) {
    *out = SurfaceAddress::OfResource(&record, 0);
    return MTRUE;
}

MUINT32 TestResource::NotifyUse(MUINT32 mode) {
    notifies.push_back(mode);
    return mode == kUseBegin && needsFlush ? 1 : 0;
}

// Needs room for four words in out, which stay untouched on failure; the colour is logged either
// way.
MBOOL TestResource::PrepareFill(MUINT32 which, MUINT32 colour, MUINT32* out) {
    preparedColours.push_back(colour);
    if (failPrepare) return MFALSE;
    out[0] = colour;
    out[1] = which;
    out[2] = out[3] = 0;
    return MTRUE;
}

MBOOL TestResource::FillRect(const MUINT32*, const RsClearRect& r, MUINT32 mask) {
    rects.push_back(r);
    masks.push_back(mask);
    return failRect ? MFALSE : MTRUE;
}

MBOOL TestResource::PrepareDepthClear(MUINT32, MUINT32, MUINT32, MUINT32, MUINT32, MUINT32* out) {
    if (failPrepare) return MFALSE;
    out[0] = 0xD0;
    out[1] = 0xD1;
    return MTRUE;
}

MBOOL TestResource::RequestDepthClear(const RsDepthClearRequest& q) {
    depthRequests.push_back(q);
    return failRect ? MFALSE : MTRUE;
}

// Replaces the buffer's memory and its size, so a pointer from an earlier Lock must not be used
// afterwards.
void TestResource::SetWords(const std::vector<std::uint32_t>& words) {
    levels[0].assign(words.size() * 4, 0);
    std::memcpy(levels[0].data(), words.data(), words.size() * 4);
}

// Creations are counted only while failAt is set, because the test short-circuits. The count is
// compared before it moves on: failAt = 2 lets two through and refuses the third.
bool TestDevice::Refuse() { return failAt >= 0 && made++ == failAt; }

RsDrawResource* TestDevice::Make(ResourceKind kind, std::uint32_t bytes, std::uint32_t pool) {
    requests.emplace_back(kind, pool);
    // A device allocates no empty buffer.
    if (Refuse() || bytes == 0) return nullptr;
    return NewResource(kind, bytes, 0, 0, 1, 0, pool);
}

RsDrawResource* TestDevice::CreateTexture(MUINT32 w, MUINT32 h, MUINT32, MUINT32 levels, MUINT32 format, MUINT32 pool) {
    requests.emplace_back(ResourceKind::Texture, pool);
    if (Refuse()) return nullptr;
    TestResource* t = NewResource(ResourceKind::Texture, 0, w, h, levels, format, pool);
    // These pointers are borrowed: deleting a texture elsewhere does not remove it from the list.
    if (t != nullptr) textures.push_back(t);
    return t;
}

MemoryCommandBuffers::Buffer::Buffer(std::uint32_t bytes) : memory(bytes / 4, 0) {
    record.m_hAllocation = this;
    // Drawn from the resources' counter, so a buffer gets a range of its own beside theirs.
    record.m_uiBaseAddress = TestResource::s_nextAddress;
    TestResource::s_nextAddress += (bytes + 0xFFF) & ~0xFFFu;
}

MemoryCommandBuffers::~MemoryCommandBuffers() {
    for (Buffer* b : made) delete b;
}

IRsCommandBuffer* MemoryCommandBuffers::CreateCommandBuffer(MUINT32 bytes, MUINT32, MUINT32) {
    made.push_back(new Buffer(bytes));
    return made.back();
}

void MemoryCommandBuffers::DestroyCommandBuffer(IRsCommandBuffer* b) {
    for (auto it = made.begin(); it != made.end(); ++it)
        if (*it == b) {
            delete *it;
            made.erase(it);
            // The erase invalidates the iterator, so the loop must end here. A buffer not in the
            // list is ignored.
            return;
        }
}

DrawHarness::DrawHarness() : services(0x40000, 256, 512) {}

DrawHarness::~DrawHarness() { Destroy(); }

// A false return leaves the parts built so far in place; Destroy, also run by the destructor,
// frees them.
bool DrawHarness::Make(std::uint32_t level, std::uint32_t extended, std::uint32_t extraState) {
    buffers = std::make_unique<MemoryCommandBuffers>(&services);
    set = MNew<EngineContextGroup>(1u, 1u);
    if (set == nullptr) return false;
    writer = MNew<CommandStreamWriter>();
    if (writer == nullptr) return false;
    // A writer the set did not take is the harness's to delete.
    if (!writer->Init(options, buffers.get(), 2, nullptr, nullptr, 1, set, &ring)) {
        if (set->ContextCount() == 0) delete writer;
        writer = nullptr;
        return false;
    }
    emitter = MNew<RsStateEmitter>();
    if (emitter == nullptr || !emitter->Init(writer, 0)) return false;
    config = MNew<RsDeviceConfig>();
    if (config == nullptr) return false;
    RsDeviceConfig::Fill(config);
    RsDeviceConfig::SetDefaults(config, level, 1536, extended);
    // Written after the defaults so that the caller's value stands.
    config->Word(RsDeviceConfig::kExtraState) = extraState;
    device = new TestDevice(writer);
    context = MNew<RsContext>();
    if (context == nullptr) return false;
    holder = RsContextHolder::Create(device, config, emitter, &config->Word(RsDeviceConfig::kHolderWord), context);
    return holder != nullptr;
}

// Users go before what they use, and the command buffers last, after the writer built on them.
// Each pointer is cleared, so a second call does nothing.
void DrawHarness::Destroy() {
    delete holder;
    holder = nullptr;
    delete context;
    context = nullptr;
    delete device;
    device = nullptr;
    delete config;
    config = nullptr;
    delete emitter;
    emitter = nullptr;
    delete set;  // releases and deletes the writer
    set = nullptr;
    writer = nullptr;
    buffers.reset();
}

// Both pointers must lie in the same command buffer. A start beyond the write position gives an
// empty result.
std::vector<std::uint32_t> DrawHarness::WrittenSince(const MUINT32* from) const {
    if (writer == nullptr || writer->m_puiWrite == nullptr || from == nullptr || from > writer->m_puiWrite) return {};
    return std::vector<std::uint32_t>(from, static_cast<const MUINT32*>(writer->m_puiWrite));
}

}  // namespace tb::render
