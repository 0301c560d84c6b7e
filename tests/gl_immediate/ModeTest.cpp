// The colour modes and the texture-coordinate modes of the immediate-mode
// sink: which commands switch, what the switch writes into the format words,
// when the format reaches the vertex paths, and that the value stored is
// always the command's.
#include "ImmediateSupport.h"

namespace gltest {
namespace {

// The fixture measures a mode switch by its side effects: the growth of the path's format-update
// counter, the attribute mark in the path's state flags, and the raw bytes of the sink's entries.
// The helpers that read the counter and the flags consume what they read, so a test calls them
// once to drop the effects of its preparation and again to check the command under test. Leaving
// out the first call makes the second one report the preparation too.
class ModeTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        GLEntry::glBegin(glenum::POINTS);  // the first draw revalidates the sink
        GLEntry::glEnd();
        // Taken after the draw, because a revalidation publishes too; a baseline read earlier
        // would add those publications to a test's first count.
        m_uiPublished = Hardware()->m_uiFormatUpdates;
    }
    // Publications since the last call.
    MUINT32 Published() {
        // The subtraction is unsigned, so the difference stays right even if the counter wraps
        // between two calls.
        const MUINT32 n = Hardware()->m_uiFormatUpdates - m_uiPublished;
        m_uiPublished = Hardware()->m_uiFormatUpdates;
        return n;
    }
    // Returns the mark as its own bit value, so tests compare it with kAttribStateChanged or 0. It
    // clears the whole flag byte, not just this bit, so any other state flag pending on the path
    // is dropped as well.
    MUINT8 TakeAttribMark() {
        const MUINT8 uc = Hardware()->m_ucStateFlags & VertexPath::kAttribStateChanged;
        Hardware()->m_ucStateFlags = 0;
        return uc;
    }
    // Copies the bytes from the sink's own address, so the colour entries have to lie at the very
    // start of the sink. The result is a snapshot that later switches leave alone, which lets two
    // modes be compared entry by entry.
    std::vector<MUINT8> RawColorEntries() {
        const MUINT8* puc = reinterpret_cast<const MUINT8*>(&Sink());
        return {puc, puc + sizeof(SinkColorEntries)};
    }
    // The texture mode of a unit, read from its entries: the set its 3f and 4f forms hold.
    std::vector<MUINT8> RawForms(const TexCoordForms& f) {
        const MUINT8* puc = reinterpret_cast<const MUINT8*>(&f);
        return {puc, puc + sizeof f};
    }
    MUINT32 m_uiPublished = 0;
};

// ---- Colour modes --------------------------------------------------------------------

TEST_F(ModeTest, RevalidationPicksTheModeByTheCurrentAlpha) {
    struct Row {
        GLfloat alpha;
        MINT32 mode;
        MUINT32 code, count;
    };
    // RGB needs an alpha equal to 1. The values 0.5 and -1 differ from it, and NaN compares
    // unequal to everything, so these three rows take RGBA: format code 13 and count 5 instead of
    // 12 and 1.
    for (const Row& r : {Row{1.0f, kColorModeRgb, 12, 1}, Row{0.5f, kColorModeRgba, 13, 5},
                         Row{kNaN, kColorModeRgba, 13, 5}, Row{-1.0f, kColorModeRgba, 13, 5}}) {
        Current().color[3] = r.alpha;
        Sink().Revalidate();
        EXPECT_EQ(Sink().ColorModeInstalled(), r.mode) << r.alpha;
        EXPECT_EQ(ColorCode(Sink()), r.code);
        EXPECT_EQ(ColorCount(Sink()), r.count);
        // Nine publications per revalidation match one colour switch plus one switch for each of
        // the eight texture units; a switch publishes even when the mode stays the same.
        EXPECT_EQ(Published(), 9u);
    }
}

TEST_F(ModeTest, ANewPathSelectionRevalidatesAtTheNextDraw) {
    GLEntry::glColor4f(1, 0, 0, 0.5f);
    // The current alpha is still 0.5, so the mode and the current colour now disagree. Without the
    // revalidation at the next glBegin, the RGB mode set here would remain and the last
    // expectation would fail.
    Sink().SetColorMode(kColorModeRgb, 0);  // as a narrower mode left over
    VertexPath::ApplyRenderModeBits(&m_poContext->Get()->m_oSelection);
    EXPECT_EQ(Sink().m_ucRevalidate, 1);
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glEnd();
    EXPECT_EQ(Sink().m_ucRevalidate, 0);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgba);
}

// One command issued in RGB mode with its expected result. The stored colour is kept as bit
// patterns, because a NaN never compares equal to itself as a float and -0.0 would pass for 0.0.
struct ColorSwitchRow {
    const char* command;
    void (*issue)();
    MINT32 mode;  // afterwards, starting from mode 1
    std::vector<MUINT32> stored;
};
// The float, double and unsigned-byte forms look at the alpha they are given: 255 keeps RGB, while
// 254 is stored as 254/255 and widens. The ushort, uint and signed-byte rows widen even at full
// scale, although the alpha they store is 1. The double form decides before rounding: 1 + 2^-40 is
// not 1 and widens, yet a float has 23 fraction bits, so exactly 1 is stored.
const ColorSwitchRow kFromRgb[] = {
    {"glColor4f(1, 1, 1, 0.5)", [] { GLEntry::glColor4f(1, 1, 1, 0.5f); }, kColorModeRgba, Bits({1, 1, 1, 0.5f})},
    {"glColor4f(.., 1)", [] { GLEntry::glColor4f(0.5f, 0, 0, 1); }, kColorModeRgb, Bits({0.5f, 0, 0, 1})},
    {"glColor4ub(10, 20, 30, 255)",
     [] { GLEntry::glColor4ub(10, 20, 30, 255); },
     kColorModeRgb,
     {Bits(static_cast<GLfloat>(10.0 / 255)), Bits(static_cast<GLfloat>(20.0 / 255)),
      Bits(static_cast<GLfloat>(30.0 / 255)), kOneBits}},
    {"glColor4ub(10, 20, 30, 254)",
     [] { GLEntry::glColor4ub(10, 20, 30, 254); },
     kColorModeRgba,
     {Bits(static_cast<GLfloat>(10.0 / 255)), Bits(static_cast<GLfloat>(20.0 / 255)),
      Bits(static_cast<GLfloat>(30.0 / 255)), 0x3F7EFEFF}},
    {"glColor4us(0, 0, 0, 65535)", [] { GLEntry::glColor4us(0, 0, 0, 65535); }, kColorModeRgba, Bits({0, 0, 0, 1})},
    {"glColor4ui(0, 0, 0, UINT_MAX)", [] { GLEntry::glColor4ui(0, 0, 0, 4294967295u); }, kColorModeRgba,
     Bits({0, 0, 0, 1})},
    {"glColor4d(.5, .5, .5, 1 + 2^-40)", [] { GLEntry::glColor4d(0.5, 0.5, 0.5, 1 + std::ldexp(1.0, -40)); },
     kColorModeRgba, Bits({0.5f, 0.5f, 0.5f, 1})},
    {"glColor4dv(.., 1)",
     [] {
         const GLdouble v[4] = {0.25, 0.5, 0.75, 1.0};
         GLEntry::glColor4dv(v);
     },
     kColorModeRgb, Bits({0.25f, 0.5f, 0.75f, 1})},
    {"glColor4fv(NaN alpha)",
     [] {
         // The payload bit makes this NaN distinguishable from the default one, so the row also
         // shows that the bits are stored unchanged.
         const GLfloat v[4] = {0, 0, 0, FromBits(0x7FC00001)};
         GLEntry::glColor4fv(v);
     },
     kColorModeRgba,
     {0, 0, 0, 0x7FC00001}},
    {"glColor4bv(127, 127, 127, 127)",
     [] {
         // 127 is the largest signed byte and converts to 1.0, so the stored colour alone would
         // not call for RGBA.
         const GLbyte v[4] = {127, 127, 127, 127};
         GLEntry::glColor4bv(v);
     },
     kColorModeRgba, Bits({1, 1, 1, 1})},
    {"glColor3f(0.2, 0.4, 0.6)", [] { GLEntry::glColor3f(0.2f, 0.4f, 0.6f); }, kColorModeRgb,
     Bits({0.2f, 0.4f, 0.6f, 1})},
};

TEST_F(ModeTest, InRgbTheGlColor4FormsWidenUnlessTheirAlphaIsOne) {
    for (const ColorSwitchRow& r : kFromRgb) {
        // Rows that widen leave the sink in RGBA, so the start mode is set again for each row and
        // its publication dropped before the command is issued.
        Sink().SetColorMode(kColorModeRgb, 1);
        Published();
        r.issue();
        EXPECT_EQ(Sink().ColorModeInstalled(), r.mode) << r.command;
        EXPECT_EQ(ColorBits(), r.stored) << r.command;
        // Staying in RGB publishes nothing, and widening publishes exactly once. The path
        // therefore hears of the new format a single time even though both code and count change.
        EXPECT_EQ(Published(), r.mode == kColorModeRgb ? 0u : 1u) << r.command;
        EXPECT_EQ(ColorCode(Sink()), r.mode == kColorModeRgb ? 12u : 13u);
        EXPECT_EQ(ColorCount(Sink()), r.mode == kColorModeRgb ? 1u : 5u);
    }
}

TEST_F(ModeTest, InRgbaEveryGlColor3FormNarrows) {
    GLEntry::glColor4f(0, 0, 0, 0.5f);
    Published();
    GLEntry::glColor3f(0.2f, 0.4f, 0.6f);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb);
    EXPECT_EQ(ColorBits(), Bits({0.2f, 0.4f, 0.6f, 1}));
    EXPECT_EQ(Published(), 1u);
    GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb) << "an alpha of 1 keeps RGB";
    // This widening is the one publication expected below; glColor4s finds the sink in RGBA
    // already and adds none.
    GLEntry::glColor4f(0, 0, 0, 0.5f);
    GLEntry::glColor4s(1, 2, 3, 4);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgba) << "stores in RGBA without a switch";
    EXPECT_EQ(Published(), 1u);
}

TEST_F(ModeTest, TheStoreOnlyModeInstallsTheStoreSettersAndPublishesNothing) {
    Sink().SetColorMode(kColorModeRgb, 1);
    // The entries of both per-vertex modes are captured first, because the store-only mode is
    // checked as a mixture of them: glColor3 setters from RGB and glColor4 setters from RGBA.
    // Those are the halves that store without switching in their own mode.
    const std::vector<MUINT8> aucRgb = RawColorEntries();
    Sink().SetColorMode(kColorModeRgba, 1);
    const std::vector<MUINT8> aucRgba = RawColorEntries();
    const MUINT32 uiWord0 = Sink().m_uiFormatWord0, uiCount = Sink().m_uiCountWord;
    // Drops the publications of the two switches above, so the zero expected at the end covers the
    // store-only switch and the commands after it.
    Published();
    Sink().SetColorMode(kColorModeStoreOnly, 1);
    const std::vector<MUINT8> aucStore = RawColorEntries();
    // The entry block holds the glColor3 setters in its first half and the glColor4 setters in its
    // second, so the midpoint separates the two families.
    const size_t half = aucStore.size() / 2;
    EXPECT_TRUE(std::equal(aucStore.begin(), aucStore.begin() + half, aucRgb.begin())) << "mode 1's glColor3 setters";
    EXPECT_TRUE(std::equal(aucStore.begin() + half, aucStore.end(), aucRgba.begin() + half))
        << "mode 2's glColor4 setters";
    GLEntry::glColor3f(1, 0, 0);
    GLEntry::glColor4f(0, 1, 0, 0.25f);
    EXPECT_EQ(ColorBits(), Bits({0, 1, 0, 0.25f}));
    // The three-component form still writes alpha: the 0.25 left by the previous command becomes
    // 1.
    GLEntry::glColor3ub(0, 0, 255);
    EXPECT_EQ(ColorBits(), Bits({0, 0, 1, 1}));
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeStoreOnly);
    EXPECT_EQ(Sink().m_uiFormatWord0, uiWord0);
    EXPECT_EQ(Sink().m_uiCountWord, uiCount);
    EXPECT_EQ(Published(), 0u);
    EXPECT_EQ(TakeAttribMark(), 0);
}

TEST_F(ModeTest, ConstantModesRequestedByThePathLeaveTheFormatAndPublishNothing) {
    const MUINT32 uiWord0 = Sink().m_uiFormatWord0, uiCount = Sink().m_uiCountWord;
    Hardware()->RequestColorState(VertexPath::kColorStateBit | 1);
    GLEntry::glBegin(glenum::POINTS);  // validation applies the request
    GLEntry::glEnd();
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeSwitchingConstant);
    // The state bit alone selects the fixed constant mode; with the low bit set as well, the same
    // request selected the switching one.
    Hardware()->RequestColorState(VertexPath::kColorStateBit);
    Record()->ResetDrawEntry();
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glEnd();
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeFixedConstant);
    EXPECT_EQ(Sink().m_uiFormatWord0, uiWord0);
    EXPECT_EQ(Sink().m_uiCountWord, uiCount);
    EXPECT_EQ(Published(), 0u);
    Hardware()->RequestColorState(0);  // per-vertex again: mode 1 by the path's own colour code
    Record()->ResetDrawEntry();
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glEnd();
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb);
}

// Outside a primitive a glColor3f that changes the colour is stored and marked, but the mode stays
// constant and nothing is published. Between glBegin and glEnd the same command makes colour a
// per-vertex attribute, which is a mode switch and publishes.
TEST_F(ModeTest, TheSwitchingConstantModeStoresChangesAndMarksThePath) {
    Sink().SetColorMode(kColorModeSwitchingConstant, 0);
    TakeAttribMark();
    GLEntry::glColor3f(0.5f, 0, 0);
    EXPECT_EQ(ColorBits(), Bits({0.5f, 0, 0, 1}));
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged);
    GLEntry::glColor3f(0.5f, 0, 0);
    EXPECT_EQ(TakeAttribMark(), 0) << "a repeated colour stores and marks nothing";
    GLEntry::glColor3f(-0.0f, 0, 0);
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged) << "-0.0 differs from 0.0 bitwise";
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeSwitchingConstant) << "no primitive open";
    EXPECT_EQ(Published(), 0u);

    // Inside a primitive a changed colour becomes per-vertex (RGB format: mode 1).
    GLEntry::glBegin(glenum::POINTS);
    // Set after glBegin, so that validation at the start of the draw cannot replace the mode being
    // tested.
    Sink().SetColorMode(kColorModeSwitchingConstant, 0);
    TakeAttribMark();
    GLEntry::glColor3f(0.25f, 0, 0);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb);
    EXPECT_EQ(ColorBits(), Bits({0.25f, 0, 0, 1}));
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged);
    EXPECT_EQ(Published(), 1u);
    GLEntry::glEnd();
}

TEST_F(ModeTest, TheSwitchingConstantModeKeepsRgbaWhenTheFormatIsRgba) {
    GLEntry::glColor4f(0, 0, 0, 0.5f);  // RGBA format
    GLEntry::glBegin(glenum::POINTS);
    Sink().SetColorMode(kColorModeSwitchingConstant, 0);
    // The mode entered here follows the format already in force, not the number of components in
    // the command. With an RGBA format a glColor3f leads to RGBA and stores an alpha of 1, where
    // an RGB format would have led to RGB.
    GLEntry::glColor3f(1, 1, 0);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgba);
    EXPECT_EQ(ColorBits(), Bits({1, 1, 0, 1}));
    GLEntry::glEnd();
}

TEST_F(ModeTest, TheSwitchingConstantModeWidensForAnAlphaEvenOutsideAPrimitive) {
    Sink().SetColorMode(kColorModeSwitchingConstant, 0);
    // An alpha other than 1 does not fit the RGB format, so the switch cannot wait for a primitive
    // to open as it does for a glColor3f.
    GLEntry::glColor4f(0, 0, 0, 0.5f);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgba);
    EXPECT_EQ(ColorBits(), Bits({0, 0, 0, 0.5f}));
    EXPECT_EQ(ColorCode(Sink()), 13u);
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged);
}

TEST_F(ModeTest, WhileAListIsCompiledThePrimitiveOfTheExecutingPathCounts) {
    // Stands in for the draw table that executes underneath the list being compiled. Its open flag
    // answers whether a primitive is open, although no glBegin is issued in this test.
    RecordingDrawTable oExecuting;
    oExecuting.open = true;
    GLCurrentRecord* r = Record();
    GLDrawTable* poBase = r->baseDrawTable;
    r->baseDrawTable = &oExecuting;
    EXPECT_FALSE(r->InBeginEndWhileCompiling()) << "not compiling: no path is asked";
    // From here the record counts as compiling and asks the base table. Before this the answer was
    // false although that table reported an open primitive.
    r->overrideActive = 1;
    EXPECT_TRUE(r->InBeginEndWhileCompiling());
    Sink().SetColorMode(kColorModeSwitchingConstant, 0);
    GLEntry::glColor3f(0.75f, 0, 0);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb);
    oExecuting.open = false;
    EXPECT_FALSE(r->InBeginEndWhileCompiling());
    // Both fields have to be put back before the test returns: the record would otherwise keep a
    // pointer to a local table that no longer exists.
    r->overrideActive = 0;
    r->baseDrawTable = poBase;
}

// In this mode a changed colour is stored and marked, inside a primitive too, without becoming
// per-vertex. An alpha other than 1 still raises the format from RGB to RGBA and publishes once;
// further alphas find it RGBA and only mark the path.
TEST_F(ModeTest, TheFixedConstantModeUpgradesTheFormatOnceAndStays) {
    Sink().SetColorMode(kColorModeFixedConstant, 0);
    TakeAttribMark();
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glColor3f(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeFixedConstant) << "never per-vertex";
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged);
    GLEntry::glEnd();
    GLEntry::glColor4f(1, 1, 1, 0.5f);
    EXPECT_EQ(ColorBits(), Bits({1, 1, 1, 0.5f}));
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged);
    EXPECT_EQ(ColorCode(Sink()), 13u);
    EXPECT_EQ(ColorCount(Sink()), 5u);
    // Covers everything since the set-up, so it also shows that choosing the mode, the primitive
    // and the glColor3f published nothing.
    EXPECT_EQ(Published(), 1u);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeFixedConstant);
    GLEntry::glColor4f(1, 1, 1, 0.25f);
    EXPECT_EQ(TakeAttribMark(), VertexPath::kAttribStateChanged);
    EXPECT_EQ(Published(), 0u) << "the format is RGBA already";
    GLEntry::glColor4f(1, 1, 1, 0.25f);
    EXPECT_EQ(TakeAttribMark(), 0);
}

TEST_F(ModeTest, AnyOtherColourModeIsIgnored) {
    const std::vector<MUINT8> aucBefore = RawColorEntries();
    // A rejected value must leave the installed entries, the reported mode and the publication
    // count as they were, which the byte snapshot and the two checks after it confirm.
    for (MINT32 iMode : {-1, 0, 3, 7}) Sink().SetColorMode(iMode, 1);
    EXPECT_EQ(RawColorEntries(), aucBefore);
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb);
    EXPECT_EQ(Published(), 0u);
}

// ---- Texture-coordinate modes -------------------------------------------------------

struct TexRow {
    const char* command;
    MUINT32 unit;
    MUINT32 startMode;
    void (*issue)();
    MUINT32 code;  // afterwards (units 0-3)
    std::vector<MUINT32> stored;
};
constexpr GLenum T0 = glenum::TEXTURE0;
// A command widens when r differs from 0 or q from 1, and it never narrows: a 2f in mode 2 keeps
// code 27 and stores r = 0, q = 1. The test is numeric, so r = -0 stays at code 25 while its sign
// bit is stored, and a NaN widens. Doubles are judged before rounding, so q = 1 + 2^-40 gives code
// 27 although 1 is stored.
const TexRow kTexRows[] = {
    {"4f(s, t, 0, 1)", 1, 0, [] { GLEntry::glMultiTexCoord4f(T0 + 1, 2, 3, 0, 1); }, 25, Bits({2, 3, 0, 1})},
    {"3f(s, t, 0.5)", 2, 0, [] { GLEntry::glMultiTexCoord3f(T0 + 2, 2, 3, 0.5f); }, 26, Bits({2, 3, 0.5f, 1})},
    {"4s(s, t, 5, 1) via 3s", 0, 0, [] { GLEntry::glMultiTexCoord4s(T0, 2, 3, 5, 1); }, 26, Bits({2, 3, 5, 1})},
    {"4fv q = 2 from mode 0", 3, 0,
     [] {
         // With r = 0 and q = 2 the mode goes from 0 straight to 2, without a stop at the
         // three-coordinate mode.
         const GLfloat v[4] = {1, 2, 0, 2};
         GLEntry::glMultiTexCoord4fv(T0 + 3, v);
     },
     27, Bits({1, 2, 0, 2})},
    {"4fv q = 2 from mode 1", 3, 1,
     [] {
         const GLfloat v[4] = {1, 2, 3, 2};
         GLEntry::glMultiTexCoord4fv(T0 + 3, v);
     },
     27, Bits({1, 2, 3, 2})},
    {"4iv r = 3, q = 1 via 3iv", 1, 0,
     [] {
         const GLint v[4] = {1, 2, 3, 1};
         GLEntry::glMultiTexCoord4iv(T0 + 1, v);
     },
     26, Bits({1, 2, 3, 1})},
    {"2f in mode 1", 0, 1, [] { GLEntry::glMultiTexCoord2f(T0, 7, 8); }, 26, Bits({7, 8, 0, 1})},
    {"2f in mode 2", 0, 2, [] { GLEntry::glMultiTexCoord2f(T0, 7, 8); }, 27, Bits({7, 8, 0, 1})},
    {"3f r = -0",
     1,
     0,
     [] { GLEntry::glMultiTexCoord3f(T0 + 1, 1, 2, -0.0f); },
     25,
     {kOneBits, 0x40000000, 0x80000000, kOneBits}},
    {"3f r = NaN",
     1,
     0,
     [] { GLEntry::glMultiTexCoord3f(T0 + 1, 1, 2, FromBits(0x7FC00000)); },
     26,
     {kOneBits, 0x40000000, 0x7FC00000, kOneBits}},
    {"4f q = NaN from mode 1",
     2,
     1,
     [] { GLEntry::glMultiTexCoord4f(T0 + 2, 1, 2, 3, FromBits(0x7FC00000)); },
     27,
     {kOneBits, 0x40000000, Bits(3.0f), 0x7FC00000}},
    {"4d q = 1 + 2^-40 from mode 1", 2, 1,
     [] { GLEntry::glMultiTexCoord4d(T0 + 2, 1, 2, 3, 1 + std::ldexp(1.0, -40)); }, 27, Bits({1, 2, 3, 1})},
    {"4d r = 0.5, q = 1 in mode 1", 2, 1, [] { GLEntry::glMultiTexCoord4d(T0 + 2, 1, 2, 0.5, 1); }, 26,
     Bits({1, 2, 0.5f, 1})},
    {"glTexCoord4i(1, 2, 0, 1)", 0, 0, [] { GLEntry::glTexCoord4i(1, 2, 0, 1); }, 25, Bits({1, 2, 0, 1})},
    {"glTexCoord4i(1, 2, 3, 1) via 3i", 0, 0, [] { GLEntry::glTexCoord4i(1, 2, 3, 1); }, 26, Bits({1, 2, 3, 1})},
    {"glTexCoord4d(0, 0, 0, 2)", 0, 0, [] { GLEntry::glTexCoord4d(0, 0, 0, 2); }, 27, Bits({0, 0, 0, 2})},
    {"glTexCoord3f(0.5, 0.25, -0)",
     0,
     0,
     [] { GLEntry::glTexCoord3f(0.5f, 0.25f, -0.0f); },
     25,
     {Bits(0.5f), Bits(0.25f), 0x80000000, kOneBits}},
    {"glTexCoord3s(1, 2, 3)", 0, 0, [] { GLEntry::glTexCoord3s(1, 2, 3); }, 26, Bits({1, 2, 3, 1})},
    {"glTexCoord4fv NaN q from mode 1",
     0,
     1,
     [] {
         const GLfloat v[4] = {1, 2, 3, FromBits(0x7FC00002)};
         GLEntry::glTexCoord4fv(v);
     },
     27,
     {kOneBits, 0x40000000, Bits(3.0f), 0x7FC00002}},
    {"glTexCoord1d(0.1) in mode 2", 0, 2, [] { GLEntry::glTexCoord1d(0.1); }, 27, {Bits(0.1f), 0, 0, kOneBits}},
};

TEST_F(ModeTest, TextureCommandsWidenOnlyWhatTheirValuesNeed) {
    for (const TexRow& r : kTexRows) {
        Sink().Revalidate();
        // Must follow the revalidation, which sizes the unit by the coordinates an earlier row
        // left. The q = 2 stored in unit 3 by one row, for instance, would make the next row start
        // in mode 2 instead of mode 1.
        Sink().SetTexCoordMode(r.unit, r.startMode);
        Published();
        r.issue();
        EXPECT_EQ(TexCode(Sink(), r.unit), r.code) << r.command;
        EXPECT_EQ(TexCount(Sink(), r.unit), r.code - 23) << r.command;
        EXPECT_EQ(TexBits(r.unit), r.stored) << r.command;
        // The code minus 25 is the final mode. From mode 0 to code 27 gives 2 > 0 and one
        // publication; a 2f in mode 2 gives 2 > 2, which is false, and none.
        EXPECT_EQ(Published(), r.code - 25 > r.startMode ? 1u : 0u) << r.command << ": one switch, one publication";
    }
}

// Unit 0 is reached through the glTexCoord entries and through the first glMultiTexCoord block.
// Both must change mode together, or a command through the other block would switch and publish a
// second time.
TEST_F(ModeTest, UnitZeroSwitchesItsTwoBlocksTogether) {
    GLEntry::glTexCoord3f(0.5f, 0.5f, 1);
    EXPECT_EQ(TexCode(Sink(), 0), 26u);
    EXPECT_EQ(Published(), 1u);
    GLEntry::glMultiTexCoord3s(T0, 4, 5, 6);
    EXPECT_EQ(Published(), 0u) << "the glMultiTexCoord entries switched with the glTexCoord ones";
    EXPECT_EQ(TexBits(0), Bits({4, 5, 6, 1}));
    GLEntry::glMultiTexCoord4f(T0, 1, 1, 1, 3);
    GLEntry::glTexCoord4f(1, 1, 1, 5);
    EXPECT_EQ(Published(), 1u);
    EXPECT_EQ(TexBits(0), Bits({1, 1, 1, 5}));
}

// These units have no fields in the format words, yet their setters still change mode and the path
// is still told once. Code that treats a publication as proof of a changed format word would be
// wrong here.
TEST_F(ModeTest, UnitsFourToSevenSwitchSettersAndPublishWithoutFormatFields) {
    const MUINT32 uiWord1 = Sink().m_uiFormatWord1, uiCount = Sink().m_uiCountWord;
    for (MUINT32 u = 4; u < 8; ++u) {
        GLEntry::glMultiTexCoord3f(T0 + u, 1, 2, 3);
        EXPECT_EQ(Published(), 1u) << u;
        GLEntry::glMultiTexCoord3f(T0 + u, 4, 5, 6);
        EXPECT_EQ(Published(), 0u) << u << ": mode 1 now";
        EXPECT_EQ(TexBits(u), Bits({4, 5, 6, 1}));
    }
    EXPECT_EQ(Sink().m_uiFormatWord1, uiWord1);
    EXPECT_EQ(Sink().m_uiCountWord, uiCount);
}

TEST_F(ModeTest, ASwitchToTheSameModeRewritesAndPublishesAgain) {
    const std::vector<MUINT8> aucBefore = RawForms(Sink().multiTexCoord[2]);
    Sink().SetTexCoordMode(2, kTexCoordModeST);
    EXPECT_EQ(Published(), 1u);
    EXPECT_EQ(RawForms(Sink().multiTexCoord[2]), aucBefore);
    // Accounts for the single publication checked below, as the store-only switch after it adds
    // none.
    Sink().SetTexCoordMode(2, kTexCoordModeSTRQ);
    EXPECT_NE(RawForms(Sink().multiTexCoord[2]), aucBefore);
    Sink().SetTexCoordMode(2, kTexCoordModeStoreOnly);
    EXPECT_EQ(Published(), 1u) << "mode 3 publishes nothing";
    EXPECT_EQ(TexCode(Sink(), 2), 27u) << "mode 3 keeps the last fields";
    // Units run from 0 to 7 and modes from 0 to 3, so 8 and 4 are the first values out of range.
    Sink().SetTexCoordMode(8, kTexCoordModeSTR);
    Sink().SetTexCoordMode(1, 4);
    EXPECT_EQ(Published(), 0u) << "no such unit or mode";
}

TEST_F(ModeTest, RevalidationSizesEveryUnitByItsCurrentCoordinates) {
    // Unit 1 widened to s, t, r, q, then given coordinates that need s, t, r
    // only; unit 2 to s, t, r with coordinates needing s, t; unit 3 keeps a q.
    GLEntry::glMultiTexCoord4f(T0 + 1, 0.2f, 0.3f, 0.5f, 2);
    // Stores q = 1 but leaves the unit at code 27, since commands do not narrow a texture unit;
    // the revalidation does that.
    GLEntry::glMultiTexCoord3f(T0 + 1, 0.2f, 0.3f, 0.7f);
    GLEntry::glMultiTexCoord3f(T0 + 2, 0.2f, 0.3f, 0.6f);
    GLEntry::glMultiTexCoord2f(T0 + 2, 0.4f, 0.5f);
    GLEntry::glMultiTexCoord4f(T0 + 3, 0.2f, 0.3f, 0, 0.5f);
    EXPECT_EQ(TexCode(Sink(), 1), 27u);
    EXPECT_EQ(TexCode(Sink(), 2), 26u);
    Sink().Revalidate();
    EXPECT_EQ(TexCode(Sink(), 1), 26u) << "r is kept, q is 1";
    EXPECT_EQ(TexCount(Sink(), 1), 3u);
    EXPECT_EQ(TexCode(Sink(), 2), 25u) << "r is 0, q is 1";
    EXPECT_EQ(TexCode(Sink(), 3), 27u) << "q is not 1";
    EXPECT_EQ(TexCode(Sink(), 0), 25u);
    EXPECT_EQ(TexBits(1), Bits({0.2f, 0.3f, 0.7f, 1})) << "the stored coordinate survives";
    Published();
    // Unit 2 was narrowed to s and t, so r = 0.7 widens it once more, while q = 1 asks for nothing
    // further.
    GLEntry::glMultiTexCoord4f(T0 + 2, 0.2f, 0.3f, 0.7f, 1);
    EXPECT_EQ(Published(), 1u) << "the next command decides the width again";
}

TEST_F(ModeTest, TheGenericResetStoresEverythingAndNotifiesNothing) {
    Published();
    const MUINT32 uiWord0 = Sink().m_uiFormatWord0, uiWord1 = Sink().m_uiFormatWord1, uiCount = Sink().m_uiCountWord;
    Sink().ResetForGenericPath();
    EXPECT_EQ(Published(), 0u);
    GLEntry::glColor4f(1, 0, 0, 0.5f);
    GLEntry::glTexCoord4f(1, 2, 3, 4);
    // The pass for unit 0 overwrites what glTexCoord4f stored above, which is why the same
    // coordinates are expected for all eight units.
    for (MUINT32 u = 0; u < 8; ++u) GLEntry::glMultiTexCoord4d(T0 + u, 1, 2, 3, 4);
    GLEntry::glColor3f(0, 1, 0);
    EXPECT_EQ(Published(), 0u);
    EXPECT_EQ(Sink().m_uiFormatWord0, uiWord0);
    EXPECT_EQ(Sink().m_uiFormatWord1, uiWord1);
    EXPECT_EQ(Sink().m_uiCountWord, uiCount);
    for (MUINT32 u = 0; u < 8; ++u) EXPECT_EQ(TexBits(u), Bits({1, 2, 3, 4}));
    EXPECT_EQ(ColorBits(), Bits({0, 1, 0, 1}));
}

// ---- Every re-issue reaches a store ------------------------------------------------------

// Calls a form with the components 1, 2, 5, 7 (as many as it has).
template <class T>
constexpr T kWidening[4] = {1, 2, 5, 7};
template <class... A, size_t... I>
void CallWidening(AttributeSinkTable* s, void (AttributeSinkTable::*e)(A...), std::index_sequence<I...>) {
    // A single pointer parameter marks a vector form, which gets the whole array of its element
    // type once const and pointer are stripped. A one-component scalar form also has a single
    // parameter but is no pointer, so it takes the other branch.
    if constexpr (sizeof...(A) == 1 && (std::is_pointer_v<A> && ...)) {
        (s->*e)(kWidening<std::remove_cv_t<std::remove_pointer_t<A>>>...);
    } else {
        (s->*e)(kWidening<A>[I]...);
    }
}
// Deduces the parameter list from the entry itself and numbers it, so callers need not know a
// form's signature.
template <class... A>
void CallWidening(AttributeSinkTable* s, void (AttributeSinkTable::*e)(A...)) {
    CallWidening(s, e, std::index_sequence_for<A...>{});
}

TEST_F(ModeTest, EveryReissueReachesAStoreInOneStep) {
    for (MUINT32 uiGroup = 0; uiGroup <= 8; ++uiGroup) {
        // Group 0 is the glTexCoord block and groups 1 to 8 are the glMultiTexCoord blocks of
        // units 0 to 7, so groups 0 and 1 both store into unit 0.
        const MUINT32 uiUnit = uiGroup == 0 ? 0 : uiGroup - 1;
        for (MUINT32 uiMode = 0; uiMode <= 3; ++uiMode) {
            for (MUINT32 uiForm = 0; uiForm < 32; ++uiForm) {
                // Repeated for each form, because the previous form may have widened the unit.
                Sink().SetTexCoordMode(uiUnit, uiMode);
                Published();
                // A reference into the sink, so the second call reads the entry again and reaches
                // whatever setter the first call installed. A copy would keep calling the old one.
                TexCoordForms& f = uiGroup == 0 ? Sink().texCoord : Sink().multiTexCoord[uiUnit];
                auto call = [&] {
                    switch (uiForm) {
#define R7V_TEST_FORM(Form, Entry, Params) \
    case Form:                             \
        CallWidening(&Sink(), f.Entry);    \
        break;
                        R7V_GL_TEXCOORD_FORMS(R7V_TEST_FORM)
#undef R7V_TEST_FORM
                    }
                };
                call();
                // The 32 forms come in runs of eight by component count. Form 17 gives 17 / 8 + 1
                // = 3, so 1, 2, 5 are expected, with q at its default 1.
                const MUINT32 n = uiForm / 8 + 1;
                const GLfloat afExpected[4] = {1, n > 1 ? 2.0f : 0.0f, n > 2 ? 5.0f : 0.0f, n > 3 ? 7.0f : 1.0f};
                EXPECT_EQ(TexBits(uiUnit), Bits(afExpected, 4))
                    << "group " << uiGroup << " mode " << uiMode << " form " << uiForm;
                EXPECT_LE(Published(), 1u) << "one switch at most";
                call();
                EXPECT_EQ(Published(), 0u)
                    << "the entry now stores: group " << uiGroup << " mode " << uiMode << " form " << uiForm;
            }
        }
    }
    for (MINT32 iMode : {kColorModeRgb, kColorModeRgba, kColorModeStoreOnly}) {
        for (MUINT32 uiEntry = 0; uiEntry < 32; ++uiEntry) {
            Sink().SetColorMode(iMode, 1);
            auto call = [&] {
                switch (uiEntry) {
#define R7V_TEST_COLOUR(Index, Entry, Params) \
    case Index:                               \
        CallWidening(&Sink(), Sink().Entry);  \
        break;
                    R7V_GL_COLOR_ENTRIES(R7V_TEST_COLOUR)
#undef R7V_TEST_COLOUR
                }
            };
            call();
            // The first call may switch, such as a glColor3 form in RGBA mode, so its publication
            // is dropped. The repeat must find an entry that just stores.
            Published();
            call();
            EXPECT_EQ(Published(), 0u) << "mode " << iMode << " entry " << uiEntry;
        }
    }
}

}  // namespace
}  // namespace gltest
