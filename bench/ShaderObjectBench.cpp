// Creating a shader object whose bytes the store already holds (the content
// hit: lookup by size, byte compare, a reference for the handle) beside a
// std::unordered_map lookup of the same bytes keyed by the core CRC-32.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/runtime/Crc32.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"

namespace {

// Object-code streams of a typical size, differing in their last word.
std::vector<MUINT32> Stream(MUINT32 n) {
    // 512 words are 2048 bytes, the size passed to CreateVertexShader. With equal sizes and a
    // difference only in the last word, neither the size nor an early mismatch tells two streams
    // apart: a compare has to reach the end.
    std::vector<MUINT32> t(512);
    t[0] = 0xFFFC0100;
    // The product wraps modulo 2^32: word 2 holds 1013904226.
    for (MUINT32 i = 1; i < t.size(); ++i) t[i] = i * 2654435761u;
    t.back() = n;
    return t;
}

// Shared by all the hooks below; reports success only when an object was really made.
MUINT32 EmptyObject(NotifierC** o) {
    MUINT8* cursor = nullptr;
    *o = NewProgramObject(0, 0, &cursor);
    return *o != nullptr ? kCompileOk : kCompileFailed;
}

// No hook translates anything, so filling the store costs no shader compilation.
const ShaderCompileHooks kEmpty = {
    [](MUINT32, const MUINT32*, const ShaderVariantKey*, const ProgramDesc*, NotifierC** o, const void*,
       const void*) -> MUINT32 { return EmptyObject(o); },
    [](const ShaderIrProgram*, const ProgramDesc*, NotifierC** o, const void*, const void*) -> MUINT32 {
        return EmptyObject(o);
    },
    [](const MUINT32*, MUINT32*, Sm4BindingInfo*, const ProgramDesc*, NotifierC** o,
       const Sm4ExecutionMemory*) -> MUINT32 { return EmptyObject(o); },
    [](NotifierC*, NotifierC** o, const void*) -> MUINT32 { return EmptyObject(o); },
};

constexpr MUINT32 kShaders = 64;

void ShaderObjectContentHit(benchmark::State& state) {
    GlobalAllocator::Acquire();
    {
        ShaderStore* store = MNew<ShaderStore>();
        store->SetCompileHooks(&kEmpty);
        std::vector<std::vector<MUINT32>> streams;
        for (MUINT32 i = 0; i < kShaders; ++i) {
            streams.push_back(Stream(i));
            // Odd handles from 1 to 127, one per stream; none equals the 1001 used in the timed
            // loop.
            MUINT32 h = 2 * i + 1;
            store->CreateVertexShader(1, &h, 2048, streams.back().data(), 0, nullptr, nullptr, nullptr, nullptr);
        }
        MUINT32 i = 0;
        for (auto _ : state) {
            // Set again for each call because the handle is passed by pointer.
            MUINT32 h = 1001;
            benchmark::DoNotOptimize(
                store->CreateVertexShader(1, &h, 2048, streams[i].data(), 0, nullptr, nullptr, nullptr, nullptr));
            i = (i + 1) % kShaders;
        }
        // The store must go while the allocator is still acquired; the inner block also ends the
        // life of the streams before Release.
        delete store;
    }
    GlobalAllocator::Release();
}
BENCHMARK(ShaderObjectContentHit);

void UnorderedMapCrcLookup(benchmark::State& state) {
    Crc32::BuildTable();
    std::unordered_map<MUINT32, std::vector<MUINT32>> map;
    std::vector<std::vector<MUINT32>> streams;
    auto crc = [](const std::vector<MUINT32>& s) {
        Crc32 c;
        c.AddBytes(s.data(), s.size() * 4);
        return c.Value();
    };
    // emplace keeps the first entry when a key is already present, so the compare in the loop is
    // what confirms a match.
    for (MUINT32 i = 0; i < kShaders; ++i) {
        streams.push_back(Stream(i));
        map.emplace(crc(streams.back()), streams.back());
    }
    MUINT32 i = 0;
    for (auto _ : state) {
        const std::vector<MUINT32>& s = streams[i];
        // The checksum over all 2048 bytes is part of the timed lookup, as a caller holding only
        // the bytes would have to compute it.
        auto it = map.find(crc(s));
        // The end test comes first, so a miss is never dereferenced. Equal stream lengths let one
        // size serve for both sides of the compare.
        benchmark::DoNotOptimize(it != map.end() && std::memcmp(it->second.data(), s.data(), s.size() * 4) == 0);
        i = (i + 1) % kShaders;
    }
}
BENCHMARK(UnorderedMapCrcLookup);

}  // namespace
