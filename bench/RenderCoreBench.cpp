// The render core's command streams: the writer's packets beside a plain
// store loop of the same dwords; listing a resource beside a search of the
// allocation list; one emission of a record (unchanged, one dirty block,
// rebound) beside the full default state; the CPU copy of a tiled
// 4096 x 4096 surface beside the region copy underneath it and memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/render/RenderStandIns.h"

namespace {

struct Allocator {
    Allocator() { GlobalAllocator::Acquire(); }
    ~Allocator() { GlobalAllocator::Release(); }
};

// A writer over in-memory services with a large buffer and lists.
struct WriterRig {
    Allocator alloc;
    MUINT32 options[40] = {};
    tb::render::FakeServices services{4u << 20, 4096, 4096};
    tb::render::TestUploadRing ring;
    std::unique_ptr<StreamWriterSubclass> writer{MNew<StreamWriterSubclass>()};
    WriterRig() { writer->Init(options, &services, nullptr, nullptr, 1, nullptr, &ring); }
    ~WriterRig() { writer.reset(); }
    // Keeps the fake from collecting every submission.
    void Flush() {
        writer->FlushNow(1);
        services.submitted.clear();
    }
};

constexpr int kPackets = 4096;

// Packets of one index dword and four data dwords: 6 dwords each.
void WriterPackets(benchmark::State& state) {
    WriterRig rig;
    StreamWriterSubclass& w = *rig.writer;
    MUINT32 v = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            if (!w.Room(6)) rig.Flush();
            RsPacket p(w);
            p.Index(RegIndex(0x90, 0x91, 0x92, 0x93)).Data(v).Data(v + 1).Data(v + 2).Data(v + 3);
            p.End();
            ++v;
        }
        if (w.FreeDwords() < 6 * kPackets) rig.Flush();
    }
    state.SetItemsProcessed(state.iterations() * kPackets * 6);
}

void PlainStores(benchmark::State& state) {
    std::vector<MUINT32> buffer(6 * kPackets);
    MUINT32 v = 0;
    for (auto _ : state) {
        MUINT32* p = buffer.data();
        for (int i = 0; i < kPackets; ++i) {
            p[0] = 4;
            p[1] = RegIndex(0x90, 0x91, 0x92, 0x93);
            p[2] = v;
            p[3] = v + 1;
            p[4] = v + 2;
            p[5] = v + 3;
            p += 6;
            ++v;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPackets * 6);
}

// Listing a resource already in the buffer's list: the tag comparison, or a
// search of the list for its handle.
void ReferenceListed(benchmark::State& state) {
    WriterRig rig;
    std::vector<DmaTagRecord> records(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].m_hAllocation = reinterpret_cast<MHANDLE>(i + 1);
        rig.writer->ReferenceResource(&records[i], 1);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.writer->ReferenceResource(&records[i], 1));
        if (++i == records.size()) i = 0;
    }
}

void SearchListed(benchmark::State& state) {
    WriterRig rig;
    std::vector<DmaTagRecord> records(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].m_hAllocation = reinterpret_cast<MHANDLE>(i + 1);
        rig.writer->ReferenceResource(&records[i], 1);
    }
    const IServices::AllocationList* list = rig.writer->Allocations();
    const MUINT32 n = rig.writer->AllocationsUsed();
    size_t i = 0;
    for (auto _ : state) {
        const MHANDLE h = records[i].m_hAllocation;
        MUINT32 at = 0;
        while (at < n && list[at].hAllocation != h) ++at;
        benchmark::DoNotOptimize(at);
        if (++i == records.size()) i = 0;
    }
}

// A record with its parts, set up as the blit code sets its scratch record.
struct EmitRig : WriterRig {
    std::unique_ptr<RsStateEmitter> emitter{MNew<RsStateEmitter>()};
    struct Parts : HwStateRecordWithParts {
        Parts() {
            r.uiKind = 2;
            g4.uiUnitCount = 1;
            g6.uiDirty = 1;
            g1.uiDirty = 5;
            g4.uiDirty = 0x11;
            units[0].uiDirty = 2;
            r.bProgramPartsChanged = r.bContextPartsChanged = 1;
        }
    } a, b;
    DmaTagRecord target;
    EmitRig() {
        emitter->Init(writer.get(), RsStateEmitter::kOptReserve | RsStateEmitter::kOptRebindOnFlush);
        a.g6.aoColorTarget[0] = b.g6.aoColorTarget[0] = SurfaceAddress::OfResource(&target, 0);
        emitter->EmitDefaults();
        emitter->Emit(&a.r, 1, 0);
    }
    ~EmitRig() { emitter.reset(); }
    void KeepRoom() {
        if (writer->FreeDwords() < 8192) Flush();
    }
};

// Argument 0: nothing changed; 1: one dirty block; 2: another record bound in between.
void EmitRecord(benchmark::State& state) {
    EmitRig rig;
    const int mode = static_cast<int>(state.range(0));
    MUINT32 v = 0;
    for (auto _ : state) {
        if (mode == 1) {
            rig.a.g1.uiRegF3 = ++v;
            rig.a.g1.uiDirty |= 4;
        }
        if (mode == 2) rig.emitter->Emit(&rig.b.r, 1, 0);
        rig.emitter->Emit(&rig.a.r, 1, 0);
        rig.KeepRoom();
    }
}

void EmitDefaultState(benchmark::State& state) {
    EmitRig rig;
    for (auto _ : state) {
        rig.emitter->EmitDefaults();
        rig.KeepRoom();
    }
}

// The CPU copy of a 4096 x 4096 32-bit surface in large tiles.
constexpr MUINT32 kSide = 4096;
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

struct CopyRig {
    Zor::MmSurfDescEx desc{};
    SurfaceAddressWalker walker;
    std::vector<MUINT8> tiled, linear;
    explicit CopyRig(MUINT32 memConfig) {
        for (SurfaceLocation& l : desc.m_aoLocations) SurfaceLocation::Reset(&l);
        Zor::SurfDescInitOpt o{};
        o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(kSide, 1, 0, 102);
        o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(kSide, 1, 0);
        o.m_auiWord[12] = memConfig;
        desc.Init(o);
        walker.Select(desc, SurfaceAddressWalker::ConfigOf(memConfig), SurfaceAddressWalker::BankModeOf(memConfig));
        tiled.assign(walker.UpperBound(0), 1);
        linear.assign(kBytes, 2);
    }
    MmSurfaceCopyRequest Request() {
        MmSurfaceCopyRequest r;
        r.m_uiFlags = MM_COPY_WHOLE;
        r.m_uiDirection = 1;
        r.m_pbLinear = linear.data();
        r.m_ullLinearBytes = linear.size();
        r.m_uiLinearPitch = kSide * 4;
        r.m_pbSurfaceMemory = tiled.data();
        r.m_ullSurfaceBytes = tiled.size();
        return r;
    }
};

// Argument: the memory configuration word (2: cfg 2, 4 KiB tiles; 0x80000: cfg 0, bank mode 1).
void CpuCopyOfSurface(benchmark::State& state) {
    CopyRig rig(static_cast<MUINT32>(state.range(0)));
    for (auto _ : state) {
        MmSurfaceCopyRequest r = rig.Request();
        benchmark::DoNotOptimize(SurfaceCpuCopy(rig.desc, &r));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void RegionCopyUnderneath(benchmark::State& state) {
    const MUINT32 memConfig = static_cast<MUINT32>(state.range(0));
    CopyRig rig(memConfig);
    for (auto _ : state) {
        MmSurfaceCopyRequest r = rig.Request();
        r.m_poLayout = &rig.walker.Layout();
        benchmark::DoNotOptimize(CopySurfaceRegion(memConfig & 3, (memConfig >> 19) & 3, &r));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void MemcpySameBytes(benchmark::State& state) {
    std::vector<MUINT8> a(kBytes, 1), b(kBytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

}  // namespace

BENCHMARK(WriterPackets);
BENCHMARK(PlainStores);
BENCHMARK(ReferenceListed)->Arg(1)->Arg(64)->Arg(1024);
BENCHMARK(SearchListed)->Arg(1)->Arg(64)->Arg(1024);
BENCHMARK(EmitRecord)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(EmitDefaultState);
BENCHMARK(CpuCopyOfSurface)->Arg(2)->Arg(0x80000)->Unit(benchmark::kMillisecond);
BENCHMARK(RegionCopyUnderneath)->Arg(2)->Arg(0x80000)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMillisecond);
