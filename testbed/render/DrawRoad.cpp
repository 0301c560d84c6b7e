#include "testbed/render/DrawRoad.h"

#include <algorithm>
#include <cstring>

#include "WDDM/RsFormats.h"
#include "WDDM/SurfaceAddressWalker.h"

namespace tb::render {

namespace {
constexpr std::uint32_t kRowBytes = 4096;  // a buffer's row: 1024 32-bit elements
}  // namespace

int BoardDrawResource::s_live = 0;

BoardDrawResource::BoardDrawResource(RenderRoad& road, const RenderRoad::Memory& memory, Shape shape, std::uint32_t bytes,
                                     std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                     std::uint32_t bitsPerTexel)
    : road_(road), memory_(memory), shape_(shape), bytes_(bytes), width_(width), height_(height), bitsPerTexel_(bitsPerTexel) {
    ++s_live;
    if (shape == Shape::Space) {
        allocated_ = true;
        return;
    }
    levels_.resize(shape == Shape::Texture ? std::max(1u, levels) : 1);
    allocated_ = true;
    for (std::uint32_t l = 0; l < levels_.size() && allocated_; ++l) {
        std::uint32_t w, h;
        if (shape == Shape::Buffer) {
            w = bytes <= kRowBytes ? std::max(16u, (bytes + 3) / 4) : kRowBytes / 4;
            h = bytes <= kRowBytes ? 1 : (bytes + kRowBytes - 1) / kRowBytes;
        } else {
            w = std::max(1u, width >> l);
            h = std::max(1u, height >> l);
        }
        allocated_ = road_.Allocate(&levels_[l], w, h, false);
        // A buffer's rows must follow one another for its bytes to.
        if (allocated_ && shape == Shape::Buffer && h > 1)
            allocated_ = At(l, kRowBytes, 4) == At(l, 0, 4) + kRowBytes;
    }
}

BoardDrawResource::~BoardDrawResource() {
    Release();
    --s_live;
}

MUINT32 BoardDrawResource::Release() {
    for (RoadSurface& s : levels_) road_.Free(&s);
    return 1;
}

bool BoardDrawResource::Walker(std::uint32_t level, SurfaceAddressWalker* w, std::uint32_t* pitch) const {
    if (level >= levels_.size() || levels_[level].handle == nullptr) return false;
    const Zor::MmSurfDescEx& d = levels_[level].desc;
    if (!w->Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG), SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
        return false;
    *pitch = static_cast<std::uint32_t>(w->Address(0, 0, 1, 0) - w->Address(0, 0, 0, 0));
    return *pitch != 0;
}

std::uint8_t* BoardDrawResource::At(std::uint32_t level, std::uint32_t offset, std::uint32_t bytes) const {
    SurfaceAddressWalker w;
    std::uint32_t pitch = 0;
    if (!Walker(level, &w, &pitch)) return nullptr;
    // Linear rows: the offset's row and the bytes within it.
    const std::uint64_t a = w.Address(levels_[level].record.m_uiBaseAddress, 0, offset / pitch, 0) + offset % pitch;
    return a >> 32 ? nullptr : memory_(static_cast<std::uint32_t>(a), bytes);
}

MUINT32 BoardDrawResource::Lock(RsDrawLock* l) {
    if (shape_ == Shape::Space || levels_.empty()) return 0;
    if (shape_ == Shape::Texture) {
        SurfaceAddressWalker w;
        std::uint32_t pitch = 0;
        const std::uint32_t level = l->uiOffset;
        if (!Walker(level, &w, &pitch)) return 0;
        l->pvData = At(level, 0, pitch * std::max(1u, height_ >> level));
        l->uiPitch = pitch;
        return l->pvData != nullptr ? 1 : 0;
    }
    if (std::uint64_t{l->uiOffset} + l->uiSize > bytes_) return 0;
    l->pvData = At(0, l->uiOffset, std::max(1u, l->uiSize));
    l->uiPitch = 0;
    return l->pvData != nullptr ? 1 : 0;
}

MBOOL BoardDrawResource::Fill(MUINT32 value, MUINT32 offset, MUINT32 size) {
    if (shape_ == Shape::Space || levels_.empty()) return MFALSE;
    if (shape_ == Shape::Buffer) {
        if (std::uint64_t{offset} + size > bytes_) return MFALSE;
        if (size == 0) return MTRUE;
        std::uint8_t* p = At(0, offset, size);
        if (p == nullptr) return MFALSE;
        std::memset(p, static_cast<int>(value & 0xFF), size);
        return MTRUE;
    }
    // A texture: every texel of level 0.
    RsDrawLock l{0, 0, 0, nullptr, 0};
    if (Lock(&l) != 1) return MFALSE;
    const std::uint32_t bytesPerTexel = std::max(1u, bitsPerTexel_ / 8);
    for (std::uint32_t y = 0; y < height_; ++y)
        for (std::uint32_t x = 0; x < width_; ++x)
            std::memcpy(static_cast<std::uint8_t*>(l.pvData) + y * l.uiPitch + x * bytesPerTexel, &value,
                        std::min(4u, bytesPerTexel));
    return MTRUE;
}

MBOOL BoardDrawResource::GetAddress(MUINT32, SurfaceAddress* out) {
    if (levels_.empty()) return MFALSE;
    *out = levels_[0].Address();
    return MTRUE;
}

void BoardDrawResource::StampTag(MUINT64 tag, MUINT32 written, MUINT32) {
    for (RoadSurface& s : levels_) s.record.SetTag(tag, written != 0 ? kDmaTagWrite : kDmaTagRead, 1);
}

MUINT64 BoardDrawResource::GetTagValue(MUINT32) { return levels_.empty() ? 0 : levels_[0].record.GetTag(kDmaTagBoth, 1); }

RsDrawResource* BoardDrawDevice::Keep(BoardDrawResource* r) {
    if (r != nullptr && !r->Allocated()) {
        RsDrawResource::Drop(r);
        return nullptr;
    }
    return r;
}

RsDrawResource* BoardDrawDevice::Buffer(std::uint32_t bytes) {
    return Keep(MNew<BoardDrawResource>(road_, memory_, BoardDrawResource::Shape::Buffer, bytes));
}

RsDrawResource* BoardDrawDevice::Space() {
    return Keep(MNew<BoardDrawResource>(road_, memory_, BoardDrawResource::Shape::Space, 0));
}

RsDrawResource* BoardDrawDevice::CreateTexture(MUINT32 w, MUINT32 h, MUINT32, MUINT32 levels, MUINT32 format, MUINT32) {
    const std::uint32_t bits = Zor::FormatIdBitsPerElement(format < Zor::kFormatIdCount ? format : 12);
    return Keep(MNew<BoardDrawResource>(road_, memory_, BoardDrawResource::Shape::Texture, w * h * std::max(1u, bits / 8), w,
                                        h, levels, bits));
}

DrawRoad::DrawRoad(LinuxServices* services, RenderRoad::Memory memory, RenderRoad::Tick tick)
    : memory_(memory), road_(std::make_unique<RenderRoad>(services, std::move(memory), std::move(tick))) {}

DrawRoad::~DrawRoad() {
    delete holder_;  // releases the contexts it initialised and its resources
    holder_ = nullptr;
    delete second_;
    delete first_;
    delete config_;
    device_.reset();
    road_.reset();
}

bool DrawRoad::Start(std::uint32_t level) {
    if (!road_->Start()) return false;
    config_ = MNew<RsDeviceConfig>();
    if (config_ == nullptr) return false;
    RsDeviceConfig::Fill(config_);
    RsDeviceConfig::SetDefaults(config_, level, 1536, 0);
    device_ = std::make_unique<BoardDrawDevice>(*road_, memory_);
    first_ = MNew<RsContext>();
    if (first_ == nullptr) return false;
    holder_ = RsContextHolder::Create(device_.get(), config_, &road_->Emitter(), &config_->Word(RsDeviceConfig::kHolderWord),
                                      first_);
    return holder_ != nullptr;
}

bool DrawRoad::BindSecond() {
    if (second_ == nullptr) second_ = MNew<RsContext>();
    return second_ != nullptr && holder_->Bind(second_);
}

}  // namespace tb::render
