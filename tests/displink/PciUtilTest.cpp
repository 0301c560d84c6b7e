// PCI Express payload tuning on a sysfs-like tree: a host bridge and two root
// ports on bus 0, a switch below the first root port, the board (two
// functions) below the switch, and a second endpoint on the other root port.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Linux/lib/Disp/PciUtil.h"
#include "Linux/xdrv/XServerHeaders.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimPciTree.h"
#include "testbed/xserver/XServerLog.h"

namespace {

// Builds a small PCI tree, lets PciUtil choose one payload size for all nodes from the board up to
// the root port, and checks the configuration registers afterwards. Build creates the tree and the
// utility, Tune enumerates, selects and detects, and Apply then writes the choice. Payloads are
// handled as codes throughout, where code n means 128 << n bytes. The last test compares the same
// registers with the reading of lspci.
struct Chain {
    // The switch ports have no control value of their own here: Build gives both of them rootCtl.
    std::uint8_t rootCap, rootCtl, upCap, downCap, boardCap, boardCtl;
};

struct Location {
    unsigned bus, device, function;
};
// The board's chain, board first.
constexpr Location kChain[] = {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// The second root port and its endpoint start at code 3, 1024 bytes, which no case selects for the
// chain, so a stray write to them would show.
constexpr Location kOther[] = {{0, 2, 0}, {4, 0, 0}};
// Device Control lies 8 bytes into the PCI Express capability; a 32-bit read there brings Device
// Status in the upper half.
constexpr unsigned kControl = tb::SimPciTree::kExpressOffset + 8;

class PciUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before Build, which creates the utility with MNew.
        GlobalAllocator::Acquire();
        XdrvSetSystemRoot(tree.Root().c_str());
        tb::XLogClear();
    }
    void TearDown() override {
        // The utility is deleted while the allocator is still held. If Build never ran, the
        // pointer is null and delete does nothing.
        delete util;
        XdrvSetSystemRoot(nullptr);
        GlobalAllocator::Release();
    }

    void Build(const Chain& c) {
        tree.Add({.bus = 0, .device = 0, .classCode = 0x060000});
        tree.Add({.bus = 0,
                  .device = 1,
                  .classCode = 0x060400,
                  .headerType = 1,
                  .secondary = 1,
                  .subordinate = 3,
                  .expressType = 4,
                  .payloadCapability = c.rootCap,
                  .payloadControl = c.rootCtl});
        tree.Add({.bus = 0,
                  .device = 2,
                  .classCode = 0x060400,
                  .headerType = 1,
                  .secondary = 4,
                  .subordinate = 4,
                  .expressType = 4,
                  .payloadCapability = 5,
                  .payloadControl = 3});
        // Function 1 absent: function 2 is not looked at.
        tree.Add({.bus = 0, .device = 0x1F, .function = 0, .classCode = 0x060100, .headerType = 0x80});
        tree.Add({.bus = 0, .device = 0x1F, .function = 2, .classCode = 0x010600});
        tree.Add({.bus = 1,
                  .device = 0,
                  .classCode = 0x060400,
                  .headerType = 1,
                  .secondary = 2,
                  .subordinate = 3,
                  .expressType = 5,
                  .payloadCapability = c.upCap,
                  .payloadControl = c.rootCtl});
        tree.Add({.bus = 2,
                  .device = 0,
                  .classCode = 0x060400,
                  .headerType = 1,
                  .secondary = 3,
                  .subordinate = 3,
                  .expressType = 6,
                  .payloadCapability = c.downCap,
                  .payloadControl = c.rootCtl});
        // Bit 7 of the header type announces further functions, which is why function 1 below is
        // listed as well.
        tree.Add({.bus = 3,
                  .device = 0,
                  .headerType = 0x80,
                  .expressType = 0,
                  .payloadCapability = c.boardCap,
                  .payloadControl = c.boardCtl});
        tree.Add({.bus = 3,
                  .device = 0,
                  .function = 1,
                  .deviceId = 2,
                  .classCode = 0x040300,
                  .expressType = 0,
                  .payloadCapability = c.boardCap,
                  .payloadControl = c.boardCtl});
        tree.Add({.bus = 4, .device = 0, .expressType = 0, .payloadCapability = 5, .payloadControl = 3});
        util = MNew<PciUtil>(nullptr);
        ASSERT_NE(util, nullptr);
    }

    // Enumerate, select the board, detect: the X side's order.
    MBOOL Tune() {
        // SelectDevice only finds locations already listed, and Detect needs a selected device, so
        // these calls cannot be reordered.
        util->Enumerate();
        util->SelectDevice(3, 0, 0);
        return util->Detect();
    }

    unsigned PayloadControl(const Location& l) const {
        // The payload code occupies bits 5 to 7 of Device Control: 0x40 reads as 2, which is 512
        // bytes.
        return tree.Read32(l.bus, l.device, l.function, kControl) >> 5 & 7;
    }

    const PciNode* Find(const Location& l) const {
        for (MUINT32 i = 0; i < util->NodeCount(); ++i) {
            const PciNode* n = util->Node(i);
            if (n->uiBus == l.bus && n->uiDevice == l.device && n->uiFunction == l.function) return n;
        }
        // Null is a normal answer here, and one test relies on it for a function that must not be
        // listed.
        return nullptr;
    }

    tb::SimPciTree tree;
    PciUtil* util = nullptr;
};

struct PayloadCase {
    const char* name;
    Chain chain;
    // The selected code is the smaller of the other two, the least capability on the chain and the
    // root's current setting.
    unsigned minimum, root, selected;
};

// In the first row the capabilities 2, 1, 1 and 2 give a minimum of 1, but the root is set to 0,
// so 0 is selected. In the third the board supports only 1 while the root is set to 3, so 1 wins
// and the root itself is lowered.
const PayloadCase kPayloadCases[] = {
    // The board supports 512 bytes, the switch 256, the root port is set to 128.
    {"RootSetBelowEveryNode", {2, 0, 1, 1, 2, 2}, 1, 0, 0},
    {"RootLimitsWhenAllSupportMore", {2, 1, 2, 2, 2, 0}, 2, 1, 1},
    {"SmallestSupportLimits", {5, 3, 5, 4, 1, 3}, 1, 3, 1},
    {"AlreadyAgreed", {2, 1, 2, 2, 2, 1}, 2, 1, 1},
};

class PayloadRule : public PciUtilTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadRule, ChoosesAndWritesThePayloadOfTheChain) {
    const PayloadCase& c = GetParam();
    Build(c.chain);
    // Taken before Tune, so a write during detection would be caught as well as one by Apply.
    const std::uint32_t otherBefore[] = {tree.Read32(0, 2, 0, kControl), tree.Read32(4, 0, 0, kControl)};
    std::uint32_t before[4];
    for (unsigned i = 0; i < 4; ++i) before[i] = tree.Read32(kChain[i].bus, kChain[i].device, 0, kControl);

    ASSERT_EQ(Tune(), MTRUE);
    EXPECT_EQ(util->m_uiMinPayloadCapability, c.minimum);
    EXPECT_EQ(util->m_uiRootPayloadControl, c.root);
    EXPECT_EQ(util->m_uiSelectedPayloadControl, c.selected);
    EXPECT_EQ(util->Apply(), MTRUE);

    for (unsigned i = 0; i < 4; ++i) {
        const std::uint32_t after = tree.Read32(kChain[i].bus, kChain[i].device, 0, kControl);
        // The shift binds tighter than the OR: selecting 1 puts 0x20 into the cleared field 0xE0.
        // Every other bit of the 32-bit word has to match its old value.
        EXPECT_EQ(after, (before[i] & ~0xE0u) | c.selected << 5) << "only the payload bits of node " << i;
    }
    EXPECT_EQ(tree.Read32(0, 2, 0, kControl), otherBefore[0]) << "another root port's chain is left alone";
    EXPECT_EQ(tree.Read32(4, 0, 0, kControl), otherBefore[1]);
    EXPECT_EQ(PayloadControl({3, 0, 1}), c.chain.boardCtl) << "the board's other function is not on the chain";
}

INSTANTIATE_TEST_SUITE_P(Chains, PayloadRule, ::testing::ValuesIn(kPayloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PciUtilTest, EnumerationListsPresentFunctionsOnce) {
    Build({2, 0, 1, 1, 2, 2});
    EXPECT_EQ(util->Enumerate(), MTRUE);
    // Build adds ten functions, and the one behind the absent function 1 is skipped.
    EXPECT_EQ(util->NodeCount(), 9u);
    EXPECT_EQ(Find({0, 0x1F, 2}), nullptr) << "a function past an absent one is not listed";
    ASSERT_NE(Find({3, 0, 1}), nullptr) << "the second function of a multi-function board";
    const PciNode* rp = Find({0, 1, 0});
    ASSERT_NE(rp, nullptr);
    // The device id is in the upper half and the vendor id in the lower, as in the first
    // configuration dword.
    EXPECT_EQ(rp->uiDeviceId, 0x00011D5Au);
    EXPECT_EQ(rp->uiHeader >> 16 & 0xFF, 1u);
    // The bytes run upwards from the primary bus, so 0x030100 has the subordinate bus on top.
    EXPECT_EQ(rp->uiBusInfo, 0x030100u) << "primary 0, secondary 1, subordinate 3";
    EXPECT_EQ(rp->uiTag, XdrvPciTag(0, 1, 0));
    EXPECT_EQ(Find({3, 0, 0})->uiBusInfo, 0u) << "bus information only of bridges";
    EXPECT_EQ(util->Enumerate(), MTRUE);
    EXPECT_EQ(util->NodeCount(), 9u) << "a second enumeration lists nothing again";
    EXPECT_EQ(util->FindCapability(*rp, 0x10), tb::SimPciTree::kExpressOffset);
    EXPECT_EQ(util->FindCapability(*rp, 0x01), tb::SimPciTree::kPmOffset);
    EXPECT_EQ(util->FindCapability(*rp, 0x05), 0u);
    EXPECT_EQ(util->FindCapability(*Find({0, 0, 0}), 0x10), 0u) << "no capability list";

    tb::XLogClear();
    util->DumpNodes();
    ASSERT_EQ(tb::XLogMessages().size(), 9u);
    EXPECT_EQ(tb::XLogMessages()[1].text, " [00:01:00] devid=00011D5A, header=00010000, businfo=00030100\n");
    EXPECT_EQ(tb::XLogMessages()[1].type, X_INFO);
}

TEST_F(PciUtilTest, NoCurrentDevice) {
    Build({2, 0, 1, 1, 2, 2});
    util->Enumerate();
    util->SelectDevice(9, 0, 0);
    EXPECT_EQ(util->CurrentDevice(), nullptr) << "an unlisted location selects nothing";
    EXPECT_EQ(util->Detect(), MFALSE);
    // The log was cleared in SetUp, so a count of one also shows that enumerating and selecting a
    // missing location report nothing.
    ASSERT_EQ(tb::XLogMessages().size(), 1u);
    EXPECT_EQ(tb::XLogMessages()[0].text, " PciUtil::Detect : current r7v device not set !\n");
    EXPECT_EQ(tb::XLogMessages()[0].type, X_ERROR);
    // Having nothing to apply counts as success, so the return value does not tell whether
    // anything was written.
    EXPECT_EQ(util->Apply(), MTRUE);
    EXPECT_EQ(PayloadControl({3, 0, 0}), 2u) << "nothing written";

    // The second call fails to find its location and must not undo the first.
    util->SelectDevice(3, 0, 0);
    util->SelectDevice(9, 0, 0);
    ASSERT_NE(util->CurrentDevice(), nullptr);
    EXPECT_EQ(util->CurrentDevice()->uiBus, 3u) << "an unlisted location leaves the current device";
}

TEST_F(PciUtilTest, NodesWithoutExpressCapabilityNeitherLimitNorGetWritten) {
    Build({2, 1, 2, 2, 2, 2});
    // The switch's downstream port as a conventional bridge: its capability
    // list loops on the power-management entry.
    tree.Write32(2, 0, 0, tb::SimPciTree::kPmOffset, 0x00034001);
    // The control register is still present in the image although the list no longer leads to it,
    // so an unwanted write would be visible.
    const std::uint32_t down = tree.Read32(2, 0, 0, kControl);
    // Returning at all shows that the capability search gives up on a list that loops.
    ASSERT_EQ(Tune(), MTRUE);
    // Offset 0 stands for a node without the capability.
    EXPECT_EQ(Find({2, 0, 0})->m_uiOffsetPE, 0u);
    EXPECT_EQ(util->m_uiSelectedPayloadControl, 1u);
    util->Apply();
    EXPECT_EQ(tree.Read32(2, 0, 0, kControl), down);
    EXPECT_EQ(PayloadControl({3, 0, 0}), 1u);
    // The port above the conventional bridge is still written, so the walk passes through such a
    // node instead of stopping there.
    EXPECT_EQ(PayloadControl({1, 0, 0}), 1u);
}

TEST_F(PciUtilTest, BridgeNamingItsOwnBusEndsTheWalk) {
    Build({3, 2, 3, 3, 3, 3});
    // The second root port claims bus 0 as its secondary bus: the first root
    // port's parent, and its own.
    tree.Write32(0, 2, 0, 0x18, 0x00000000);
    ASSERT_EQ(Tune(), MTRUE);
    unsigned length = 0;
    // The limit of 16 protects the test itself: should the parent links form a cycle, it fails on
    // the length instead of hanging.
    for (const PciNode* n = util->CurrentDevice(); n != nullptr && length < 16; n = util->Node(n->uiParent)) ++length;
    EXPECT_EQ(length, 5u) << "board, switch ports, root port, then the looping bridge once";
    // The first root port is set to 2 and the looping bridge to 3, so a 3 shows which of them was
    // taken as the top. All capabilities are at least 3, hence the selection of 3.
    EXPECT_EQ(util->m_uiRootPayloadControl, 3u) << "the looping bridge is the topmost node";
    EXPECT_EQ(util->m_uiSelectedPayloadControl, 3u);
    EXPECT_EQ(util->Apply(), MTRUE);
}

// lspci's reading of the same configuration images, before and after.
struct LspciPayload {
    // -1 means that the value was not found, which no 128 << n can equal.
    int capability = -1, control = -1;
};

LspciPayload LspciRead(const std::string& out, const Location& l) {
    char head[16];
    std::snprintf(head, sizeof head, "%02x:%02x.%u ", l.bus, l.device, l.function);
    LspciPayload r;
    // Searching with a leading newline matches only the start of a line. The first device has no
    // newline before it and is handled by the next check.
    std::size_t at = out.find(std::string("\n") + head);
    if (out.compare(0, std::strlen(head), head) == 0) at = 0;
    if (at == std::string::npos) return r;
    // A blank line ends a device's section; the last one may have none and then runs to the end.
    std::size_t end = out.find("\n\n", at + 1);
    const std::string section = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    auto bytesAfter = [&](std::size_t from) {
        const std::size_t p = section.find("MaxPayload ", from);
        // 11 is the length of "MaxPayload " with its space, and atoi stops at the text after the
        // digits. Starting the search at DevCap or DevCtl picks the right one of the two
        // occurrences.
        return p == std::string::npos ? -1 : std::atoi(section.c_str() + p + 11);
    };
    const std::size_t cap = section.find("DevCap:"), ctl = section.find("DevCtl:");
    if (cap != std::string::npos) r.capability = bytesAfter(cap);
    if (ctl != std::string::npos) r.control = bytesAfter(ctl);
    return r;
}

std::string Lspci(const tb::SimPciTree& tree) {
    const std::string dump = tree.Root() + "/lspci.dump";
    // The temporary stream is destroyed at the end of this statement, so the dump is flushed and
    // closed before lspci opens it.
    std::ofstream(dump) << tree.LspciDump();
    std::string out;
    // If the command cannot be started, the result is an empty string, which LspciRead turns into
    // -1 values that fail the comparison.
    if (FILE* p = popen(("lspci -vvv -F " + dump + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST_F(PciUtilTest, LspciReadsTheSamePayloadBeforeAndAfterApply) {
    // The comparison depends on an installed tool, so its absence skips the test instead of
    // failing it.
    if (system("command -v lspci >/dev/null 2>&1") != 0) GTEST_SKIP() << "pciutils is not installed";
    Build({2, 0, 1, 1, 2, 2});
    ASSERT_EQ(Tune(), MTRUE);
    const std::string before = Lspci(tree);
    for (const Location& l : kChain) {
        const PciNode* n = Find(l);
        const LspciPayload p = LspciRead(before, l);
        // A capability code of 1, as the switch ports have here, must be read by lspci as 256
        // bytes.
        EXPECT_EQ(p.capability, 128 << n->m_uiPayloadCapability) << l.bus;
        EXPECT_EQ(p.control, 128 << n->m_uiPayloadControl) << l.bus;
    }
    util->Apply();
    const std::string after = Lspci(tree);
    // The root's setting of 0 is selected, so the whole chain reads 128 bytes, while the other
    // root port and its endpoint keep code 3, 1024 bytes.
    for (const Location& l : kChain) EXPECT_EQ(LspciRead(after, l).control, 128) << l.bus;
    for (const Location& l : kOther) EXPECT_EQ(LspciRead(after, l).control, 1024) << l.bus;
}

}  // namespace
