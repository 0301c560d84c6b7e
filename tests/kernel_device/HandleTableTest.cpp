// The requester's handle table across growth, reuse and session ends: a new
// entry takes the lowest free index, a stale id of a reused index is
// refused, and an object's id is found among its own session's entries only.
#include <gtest/gtest.h>

#include <vector>

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/CoreSession.h"
#include "testbed/shim/ShimDevice.h"

namespace {

MUINT32 IndexOf(MUINT32 id) { return id & BrdgHandleTable::kMaxEntries; }

TEST(HandleTable, ReusesTheLowestFreeIndexAndRefusesStaleIds) {
    tb::ShimDevice module;  // the kernel core's allocator
    BrdgHandleTable table;
    CoreSession a, b;
    int objects[300];
    std::vector<MUINT32> ids;
    // Past several growths and past one 64-bit word of the free bitmap.
    for (int i = 0; i < 300; ++i) {
        ids.push_back(table.Add(&objects[i], BRDG_HANDLE_SURFACE, i % 2 ? &b : &a));
        ASSERT_EQ(IndexOf(ids.back()), MUINT32(i + 1));
    }
    EXPECT_EQ(table.Count(), 300u);

    for (int i : {200, 3, 130, 64}) table.Remove(ids[i]);
    EXPECT_EQ(table.Find(ids[3], BRDG_HANDLE_SURFACE), nullptr);
    // Freed indices come back lowest first, under a new generation.
    for (int i : {3, 64, 130, 200}) {
        const MUINT32 id = table.Add(&objects[i], BRDG_HANDLE_BUFFER, &a);
        EXPECT_EQ(IndexOf(id), MUINT32(i + 1));
        EXPECT_NE(id, ids[i]);
        EXPECT_EQ(table.Find(ids[i], BRDG_HANDLE_SURFACE), nullptr) << "stale id of index " << i + 1;
        EXPECT_EQ(table.Find(id, BRDG_HANDLE_BUFFER, &a), &objects[i]);
        EXPECT_EQ(table.Find(id, BRDG_HANDLE_BUFFER, &b), nullptr);
    }
    EXPECT_EQ(IndexOf(table.Add(&objects[0], BRDG_HANDLE_SURFACE, &a)), 301u);

    // Ids by object: the session's own entries of the kind, nobody else's.
    EXPECT_EQ(table.IdOf(&objects[5], BRDG_HANDLE_SURFACE, &b), ids[5]);
    EXPECT_EQ(table.IdOf(&objects[5], BRDG_HANDLE_SURFACE, &a), 0u);
    EXPECT_EQ(table.IdOf(&objects[5], BRDG_HANDLE_BUFFER, &b), 0u);
    EXPECT_EQ(table.Add(&objects[0], 0, &a), 0u);
    EXPECT_EQ(table.Add(&objects[0], 5, &a), 0u);

    // A buffer filter and a session's end touch that session's entries only.
    table.RemoveWhere(BRDG_HANDLE_BUFFER, &a, [&](const void* p) { return p == &objects[64]; });
    EXPECT_EQ(table.IdOf(&objects[64], BRDG_HANDLE_BUFFER, &a), 0u);
    EXPECT_NE(table.IdOf(&objects[3], BRDG_HANDLE_BUFFER, &a), 0u);
    const MUINT32 beforeA = table.Count();
    table.RemoveSession(&a);
    EXPECT_EQ(table.Count(), 149u) << "b's 149 surfaces stay, " << beforeA << " before";
    EXPECT_EQ(table.Find(ids[4], BRDG_HANDLE_SURFACE), nullptr);
    EXPECT_EQ(table.Find(ids[5], BRDG_HANDLE_SURFACE, &b), &objects[5]);
    EXPECT_EQ(IndexOf(table.Add(&objects[0], BRDG_HANDLE_SESSION, &a)), 1u);
    table.RemoveSession(&b);
    table.RemoveSession(&a);
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
