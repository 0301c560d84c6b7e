// The share group's declaration cache: keys, shared entries, numbering and
// collisions kept apart by the bytes.
#include <zlib.h>

#include <algorithm>

#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "ProgramTestSupport.h"

namespace {

// Checks that the cache finds a declaration by its key and then by its bytes, giving each distinct
// declaration one entry and the next number. The cache is made after the base class's set-up and
// deleted before its tear-down, so it lives wholly inside the allocator scope. Callers compute the
// key and pass it to Lookup.
class DeclarationCacheTest : public AllocatorScope {
protected:
    void SetUp() override {
        AllocatorScope::SetUp();
        m_poCache = MNew<VertexProgramCache>();
    }
    void TearDown() override {
        delete m_poCache;
        AllocatorScope::TearDown();
    }
    VertexProgramCache* m_poCache = nullptr;
};

const VertexInputElement kDecl[] = {{0, 0, 3, 0, 0, 0}, {0, 16, 2, 0, 3, 0}, {0, 28, 1, 0, 15, 1}};

TEST_F(DeclarationCacheTest, KeyIsTheStandardCrcOfTheBytes) {
    const uLong uExpected = crc32(0, reinterpret_cast<const Bytef*>(kDecl), sizeof(kDecl));
    EXPECT_EQ(VertexProgramCache::ComputeKey(kDecl, 3), static_cast<MUINT32>(uExpected));
    // With no elements there are no bytes to sum, and the CRC stays at its start value 0.
    EXPECT_EQ(VertexProgramCache::ComputeKey(kDecl, 0), 0u);
}

TEST_F(DeclarationCacheTest, IdenticalDeclarationsShareOneEntry) {
    const MUINT32 uiKey = VertexProgramCache::ComputeKey(kDecl, 3);
    const DeclarationEntry* poA = m_poCache->Lookup(kDecl, 3, uiKey);
    VertexInputElement aCopy[3];
    std::copy(kDecl, kDecl + 3, aCopy);
    // The copy lies at another address, so a match shows that contents are compared, not pointers.
    const DeclarationEntry* poB = m_poCache->Lookup(aCopy, 3, uiKey);
    ASSERT_NE(poA, nullptr);
    EXPECT_EQ(poA, poB);
    EXPECT_EQ(poA->number, 1u);
    EXPECT_EQ(poA->specialElement, 0);
    // One byte different: a new entry with the next number.
    aCopy[2].offset = 29;
    const DeclarationEntry* poC = m_poCache->Lookup(aCopy, 3, VertexProgramCache::ComputeKey(aCopy, 3));
    EXPECT_NE(poC, poA);
    EXPECT_EQ(poC->number, 2u);
}

TEST_F(DeclarationCacheTest, CollidingKeysGetTwoEntries) {
    const VertexInputElement aOther[] = {{0, 0, 0, 0, 16, 0}};
    // Lookup takes the key as given, so passing 42 for both forces a collision.
    const DeclarationEntry* poA = m_poCache->Lookup(kDecl, 3, 42);
    const DeclarationEntry* poB = m_poCache->Lookup(aOther, 1, 42);
    EXPECT_NE(poA, poB);
    EXPECT_EQ(poB->number, 2u);
    EXPECT_EQ(poB->specialElement, 1);
    // With both entries under one key, each must still be found by its own bytes.
    EXPECT_EQ(m_poCache->Lookup(aOther, 1, 42), poB);
    EXPECT_EQ(m_poCache->Lookup(kDecl, 3, 42), poA);
}

}  // namespace
