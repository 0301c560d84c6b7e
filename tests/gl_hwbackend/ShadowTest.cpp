// The hardware state shadow: its defaults and the order they are sent in,
// the write rule, and the re-initialisation of both hardware contexts.
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

using ShadowTest = BackEndTest;

// Defaulted states per family: 121 render states, 8 x 17 + 20 x 10 stage
// states, 26 extended states, 8 x 5 + 20 x 9 stage extras, 20 textures.
constexpr MUINT32 kDefaultCalls[] = {121, 136 + 200, 26, 40 + 180, 20};
// 723 calls in all. The terms repeat the sums of kDefaultCalls, so a change to one group has to be
// made in both places.
constexpr MUINT32 kAllDefaults = 121 + 336 + 26 + 220 + 20;

TEST_F(ShadowTest, InitializeSendsEveryDefaultGroupByGroupInOrder) {
    // A separate shadow, not one of the context's two, so its construction pattern can be seen
    // before any default is written.
    HwStateShadow oShadow(Device());
    EXPECT_EQ(oShadow.renderStates[168], HwStateShadow::kUnset);
    EXPECT_EQ(oShadow.vertexRecord[0], 0x40000000u);
    oShadow.Initialize(Record(), 77);
    // Initialize also makes this shadow the record's current one, which is why the test binds
    // another before it ends.
    EXPECT_EQ(Record()->hwShadow, &oShadow);
    ASSERT_EQ(calls.size(), kAllDefaults);
    const HwStateTarget::Family families[] = {HwStateTarget::kRenderState, HwStateTarget::kStageState,
                                              HwStateTarget::kExtendedState, HwStateTarget::kStageExtra,
                                              HwStateTarget::kStageTexture};
    // Runs on across the groups: render states take calls 0 to 120, stage states 121 to 456,
    // extended states 457 to 482, stage extras 483 to 702 and textures 703 to 722.
    MUINT32 at = 0;
    for (MUINT32 g = 0; g < 5; ++g)
        for (MUINT32 k = 0; k < kDefaultCalls[g]; ++k, ++at) ASSERT_EQ(calls[at].family, families[g]) << at;
    const std::vector<MUINT32> rs = Sent(HwStateTarget::kRenderState);
    // The order is not numeric: 207 follows 19 and 208 follows 20. The list is compared exactly as
    // sent.
    EXPECT_EQ(std::vector<MUINT32>(rs.begin(), rs.begin() + 13),
              (std::vector<MUINT32>{7, 8, 9, 10, 12, 14, 15, 16, 19, 207, 20, 208, 22}));
    EXPECT_EQ(rs.back(), 174u);
    EXPECT_EQ(Sent(HwStateTarget::kExtendedState),
              (std::vector<MUINT32>{1,  2,  4,  5,  6,  29, 7,  8,  9,  10, 11, 12, 13,
                                    19, 14, 15, 16, 17, 18, 20, 21, 22, 26, 27, 28, 30}));
    // Stage states of the fixed stages first, stage by stage.
    const std::vector<MUINT32> ss = Sent(HwStateTarget::kStageState);
    EXPECT_EQ(ss[0], 0u);
    EXPECT_EQ(ss[17], 1u);
    // The first 8 stages take 8 x 17 = 136 calls, so call 136 opens the second group, which starts
    // again at stage 0 and runs to stage 19.
    EXPECT_EQ(ss[136], 0u);
    EXPECT_EQ(ss.back(), 19u);
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);

    // The render context holds the defaults.
    struct Row {
        MUINT32 n, value;
    };
    for (const Row& r : {Row{8, 3}, Row{10, 0x0001FFFF}, Row{12, 13}, Row{37, F(1.0f)}, Row{56, 8}, Row{58, 0xFFFFFFFF},
                         Row{166, F(4096.0f)}, Row{168, 15}, Row{189, 8}, Row{207, 2}})
        EXPECT_EQ(board.RenderState(r.n), r.value) << r.n;
    EXPECT_EQ(board.ExtendedState(5), 3u);
    EXPECT_EQ(board.ExtendedState(22), 0xFFFF0001u);
    EXPECT_EQ(board.ExtendedState(20), F(1.0f));
    // Words left out of the defaults keep the construction pattern.
    EXPECT_EQ(oShadow.renderStates[11], HwStateShadow::kUnset);
    EXPECT_EQ(oShadow.extendedStates[23], HwStateShadow::kUnset);
    // Stage 8 lies past the 8 stages of the first extras group, and the nine extras sent to all 20
    // stages do not include extra 0.
    EXPECT_EQ(oShadow.stageExtras[8][0], HwStateShadow::kUnset);
    EXPECT_EQ(oShadow.stageStates[0][1], 4u);
    EXPECT_EQ(oShadow.stageStates[3][11], 3u);
    EXPECT_EQ(oShadow.stageExtras[19][6], F(-1000.0f));
    EXPECT_EQ(oShadow.vertexRecord[0], 0xFFFFFFFFu);
    // The local shadow is about to be destroyed, so the record goes back to the context's own
    // shadow first.
    BindHwStateShadow(Record(), Context().m_apoShadows[0]);
}

TEST_F(ShadowTest, WriteRuleSkipsOnlyWhatTheCacheHolds) {
    struct Row {
        const char* what;
        void (*write)(HwStateShadow&);
        MUINT8 filter;
        MUINT32 calls;
    };
    // The rows share one shadow and run in order, so earlier writes stay in effect: the third
    // leaves state 168 at 7, which is checked after the loop. State 11 still holds the unset
    // pattern, so even a 0 is sent. Indexes past the caches, such as stage 20 or render state 256,
    // are dropped without a call.
    const Row rows[] = {
        {"render state 168 = 15, its default", [](HwStateShadow& s) { s.WriteRenderState(168, 15); }, 1, 0},
        {"render state 11 kept the pattern", [](HwStateShadow& s) { s.WriteRenderState(11, 0); }, 1, 1},
        {"a changed render state", [](HwStateShadow& s) { s.WriteRenderState(168, 7); }, 1, 1},
        {"the default again with the filter off", [](HwStateShadow& s) { s.WriteRenderState(8, 3); }, 0, 1},
        {"stage state equal", [](HwStateShadow& s) { s.WriteStageState(19, 25, 1); }, 1, 0},
        {"stage extra changed", [](HwStateShadow& s) { s.WriteStageExtra(2, 8, F(2.0f)); }, 1, 1},
        {"extended state equal", [](HwStateShadow& s) { s.WriteExtendedState(5, 3); }, 1, 0},
        {"stage texture changed", [](HwStateShadow& s) { s.WriteStageTexture(3, 9); }, 1, 1},
        {"a stage beyond the caches", [](HwStateShadow& s) { s.WriteStageState(20, 1, 5); }, 1, 0},
        {"a render state beyond 255", [](HwStateShadow& s) { s.WriteRenderState(256, 5); }, 1, 0},
        {"an extra beyond 13", [](HwStateShadow& s) { s.WriteStageExtra(0, 14, 5); }, 1, 0},
    };
    for (const Row& r : rows) {
        calls.clear();
        WGLContextManager::Instance().m_ucStateFilter = r.filter;
        r.write(Shadow());
        // The filter flag is shared by the whole process, so it is switched back on before the
        // result is checked.
        WGLContextManager::Instance().m_ucStateFilter = 1;
        EXPECT_EQ(calls.size(), r.calls) << r.what;
    }
    EXPECT_EQ(board.RenderState(168), 7u);
    EXPECT_EQ(Target().StageTexture(3), 9u);
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

TEST_F(ShadowTest, ReattachingSendsBothDefaultSetsAuxiliaryFirst) {
    const MUINT32 uiMain = Context().m_apoShadows[0]->m_uiHardwareContextId;
    const MUINT32 uiAux = Context().m_apoShadows[1]->m_uiHardwareContextId;
    // With equal ids the loop below could not tell the two default sets apart.
    ASSERT_NE(uiMain, uiAux);
    // Moves the state off its default of 15, so the final checks can show that it was reset.
    Shadow().WriteRenderState(168, 3);
    calls.clear();
    Context().ReattachDevice();
    // A lower bound, since other calls may follow the two default sets.
    ASSERT_GE(calls.size(), 2 * kAllDefaults);
    // Calls 0 to 722 must carry the auxiliary id and 723 to 1445 the main one.
    for (MUINT32 k = 0; k < 2 * kAllDefaults; ++k)
        ASSERT_EQ(calls[k].hwContext, k < kAllDefaults ? uiAux : uiMain) << k;
    // The record has to end on the main shadow, or later writes would be compared with the
    // auxiliary cache.
    EXPECT_EQ(Record()->hwShadow, Context().m_apoShadows[0]);
    // Cache and board must return to 15 together. If only the cache did, a later write of 15 would
    // be skipped while the board still held 3.
    EXPECT_EQ(Shadow().renderStates[168], 15u);
    EXPECT_EQ(board.RenderState(168), 15u);
}

}  // namespace
}  // namespace hwtest
