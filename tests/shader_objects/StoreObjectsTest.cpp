// The store's vertex declarations from elements, and the store's teardown:
// every object destroyed once, through its bucket, oldest first.
#include <gtest/gtest.h>

#include <vector>

#include "ObjectSupport.h"
#include "shader/frontend/VertexDeclaration.h"

namespace {

using namespace objtest;

// Two elements and an end marker with stream 0xFF. The count passed in, 3, includes the marker,
// while the stored declaration counts 2.
const VertexElement9 kElements[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};

class Declarations : public StoreFixture {};

TEST_F(Declarations, RefusalsAllocateNothing) {
    struct Row {
        const char* name;
        MUINT32 handle;
        const VertexElement9* elements;
        MUINT32 count;
    };
    const VertexElement9 endOnly[] = {{0xFF, 0, 17, 0, 0, 0}};
    // Each row breaks one condition and keeps the others valid, so a refusal can be traced to that
    // condition alone.
    const Row rows[] = {
        {"even handle", 2, kElements, 3},
        {"count 0", 3, kElements, 0},
        {"no elements", 3, nullptr, 3},
        {"no element before the end", 3, endOnly, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(store->CreateVertexDeclaration(r.handle, r.elements, r.count));
        EXPECT_EQ(store->FindVertexDeclaration(r.handle), nullptr);
        EXPECT_EQ(Live(), base);
    }
}

TEST_F(Declarations, StoredUnderTheHandleKeptAliveAndNeverReplaced) {
    ASSERT_TRUE(store->CreateVertexDeclaration(5, kElements, 3));
    NotifierB* d = store->FindVertexDeclaration(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_uiKeepAlive, 1u);
    EXPECT_EQ(d->uiElementCount, 2u);
    // Taken after the first declaration exists, so the later comparison shows that the refused
    // duplicate left no allocation behind, even though the call returns true.
    const size_t held = Live();
    // The same handle again: the earlier declaration stays, the new one is
    // freed at once.
    const VertexElement9 other[] = {{1, 0, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    EXPECT_TRUE(store->CreateVertexDeclaration(5, other, 2));
    EXPECT_EQ(store->FindVertexDeclaration(5), d);
    EXPECT_EQ(d->uiElementCount, 2u);
    EXPECT_EQ(Live(), held);
}

TEST_F(Declarations, FailedAllocationsLeaveNothing) {
    // Each round allows a larger allocation budget, so creation fails at successive points until
    // it succeeds. Every failure must leave no entry under the handle and the live count at its
    // starting value.
    for (long n = 0;; ++n) {
        Ration(n);
        const MBOOL ok = store->CreateVertexDeclaration(7, kElements, 3);
        // The limit is lifted before anything is checked, so the lookups and test macros that
        // follow do not run under it.
        Ration(-1);
        if (ok) break;
        EXPECT_EQ(store->FindVertexDeclaration(7), nullptr);
        EXPECT_EQ(Live(), base) << n;
        // Stops the test if creation never succeeds, since the loop has no other bound.
        ASSERT_LT(n, 100);
    }
}

// ---------------------------------------------------------------------------
// Teardown

// A listener that records the order in which the objects it watches go.
class Watcher : public ListenerList {
public:
    // The log is borrowed, not owned, and must outlive the watcher. Several watchers may share one
    // log.
    explicit Watcher(std::vector<const ListenerList*>* log) : log(log) {}
    // Records only the address and reads nothing from the object, which is on its way out when
    // this is called.
    void Detach(ListenerList* from) override { log->push_back(from); }
    std::vector<const ListenerList*>* log;
};

class ValueLists : public StoreFixture {};

TEST_F(ValueLists, DestroyingAListNotifiesEveryListenerAndFreesTheirNodes) {
    MUINT32 handle = 0;
    const MUINT32 values[3] = {4, 5, 6};
    ASSERT_TRUE(store->CreateValueList(&handle, values, 3));
    NotifierD* l = store->FindValueList(handle);
    std::vector<const ListenerList*> log;
    Watcher a(&log), b(&log);
    ASSERT_TRUE(l->Attach(&a));
    ASSERT_TRUE(l->Attach(&b));
    EXPECT_TRUE(store->DestroyValueList(handle));
    // One entry per listener, so the same address appears twice. The list is gone by now, and l
    // serves only as a value to compare.
    EXPECT_EQ(log, (std::vector<const ListenerList*>{l, l}));
    EXPECT_EQ(Live(), base);  // the list, its map node and both listener nodes went
}

class Teardown : public StoreFixture {};

TEST_F(Teardown, EmptyStoreFreesNothing) {
    const size_t withStore = Live();
    // The explicit destructor call ends the store's lifetime but keeps its memory. The placement
    // new below builds a fresh store in the same block, so the fixture's pointer again refers to a
    // live object.
    store->~ShaderStore();
    EXPECT_EQ(Live(), withStore);  // only the store's own block remains
    ::new (store) ShaderStore();
}

TEST_F(Teardown, EveryObjectOnceOldestFirstBucketsBySize) {
    MUINT32 a = 3, a2 = 5, made = 0, b = 7, c = 9, p = 11;
    ASSERT_EQ(Vertex(1, &a, kObjA), 0u);
    ASSERT_EQ(Vertex(1, &a2, kObjA), 0u);    // reference count 2
    ASSERT_EQ(Vertex(1, &made, kObjA), 0u);  // and a store-made handle
    ASSERT_EQ(Vertex(1, &b, kObjB), 0u);     // same size, other bytes: same bucket, newer
    ASSERT_EQ(Vertex(1, &c, kObjLong), 0u);  // larger bucket
    ASSERT_EQ(Pixel(1, &p, kObjLong), 0u);
    // Three creations with the same bytes share one object under three handles, so it must appear
    // in the log once and not three times.
    ASSERT_EQ(V(3)->uiRefCount, 3u);
    ASSERT_TRUE(store->CreateVertexDeclaration(13, kElements, 3));
    MUINT32 list = 0;
    const MUINT32 values[2] = {1, 2};
    ASSERT_TRUE(store->CreateValueList(&list, values, 2));

    std::vector<const ListenerList*> log;
    Watcher w(&log);
    // The expected order runs by kind first: declaration, pixel, vertex, value list. The pixel
    // object therefore precedes the vertex ones although it was made after them. Among these, 3
    // and 7 share a bucket and go oldest first, then 9 from the larger one.
    const ListenerList* order[] = {store->FindVertexDeclaration(13), P(11), V(3), V(7), V(9),
                                   store->FindValueList(list)};
    for (const ListenerList* x : order) ASSERT_TRUE(const_cast<ListenerList*>(x)->Attach(&w));
    delete store;
    // Clears the fixture's pointer, which would otherwise still refer to the deleted store.
    store = nullptr;
    EXPECT_EQ(log, std::vector<const ListenerList*>(std::begin(order), std::end(order)));
    // Compared with empty and not base, because here the store's own block is freed as well.
    EXPECT_EQ(Live(), empty);
}

}  // namespace
