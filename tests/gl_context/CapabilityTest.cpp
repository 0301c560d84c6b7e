// glEnable, glDisable and glIsEnabled over every capability, and the
// attribute stacks.
#include "ContextTestSupport.h"

namespace ctxtest {
namespace {

using CapabilityTest = ContextTest;

// Every capability of the table: the area its switch marks (0: none).
struct CapabilityCase {
    // The value passed to glEnable, glDisable and glIsEnabled.
    GLenum cap;
    MUINT32 area;
};
// An area may hold more than one bit: 0x21000 marks both 0x20000 and 0x1000. Rows with area 0
// still switch and read back, but leave m_uiDirtyA untouched.
const CapabilityCase kCapabilities[] = {
    {0x0BC0, 0x800},   {0x0D80, 0},      {0x0BE2, 0x800},  {0x3000, 0x1},     {0x3005, 0x1},     {0x0BF2, 0x800},
    {0x0B57, 0x2},     {0x8458, 0x8},    {0x0B44, 0x4},    {0x0B71, 0x400},   {0x0BD0, 0x800},   {0x0B60, 0x8},
    {0x8A90, 0},       {0x0BF1, 0x800},  {0x4000, 0x2},    {0x4007, 0x2},     {0x0B50, 0x2},     {0x0B20, 0x10},
    {0x0B24, 0x10},    {0x0D90, 0},      {0x0D98, 0},      {0x0DB0, 0},       {0x0DB8, 0},       {0x809D, 0x10000},
    {0x0BA1, 0x1},     {0x0B10, 0x20},   {0x8861, 0x20},   {0x8037, 0x4},     {0x2A02, 0x4},     {0x2A01, 0x4},
    {0x0B41, 0x4},     {0x0B42, 0x4},    {0x803A, 0x1},    {0x809E, 0x10000}, {0x809F, 0x10000}, {0x80A0, 0x10000},
    {0x0C11, 0x80},    {0x0B90, 0x100},  {0x0DE0, 0x1000}, {0x0DE1, 0x1000},  {0x806F, 0x1000},  {0x8513, 0x1000},
    {0x84F5, 0x1000},  {0x0C60, 0x1000}, {0x0C63, 0x1000}, {0x8620, 0x21000}, {0x8804, 0x21000}, {0x8642, 0x20000},
    {0x8643, 0x20000},
};

// All rows run in one context, so each row switches its capability away from the initial value and
// back again. The next row then starts from the initial state.
TEST_F(CapabilityTest, EveryCapabilitySwitchesMarksItsAreaAndReadsBack) {
    for (const CapabilityCase& c : kCapabilities) {
        const GLboolean initial = Exec().glIsEnabled(c.cap);
        // The first switch goes to the opposite of the initial value, so it is a real change in
        // every row. A capability that starts at 1 gets ucOn 0 and is disabled first, then enabled
        // again.
        const MUINT8 ucOn = initial ? 0 : 1;  // dither and multisample start on
        Validated();
        if (ucOn)
            Exec().glEnable(c.cap);
        else
            Exec().glDisable(c.cap);
        EXPECT_EQ(Exec().glIsEnabled(c.cap), ucOn) << std::hex << c.cap;
        // The comparison is exact, so it also fails on a stray extra area. It holds only because
        // Validated() ran just before the switch, and because the glIsEnabled call above marks
        // nothing itself.
        EXPECT_EQ(Exec().m_uiDirtyA, c.area) << std::hex << c.cap;
        EXPECT_EQ(Checking(), c.area != 0) << std::hex << c.cap << ": only marking rows choose the table";
        // One switch leaves one journal entry, also for rows with area 0: the journal records the
        // change whether or not an area is marked.
        EXPECT_EQ(Exec().m_uiJournalCount, 1u) << std::hex << c.cap;
        if (ucOn)
            Exec().glDisable(c.cap);
        else
            Exec().glEnable(c.cap);
        EXPECT_EQ(Exec().glIsEnabled(c.cap), initial) << std::hex << c.cap;
        // An assembly-program target makes its program active and inactive
        // again: the next draw validates the programs even when toggled back.
        const bool bProgramTarget = c.cap == 0x8620 || c.cap == 0x8804;
        // For ordinary capabilities the opposite switch cancels the entry, taking the count from 1
        // back to 0. The two program targets are left out here because they still need validation
        // after the round trip.
        if (!bProgramTarget) {
            EXPECT_EQ(Exec().m_uiJournalCount, 0u) << std::hex << c.cap;
        }
        // With the journal empty again, ordinary rows no longer need the checking table, although
        // they may have needed it after the first switch. Only the program targets keep it.
        EXPECT_EQ(Checking(), bProgramTarget) << std::hex << c.cap;
        EXPECT_EQ(Error(), glenum::NO_ERROR) << std::hex << c.cap;
    }
}

TEST_F(CapabilityTest, OutOfRangeLightsAreRefusedAndImagingIsSilent) {
    // 0x4008 and 0x3006 each lie one past a value the table accepts, 0x4007 and 0x3005. The error
    // is read after each call, so glEnable and glDisable must each refuse on their own.
    for (GLenum cap : {0x4008u, 0x401Fu, 0x3006u, 0x1234u}) {
        Exec().glEnable(cap);
        EXPECT_EQ(Error(), glenum::INVALID_ENUM) << std::hex << cap;
        Exec().glDisable(cap);
        EXPECT_EQ(Error(), glenum::INVALID_ENUM) << std::hex << cap;
    }
    // Starts the area check at the bottom from a clean state, so it speaks only for the loop that
    // follows.
    Validated();
    // These values are accepted and change nothing. One error read per pair is enough, since GL
    // keeps an error until it is read.
    for (GLenum cap : {0x8010u, 0x8011u, 0x8012u, 0x8024u, 0x802Eu, 0x80D0u, 0x80D1u, 0x80D2u}) {
        Exec().glEnable(cap);
        Exec().glDisable(cap);
        EXPECT_EQ(Error(), glenum::NO_ERROR) << std::hex << cap;
    }
    EXPECT_EQ(Exec().m_uiDirtyA, 0u);
}

// glIsEnabled of the values outside the switch table.
struct IsEnabledCase {
    GLenum cap;
    // The error expected after the query; 0 means none.
    GLenum error;
};
// The query and the switches do not accept the same values. 0x3006 is refused by glEnable yet
// reads as 0 without error here, while 0x8012 is accepted by glEnable but is an invalid enum for
// the query.
TEST_F(CapabilityTest, IsEnabledOfValuesOutsideTheTable) {
    const IsEnabledCase kCases[] = {
        {0x4008, glenum::INVALID_ENUM},
        {0x401F, glenum::INVALID_ENUM},
        {0x4020, glenum::INVALID_ENUM},
        {0x3006, 0},
        {0x300B, 0},
        {0x300C, glenum::INVALID_ENUM},
        {0x8024, 0},
        {0x80D2, 0},
        {0x8012, glenum::INVALID_ENUM},
        {0x8077, 0},
        {0x8A80, 0},
        {0x8457, 0},
        {0x845E, 0},
        {0x1234, glenum::INVALID_ENUM},
    };
    // Switched on beforehand to show that the switch is not stored: the 0x8024 row still expects 0
    // and no error.
    Exec().glEnable(0x8024);
    for (const IsEnabledCase& c : kCases) {
        EXPECT_EQ(Exec().glIsEnabled(c.cap), 0) << std::hex << c.cap;
        EXPECT_EQ(Error(), c.error) << std::hex << c.cap;
    }
}

// The switch and the query both go through the active unit, so the same capability can read 1 on
// unit 3 and 0 on unit 0.
TEST_F(CapabilityTest, TextureCapabilitiesFollowTheActiveUnit) {
    Exec().glActiveTexture(glenum::TEXTURE0 + 3);
    Exec().glEnable(glenum::TEXTURE_2D);
    EXPECT_EQ(Exec().Texture().units[3].enables, kEnable2D);
    EXPECT_EQ(Exec().Texture().units[0].enables, 0);
    EXPECT_EQ(Exec().glIsEnabled(glenum::TEXTURE_2D), 1);
    Exec().glActiveTexture(glenum::TEXTURE0);
    EXPECT_EQ(Exec().glIsEnabled(glenum::TEXTURE_2D), 0);
    const MUINT32 uiBefore = Exec().Texture().Dirty();
    // Clears what the earlier switches marked, so bit 0x200 below can come only from the rectangle
    // target.
    Exec().Texture().ClearDirty();
    Exec().glEnable(glenum::TEXTURE_RECTANGLE_ARB);
    EXPECT_TRUE(Exec().Texture().Dirty() & 0x200) << "a rectangle texture marks its set-up";
    (void)uiBefore;
}

// glEnable also takes client array values and hands them to the vertex array state, which has its
// own change flag. Evaluator maps are stored, but need no validation.
TEST_F(CapabilityTest, ClientArraysGoToTheArrayStateAndMapsMarkNothing) {
    Validated();
    Exec().glEnable(0x8074);
    EXPECT_EQ(Exec().VertexArrays().IsEnabled(0x8074), 1);
    EXPECT_EQ(Exec().VertexArrays().m_ucChanged, 1);
    EXPECT_TRUE(Checking());
    // Switched off through the other entry point on purpose. The entry left by glEnable is
    // cancelled only if both paths use the same journal index.
    Exec().VertexArrays().DisableClientState(0x8074);
    EXPECT_FALSE(Checking()) << "journal index 0 is shared with glEnableClientState";
    Validated();
    Exec().glEnable(0x0DB7);  // GL_MAP2_VERTEX_3
    EXPECT_EQ(Exec().m_uiDirtyA, 0u);
    EXPECT_FALSE(Checking());
    EXPECT_EQ(Exec().glIsEnabled(0x0DB7), 1);
    // The map is recorded in the evaluator's selector although no area was marked, so the missing
    // mark does not mean that the switch was lost.
    EXPECT_EQ(Exec().Evaluator().selectors2.vertex, 7u);
}

// The colour is written straight into the current-value record, with no colour command that could
// update the material. The material values checked below must therefore be stored by the time
// glDisable returns.
TEST_F(CapabilityTest, SwitchingColourMaterialOffKeepsTheCurrentColourInTheMaterial) {
    Exec().glEnable(0x0B57);
    GLfloat* pfColor = Context().m_oAttribSink.m_oCurrent.color;
    pfColor[0] = 0.25f;
    pfColor[1] = 0.5f;
    pfColor[2] = 0.75f;
    pfColor[3] = 1.0f;
    Exec().glDisable(0x0B57);
    // GL's initial colour-material setting tracks ambient and diffuse on both faces. Front diffuse
    // and back ambient together sample both faces and both components.
    EXPECT_EQ(Values(Exec().Lighting().front.diffuse, 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Values(Exec().Lighting().back.ambient, 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// ---- Attribute stacks ---------------------------------------------------------

using AttribStackTest = ContextTest;

// Push number i saves width i, so the full stack holds widths 1 to 16 with 16 on top.
TEST_F(AttribStackTest, TheSeventeenthPushOverflowsAndThePopRestoresTheSixteenth) {
    for (int i = 1; i <= 16; ++i) {
        Exec().glLineWidth(static_cast<GLfloat>(i));
        Exec().glPushAttrib(0x4);
    }
    Exec().glLineWidth(17.0f);
    // This push is refused and must not replace the top entry. Width 17 is therefore saved
    // nowhere, and the next pop yields 16.
    Exec().glPushAttrib(0x4);
    EXPECT_EQ(Error(), glenum::STACK_OVERFLOW);
    Exec().glPopAttrib();
    EXPECT_EQ(Exec().Line().width, 16.0f);
    // With the pop above this makes sixteen pops, the last of which gives back width 1. One more
    // finds the stack empty.
    for (int i = 0; i < 15; ++i) Exec().glPopAttrib();
    EXPECT_EQ(Exec().Line().width, 1.0f);
    Exec().glPopAttrib();
    EXPECT_EQ(Error(), glenum::STACK_UNDERFLOW);
}

// The pop after glPushAttrib(0) raises no underflow, which shows that the empty push took an
// entry. Validated() runs between push and pop, so any mark or table change seen afterwards is the
// pop's own.
TEST_F(AttribStackTest, AnEmptyMaskUsesAnEntryAndItsPopMarksNothing) {
    Exec().glPushAttrib(0);
    Validated();
    Exec().glPopAttrib();
    EXPECT_EQ(Exec().m_uiDirtyA, 0u);
    EXPECT_FALSE(Checking());
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    Exec().glPushAttrib(0x200);
    Validated();
    Exec().glPopAttrib();
    EXPECT_TRUE(Checking()) << "an accumulation-only pop still installs the checking table";
}

// Unit 5 is active when the pop runs, yet unit 2 must get its target back: the restore goes by
// unit number, not by the active unit.
TEST_F(AttribStackTest, TheEnableRecordHoldsTextureUnitsZeroToThree) {
    Exec().glActiveTexture(glenum::TEXTURE0 + 5);
    Exec().glEnable(glenum::TEXTURE_2D);
    Exec().glActiveTexture(glenum::TEXTURE0 + 2);
    Exec().glEnable(glenum::TEXTURE_2D);
    Exec().glEnable(0x0BE2);
    Exec().glPushAttrib(0x2000);
    Exec().glDisable(glenum::TEXTURE_2D);
    Exec().glActiveTexture(glenum::TEXTURE0 + 5);
    Exec().glDisable(glenum::TEXTURE_2D);
    Exec().glDisable(0x0BE2);
    // Empties the journal after the disables, so the pop cannot pass for the second half of a
    // cancelled toggle.
    Validated();
    Exec().glPopAttrib();
    EXPECT_EQ(Exec().Texture().units[2].enables, kEnable2D);
    EXPECT_EQ(Exec().Texture().units[5].enables, 0) << "unit 5 is not in the record";
    EXPECT_EQ(Exec().DrawBuffer().blendEnabled, 1);
    EXPECT_TRUE(Checking()) << "the pop revalidates although the journal would have cancelled";
    // The pop marks a fixed set, not just the areas of what changed. 0x21DBF is every area in the
    // capability table joined together, except 0x10000.
    EXPECT_EQ(Exec().m_uiDirtyA, 0x21DBFu);
}

// GL_MULTISAMPLE and the three sample enables belong to the enable group as
// well as to the multisample group: a pop of GL_ENABLE_BIT alone gives each
// back what was pushed, set or cleared.
TEST_F(AttribStackTest, TheEnableRecordHoldsTheMultisampleEnables) {
    const GLenum aeCaps[] = {0x809D, 0x809E, 0x809F, 0x80A0};
    // Both directions are needed: a pop that always set the enables, or always cleared them, would
    // pass one round and fail the other.
    for (const MUINT8 ucPushed : {MUINT8{1}, MUINT8{0}}) {
        for (GLenum eCap : aeCaps) ucPushed ? Exec().glEnable(eCap) : Exec().glDisable(eCap);
        Exec().glPushAttrib(0x2000);
        for (GLenum eCap : aeCaps) ucPushed ? Exec().glDisable(eCap) : Exec().glEnable(eCap);
        Exec().glPopAttrib();
        const MultisampleRecord& oNow = Exec().Multisample();
        EXPECT_EQ(oNow.enabled, ucPushed);
        EXPECT_EQ(oNow.alphaToCoverage, ucPushed);
        EXPECT_EQ(oNow.alphaToOne, ucPushed);
        EXPECT_EQ(oNow.sampleCoverage, ucPushed);
        for (GLenum eCap : aeCaps) EXPECT_EQ(Exec().glIsEnabled(eCap), ucPushed) << std::hex << eCap;
    }
    EXPECT_EQ(Error(), glenum::NO_ERROR);
}
// GL_TEXTURE_BIT holds every unit and the active unit; GL_ENABLE_BIT holds
// the targets and coordinate generation of units 0-3. A pop gives units first
// used after the push their initial state back (GL_MODULATE, a black
// environment colour, the default object bound, nothing enabled, the eye
// plane (1, 0, 0, 0) for S) and units changed since the push the pushed state.
TEST_F(AttribStackTest, APopRestoresUnitsUsedOnlyAfterThePushAndUnitsChangedSince) {
    const GLfloat afColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const GLfloat afPlane[4] = {0.0f, 2.0f, 0.0f, 3.0f};
    GLuint auiNames[2] = {};
    Exec().glGenTextures(2, auiNames);
    // Unit 6 holds a state of its own before the push; unit 11 is first used after it.
    Exec().glActiveTexture(glenum::TEXTURE0 + 6);
    Exec().glTexEnvfv(0x2300, 0x2201, afColor);
    Exec().glBindTexture(glenum::TEXTURE_2D, auiNames[0]);
    Exec().glTexParameteri(glenum::TEXTURE_2D, 0x2801, 0x2600);  // min filter GL_NEAREST
    // Unit 2 stays active up to the first push, which is why it is the active unit expected after
    // the pop.
    Exec().glActiveTexture(glenum::TEXTURE0 + 2);
    Exec().glEnable(0x0C60);  // S generation on unit 2
    // The second round pushes whatever the first pop left, so it also depends on that pop having
    // restored everything. Both masks must give the same result for the state checked here.
    for (GLbitfield mask : {0x40000u | 0x2000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << mask);
        Exec().glPushAttrib(mask);
        // Unit 6 must return to the values set above, units 11 and 19 to the initial ones.
        for (MUINT32 u : {6u, 11u, 19u}) {
            Exec().glActiveTexture(glenum::TEXTURE0 + u);
            const GLfloat afOther[4] = {1.0f, 1.0f, 0.0f, 0.0f};
            Exec().glTexEnvfv(0x2300, 0x2201, afOther);
            // Units 8-19 have no coordinate generation: its commands are refused there.
            if (u < 8) {
                Exec().glTexGenfv(0x2000, 0x2502, afPlane);  // GL_S, GL_EYE_PLANE
                Exec().glTexGeni(0x2000, 0x2500, 0x2401);    // GL_OBJECT_LINEAR
                Exec().glEnable(0x0C60);
            }
            Exec().glBindTexture(glenum::TEXTURE_2D, auiNames[1]);
            Exec().glTexParameteri(glenum::TEXTURE_2D, 0x2801, 0x2601);  // GL_LINEAR
            Exec().glEnable(glenum::TEXTURE_2D);
        }
        Exec().glActiveTexture(glenum::TEXTURE0 + 2);
        // Changed last, with unit 2 selected again, so that the pop has to switch S generation
        // back on.
        Exec().glDisable(0x0C60);
        Exec().glPopAttrib();
        ASSERT_EQ(Error(), glenum::NO_ERROR);
        const TextureState& t = Exec().Texture();
        EXPECT_EQ(t.ActiveUnit(), 2u);
        EXPECT_EQ(t.units[2].texGenEnabled[0], 1);
        EXPECT_EQ(Values(t.units[6].env.color, 4), Values(afColor, 4));
        EXPECT_EQ(t.units[6].boundNames[static_cast<int>(TextureTarget::Tex2D)], auiNames[0]);
        // The binding is held both as a name and as an object. Both must be restored, or the unit
        // would report one texture and use another.
        EXPECT_EQ(t.Bound(6, TextureTarget::Tex2D)->name, auiNames[0]);
        for (MUINT32 u : {11u, 19u}) {
            SCOPED_TRACE(testing::Message() << "unit " << u);
            EXPECT_EQ(Values(t.units[u].env.color, 4), (std::vector<GLfloat>{0, 0, 0, 0}));
            EXPECT_EQ(Values(t.units[u].env.eyePlanes[0], 4), (std::vector<GLfloat>{1, 0, 0, 0}));
            EXPECT_EQ(t.units[u].env.genModes[0], 0x2400u);
            EXPECT_EQ(t.units[u].env.modeWord, texenv::kInitialMode);
            EXPECT_EQ(t.units[u].boundNames[static_cast<int>(TextureTarget::Tex2D)], 0u);
            EXPECT_EQ(t.Bound(u, TextureTarget::Tex2D)->name, 0u);
            EXPECT_EQ(t.units[u].enables, 0);
            EXPECT_EQ(t.units[u].texGenEnabled[0], 0);
        }
        // Unit 6 had its colour and binding set before the push, but not its plane or enables.
        // Those must come back as the initial values even on a unit that was already in use.
        EXPECT_EQ(Values(t.units[6].env.eyePlanes[0], 4), (std::vector<GLfloat>{1, 0, 0, 0}));
        EXPECT_EQ(t.units[6].enables, 0);
    }
}

// Push every bit, change every group, pop: each attribute record is as before.
TEST_F(AttribStackTest, AllAttribBitsRoundTrip) {
    // A reference, so the second snapshot reads the state as it is after the pop.
    const GLState& oState = Exec().State();
    auto snapshot = [&] {
        std::vector<MUINT8> aucBytes;
        // Appends the raw bytes of a record, padding included, so a pop has to reproduce a record
        // byte for byte. The fixed order of the calls below lines up the two snapshots.
        auto add = [&](const auto& oRecord) {
            const MUINT8* puc = reinterpret_cast<const MUINT8*>(&oRecord);
            aucBytes.insert(aucBytes.end(), puc, puc + sizeof oRecord);
        };
        add(oState.m_oTransform.AttributeRecord());
        add(oState.m_oLighting.AttributeRecord());
        add(oState.m_oPolygon.AttributeRecord());
        add(oState.m_oFog.AttributeRecord());
        add(oState.m_oHint.AttributeRecord());
        add(oState.m_oLine.AttributeRecord());
        add(oState.m_oPoint.AttributeRecord());
        add(oState.m_oPixelMode.AttributeRecord());
        add(oState.m_oStipple.AttributeRecord());
        add(oState.m_oScissor.AttributeRecord());
        add(oState.m_oStencil.AttributeRecord());
        add(oState.m_oViewport.AttributeRecord());
        add(oState.m_oDepth.AttributeRecord());
        add(oState.m_oDrawBuffer.AttributeRecord());
        add(oState.m_oEvaluator.AttributeRecord());
        add(oState.m_oAccum.AttributeRecord());
        add(oState.m_oListBase.AttributeRecord());
        add(oState.m_oTexture.AttributeRecord());
        add(oState.m_oMultisample.AttributeRecord());
        // The current vertex values live in the attribute sink, outside GLState, and have to be
        // added separately.
        add(Context().m_oAttribSink.m_oCurrent.AttributeRecord());
        return aucBytes;
    };
    const std::vector<MUINT8> aucBefore = snapshot();
    Exec().glPushAttrib(0xFFFFFFFF);
    // From here to the pop, commands touch the record groups one after another. A record added to
    // the snapshot needs a change here too, or the round trip says nothing about it.
    Exec().glMatrixMode(glenum::PROJECTION);
    Exec().glEnable(0x3002);
    Exec().glLightf(glenum::LIGHT0 + 3, glenum::SPOT_CUTOFF, 45.0f);
    Exec().glPolygonMode(glenum::FRONT, glenum::LINE);
    Exec().glFogf(glenum::FOG_DENSITY, 0.5f);
    Exec().glHint(0x0C50, 0x1102);
    Exec().glLineStipple(3, 0xF0F0);
    Exec().glPointSize(4.0f);
    Exec().glPixelZoom(2.0f, 1.0f);
    const GLubyte aucStipple[128] = {0x0F};
    Exec().glPolygonStipple(aucStipple);
    Exec().glScissor(1, 2, 3, 4);
    Exec().glStencilFuncSeparate(glenum::BACK, 0x202, 3, 0xFF);
    Exec().glViewport(1, 2, 3, 4);
    Exec().glDepthFunc(0x203);
    Exec().glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
    Exec().glEnable(0x0D97);
    Exec().glClearAccum(0.5f, 0, 0, 0);
    Exec().glListBase(9);
    Exec().glEnable(glenum::TEXTURE_1D);
    Exec().glSampleCoverage(0.5f, 1);
    Context().m_oAttribSink.m_oCurrent.color[0] = 0.5f;
    Exec().glPopAttrib();
    EXPECT_EQ(snapshot(), aucBefore);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
}

// One push covers both client groups: the array switched on afterwards goes off again and the
// unpack alignment returns from 1 to its initial 4. The second pop underflows because only one
// entry was pushed.
TEST_F(AttribStackTest, ClientAttributesSaveArraysAndPixelStore) {
    Exec().glPushClientAttrib(0xFFFFFFFF);
    Exec().glEnable(0x8074);
    Exec().glPixelStorei(0x0CF5, 1);
    Exec().glPopClientAttrib();
    EXPECT_EQ(Exec().VertexArrays().IsEnabled(0x8074), 0);
    EXPECT_EQ(Exec().PixelStore().unpack.alignment, 4);
    EXPECT_TRUE(Checking());
    Exec().glPopClientAttrib();
    EXPECT_EQ(Error(), glenum::STACK_UNDERFLOW);
}

// The push saves the matrix mode but not the active unit. After the pop the mode is texture again
// while unit 4 is still active, so the current stack must be that of unit 4, not of unit 0, where
// the push was made.
TEST_F(AttribStackTest, ATransformPopSelectsTheTextureStackOfTheUnitActiveThen) {
    Exec().glMatrixMode(glenum::TEXTURE);
    Exec().glPushAttrib(0x1000);
    Exec().glActiveTexture(glenum::TEXTURE0 + 4);
    Exec().glMatrixMode(glenum::MODELVIEW);
    Exec().glPopAttrib();
    // The stack pointer follows from mode and unit together, so the pop has to work it out again;
    // a pointer saved at the push would still name unit 0.
    EXPECT_EQ(Exec().Transform().m_poCurrentStack, &Exec().Transform().m_aoTexture[4]);
    EXPECT_EQ(Exec().Transform().m_uiDirty, kTransformAll);
}

}  // namespace
}  // namespace ctxtest
