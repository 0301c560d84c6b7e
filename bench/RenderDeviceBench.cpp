// The render core's device and resources. On surfaces in caller memory:
// the CPU fill and copy of a 1920 x 1080 32-bit surface beside pixman and
// memset / memcpy of the same bytes, and a 2x nearest stretch to 1920 x 1080
// beside pixman's. The one-bit block packing beside memcpy of the bytes it
// touches; on the simulated board: the conversions of a level with the locks
// they take, buffer-view placements in the
// upload ring beside memcpy, CreateTexture + ReleaseAll beside the services'
// allocation and release of the same surfaces, and a 100000-rectangle copy
// list written into the device's command buffers (dwords per second, to set
// beside the writer's raw rate in RenderCoreBench).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "WDDM/Resources/RsTexture.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimClock.h"
#include "testbed/render/CallerSurface.h"
#include "testbed/render/DirectRenderBoard.h"
#include "testbed/render/RenderDevice.h"

namespace {

// A row is 1920 * 4 = 7680 bytes with no padding, so a surface is one run of 7680 * 1080 =
// 8,294,400 bytes. The memset and memcpy peers rely on that to handle it in a single call.
constexpr MUINT32 kW = 1920, kH = 1080, kPitch = kW * 4, kBytes = kPitch * kH;

// Holds the global allocator for the life of a rig and resets the simulated clock at both ends, so
// one benchmark's simulated time does not carry into the next. Rigs declare it as their first
// member: it is then built before, and destroyed after, whatever else they hold.
struct Allocator {
    Allocator() {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
    }
    ~Allocator() {
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }
};

// Two caller-memory surfaces of format 12 and pixman images over the same bytes.
struct CpuRig {
    Allocator alloc;
    RsDeviceBase device;
    // Both surfaces are given the address of device, which therefore has to stay declared above
    // them.
    tb::render::CallerSurface src{&device, 12, kW, kH, kPitch, kBytes};
    tb::render::CallerSurface dst{&device, 12, kW, kH, kPitch, kBytes};
    pixman_image_t* srcImage;
    pixman_image_t* dstImage;
    CpuRig() {
        // The factor 31 alone would repeat every 256 bytes; the shifted term adds one more every
        // 512. Row 1 starts at i = 7680, where the product is 0 modulo 256 and the shift gives 15,
        // so it begins with 15 where row 0 begins with 0.
        for (MUINT32 i = 0; i < kBytes; ++i) src.bytes[i] = static_cast<MUINT8>(i * 31 + (i >> 9));
        // pixman uses the caller's bits in place and does not free them. The byte vectors must not
        // be resized while the images exist.
        srcImage =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(src.bytes.data()), kPitch);
        dstImage =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(dst.bytes.data()), kPitch);
    }
    ~CpuRig() {
        // The images are dropped here in the destructor body, before the members that own their
        // pixels are destroyed.
        pixman_image_unref(srcImage);
        pixman_image_unref(dstImage);
    }
};

// Counts the destination bytes once per iteration, for copies and stretches as well as fills, so
// the rates of the full-frame benchmarks can be compared directly. Call it after the timing loop,
// when the iteration count is final.
void Frames(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * std::int64_t{kBytes}); }

void FillByCpu(benchmark::State& state) {
    CpuRig rig;
    RsFillRequest q{};
    q.oBox = RsBox{0, 0, 0, MINT32(kW), MINT32(kH), 1};
    for (auto _ : state) {
        // Changes the value on each pass. It starts at 0x01010101 and reaches 0xFFFFFFFF after 255
        // passes; the next addition wraps to 0x01010100.
        q.auiValue[0] += 0x01010101u;
        if (RsSurfaceOps::FillByCpu(&rig.dst.surface, &q) != 1) state.SkipWithError("the fill declined");
        // Makes the compiler treat memory as read here, so it cannot drop stores that nothing
        // later looks at.
        benchmark::ClobberMemory();
    }
    Frames(state);
}

void FillPixman(benchmark::State& state) {
    CpuRig rig;
    MUINT32 v = 0;
    for (auto _ : state) {
        // pixman_fill takes its stride in 32-bit words, hence kPitch / 4 = 1920, whereas
        // pixman_image_create_bits takes it in bytes.
        pixman_fill(reinterpret_cast<uint32_t*>(rig.dst.bytes.data()), kPitch / 4, 32, 0, 0, kW, kH, v += 0x01010101u);
        benchmark::ClobberMemory();
    }
    Frames(state);
}

void FillMemset(benchmark::State& state) {
    CpuRig rig;
    int v = 0;
    for (auto _ : state) {
        // memset keeps only the low byte of v, so the fill value runs through 1 to 255, then 0,
        // and round again.
        std::memset(rig.dst.bytes.data(), ++v, kBytes);
        benchmark::ClobberMemory();
    }
    Frames(state);
}

void CopyByCpu(benchmark::State& state) {
    CpuRig rig;
    const RsBox whole{0, 0, 0, MINT32(kW), MINT32(kH), 1};
    for (auto _ : state) {
        // The request is built inside the loop, so its setup is part of the measured time.
        RsCopyRequest q = RsCopyRequest::Plain(&rig.src.surface, whole, whole);
        if (RsSurfaceOps::CopyByCpu(&rig.dst.surface, &q) != 1) state.SkipWithError("the copy declined");
        benchmark::ClobberMemory();
    }
    Frames(state);
}

void CopyPixman(benchmark::State& state) {
    CpuRig rig;
    for (auto _ : state) {
        // Both strides are in 32-bit words and both depths are 32 bits; the four zeros are the
        // source and destination origins.
        pixman_blt(reinterpret_cast<uint32_t*>(rig.src.bytes.data()), reinterpret_cast<uint32_t*>(rig.dst.bytes.data()),
                   kPitch / 4, kPitch / 4, 32, 32, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    Frames(state);
}

void CopyMemcpy(benchmark::State& state) {
    CpuRig rig;
    for (auto _ : state) {
        std::memcpy(rig.dst.bytes.data(), rig.src.bytes.data(), kBytes);
        benchmark::ClobberMemory();
    }
    Frames(state);
}

// 960 x 540 to 1920 x 1080: every source pixel read as a 2 x 2 block.
void StretchByCpu(benchmark::State& state) {
    CpuRig rig;
    for (auto _ : state) {
        // Only the top left quarter of the source surface is read, so the same rig serves the
        // plain copies and the stretch.
        RsCopyRequest q = RsCopyRequest::Plain(&rig.src.surface, RsBox{0, 0, 0, kW / 2, kH / 2, 1},
                                               RsBox{0, 0, 0, MINT32(kW), MINT32(kH), 1});
        if (RsSurfaceOps::CopyByCpuStretch(&rig.dst.surface, &q) != 1) state.SkipWithError("the stretch declined");
        benchmark::ClobberMemory();
    }
    Frames(state);
}

void StretchPixman(benchmark::State& state) {
    CpuRig rig;
    pixman_transform_t t;
    // A pixman transform maps destination to source, so a scale of 0.5 enlarges twice. Destination
    // column 1919 has its centre at 1919.5, which maps to 959.75 and so reads source column 959.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(rig.srcImage, &t);
    pixman_image_set_filter(rig.srcImage, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        // PIXMAN_OP_SRC replaces the destination without blending, which keeps this a pure
        // stretch.
        pixman_image_composite32(PIXMAN_OP_SRC, rig.srcImage, nullptr, rig.dstImage, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    Frames(state);
}

// ---------------------------------------------------------------------------
// On the simulated board

// LinuxServices that keep the private data of the allocations they make, to
// replay them.
class RecordingServices : public LinuxServices {
public:
    using LinuxServices::LinuxServices;
    // The pointer inside info still refers to the caller's private data, which may be gone by the
    // time of a replay. data owns a copy, and a replay has to point info at such a copy first.
    struct Recorded {
        AllocationInfo info;
        std::vector<MUINT8> data;
    };
    // The request is copied before the base class sees it, so the record holds what was asked for
    // rather than what came back. Calls without private data go through unrecorded.
    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* poInfo, MHANDLE* phValue) override {
        if (recording && poInfo != nullptr && poInfo->pPrivateDriverData != nullptr) {
            const auto* p = static_cast<const MUINT8*>(poInfo->pPrivateDriverData);
            recorded.push_back(Recorded{*poInfo, std::vector<MUINT8>(p, p + poInfo->uiPrivateDataSize)});
        }
        return LinuxServices::Allocate(a, b, c, d, poInfo, phValue);
    }
    // Off by default, so allocations made while the board and device start are not recorded.
    bool recording = false;
    std::vector<Recorded> recorded;
};

// A started device on a board whose CPU window reaches board memory.
struct BoardRig {
    Allocator alloc;
    tb::render::DirectRenderBoard<RecordingServices> board;
    tb::render::StandInDevice* device = nullptr;
    // True only once the device has started. Users check it before touching device, which is null
    // or not started otherwise.
    bool ok = false;
    BoardRig() {
        if (board.Services() == nullptr || !board.Services()->AcquireDrawingBuffer()) return;
        device = MNew<tb::render::StandInDevice>();
        ok = device != nullptr && device->Start(board.Services());
    }
    ~BoardRig() {
        // The device was started on the board's services, so it goes first, while the board, a
        // member, is still alive. Deleting a null device after an early return does nothing.
        delete device;
        if (board.Services() != nullptr) board.Services()->ReleaseDrawingBuffer();
    }
    // Flushes the writer and steps simulated time until the engine has passed the flushed work.
    // Returns false if the flush fails or the tag is still pending after 10,000,000 steps of 1 us,
    // that is 10 simulated seconds. Needs a rig whose ok is true.
    bool SubmitAndWait() {
        // Read before the flush, while the next tag is still the one this batch will carry; read
        // afterwards it could name work not yet submitted.
        const MUINT64 tag = device->GetMainWriter()->GetNextTag();
        if (!device->Emitter()->Flush(1)) return false;
        for (int i = 0; i < 10000000; ++i) {
            // The 64-bit tag goes in as low and high halves: 0x100000005 is passed as 5 and 1.
            if (!board.Services()->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u))
                return true;
            // Simulated time is moved on by hand here; the loop does not wait on the real clock.
            tb::SimClock::Instance().AdvanceUs(1);
        }
        return false;
    }
};

// A 1024 x 1024 one-bit level (128 KiB): linear to blocks and back.
struct BitmapRig : BoardRig {
    RsTexture* texture = nullptr;
    RsBitmapSubSurface* level = nullptr;
    RsSurfaceMemory memory = RsSurfaceMemory::Of(1024, 1024, 1);
    BitmapRig() {
        if (!ok) return;
        RsResourceDesc d = RsResourceDesc::Make(51, 3, 17, &memory, 1, 1);
        d.uiFlags1 = kDesc1Levels;
        texture = MNew<RsTexture>();
        // Init returns 0 on success. After a failure the texture stays set, so the destructor
        // still releases it, while level stays null.
        if (texture->Init(device, &d) != 0) {
            ok = false;
            return;
        }
        // The static_cast checks nothing at run time, so a change to the description above must
        // still yield a one-bit level here.
        level = static_cast<RsBitmapSubSurface*>(texture->GetSubresourceSurface(0));
        ok = level != nullptr && level->Shadow().Allocation() != nullptr;
    }
    ~BitmapRig() {
        // Runs before the BoardRig destructor, so the texture is gone before its device is
        // deleted.
        if (texture != nullptr) {
            texture->ReleaseAll();
            delete texture;
        }
    }
};

void BitmapConversions(benchmark::State& state) {
    BitmapRig rig;
    if (!rig.ok) {
        state.SkipWithError("no one-bit level");
        return;
    }
    // Taken before the loop, so conversions made during setup do not enter the check at the end.
    const MUINT32 before = rig.level->Conversions();
    for (auto _ : state) {
        // A CPU write makes the linear copy newer, engine use the blocks.
        RsLockRequest w{};
        if (rig.level->Lock(&w) != 1) {
            state.SkipWithError("no lock");
            break;
        }
        rig.level->Unlock(&w);
        // Depends on the write lock just closed: that made the linear copy the newer one, so there
        // is something to convert.
        rig.level->LinearToTiled();
        // The engine access turns the order round and makes the blocks newer, which gives
        // TiledToLinear work to do.
        rig.level->BeginEngineAccess();
        rig.level->EndEngineAccess();
        rig.level->TiledToLinear();
        benchmark::ClobberMemory();
    }
    // 1000 iterations must raise the counter by exactly 2000. If a conversion were skipped as
    // needless, the byte rate below would count work that was not done.
    if (rig.level->Conversions() - before != 2 * state.iterations()) state.SkipWithError("not one conversion each way");
    // Each conversion reads and writes the level's 128 KiB once.
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t{1024 * 1024 / 8});
}

void BitmapMemcpy(benchmark::State& state) {
    std::vector<MUINT8> a(1024 * 1024 / 8, 0x5A), b(a.size());
    for (auto _ : state) {
        // One copy for each direction, matching the two conversions or packings per iteration, so
        // 262,144 bytes are counted per pass.
        std::memcpy(b.data(), a.data(), a.size());
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(a.size()));
}

// The block packing itself over a 1024 x 1024 one-bit image in memory:
// linear rows to 32 x 4 blocks and back.
void BitmapBlockPacking(benchmark::State& state) {
    // This kPitch hides the file-level one: here a row is 1024 / 8 = 128 bytes.
    constexpr MUINT32 kSide = 1024, kPitch = kSide / 8;
    std::vector<MUINT8> linear(kPitch * kSide), back(linear.size());
    std::vector<MUINT32> blocks(linear.size() / 4);
    for (size_t i = 0; i < linear.size(); ++i) linear[i] = static_cast<MUINT8>(i * 7);
    for (auto _ : state) {
        for (MUINT32 y = 0; y < kSide; y += 4) {
            const MUINT8* in[4] = {&linear[y * kPitch], &linear[(y + 1) * kPitch], &linear[(y + 2) * kPitch],
                                   &linear[(y + 3) * kPitch]};
            MUINT8* out[4] = {&back[y * kPitch], &back[(y + 1) * kPitch], &back[(y + 2) * kPitch],
                              &back[(y + 3) * kPitch]};
            // Four rows of 128 bytes make 128 dwords of blocks, so y = 4 starts at dword 128.
            MUINT32* row = &blocks[y * kPitch / 4];
            // b is a byte offset into the rows and also the dword offset of the block: 4 bytes
            // from each of 4 rows are 32 x 4 bits, or 4 dwords. At b = 8 the third block is
            // written to dwords 8 to 11.
            for (MUINT32 b = 0; b < kPitch; b += 4) RsBitmapSubSurface::PackBlock(in, b, row + b);
            for (MUINT32 b = 0; b < kPitch; b += 4) RsBitmapSubSurface::UnpackBlock(row + b, out, b);
        }
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    // Compared once, outside the timed loop. It shows that unpacking undoes packing, not that the
    // block layout itself is right.
    if (back != linear) state.SkipWithError("the blocks did not come back");
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(linear.size()));
}

// A dirty buffer view copied into the upload ring and let go, as each draw
// that reads it does.
void BufferViewPlacement(benchmark::State& state) {
    BoardRig rig;
    const MUINT32 bytes = static_cast<MUINT32>(state.range(0));
    auto* view = rig.ok ? static_cast<RsBufferView*>(rig.device->CreateBuffer(bytes, 5)) : nullptr;
    if (view == nullptr) {
        state.SkipWithError("no buffer view");
        return;
    }
    // The contents are written once; in the loop MarkDirty alone is what makes the view due for
    // another copy.
    std::memset(view->GetData(), 0x3C, bytes);
    // Counts placements between waits. At 64 per wait, 16384-byte views use 1 MiB of data before
    // the engine is waited for, and 256-byte views 16 KiB. The waits are inside the timed loop, so
    // their cost is spread over the placements.
    int n = 0;
    for (auto _ : state) {
        view->MarkDirty();
        if (view->Sync(1) != 1) {
            state.SkipWithError("the placement failed");
            break;
        }
        view->Sync(3);
        // The ring's buffers come back once the engine passed their tags.
        if (++n % 64 == 0 && !rig.SubmitAndWait()) {
            state.SkipWithError("the engine stopped");
            break;
        }
    }
    // Reached after a break as well, and before the rig deletes the device that made the view.
    view->ReleaseRef();
    state.SetBytesProcessed(state.iterations() * std::int64_t{bytes});
}

void BufferMemcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<MUINT8> a(bytes, 0x3C), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

// A 256 x 256 texture of nine levels (format 12, pool 3) made and given back.
void CreateTextureReleaseAll(benchmark::State& state) {
    BoardRig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        // Nine levels are the full chain of a 256 x 256 texture: 256, 128, 64, 32, 16, 8, 4, 2, 1.
        RsTexture* t = rig.device->CreateTexture(256, 256, 1, 9, 12, 3);
        if (t == nullptr) {
            state.SkipWithError("CreateTexture failed");
            break;
        }
        t->ReleaseAll();
        delete t;
    }
    state.SetItemsProcessed(state.iterations());
}

// The services' allocations of the same texture, replayed from its private data.
void ServicesAllocateDeallocate(benchmark::State& state) {
    BoardRig rig;
    // May be null if the board failed. It is used only when rig.ok is true or a texture was made,
    // which implies the services exist.
    RecordingServices* services = rig.board.Services();
    RsTexture* t = nullptr;
    if (rig.ok) {
        services->recording = true;
        t = rig.device->CreateTexture(256, 256, 1, 9, 12, 3);
        services->recording = false;
    }
    if (t == nullptr || services->recorded.empty()) {
        state.SkipWithError("no texture to replay");
        return;
    }
    // The recorded copies do not depend on the texture, so it is released before timing and its
    // allocations do not sit beside the replayed ones.
    t->ReleaseAll();
    delete t;
    // Both vectors live outside the loop so that their storage is reused and later passes need not
    // grow them again.
    std::vector<MUINT8> data;
    std::vector<MHANDLE> handles;
    for (auto _ : state) {
        handles.clear();
        for (const RecordingServices::Recorded& r : services->recorded) {
            // Each call gets a fresh copy, so anything the services write into the private data
            // cannot alter the record for the next pass.
            data = r.data;
            IServices::AllocationInfo info = r.info;
            info.pPrivateDriverData = data.data();
            MHANDLE unused = nullptr, value = nullptr;
            if (services->Allocate(nullptr, 0, unused, 0, &info, &value) != kServicesOk) {
                state.SkipWithError("the services refused");
                // Leaves only the inner loop; the handles gathered so far are still deallocated
                // below.
                break;
            }
            handles.push_back(info.hAllocation);
        }
        // Freed only after the whole set is allocated, so the allocations are all live together,
        // as a texture's are.
        for (MHANDLE h : handles) services->Deallocate(h);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocations"] = static_cast<double>(services->recorded.size());
}

// 100000 rectangles copied within a 64 x 64 surface's neighbour, written into
// command buffers and submitted; three dwords a rectangle.
void RectangleList(benchmark::State& state) {
    BoardRig rig;
    RsTexture* a = rig.ok ? rig.device->CreateTexture(64, 64, 1, 1, 12, 3) : nullptr;
    RsTexture* b = rig.ok ? rig.device->CreateTexture(64, 64, 1, 1, 12, 3) : nullptr;
    if (a == nullptr || b == nullptr) {
        state.SkipWithError("no surfaces");
    } else {
        // A failed setup skips this branch instead of returning, so the loop at the end can still
        // release the one texture that may have been made.
        constexpr MUINT32 kRects = 100000;
        std::vector<MUINT32> list(6 * kRects);
        for (MUINT32 i = 0; i < kRects; ++i) {
            MUINT32* r = &list[6 * i];
            // The positions stay within 0 to 62, so adding the 1 of the last two entries keeps
            // them inside 64. For i = 100 the entry is 37, 1, 7, 59, 1, 1.
            r[0] = i % 63, r[1] = (i / 63) % 63, r[2] = (i * 7) % 63, r[3] = (i * 5) % 63, r[4] = 1, r[5] = 1;
        }
        const RsBox whole{0, 0, 0, 64, 64, 1};
        for (auto _ : state) {
            RsCopyRequest q = RsCopyRequest::Plain(a->GetSubresourceSurface(0), whole, whole);
            q.uiFlags = kCopyRectList;
            q.uiRectCount = kRects;
            // The request holds a pointer to the list, which must stay alive and unchanged while
            // the blit reads it.
            q.puiRects = list.data();
            // If the blit declines, the || stops there and nothing is submitted. The submission
            // and the wait are part of the measured time.
            if (RsSurfaceOps::BlitByEngine(b->GetSubresourceSurface(0), &q) != 1 || !rig.SubmitAndWait()) {
                state.SkipWithError("the list failed");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * std::int64_t{kRects});
        // The rate assumes 300,000 dwords per iteration, three for each rectangle, and leaves out
        // any other command words. The 3 is not measured, so it must follow any change in how a
        // rectangle is written.
        state.counters["dwords/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 3 * kRects, benchmark::Counter::kIsRate);
    }
    for (RsTexture* t : {a, b})
        if (t != nullptr) {
            t->ReleaseAll();
            delete t;
        }
}

}  // namespace

BENCHMARK(FillByCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(FillPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(FillMemset)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyByCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(StretchByCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(StretchPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BitmapConversions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BitmapBlockPacking)->Unit(benchmark::kMicrosecond);
BENCHMARK(BitmapMemcpy)->Unit(benchmark::kMicrosecond);
// The sizes must match those of BufferMemcpy below, or the two rates no longer describe the same
// amount of data.
BENCHMARK(BufferViewPlacement)->Arg(256)->Arg(16384);
BENCHMARK(BufferMemcpy)->Arg(256)->Arg(16384);
BENCHMARK(CreateTextureReleaseAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServicesAllocateDeallocate)->Unit(benchmark::kMicrosecond);
BENCHMARK(RectangleList)->Unit(benchmark::kMillisecond);
