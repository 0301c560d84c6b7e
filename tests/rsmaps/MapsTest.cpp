// The render core's ordered maps: one red-black tree over node sources,
// against std::map under random use with the tree's rules checked at every
// step, and the arena, reserve and heap behaviour of the state block's maps.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "WDDM/Context/RsStateBlock.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/program/GenProgramTemplate.h"

namespace {

// Runs each map test between one Acquire and one Release of the global allocator, so that maps
// built in a test body are gone before the allocator is released. The random test compares every
// operation with a reference std::map and calls CheckTree, which uses BlackHeight for the
// recursive rules. The later tests cover fixed cases that the random run does not single out.
class Maps : public ::testing::Test {
protected:
    Maps() { GlobalAllocator::Acquire(); }
    ~Maps() override { GlobalAllocator::Release(); }
};

// Black height of a subtree, or -1 where a rule is broken; keys strictly
// inside (lo, hi) (equal keys allowed on the right).
template <class M, class N>
int BlackHeight(const M& m, N* n, std::uint64_t lo, std::uint64_t hi) {
    if (m.IsNil(n)) return 1;
    // Both bounds are inclusive, so equal keys pass on either side; EqualKeysGoAfterTheirEquals
    // checks their order.
    if (n->uiKey < lo || n->uiKey > hi) return -1;
    // Colour 0 is red and 1 is black. The children's colours are read even when they are nil, so
    // nil nodes must not carry colour 0.
    if (n->uiColour == 0 && (n->pLeft->uiColour == 0 || n->pRight->uiColour == 0)) return -1;
    if ((!m.IsNil(n->pLeft) && n->pLeft->pParent != n) || (!m.IsNil(n->pRight) && n->pRight->pParent != n)) return -1;
    const int l = BlackHeight(m, n->pLeft, lo, n->uiKey);
    const int r = BlackHeight(m, n->pRight, n->uiKey, hi);
    // A failure on the right is caught too: l is at least 1 here, so it differs from -1.
    if (l < 0 || l != r) return -1;
    // Nil counts as 1, so a lone black node gives 2 and a lone red one gives 1.
    return l + (n->uiColour == 1 ? 1 : 0);
}

// ASSERT macros return only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop as well.
template <class M>
void CheckTree(const M& m) {
    if (m.Size() == 0) {
        ASSERT_EQ(m.Begin(), m.End());
        return;
    }
    ASSERT_EQ(m.Root()->uiColour, 1u);
    ASSERT_EQ(m.Root()->pParent, m.End());
    ASSERT_GT(BlackHeight(m, m.Root(), 0, 0xFFFFFFFFull), 0);
    auto* n = m.Root();
    while (!m.IsNil(n->pLeft)) n = n->pLeft;
    ASSERT_EQ(m.Begin(), n);
    n = m.Root();
    while (!m.IsNil(n->pRight)) n = n->pRight;
    ASSERT_EQ(m.End()->pRight, n);
}

TEST_F(Maps, RandomUseMatchesStdMap) {
    StateMapTree t;
    std::map<MUINT32, MUINT32> ref;
    std::mt19937 rng(22);
    for (int i = 0; i < 20000; ++i) {
        // The low part stays below 2000 and cannot reach bit 31, so there are at most 4000
        // distinct keys and 20000 steps hit present keys often.
        const MUINT32 k = rng() % 2000 | (rng() % 8 == 0 ? 0x80000000u : 0);
        const int op = rng() % 10;
        if (op < 6) {
            bool inserted = false;
            auto* n = t.Insert(k, i, &inserted);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(inserted, ref.emplace(k, i).second);
            // emplace keeps the old value of a present key, so this also proves that Insert does
            // not overwrite.
            EXPECT_EQ(n->oValue, ref[k]);
        } else if (op < 9) {
            auto* n = t.Find(k);
            EXPECT_EQ(n != nullptr, ref.count(k) == 1);
            if (n != nullptr) {
                auto* next = t.Erase(n);
                ref.erase(k);
                // With k gone, its lower bound is the successor, which Erase must return.
                auto it = ref.lower_bound(k);
                EXPECT_EQ(next == t.End(), it == ref.end());
                if (it != ref.end() && next != t.End()) {
                    EXPECT_EQ(next->uiKey, it->first);
                }
            }
        } else {
            auto* lb = t.LowerBound(k);
            auto it = ref.lower_bound(k);
            ASSERT_EQ(lb == t.End(), it == ref.end());
            if (lb != t.End()) {
                EXPECT_EQ(lb->uiKey, it->first);
            }
        }
        ASSERT_EQ(t.Size(), ref.size());
        if (i % 97 == 0) {
            ASSERT_NO_FATAL_FAILURE(CheckTree(t));
        }
    }
    ASSERT_NO_FATAL_FAILURE(CheckTree(t));
    auto it = ref.begin();
    for (auto* n = t.Begin(); n != t.End(); n = t.Increment(n), ++it) {
        ASSERT_NE(it, ref.end());
        EXPECT_EQ(n->uiKey, it->first);
    }
    // Erasing a range from the middle, then the whole map.
    auto* from = t.LowerBound(500);
    auto* to = t.LowerBound(1500);
    // The end is exclusive: keys 500 to 1499 go, while 1500 and the keys with bit 31 stay.
    t.Erase(from, to);
    ref.erase(ref.lower_bound(500), ref.lower_bound(1500));
    EXPECT_EQ(t.Size(), ref.size());
    ASSERT_NO_FATAL_FAILURE(CheckTree(t));
    t.Erase(t.Begin(), t.End());
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.Begin(), t.End());
}

TEST_F(Maps, EmptyOneElementAndPresentKeys) {
    StateMapTree t;
    EXPECT_EQ(t.Begin(), t.End());
    auto* n = t.Insert(7, 70);
    EXPECT_EQ(t.Increment(n), t.End());
    // Starts as true so that the check below passes only if Insert writes false.
    bool inserted = true;
    EXPECT_EQ(t.Insert(7, 99, &inserted), n);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(n->oValue, 70u);
    EXPECT_EQ(t.Size(), 1u);
    // Keys with bit 31 come after all others.
    t.Insert(0x80000000u, 1);
    t.Insert(5, 1);
    EXPECT_EQ(t.Begin()->uiKey, 5u);
    EXPECT_EQ(t.End()->pRight->uiKey, 0x80000000u);
}

TEST_F(Maps, EqualKeysGoAfterTheirEquals) {
    GenKeyMap m(true);
    m.Insert(3, 1);
    m.Insert(3, 2);
    m.Insert(1, 0);
    m.Insert(3, 3);
    std::vector<MUINT32> order;
    for (auto* n = m.Begin(); n != m.End(); n = m.Increment(n)) order.push_back(n->oValue);
    EXPECT_EQ(order, (std::vector<MUINT32>{0, 1, 2, 3}));
    ASSERT_NO_FATAL_FAILURE(CheckTree(m));
    GenSlotArray slots;
    // A count of 0 succeeds and adds nothing. Three 9s and then one 4 at index 1 give size 4, so
    // the 4 is inserted and replaces nothing.
    EXPECT_TRUE(slots.Insert(0, 0, 5));
    EXPECT_EQ(slots.Size(), 0u);
    EXPECT_TRUE(slots.Insert(0, 3, 9));
    EXPECT_TRUE(slots.Insert(1, 1, 4));
    EXPECT_EQ(slots[1], 4u);
    EXPECT_EQ(slots.Size(), 4u);
}

// Counts the blocks the global allocator hands out and takes back.
class CountingAllocator : public IAllocator {
public:
    explicit CountingAllocator(IAllocator* real) : real_(real) {}
    int allocs = 0, frees = 0;
    void* Alloc(MUINT32 n) override {
        ++allocs;
        return real_->Alloc(n);
    }
    void Free(void* p) override {
        // Null is not counted, so frees matches real blocks only.
        if (p == nullptr) return;
        ++frees;
        real_->Free(p);
    }

private:
    IAllocator* real_;
};

TEST_F(Maps, ArenaThenReserveThenHeap) {
    using Map = StateBlockMap<MUINT32>;
    constexpr MUINT32 n = 4;
    std::vector<MUINT8> block(n * sizeof(Map::Node));
    // Room for exactly four nodes.
    StateMapArena arena{block.data(), block.data() + block.size(), block.data()};
    IAllocator* real = g_poAllocator;
    CountingAllocator counting(real);
    g_poAllocator = &counting;
    {
        // The scope destroys the map while the counting allocator is still installed and alive.
        Map m;
        m.poArena = &arena;
        // Six keys: four fill the arena and two come from the reserve, so the heap is first used
        // by the seventh.
        for (MUINT32 k = 0; k < n + 2; ++k) m.InsertKey(k);
        EXPECT_EQ(counting.allocs, 0);
        EXPECT_EQ(m.ReserveUsed(), 2u);
        m.InsertKey(n + 2);
        EXPECT_EQ(counting.allocs, 1);
        m.Clear();
        EXPECT_EQ(counting.frees, 1);  // only the heap node goes back
        // The reserve is not handed out again.
        arena.pNext = arena.pEnd;
        // With the arena marked full and the reserve spent, even an empty map must go to the heap.
        m.InsertKey(1);
        EXPECT_EQ(counting.allocs, 2);
    }
    g_poAllocator = real;
}

}  // namespace
