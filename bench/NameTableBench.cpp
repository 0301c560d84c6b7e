// The share group's name table: finding a bound name among 1000 (names and
// handles are handed out in order and looked up at nearly every program
// command) beside a Boost.Unordered map of the same names.
#include <benchmark/benchmark.h>

#include <boost/unordered_map.hpp>
#include <vector>

#include "Common/ICD/GL/Program/ObjectNameTable.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr MUINT32 kNames = 1000;

class Plain : public GLSLObject {
public:
    Plain() : GLSLObject(kProgramObjectType) {}
};

// Every third name looked up, so the order is not the table's.
std::vector<MUINT32> Order() {
    std::vector<MUINT32> v;
    for (MUINT32 i = 0; i < kNames; ++i) v.push_back(1 + (i * 337) % kNames);
    return v;
}

void NameTableFind(benchmark::State& state) {
    GlobalAllocator::Acquire();
    {
        ObjectNameTable t;
        std::vector<Plain*> objects;
        for (MUINT32 i = 0; i < kNames; ++i) {
            objects.push_back(MNew<Plain>());
            t.GenerateName(objects.back());
        }
        const std::vector<MUINT32> order = Order();
        size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(t.Find(order[i]));
            i = i + 1 < order.size() ? i + 1 : 0;
        }
        for (MUINT32 n = 1; n <= kNames; ++n) t.Release(n);
        for (Plain* p : objects) p->DropReference();
    }
    GlobalAllocator::Release();
}
BENCHMARK(NameTableFind);

void UnorderedMapNameFind(benchmark::State& state) {
    boost::unordered_map<MUINT32, void*> map;
    std::vector<int> objects(kNames);
    for (MUINT32 i = 0; i < kNames; ++i) map.emplace(i + 1, &objects[i]);
    const std::vector<MUINT32> order = Order();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(order[i]);
        benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
        i = i + 1 < order.size() ? i + 1 : 0;
    }
}
BENCHMARK(UnorderedMapNameFind);

}  // namespace
