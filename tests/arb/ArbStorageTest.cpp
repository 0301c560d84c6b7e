// The translator's storage: the block pool, the atom table with its probe
// sequence and rebuilds, and the ordered map under the symbol table.
#include <map>
#include <random>

#include "Common/ICD/ArbTranslator/ArbAtomTable.h"
#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

class ArbStorageTest : public ArbTest {};

TEST_F(ArbStorageTest, PoolBlocks) {
    struct {
        MUINT32 block, alignment, expected;
    } sizes[] = {{0, 0, 65536}, {10, 4, 65536}, {100, 8, 65536}, {128, 8, 128}, {4096, 6, 4096}, {132, 4, 132}};
    for (const auto& s : sizes) EXPECT_EQ(ArbPool(s.block, s.alignment).BlockSize(), s.expected);

    ArbPool pool;
    char* a = static_cast<char*>(pool.Allocate(5));
    char* b = static_cast<char*>(pool.Allocate(1));
    EXPECT_EQ(b, a + 8);  // aligned for the pointers that list nodes hold
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(void*), 0u);
    // A request that needs a whole block gets one of its own; the current
    // block stays current.
    char* big = static_cast<char*>(pool.Allocate(70000));
    ASSERT_NE(big, nullptr);
    char* c = static_cast<char*>(pool.Allocate(3));
    EXPECT_EQ(c, b + 8);
    // The last allocation grows in place.
    char* d = static_cast<char*>(pool.Allocate(8));
    memcpy(d, "abcdefg", 8);
    EXPECT_EQ(pool.Reallocate(d, 8, 64), d);
    EXPECT_STREQ(d, "abcdefg");
    EXPECT_FALSE(pool.OutOfMemory());
}

TEST_F(ArbStorageTest, AtomsAreStableAndContinueFromTheSeed) {
    ArbPool pool;
    ArbAtomTable atoms(&pool);
    EXPECT_EQ(atoms.AddFixedAtom("**LAST_TOKEN**", 415), 415);
    EXPECT_EQ(atoms.AddFixedAtom("**LAST_TOKEN**", 415), 0);  // present already
    const MINT32 a = atoms.AddAtom("__ARB__r");
    EXPECT_EQ(a, 416);
    EXPECT_EQ(atoms.AddAtom("__ARB__r"), a);
    EXPECT_EQ(atoms.AtomText(a), atoms.AtomText(atoms.AddAtom("__ARB__r")));
    EXPECT_STREQ(atoms.AtomText(a), "__ARB__r");
    EXPECT_EQ(atoms.AddAtom("other"), 417);
    EXPECT_EQ(atoms.AtomText(500), nullptr);
    EXPECT_EQ(atoms.AtomText(1), nullptr);
}

TEST_F(ArbStorageTest, ThreeCollisionsRebuildTheHash) {
    ArbPool pool;
    ArbAtomTable atoms(&pool);
    ASSERT_NE(atoms.AddAtom("seed"), 0);
    ASSERT_EQ(atoms.HashSize(), 3923u);
    // The three positions the text probes in a table of 3923 entries.
    const char* text = "program_env_17";
    const MUINT32 size = 3923;
    MUINT32 probes[3];
    probes[0] = (static_cast<MUINT32>(ArbAtomTable::FirstHash(text)) & 0x7FFFFFFFu) % size;
    for (int i = 1; i < 3; ++i) {
        probes[i] = ((probes[i - 1] + static_cast<MUINT32>(ArbAtomTable::SecondHash(text))) & 0x7FFFFFFFu) % size;
    }
    // Other texts whose first probe lands on each of them fill them.
    std::vector<std::string> fillers;
    for (MUINT32 p : probes) {
        for (int k = 0;; ++k) {
            const std::string candidate = "filler" + std::to_string(k);
            if ((static_cast<MUINT32>(ArbAtomTable::FirstHash(candidate.c_str())) & 0x7FFFFFFFu) % size == p) {
                fillers.push_back(candidate);
                break;
            }
        }
    }
    std::vector<MINT32> ids;
    for (const std::string& f : fillers) ids.push_back(atoms.AddAtom(f.c_str()));
    EXPECT_EQ(atoms.HashSize(), 3923u);
    const MINT32 atom = atoms.AddAtom(text);
    EXPECT_NE(atom, 0);
    EXPECT_EQ(atoms.HashSize(), 9011u);
    EXPECT_STREQ(atoms.AtomText(atom), text);
    for (size_t i = 0; i < fillers.size(); ++i) EXPECT_EQ(atoms.AddAtom(fillers[i].c_str()), ids[i]);
}

TEST_F(ArbStorageTest, ReverseAtomBits) {
    EXPECT_EQ(ReverseAtomBits(0), INT32_MIN);
    EXPECT_EQ(ReverseAtomBits(1), -1073741824);
    EXPECT_EQ(ReverseAtomBits(2), -1610612736);
    EXPECT_EQ(ReverseAtomBits(3), -536870912);  // binary 11 reversed is 11: 0x60000000 - 2^31
}

TEST_F(ArbStorageTest, OrderedMapAgainstStdMap) {
    ArbOrderedMap<int> map;
    std::map<MINT32, int> reference;
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        const MINT32 key = static_cast<MINT32>(random() % 4000) - 2000;
        int* entry = nullptr;
        bool inserted = false;
        ASSERT_TRUE(map.Insert(key, i, &entry, &inserted));
        const bool fresh = reference.emplace(key, i).second;
        EXPECT_EQ(inserted, fresh);
        EXPECT_EQ(*entry, reference[key]);  // an existing key keeps its value
    }
    EXPECT_EQ(map.Size(), reference.size());
    auto it = reference.begin();
    for (const auto* n = map.First(); n != nullptr; n = map.Next(n), ++it) {
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(n->key, it->first);
        EXPECT_EQ(n->value, it->second);
    }
    EXPECT_EQ(it, reference.end());
    const auto* lb = map.LowerBound(5);
    const auto ref = reference.lower_bound(5);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->key, ref->first);
    EXPECT_EQ(map.LowerBound(3000), nullptr);
}

}  // namespace
