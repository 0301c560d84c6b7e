// Stored geometry's vertex declaration and constant stream, the primitive
// count check of the array draws, and the texture-coordinate transform flag
// of each texture stage.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/GL/Vertex/RequiredAttributes.h"
#include "Common/ICD/GL/Vertex/TexCoordTransform.h"

namespace {

// ---- The primitive-count check ----------------------------------------------------

struct CountRow {
    // A primitive type by its GL number, 0x0 for points up to 0x9 for polygons.
    GLenum mode;
    GLsizei count;
    // The expected return value: a code for the kind of primitive, or 13 when the count is too
    // small to draw anything. The code is not the GL mode itself: a line strip (3) gives 2, a line
    // loop (2) gives 3 and a polygon (9) gives 12.
    MUINT32 code;
    // The count left behind through the pointer. An accepted count is cut to whole primitives,
    // while one refused with 13 stays as it was passed.
    GLsizei stored;
};
// Separate primitives lose their incomplete tail: 7 vertices of triangles become 6, 9 of quads
// become 8, 5 of lines become 4, and 5 of a quad strip become 4 because it grows by pairs. Strips,
// fans, loops and polygons keep a count at or above their minimum. Refused rows keep odd values
// too: 2 for triangles stays 2 and -3 stays -3.
const CountRow kCountRows[] = {
    {0x0, 1, 0, 1},  {0x0, 0, 13, 0}, {0x1, 5, 1, 4},    {0x1, 1, 13, 1},   {0x2, 1, 13, 1},
    {0x2, 2, 3, 2},  {0x3, 3, 2, 3},  {0x4, 7, 4, 6},    {0x4, 2, 13, 2},   {0x5, 4, 5, 4},
    {0x6, 3, 6, 3},  {0x7, 9, 7, 8},  {0x7, 3, 13, 3},   {0x8, 5, 8, 4},    {0x8, 3, 13, 3},
    {0x9, 3, 12, 3}, {0x9, 2, 13, 2}, {0x4, -3, 13, -3}, {0x0, -1, 13, -1},
};

TEST(CheckPrimitiveCount, MinimumsWholePrimitivesAndCodes) {
    for (const CountRow& r : kCountRows) {
        // A fresh record for each row, so that an error left by one mode cannot be taken for the
        // next one's.
        GLErrorRecord oErrors;
        GLsizei n = r.count;
        EXPECT_EQ(CheckPrimitiveCount(&oErrors, r.mode, &n), r.code) << r.mode << " " << r.count;
        EXPECT_EQ(n, r.stored) << r.mode << " " << r.count;
        // A count too small or negative yields 13 but records no GL error here; a caller that must
        // report a negative count has to do so itself.
        EXPECT_EQ(oErrors.Take(), glenum::NO_ERROR);
    }
}

// Mode 10 is the first number after GL_POLYGON. It returns the same 13 as a count that is too
// small, so the error record is what tells the two apart.
TEST(CheckPrimitiveCount, AModePastPolygonIsAnEnumErrorRecordedOnce) {
    GLErrorRecord oErrors;
    GLsizei n = 6;
    EXPECT_EQ(CheckPrimitiveCount(&oErrors, 10, &n), 13u);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(oErrors.Take(), glenum::INVALID_ENUM);
    // GL keeps the first error until it is read. With INVALID_VALUE pending, the bad mode must not
    // overwrite it; once Take has emptied the record, the same bad mode is recorded again.
    oErrors.Record(glenum::INVALID_VALUE);
    EXPECT_EQ(CheckPrimitiveCount(&oErrors, 0x1B00, &n), 13u);
    EXPECT_EQ(oErrors.Take(), glenum::INVALID_VALUE) << "a pending error stays";
    EXPECT_EQ(CheckPrimitiveCount(&oErrors, 10, &n), 13u);
    EXPECT_EQ(oErrors.Take(), glenum::INVALID_ENUM);
}

// ---- The stored geometry's declaration ----------------------------------------------

constexpr MUINT8 N = kNotStored;
// These codes serve both as the format of a stored slot and as the type of the declaration element
// made from it. One float is code 0, so a zeroed slot means stored data: absent slots have to be
// written out as N.
constexpr MUINT8 kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kUbyte4N = 8, kFloat1 = 0;

// Copies just the first count elements, so a comparison also checks the number of elements and
// ignores whatever lies behind them in the array.
std::vector<VertexElement> Elements(const ListDeclaration& d) { return {d.elements, d.elements + d.count}; }

// Stream 0 is the list's own vertex data and stream 1 the constant vertex. What is stored keeps
// its offset in stream 0; what is required but not stored gets an element in stream 1, with
// offsets starting again at 0.
TEST(ListDeclaration, PositionAndColourStoredWithSecondaryColourRequired) {
    // Lighting off and GL_COLOR_SUM on: the secondary colour is required but not stored.
    const MUINT8 aucStored[kStoredSlots] = {kFloat3, N, kUbyte4N, N, N, N, N, N, N, N, N, N, N};
    RequiredAttributes r;
    r.color = r.secondaryColor = 1;
    ListDeclaration d;
    // The layout word decides how wide a constant attribute is. A 1 in the field at bit 8 makes
    // the secondary colour three floats; the test with that field at 0 gets four.
    const MUINT32 uiLayoutSecondaryThree = 1u << 8;
    // The return value is the byte size of the constant vertex: three floats of 4 bytes, so 12.
    EXPECT_EQ(BuildVertexDeclaration(aucStored, r, uiLayoutSecondaryThree, &d), 12u);
    EXPECT_EQ(Elements(d), (std::vector<VertexElement>{{0, 0, kFloat3, 0, kElementPosition, 0},
                                                       {0, 12, kUbyte4N, 0, kElementColor, 0},
                                                       {1, 0, kFloat3, 0, kElementColor, 1}}));
    EXPECT_TRUE(d.constantNeeded);
    // The index table leads from an attribute to its place in the element array, whichever stream
    // it comes from, and holds N where the declaration has no such element.
    EXPECT_EQ(d.index[kStoredPosition], 0);
    EXPECT_EQ(d.index[kStoredColor], 1);
    EXPECT_EQ(d.index[kStoredSecondaryColor], 2);
    EXPECT_EQ(d.index[kStoredNormal], N);
    EXPECT_EQ(d.edgeFlagIndex, N);

    CurrentAttribRecord c;
    const GLfloat afSecondary[4] = {0.125f, 0.25f, 0.5f, 1.0f};
    memcpy(c.secondaryColor, afSecondary, sizeof afSecondary);
    // The block is larger than the 12 bytes the declaration asks for and is filled with a marker,
    // so that writing the fourth component, 1.0, would show in byte 12.
    MUINT8 aucBlock[16];
    memset(aucBlock, 0xEE, sizeof aucBlock);
    WriteCurrentAttributes(aucBlock, d, c);
    GLfloat afWritten[3];
    memcpy(afWritten, aucBlock, sizeof afWritten);
    EXPECT_EQ(std::vector<GLfloat>(afWritten, afWritten + 3), std::vector<GLfloat>(afSecondary, afSecondary + 3));
    EXPECT_EQ(aucBlock[12], 0xEE) << "nothing past the constant vertex";
}

// The order of the slots is not the order of the bytes: fog has the last slot, yet its 4 bytes lie
// before those of unit 0. Normal and fog get no element here, but their sizes still count, or
// colour would be read from byte 12 and unit 0 from byte 28.
TEST(ListDeclaration, StoredButUnrequiredAttributesAreSkippedInTheOffsets) {
    // Stored: position, normal, colour, fog, unit 0; required: colour and unit 0 only.
    const MUINT8 aucStored[kStoredSlots] = {kFloat3, kFloat3, kFloat4, N, kFloat2, N, N, N, N, N, N, N, kFloat1};
    RequiredAttributes r;
    r.color = 1;
    r.texCoord[0] = 1;
    ListDeclaration d;
    // Colour and unit 0 are both stored, so the constant vertex is empty and its size is 0.
    EXPECT_EQ(BuildVertexDeclaration(aucStored, r, 0, &d), 0u);
    // Stored order: position 0-11, normal 12-23, colour 24-39, fog 40-43, unit 0 44-51.
    EXPECT_EQ(Elements(d), (std::vector<VertexElement>{{0, 0, kFloat3, 0, kElementPosition, 0},
                                                       {0, 24, kFloat4, 0, kElementColor, 0},
                                                       {0, 44, kFloat2, 0, kElementTexCoord, 0}}));
    EXPECT_FALSE(d.constantNeeded);
}

// With the position alone stored, the seven other elements come from the constant vertex. Its
// order is fixed as normal, colour, secondary colour, fog, texture units, edge flag, and the
// offsets are running sums of the sizes before them.
TEST(ListDeclaration, ConstantDefaultsAndTheEdgeFlag) {
    const MUINT8 aucStored[kStoredSlots] = {kFloat4, N, N, N, N, N, N, N, N, N, N, N, N};
    RequiredAttributes r;
    r.normal = r.color = r.secondaryColor = r.fogCoord = 1;
    r.texCoord[0] = r.texCoord[1] = r.texCoord[2] = 1;
    r.edgeFlags = 1;
    // Texture fields: unit 0 two floats, unit 1 four, unit 2 none; secondary colour not format 1.
    const MUINT32 uiLayout = (2u << 16) | (4u << 19);
    // The texture fields are three bits apart from bit 16 on, and each holds the unit's number of
    // floats. Unit 2's field is 0 here, so it adds neither bytes nor an element although the state
    // requires it.
    ListDeclaration d;
    // normal 12, colour 16, secondary 16, fog 4, unit 0 8, unit 1 16, edge 4
    EXPECT_EQ(BuildVertexDeclaration(aucStored, r, uiLayout, &d), 76u);
    EXPECT_EQ(Elements(d), (std::vector<VertexElement>{{0, 0, kFloat4, 0, kElementPosition, 0},
                                                       {1, 0, kFloat3, 0, kElementNormal, 0},
                                                       {1, 12, kFloat4, 0, kElementColor, 0},
                                                       {1, 28, kFloat4, 0, kElementColor, 1},
                                                       {1, 44, kFloat1, 0, kElementFog, 0},
                                                       {1, 48, kFloat2, 0, kElementTexCoord, 0},
                                                       {1, 56, kFloat4, 0, kElementTexCoord, 1},
                                                       {1, 72, kFloat1, 0, kElementEdgeFlag, 0}}));
    EXPECT_EQ(d.index[kStoredTexCoord0 + 2], N) << "a required unit without coordinates in the layout";
    // The edge flag is the eighth element, after the position and six constant attributes; the
    // skipped unit 2 leaves no gap in the numbering.
    EXPECT_EQ(d.edgeFlagIndex, 7);

    CurrentAttribRecord c;
    const GLfloat afColor[4] = {0.5f, 0.25f, 0.125f, 0.75f};
    memcpy(c.color, afColor, sizeof afColor);
    c.normal[0] = 0.0f, c.normal[1] = 0.0f, c.normal[2] = 1.0f;
    c.fogCoord = 3.5f;
    c.edgeFlag = 0;  // GL_FALSE
    // 19 floats are exactly the 76 bytes of the constant vertex. The indices below are byte
    // offsets divided by 4: colour at 12 is float 3, fog at 44 is float 11 and the edge flag at 72
    // is float 18.
    GLfloat afBlock[19];
    WriteCurrentAttributes(reinterpret_cast<MUINT8*>(afBlock), d, c);
    EXPECT_EQ(std::vector<GLfloat>(afBlock, afBlock + 3), (std::vector<GLfloat>{0, 0, 1}));
    EXPECT_EQ(std::vector<GLfloat>(afBlock + 3, afBlock + 7), std::vector<GLfloat>(afColor, afColor + 4));
    EXPECT_EQ(afBlock[11], 3.5f);
    // The edge word is the inverse of the GL flag: a current flag of 0 is written as 1.0 and a
    // flag of 1 as 0.0.
    EXPECT_EQ(afBlock[18], 1.0f) << "edge word for a current flag other than 1";
    c.edgeFlag = 1;
    WriteCurrentAttributes(reinterpret_cast<MUINT8*>(afBlock), d, c);
    EXPECT_EQ(afBlock[18], 0.0f);
}

// ---- The texture-coordinate transform flag ------------------------------------------

struct TransformRow {
    const char* name;
    TexCoordUnitState unit;
    // Passed beside the unit's state. It matters where four coordinates result from generation or
    // from the projected mark: 0 gives 4 and 1 gives 260.
    GLfloat projection;
    // The number of coordinates sent on, with 256 added when they are projected: 260 is 256 + 4.
    MUINT32 flag;
};
// A textured unit with n coordinates; the flags say which of s, t, r and q are generated, and by
// default none is.
TexCoordUnitState Unit(MUINT32 n, bool s = false, bool t = false, bool r = false, bool q = false,
                       bool projected = false) {
    TexCoordUnitState u;
    u.enabled = true;
    u.coordinates = n;
    u.generated[0] = s, u.generated[1] = t, u.generated[2] = r, u.generated[3] = q;
    u.projected = projected;
    return u;
}
// Without generation, one to three coordinates pass through, four become 260 even with projection
// 0, and a count past four gives 0. Generation can raise the count: two coordinates with r
// generated give 3, and with q generated give 4 or 260 by the projection. With s and t alone
// generated the unit's own count stays, except that four then also depends on the projection. The
// projected mark outranks the count: one coordinate gives 4.
const TransformRow kTransformRows[] = {
    {"disabled", TexCoordUnitState{}, 1.0f, 0},
    {"two coordinates, no generation", Unit(2), 0.0f, 2},
    {"one", Unit(1), 0.0f, 1},
    {"three", Unit(3), 0.0f, 3},
    {"four without generation", Unit(4), 0.0f, 260},
    {"five coordinates", Unit(5), 0.0f, 0},
    {"q generated alone", Unit(2, false, false, false, true), 0.0f, 4},
    {"q generated alone, projection 1", Unit(2, false, false, false, true), 1.0f, 260},
    {"s and t generated, four coordinates", Unit(4, true, true), 0.0f, 4},
    {"s and t generated, four coordinates, projection 1", Unit(4, true, true), 1.0f, 260},
    {"s and t generated, two coordinates", Unit(2, true, true), 0.0f, 2},
    {"s and t generated, three coordinates", Unit(3, true, true), 0.0f, 3},
    {"r generated", Unit(2, false, false, true), 0.0f, 3},
    {"s and q generated", Unit(2, true, false, false, true), 0.0f, 4},
    {"projected overrides", Unit(2, false, false, false, false, true), 1.0f, 260},
    {"projected overrides, projection 0", Unit(1, true, false, false, false, true), 0.0f, 4},
};

TEST(TexCoordTransform, TheFlagOfEveryCase) {
    for (const TransformRow& r : kTransformRows)
        EXPECT_EQ(TexCoordTransformFlag(r.unit, r.projection), r.flag) << r.name;
}

TEST(TexCoordTransform, OnlyChangedUnitsAreSentWhileShadowing) {
    TexCoordUnitState aoUnits[4] = {Unit(2), TexCoordUnitState{}, Unit(3), TexCoordUnitState{}};
    // 0xFF is none of the flags in the table above, so the first update finds a difference in
    // every unit, including the disabled ones whose flag is 0.
    MUINT32 auiShadow[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<std::pair<MUINT32, MUINT32>> sent;
    auto emit = [&](MUINT32 k, MUINT32 v) { sent.push_back({k, v}); };
    UpdateTexCoordCounts(aoUnits, 0.0f, true, auiShadow, emit);
    EXPECT_EQ(sent, (std::vector<std::pair<MUINT32, MUINT32>>{{0, 2}, {1, 0}, {2, 3}, {3, 0}}))
        << "disabled units send 0 once";
    sent.clear();
    UpdateTexCoordCounts(aoUnits, 0.0f, true, auiShadow, emit);
    EXPECT_TRUE(sent.empty());
    // Unit 2 falls from three coordinates to two; it alone differs from the shadow, which the
    // first update left at {2, 0, 3, 0}.
    aoUnits[2].coordinates = 2;
    UpdateTexCoordCounts(aoUnits, 0.0f, true, auiShadow, emit);
    EXPECT_EQ(sent, (std::vector<std::pair<MUINT32, MUINT32>>{{2, 2}}));
    sent.clear();
    // With shadowing off the shadow is not consulted: all four units are sent although nothing has
    // changed since the last update.
    UpdateTexCoordCounts(aoUnits, 0.0f, false, auiShadow, emit);
    EXPECT_EQ(sent.size(), 4u) << "without shadowing every unit is sent";
}

// ---- The attributes the state requires ------------------------------------------------

RequiredAttributeInputs AllDirty() {
    // An attribute group is worked out again only when its dirty flag is set. Setting the four of
    // them makes the result depend on the state alone and not on an earlier call.
    RequiredAttributeInputs in;
    in.fragmentDirty = in.enablesDirty = in.fogDirty = in.textureDirty = true;
    return in;
}

struct RequiredRow {
    const char* name;
    // Changes the all-dirty default inputs into the row's state. A plain function pointer is
    // enough because the lambdas capture nothing.
    void (*set)(RequiredAttributeInputs&);
    RequiredAttributes expected;
};
// Fields without a parameter, such as edgeFlags, keep their defaults, so a row also expects the
// update to leave those alone.
RequiredAttributes Req(MUINT8 color, MUINT8 secondary, MUINT8 normal, std::array<MUINT8, 4> tex, MUINT8 fog) {
    RequiredAttributes r;
    r.color = color, r.secondaryColor = secondary, r.normal = normal, r.fogCoord = fog;
    for (MUINT32 k = 0; k < 4; ++k) r.texCoord[k] = tex[k];
    return r;
}
// Compares the whole record byte by byte, fields that Req does not set included: an update that
// changed one of them would fail the row.
bool operator==(const RequiredAttributes& a, const RequiredAttributes& b) { return memcmp(&a, &b, sizeof a) == 0; }
// Lighting replaces the colour by a normal unless colour material brings the colour back, and it
// also suppresses the secondary colour of the colour sum. With colour writes off and no alpha test
// nothing past the position is needed, whatever lighting and texturing say. A generation mode asks
// for a normal only on an enabled unit, and a sphere map only on s here, not on r.
const RequiredRow kRequiredRows[] = {
    {"the default state: colour only", [](RequiredAttributeInputs&) {}, Req(1, 0, 0, {0, 0, 0, 0}, 0)},
    {"lighting without colour material: a normal, no colour", [](RequiredAttributeInputs& i) { i.lighting = true; },
     Req(0, 0, 1, {0, 0, 0, 0}, 0)},
    {"lighting with colour material", [](RequiredAttributeInputs& i) { i.lighting = i.colorMaterial = true; },
     Req(1, 0, 1, {0, 0, 0, 0}, 0)},
    {"lighting with the fast colour-material record",
     [](RequiredAttributeInputs& i) { i.lighting = i.fastColorMaterial = true; }, Req(1, 0, 1, {0, 0, 0, 0}, 0)},
    {"nothing written, no alpha test: the position alone",
     [](RequiredAttributeInputs& i) { i.colorWritesNone = true, i.texturing[0] = i.lighting = true; },
     Req(0, 0, 0, {0, 0, 0, 0}, 0)},
    {"nothing written but an alpha test", [](RequiredAttributeInputs& i) { i.colorWritesNone = i.alphaTest = true; },
     Req(1, 0, 0, {0, 0, 0, 0}, 0)},
    {"sphere map on s needs the normal with lighting off",
     [](RequiredAttributeInputs& i) { i.texturing[1] = true, i.texGen[1][0] = 0x2402; }, Req(1, 0, 1, {0, 1, 0, 0}, 0)},
    {"sphere map on r needs none", [](RequiredAttributeInputs& i) { i.texturing[1] = true, i.texGen[1][2] = 0x2402; },
     Req(1, 0, 0, {0, 1, 0, 0}, 0)},
    {"reflection map on r", [](RequiredAttributeInputs& i) { i.texturing[3] = true, i.texGen[3][2] = 0x8512; },
     Req(1, 0, 1, {0, 0, 0, 1}, 0)},
    {"normal map on a disabled unit", [](RequiredAttributeInputs& i) { i.texGen[2][0] = 0x8511; },
     Req(1, 0, 0, {0, 0, 0, 0}, 0)},
    {"colour sum without lighting", [](RequiredAttributeInputs& i) { i.colorSum = true; },
     Req(1, 1, 0, {0, 0, 0, 0}, 0)},
    {"colour sum with lighting", [](RequiredAttributeInputs& i) { i.colorSum = i.lighting = true; },
     Req(0, 0, 1, {0, 0, 0, 0}, 0)},
    {"fog from the coordinate", [](RequiredAttributeInputs& i) { i.fog = true; }, Req(1, 0, 0, {0, 0, 0, 0}, 1)},
    {"fog from the fragment depth", [](RequiredAttributeInputs& i) { i.fog = true, i.fogSource = 0x8452; },
     Req(1, 0, 0, {0, 0, 0, 0}, 0)},
    {"a fragment shader's inputs decide textures, fog and secondary colour",
     [](RequiredAttributeInputs& i) {
         // Unit 0 is textured but the shader reads unit 2, and the expected set holds unit 2
         // alone. Fog and secondary colour are likewise required though neither fog nor the colour
         // sum is enabled.
         i.texturing[0] = true;
         i.fragmentShader = i.shaderReadsTex[2] = i.shaderReadsFog = i.shaderReadsSecondary = true;
     },
     Req(1, 1, 0, {0, 0, 1, 0}, 1)},
};

TEST(RequiredAttributes, WhatEachStateConsumes) {
    for (const RequiredRow& row : kRequiredRows) {
        RequiredAttributeInputs in = AllDirty();
        row.set(in);
        RequiredAttributes r;
        // The update returns true when the vertex setup must be selected again. With the groups
        // dirty it does so even for the default state.
        EXPECT_TRUE(UpdateRequiredAttributes(&r, in)) << row.name;
        EXPECT_TRUE(r == row.expected) << row.name;
    }
}

TEST(RequiredAttributes, OnlyChangedGroupsAreRecomputed) {
    RequiredAttributes r;
    RequiredAttributeInputs in = AllDirty();
    ASSERT_TRUE(UpdateRequiredAttributes(&r, in));
    // Nothing dirty: nothing changes and no reselection is asked for.
    RequiredAttributeInputs clean;
    // Lighting without colour material would drop the colour, but no dirty flag announces the
    // change, so the earlier result of 1 must stand. Whoever changes an input has to set its
    // group's flag.
    clean.lighting = true;
    EXPECT_FALSE(UpdateRequiredAttributes(&r, clean));
    EXPECT_EQ(r.color, 1);
    // Nothing written and the fragment state unchanged: no reselection.
    clean.colorWritesNone = true;
    EXPECT_FALSE(UpdateRequiredAttributes(&r, clean));
    // The fog group alone asks for a reselection.
    RequiredAttributeInputs fog;
    fog.fogDirty = true;
    fog.fog = true;
    // One dirty group is enough for a true result, and the fog requirement is brought up to date
    // without the other three flags.
    EXPECT_TRUE(UpdateRequiredAttributes(&r, fog));
    EXPECT_EQ(r.fogCoord, 1);
}

TEST(RequiredAttributes, TheEdgeFlagIsNoticedOnceAndForAll) {
    RequiredAttributes r;
    RequiredAttributeInputs in;
    // The latch works without a dirty flag. It counts as a change only while edgeFlags is still
    // unset, so the second call with the same inputs returns false.
    in.edgeFlagLatch = true;
    EXPECT_TRUE(UpdateRequiredAttributes(&r, in)) << "noticed now";
    EXPECT_EQ(r.edgeFlags, 1);
    EXPECT_FALSE(UpdateRequiredAttributes(&r, in)) << "already noticed";
    in.edgeFlagLatch = false;
    // Even a full recomputation with the latch off must not clear edgeFlags; otherwise the
    // declaration would lose its edge flag element again.
    UpdateRequiredAttributes(&r, AllDirty());
    EXPECT_EQ(r.edgeFlags, 1) << "it stays set";
}

TEST(RequiredAttributes, AFragmentShaderChangeAloneAsksForAReselection) {
    RequiredAttributes r;
    RequiredAttributeInputs in;
    // No dirty flag is set here: the shader's presence is itself compared with what the previous
    // call left, which is why the first call returns true and the repeat false.
    in.fragmentShader = in.shaderReadsTex[1] = true;
    EXPECT_TRUE(UpdateRequiredAttributes(&r, in));
    EXPECT_FALSE(UpdateRequiredAttributes(&r, in)) << "the same inputs";
}

TEST(RequiredAttributes, AUnitWhoseCoordinatesAreAllGeneratedNeedsNone) {
    // The flags stand in the order s, t, r, q, and only the first n of them count for a unit of n
    // coordinates. With s alone generated, one coordinate is covered, but with two the t must
    // still come from the vertex; s, t and r cover three coordinates but not four.
    const bool bS[4] = {true, false, false, false}, bST[4] = {true, true, false, false},
               bSTR[4] = {true, true, true, false}, bAll[4] = {true, true, true, true}, bNone[4] = {};
    EXPECT_TRUE(AllCoordinatesGenerated(1, bS));
    EXPECT_FALSE(AllCoordinatesGenerated(2, bS));
    EXPECT_TRUE(AllCoordinatesGenerated(2, bST));
    EXPECT_TRUE(AllCoordinatesGenerated(3, bSTR));
    EXPECT_FALSE(AllCoordinatesGenerated(4, bSTR));
    EXPECT_TRUE(AllCoordinatesGenerated(4, bAll));
    EXPECT_FALSE(AllCoordinatesGenerated(1, bNone));
}

}  // namespace
