// Display-list node storage: node sizes, block sizes and chaining, the end
// of a list, stepping from node to node, release, and failed allocations.
#include <cstring>

#include "Common/ICD/GL/Lists/DisplayList.h"
#include "ListSupport.h"

namespace listtest {
namespace {

using namespace listnode;

MUINT8* Start(const MUINT32* p) { return reinterpret_cast<MUINT8*>(const_cast<MUINT32*>(p)); }
MUINT32* Pointer(const MUINT32* p) {
    MUINT32* q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

using NodeStorageTest = AllocatorTest;

// The size of one node, from its header and variable byte count.
struct NodeSizeRow {
    DisplayListOpcode opcode;
    MUINT32 variableBytes;
    MUINT32 payloadOffset;  // from the node's start
    MUINT32 nodeBytes;
};

TEST_F(NodeStorageTest, NodeSizesAndPayloadOffsets) {
    const NodeSizeRow rows[] = {
        {DlOpLoadIdentity, kFixedNode, 8, 8},
        {DlOpColor4fv, kFixedNode, 8, 8 + 4 * 4},
        {DlOpLoadMatrixd, kFixedNode, 8, 8 + 4 * 32},
        {DlOpDrawBuffers, 0, 12, 8 + 4 * 2 + 4},      // E = 4 for no variable bytes
        {DlOpDrawBuffers, 5, 12, 8 + 4 * 2 + 12},     // E = 12 for 5 bytes
        {DlOpCallLists, 15, 12, 8 + 4 * 2 + 16 + 4},  // GL_3_BYTES x 5
        {DlOpDrawPixels, 21 + 32, 12, 8 + 4 * (4 + kPointerWords) + 56 + 4},
        {DlOpBitmap, 128 + 32, 12, 8 + 4 * (6 + kPointerWords) + 160 + 4},
    };
    for (const NodeSizeRow& r : rows) {
        DisplayList oList;
        MUINT32* p = oList.AllocNode(HeaderOf(r.opcode), r.variableBytes);
        ASSERT_NE(p, nullptr);
        const MUINT32* node = oList.FirstNode();
        EXPECT_EQ(Start(p) - Start(node), r.payloadOffset) << std::hex << r.opcode;
        EXPECT_EQ(node[0], HeaderOf(r.opcode));
        EXPECT_EQ(node[1], MUINT32(r.opcode)) << "the executor id";
        EXPECT_EQ(oList.Used(), r.nodeBytes) << std::hex << r.opcode;
        EXPECT_EQ(DisplayList::NodeBytes(node), r.nodeBytes);
        EXPECT_EQ(Start(DisplayList::NextNode(node)) - Start(node), r.nodeBytes);
        if (r.variableBytes != kFixedNode) {
            EXPECT_EQ(node[2], r.nodeBytes - 8 - 4 * kFixedWords[r.opcode]);
        }
    }
}

TEST_F(NodeStorageTest, BlocksAreAtLeast32KAndLargeNodesGetTheirOwnSize) {
    DisplayList oList;
    ASSERT_NE(oList.AllocNode(HeaderOf(DlOpEnable)), nullptr);
    EXPECT_EQ(recorder.sizes, (std::vector<MUINT32>{32768}));
    EXPECT_EQ(oList.Capacity(), 32768u);

    // A node whose size plus the next-block room exceeds a block gets a
    // block of exactly that size; the full block leads to it.
    const MUINT32 uiVariable = 40000;
    const MUINT32 uiSize = 8 + 4 * 2 + static_cast<MUINT32>(ExtraLength(uiVariable));
    MUINT32* p = oList.AllocNode(HeaderOf(DlOpCallLists), uiVariable);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(recorder.sizes, (std::vector<MUINT32>{32768, uiSize + kNextBlockBytes}));
    EXPECT_EQ(Start(p), oList.CurrentBlock() + 12);
    const MUINT32* puiNext = oList.FirstNode() + 3;  // after the 12-byte enable node
    EXPECT_EQ(puiNext[0], kNextBlock);
    EXPECT_EQ(puiNext[1], MUINT32(DlOpNextBlock));
    EXPECT_EQ(Start(Pointer(puiNext + 2)), oList.CurrentBlock());
    EXPECT_EQ(oList.LastNextBlockNode(), puiNext);
    EXPECT_EQ(oList.BytesBefore(), 12u);
}

TEST_F(NodeStorageTest, ANodeThatDoesNotFitLeavesTheRestOfItsBlockAfterTheNextBlockNode) {
    DisplayList oList;
    // LoadMatrixd nodes of 136 bytes: 240 of them fill 32640 bytes; the
    // 241st would leave less than the next-block room.
    const MUINT32 uiNode = 8 + 4 * 32;
    const MUINT32 uiFit = (32768 - kNextBlockBytes) / uiNode;
    for (MUINT32 i = 0; i < uiFit; ++i) ASSERT_NE(oList.AllocNode(HeaderOf(DlOpLoadMatrixd)), nullptr);
    EXPECT_EQ(recorder.sizes.size(), 1u);
    EXPECT_EQ(oList.Used(), uiFit * uiNode);
    MUINT8* pucFirst = oList.FirstBlock();
    MUINT32* p = oList.AllocNode(HeaderOf(DlOpLoadMatrixd));
    ASSERT_EQ(recorder.sizes.size(), 2u);
    EXPECT_EQ(Start(p), oList.CurrentBlock() + 8) << "a node never straddles two blocks";
    const MUINT32* puiNext = reinterpret_cast<const MUINT32*>(pucFirst + uiFit * uiNode);
    EXPECT_EQ(puiNext[0], kNextBlock);
    EXPECT_EQ(Start(Pointer(puiNext + 2)), oList.CurrentBlock());
    EXPECT_EQ(oList.Blocks(), 2u);
}

TEST_F(NodeStorageTest, FinishingAnEmptyListLeavesOneEightByteBlock) {
    DisplayList oList;
    oList.Finish();
    EXPECT_EQ(recorder.sizes, (std::vector<MUINT32>{32768, 8}));
    ASSERT_EQ(recorder.live.size(), 1u);
    EXPECT_EQ(recorder.live.begin()->second, 8u);
    const MUINT32* node = oList.FirstNode();
    EXPECT_EQ(node[0], 0xE70000u);
    EXPECT_EQ(node[1], MUINT32(DlOpEndOfList));
    EXPECT_EQ(DisplayList::NextNode(node), nullptr);
    EXPECT_EQ(DisplayList::NextNode(nullptr), nullptr);
    EXPECT_EQ(oList.BytesBefore(), 8u);
}

TEST_F(NodeStorageTest, FinishingSeveralBlocksChainsTheCutCopy) {
    DisplayList oList;
    MUINT32 uiNodes = 0;
    while (recorder.sizes.size() < 3) {
        MUINT32* p = oList.AllocNode(HeaderOf(DlOpDrawBuffers), 4 * 5);  // a variable node of 40 bytes
        ASSERT_NE(p, nullptr);
        p[0] = 6;
        p[1] = uiNodes++;
    }
    oList.Finish();
    ASSERT_EQ(recorder.live.size(), 3u);
    // The last block was replaced by a copy of its used size.
    EXPECT_EQ(recorder.sizes.back(), oList.Used());
    EXPECT_EQ(oList.Capacity(), oList.Used());
    EXPECT_EQ(oList.LastNode()[0], kEndOfList);
    EXPECT_EQ(Start(Pointer(oList.LastNextBlockNode() + 2)), oList.CurrentBlock());

    // The walk steps over every variable node by its extra length and over
    // the next-block nodes, and ends at the end node.
    MUINT32 uiSeen = 0, uiNextBlocks = 0;
    const MUINT32* p = oList.FirstNode();
    for (; p[0] != kEndOfList; p = DisplayList::NextNode(p)) {
        if (p[0] == kNextBlock) {
            ++uiNextBlocks;
            continue;
        }
        ASSERT_EQ(p[0], HeaderOf(DlOpDrawBuffers));
        EXPECT_EQ(p[2], 24u);
        EXPECT_EQ(p[4], uiSeen++);
    }
    EXPECT_EQ(p, oList.LastNode());
    EXPECT_EQ(uiSeen, uiNodes);
    EXPECT_EQ(uiNextBlocks, 2u);
    EXPECT_EQ(oList.BytesBefore(), uiNodes * 40 + 8) << "the whole list without its next-block nodes";

    oList.Release();
    EXPECT_TRUE(recorder.live.empty());
    EXPECT_EQ(oList.FirstNode(), nullptr);
}

TEST_F(NodeStorageTest, ReleaseFromFreesTheBlocksAfterANode) {
    // Three blocks; the walk starts at the second block's second node, or
    // at the second block's start with the flag set.
    for (bool bFinish : {false, true}) {
        for (bool bReleaseFirst : {false, true}) {
            DisplayList oList;
            while (recorder.live.size() < 3) ASSERT_NE(oList.AllocNode(HeaderOf(DlOpLoadMatrixf)), nullptr);
            if (bFinish) oList.Finish();
            const MUINT32* p = oList.FirstNode();
            while (p[0] != kNextBlock) p = DisplayList::NextNode(p);
            MUINT32* puiSecond = Pointer(p + 2);
            oList.ReleaseFrom(bReleaseFirst ? puiSecond : DisplayList::NextNode(puiSecond), bReleaseFirst);
            EXPECT_EQ(recorder.live.size(), bReleaseFirst ? 1u : 2u) << bFinish;
            EXPECT_TRUE(recorder.live.count(oList.FirstBlock()));
            EXPECT_EQ(recorder.live.count(puiSecond), bReleaseFirst ? 0u : 1u);
            EXPECT_EQ(oList.LastNextBlockNode(), nullptr);
            // The rest is the caller's: free it and forget the list.
            while (!recorder.live.empty()) g_poAllocator->Free(recorder.live.begin()->first);
            new (&oList) DisplayList;
        }
    }
    // A single block goes without a walk.
    DisplayList oList;
    ASSERT_NE(oList.AllocNode(HeaderOf(DlOpEnable)), nullptr);
    oList.ReleaseFrom(oList.FirstNode(), true);
    EXPECT_TRUE(recorder.live.empty());
    new (&oList) DisplayList;
}

TEST_F(NodeStorageTest, AFailedAllocationLeavesTheListUnchanged) {
    DisplayList oList;
    recorder.failAt = 0;
    EXPECT_EQ(oList.AllocNode(HeaderOf(DlOpEnable)), nullptr);
    EXPECT_EQ(oList.FirstNode(), nullptr);
    EXPECT_TRUE(oList.Incomplete());

    ASSERT_NE(oList.AllocNode(HeaderOf(DlOpEnable)), nullptr);
    const MUINT32 uiUsed = oList.Used();
    MUINT32* puiLast = oList.LastNode();
    recorder.failAt = recorder.made;
    EXPECT_EQ(oList.AllocNode(HeaderOf(DlOpCallLists), 70000), nullptr);
    EXPECT_EQ(oList.Used(), uiUsed);
    EXPECT_EQ(oList.LastNode(), puiLast);
    EXPECT_EQ(oList.LastNextBlockNode(), nullptr);
    // A node too large for any block is refused without an allocation.
    const long made = recorder.made;
    EXPECT_EQ(oList.AllocNode(HeaderOf(DlOpCallLists), 0xFFFFFFF0u), nullptr);
    EXPECT_EQ(recorder.made, made);

    // Finishing needs no new block when the cut copy cannot be had: the
    // end node goes into the room kept free.
    recorder.failFrom = recorder.made;
    oList.Finish();
    EXPECT_EQ(oList.LastNode()[0], kEndOfList);
    EXPECT_EQ(DisplayList::NextNode(oList.FirstNode()), oList.LastNode());
    EXPECT_EQ(oList.Capacity(), 32768u);
    // A finished list takes no further node.
    recorder.failFrom = -1;
    EXPECT_EQ(oList.AllocNode(HeaderOf(DlOpEnable)), nullptr);
    oList.Release();
    EXPECT_TRUE(recorder.live.empty());
}

}  // namespace
}  // namespace listtest

namespace listtest {
namespace {

struct CountingAttachment : DisplayListAttachment {
    void ListReleased(void* pvHead) override { heads.push_back(pvHead); }
    std::vector<void*> heads;
};

TEST_F(NodeStorageTest, AttachedObjectsAreToldWhenTheListGoes) {
    DisplayList* poList = MNew<DisplayList>();
    ASSERT_NE(poList->AllocNode(listnode::HeaderOf(DlOpEnable)), nullptr);
    CountingAttachment a, b;
    ASSERT_TRUE(poList->AttachObject(&a));
    ASSERT_TRUE(poList->AttachObject(&b));
    ASSERT_TRUE(poList->AttachObject(&a));
    poList->DetachObject(&a);
    EXPECT_EQ(poList->AttachedObjects(), 1u);
    poList->ReleaseContents();
    EXPECT_TRUE(a.heads.empty());
    ASSERT_EQ(b.heads.size(), 1u);
    EXPECT_EQ(poList->AttachedObjects(), 0u);
    MDelete(poList);
    EXPECT_EQ(b.heads.size(), 1u) << "told once";
    EXPECT_TRUE(recorder.live.empty());
}

}  // namespace
}  // namespace listtest
