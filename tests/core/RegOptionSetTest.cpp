/*
 * Exercises RegOptionSet from creation to teardown: its contents against kOptionTable, its block
 * counts, its state after a failed allocation, and the values its options read through a session.
 * Build reports through an MBOOL and may be called again; it has to run before options are fetched
 * or read. The fixture's CountingAllocator stands behind g_poAllocator for the whole test, while a
 * Board supplies the session and the registry answers. The last test needs no set and puts keys
 * straight to the registry function.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/runtime/RegOptionSet.h"
#include "tests/core/RegOptionTestSupport.h"

namespace {

using namespace regtest;

class RegOptionSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The allocator member already exists here, so the set's own block is counted and live is
        // 1 when a test body starts.
        set = MNew<RegOptionSet>();
        ASSERT_NE(set, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the set still goes back through the
    // counting allocator.
    void TearDown() override { MDelete(set); }

    CountingAllocator allocator;
    RegOptionSet* set = nullptr;
};

TEST_F(RegOptionSetTest, BuildsTheDocumentedTableInCreationOrder) {
    MBOOL ok = 0;
    set->Build(&ok);
    ASSERT_EQ(ok, 1u);
    ASSERT_EQ(set->GetCount(), 86u);
    for (MUINT32 i = 0; i < 86; ++i) {
        const OptionRow& row = kOptionTable[i];
        SCOPED_TRACE(row.key);
        RegOption* option = set->GetOption(i);
        ASSERT_NE(option, nullptr);
        EXPECT_STREQ(option->GetGroup(), row.group);
        EXPECT_STREQ(option->GetKey(), row.key);
        EXPECT_EQ(option->GetKind(), row.kind == kBool ? RegOptionKind::Boolean : RegOptionKind::Dword);
        EXPECT_EQ(option->GetDefault(), row.defaultValue);
        EXPECT_EQ(option->GetFlag(), row.flag);
        EXPECT_EQ(option->Reserved(), 0u);
        // GetOption counts from 0 in creation order, GetMember from 1 by the number in the row:
        // MmMaxApertureSize is option 3 but member 11.
        EXPECT_EQ(set->GetMember(row.member), option) << "named member " << row.member;
        // Names are private copies, not the table's literals.
        EXPECT_NE(option->GetKey(), row.key);
    }
    EXPECT_EQ(set->GetMember(0), nullptr);
    EXPECT_EQ(set->GetMember(87), nullptr);
    EXPECT_EQ(set->GetOption(86), nullptr);
}

TEST_F(RegOptionSetTest, DestroyingABuiltSetGivesEveryObjectAndNameBack) {
    MBOOL ok = 0;
    unsigned before = allocator.allocations;
    set->Build(&ok);
    ASSERT_EQ(ok, 1u);
    // An option costs three blocks, the object and its two names, so 86 options make 258.
    EXPECT_EQ(allocator.allocations - before, 86u + 172u);
    unsigned freesBefore = allocator.frees;
    MDelete(set);
    // TearDown deletes set again, so it must not keep the freed address.
    set = nullptr;
    EXPECT_EQ(allocator.frees - freesBefore, 86u + 172u + 1u);  // and the set itself
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(RegOptionSetTest, ExhaustedMemoryAtAnyPointLeavesAnEmptySetAndNoBlocks) {
    // Each allocation of a full build fails once, the 1st to the 258th. Starting ok at 1 proves
    // that Build wrote the 0.
    for (unsigned failAt = 1; failAt <= 86u + 172u; ++failAt) {
        allocator.failAt = failAt;
        MBOOL ok = 1;
        set->Build(&ok);
        allocator.failAt = 0;
        ASSERT_EQ(ok, 0u) << failAt;
        ASSERT_EQ(set->GetCount(), 0u) << failAt;
        ASSERT_EQ(allocator.live, 1) << failAt;  // only the set's own storage
        for (MUINT32 position = 1; position <= 86; ++position) {
            ASSERT_EQ(set->GetMember(position), nullptr) << failAt;
        }
    }
    MBOOL ok = 0;
    set->Build(&ok);  // and a later build succeeds
    EXPECT_EQ(ok, 1u);
}

TEST_F(RegOptionSetTest, RebuildingReplacesTheOptionsWithoutLeaking) {
    MBOOL ok = 0;
    set->Build(&ok);
    // 259 blocks at this point, the set and its 258. Had the second Build kept the old options,
    // live would end at 517.
    long live = allocator.live;
    set->Build(&ok);
    EXPECT_EQ(ok, 1u);
    EXPECT_EQ(set->GetCount(), 86u);
    EXPECT_EQ(allocator.live, live);
}

TEST_F(RegOptionSetTest, AppendRefusesThe129thOption) {
    // Null entries are accepted and counted, so the limit is reached without creating options, and
    // Clear has to cope with them.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(set->Append(nullptr), 1u);
    EXPECT_EQ(set->Append(nullptr), 0u);
    EXPECT_EQ(set->GetCount(), 128u);
    set->Clear();
    EXPECT_EQ(set->GetCount(), 0u);
}

// Reads of a few options through a session, per deliverable.
struct ReadCase {
    const char* build;
    RegistryFn (*registry)();
    MUINT32 mmFlags;
    MUINT32 bmDebugFlags;
};

RegistryFn XBuild() { return XBuildRegistry(); }
RegistryFn KernelPhysical() { return KernelBuildRegistry(false); }
RegistryFn KernelVirtual() { return KernelBuildRegistry(true); }

TEST_F(RegOptionSetTest, ReadsAskTheBoardAndFallBackToTheDefault) {
    const ReadCase cases[] = {
        {"X build", XBuild, 0x10028, 16},
        {"kernel build, physical machine", KernelPhysical, 0x100A8, 0},
        {"kernel build, virtual machine", KernelVirtual, 0x100E8, 0},
    };
    MBOOL ok = 0;
    set->Build(&ok);
    ASSERT_EQ(ok, 1u);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.build);
        Board board(c.registry());
        EXPECT_EQ(set->m_poMmFlags->Read(&board.session), c.mmFlags);
        EXPECT_EQ(set->m_poBmDebugFlags->Read(&board.session), c.bmDebugFlags);
        EXPECT_EQ(set->m_poAGPSize->Read(&board.session), 64u);
        // Every other option reads its default, and each read asks again.
        unsigned queries = board.os.queries;
        for (MUINT32 i = 0; i < set->GetCount(); ++i) {
            RegOption* option = set->GetOption(i);
            // The registries above answer these two keys, so the table's default need not hold:
            // BmDebugFlags has 0xA0 there but reads 16 or 0.
            if (option == set->m_poMmFlags || option == set->m_poBmDebugFlags) continue;
            EXPECT_EQ(option->Read(&board.session), kOptionTable[i].defaultValue) << kOptionTable[i].key;
        }
        // 86 options less the two skipped. Had AGPSize kept its value from the read above, this
        // would be 83.
        EXPECT_EQ(board.os.queries - queries, 84u);
    }
}

TEST_F(RegOptionSetTest, BothHwTransformLightOptionsReadTheSameAnswer) {
    MBOOL ok = 0;
    set->Build(&ok);
    std::map<std::string, MUINT32> answers{{"HwTransformLight", 0}};
    Board board(MapRegistry(&answers));
    // The groups differ but the key is the same, and only the key reaches the registry, so one
    // answer serves both options.
    EXPECT_STREQ(set->m_poHwTransformLightDx->GetGroup(), "DirectX");
    EXPECT_STREQ(set->m_poHwTransformLightOgl->GetGroup(), "OGL");
    EXPECT_EQ(set->m_poHwTransformLightDx->Read(&board.session), 0u);
    EXPECT_EQ(set->m_poHwTransformLightOgl->Read(&board.session), 0u);
    // The registry holds a pointer to answers, so the change shows at the next read as long as the
    // option keeps no old value.
    answers["HwTransformLight"] = 1;
    EXPECT_EQ(set->m_poHwTransformLightDx->Read(&board.session), 1u);
    EXPECT_EQ(set->m_poHwTransformLightOgl->Read(&board.session), 1u);
}

TEST_F(RegOptionSetTest, ASessionWithoutABoardReadsTheDefault) {
    MBOOL ok = 0;
    set->Build(&ok);
    CoreSession lone;
    CoreDevice bare;  // no services object
    // Read has to check each link in turn: no session, a session without a device, a device
    // without services.
    EXPECT_EQ(set->m_poMmFlags->Read(nullptr), 0x100E8u);
    EXPECT_EQ(set->m_poMmFlags->Read(&lone), 0x100E8u);
    lone.m_poDevice = &bare;
    EXPECT_EQ(set->m_poMmFlags->Read(&lone), 0x100E8u);
}

// The registry answers of the two builds, key by key.
struct AnswerCase {
    const char* key;
    bool answered;
    MUINT32 value;
};

void CheckAnswers(const RegistryFn& registry, const AnswerCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].key);
        // A marker that differs from the expected answers, so a write to value for an unanswered
        // key is noticed.
        MUINT32 value = 0x5EED;
        EXPECT_EQ(registry(cases[i].key, &value) != 0, cases[i].answered);
        EXPECT_EQ(value, cases[i].answered ? cases[i].value : 0x5EEDu);  // untouched when unanswered
    }
}

TEST(RegistryAnswers, XBuildComparesWholeKeysWithoutRegardToCase) {
    const AnswerCase cases[] = {
        {"BmDebugFlags", true, 16}, {"bmdebugflags", true, 16}, {"MmFlags", true, 0x10028},
        {"mmflags", true, 0x10028}, {"MMFLAGS", true, 0x10028}, {"MmFlagsX", false, 0},
        {"MmFlag", false, 0},       {"AGPSize", false, 0},      {"", false, 0},
        {"MmDebugFlags", false, 0},
    };
    CheckAnswers(XBuildRegistry(), cases, std::size(cases));
    MUINT32 value = 7;
    // A null key goes unanswered and leaves value alone, even with no size pointer given.
    EXPECT_EQ(PBoardQueryRegistryValue(nullptr, &value, nullptr), 0u);
    EXPECT_EQ(value, 7u);
}

}  // namespace
