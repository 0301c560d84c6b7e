// The attribute-sink table as every sink fills it: all 361 entries set with
// adjust 0, each entry of the immediate-mode sink storing into the field its
// command names, the format words at construction and after binding, and
// the entry points' routing into the sink.
#include "ImmediateSupport.h"

namespace gltest {
namespace {

// An entry as the language stores a pointer to a member function.
struct RawEntry {
    // Either the address of a plain function or, when the lowest bit is set, an offset into a
    // virtual table.
    uintptr_t function;
    ptrdiff_t adjust;
};
// The tests below read tables through a cast to RawEntry. With another size the index would drift
// away from the entries.
static_assert(sizeof(RawEntry) == sizeof(SinkEntryWord));

void ExpectFilled(const AttributeSinkTable& t, const char* pszSink) {
    const RawEntry* poEntries = reinterpret_cast<const RawEntry*>(&t);
    for (MUINT32 i = 0; i < kSinkEntryCount; ++i) {
        EXPECT_NE(poEntries[i].function, 0u) << pszSink << " entry " << i;
        // An odd word would mean a virtual member, which needs a table lookup at the call. An
        // even, non-zero word is the handler's own address.
        EXPECT_EQ(poEntries[i].function & 1, 0u) << pszSink << " entry " << i << ": a plain handler";
        EXPECT_EQ(poEntries[i].adjust, 0) << pszSink << " entry " << i;
    }
}

// The entries lie in index order.
TEST(SinkTableLayout, EntriesLieInIndexOrder) {
    AttributeSinkTable t{};
    // Byte distance from the start of the table, divided by 16 because an entry is two words of 8
    // bytes.
    auto at = [&](const void* pv) { return (static_cast<const char*>(pv) - reinterpret_cast<const char*>(&t)) / 16; };
    EXPECT_EQ(at(&t.Color3b), 0);
    EXPECT_EQ(at(&t.Color4dv), 31);
    EXPECT_EQ(at(&t.SecondaryColor3b), 32);
    EXPECT_EQ(at(&t.EdgeFlag), 48);
    EXPECT_EQ(at(&t.FogCoord), 51);
    EXPECT_EQ(at(&t.VertexAttrib4fv), 62);
    EXPECT_EQ(at(&t.VertexAttrib4Nusv), 72);
    EXPECT_EQ(at(&t.texCoord.TexCoord1s), 73);
    // TexCoord2f is form 10 of the 32 texture forms, so it lies at 73 + 10 = 83 in the plain
    // block.
    EXPECT_EQ(at(&t.texCoord.TexCoord2f), 83);
    // The units follow the plain block from index 105, with 32 entries for each. TexCoord2f of
    // unit u is therefore 105 + 32u + 10: 115 for unit 0 and 211 for unit 3.
    EXPECT_EQ(at(&t.multiTexCoord[0].TexCoord2f), 115);
    EXPECT_EQ(at(&t.multiTexCoord[3].TexCoord2f), 211);
    EXPECT_EQ(at(&t.multiTexCoord[7].TexCoord4dv), 360);
}

class SinkTableTest : public ImmediateTest {};

TEST_F(SinkTableTest, EverySinkFillsAll361EntriesWithAdjustZero) {
    ExpectFilled(NullAttribSink, "NullAttribSink");
    ExpectFilled(m_poContext->Get()->m_oInvalidOperationSink, "InvalidOperationAttribSink");
    ExpectFilled(Sink(), "GLAttribSink");
    // Installs another set of handlers over the same table, so the fill has to be checked a second
    // time.
    Sink().ResetForGenericPath();
    ExpectFilled(Sink(), "GLAttribSink in the store-only modes");
}

TEST_F(SinkTableTest, AConstructedSinkHoldsOnlyItsFixedEntriesAndTheInitialWords) {
    // The sink under test is built directly and bound to nothing, which shows the state before a
    // path is selected.
    GLApiExec oExec(nullptr);
    GLAttribSink oSink(&oExec);
    const RawEntry* poEntries = reinterpret_cast<const RawEntry*>(&oSink);
    // Indices 32 to 72 are secondary colour, edge flag, colour index, fog, normal and generic
    // attributes, set by the constructor. Colours (0 to 31) and texture coordinates (73 to 360)
    // depend on the installed mode and are still empty.
    for (MUINT32 i = 0; i < kSinkEntryCount; ++i)
        EXPECT_EQ(poEntries[i].function != 0, i >= 32 && i <= 72) << "entry " << i;
    EXPECT_EQ(oSink.m_uiFormatWord0, 0x00C63180u);
    EXPECT_EQ(oSink.m_uiFormatWord1, 0x00659659u);
    EXPECT_EQ(oSink.m_uiCountWord, 0x40000000u);
    EXPECT_EQ(oSink.ColorModeInstalled(), kColorModeNone);
    EXPECT_EQ(oSink.m_ucRevalidate, 0) << "nothing pending before a path is selected";
    const MUINT32 auiLayout[6] = {0, 0, ~0u, ~0u, ~0u, ~0u};
    EXPECT_EQ(memcmp(oSink.m_auiLayoutWords, auiLayout, sizeof auiLayout), 0);
    const CurrentAttribRecord& c = *oSink.CurrentAttributes();
    EXPECT_EQ(Bits(c.color, 4), Bits({1, 1, 1, 1}));
    EXPECT_EQ(Bits(c.secondaryColor, 4), Bits({0, 0, 0, 0}));
    EXPECT_EQ(c.colorIndex, 1);
    EXPECT_EQ(Bits(c.normal, 3), Bits({0, 0, 1}));
    for (const GLfloat* t : c.texCoords) EXPECT_EQ(Bits(t, 4), Bits({0, 0, 0, 1}));
    EXPECT_EQ(c.edgeFlag, 1u);
    EXPECT_EQ(Bits(c.fogCoord), 0u);
    for (const GLfloat* g : c.generic) EXPECT_EQ(Bits(g, 4), Bits({0, 0, 0, 1}));
}

TEST_F(SinkTableTest, BindingRevalidatesAndPublishesNineTimes) {
    TestContext oContext;  // made and initialised: its sink is bound
    GLAttribSink& s = oContext->m_oAttribSink;
    VertexPath* poPath = oContext.Device()->GetVertexPath();
    EXPECT_EQ(poPath->m_uiFormatUpdates, 9u) << "the colour mode and each of the eight units";
    EXPECT_EQ(s.ColorModeInstalled(), kColorModeRgb);
    EXPECT_EQ(ColorCode(s), 12u);
    EXPECT_EQ(ColorCount(s), 1u);
    for (MUINT32 u = 0; u < 4; ++u) {
        EXPECT_EQ(TexCode(s, u), 25u);
        EXPECT_EQ(TexCount(s, u), 2u);
    }
    EXPECT_EQ(s.m_uiFormatWord1, 0x00659659u);
    // With the four counts of 2 shifted into place this is 0x44920010. The 0x40000000 was there
    // from construction and has to survive the binding.
    EXPECT_EQ(s.m_uiCountWord, 0x40000000u | 0x10u | (2u << 16) | (2u << 19) | (2u << 22) | (2u << 25));
    // The last publication carries every final field; the position code is the path's own.
    EXPECT_EQ(poPath->m_auiFormat[0], (s.m_uiFormatWord0 & ~0x3Fu) | kPositionFormatCodeXY);
    EXPECT_EQ(poPath->m_auiFormat[1], s.m_uiFormatWord1);
    ExpectFilled(s, "bound GLAttribSink");
}

// ---- Each entry stores into the field its command names -----------------------

// A sample argument: 3 of a scalar type, or a pointer to four 3s.
template <class T>
struct Sample {
    // The value 3 differs from the 0s and 1s that the fields start with, so a store can be told
    // from no store.
    static T Get() { return static_cast<T>(3); }
};
template <class T>
struct Sample<const T*> {
    static const T* Get() {
        // Static, so the pointer stays valid after Get() returns. Four elements are enough for the
        // widest vector form.
        static const T v[4] = {3, 3, 3, 3};
        return v;
    }
};

template <class... A>
void CallWithSamples(AttributeSinkTable* poSink, void (AttributeSinkTable::*pmfEntry)(A...)) {
    (poSink->*pmfEntry)(Sample<A>::Get()...);
}
// Overload resolution prefers this more specialised form for an index with a pointer. The general
// one would pass 3 as the index and store 16 bytes past the field that kFieldRows expects.
template <class T>
void CallWithSamples(AttributeSinkTable* poSink, void (AttributeSinkTable::*pmfEntry)(GLuint, const T*)) {
    (poSink->*pmfEntry)(2, Sample<const T*>::Get());  // generic attribute 2
}

// Calls entry i of the sink with sample arguments.
void CallEntry(AttributeSinkTable* s, MUINT32 i) {
    // The cases return, so only indices of texture-coordinate entries get past this switch.
    switch (i) {
#define R7V_TEST_CASE(Index, Entry, Params) \
    case Index: CallWithSamples(s, s->Entry); return;
        R7V_GL_SINK_ENTRIES(R7V_TEST_CASE)
#undef R7V_TEST_CASE
    }
    // Index 211 gives (211 - 105) / 32 = unit 3 and, below, (211 - 73) % 32 = form 10, which is
    // TexCoord2f. One modulus serves both blocks because the plain one is exactly 32 entries long.
    TexCoordForms& f = i < kSinkFirstMultiTexCoord ? s->texCoord : s->multiTexCoord[(i - kSinkFirstMultiTexCoord) / 32];
    switch ((i - kSinkFirstTexCoord) % 32) {
#define R7V_TEST_FORM(Form, Entry, Params) \
    case Form: CallWithSamples(s, f.Entry); return;
        R7V_GL_TEXCOORD_FORMS(R7V_TEST_FORM)
#undef R7V_TEST_FORM
    }
}

// The command index as a transcription: which field of the block an entry writes.
struct FieldRow {
    // Both ends are inclusive.
    MUINT32 first, last;
    size_t offset, size;
};
#define R7V_FIELD(first, last, member) \
    { first, last, offsetof(CurrentAttribRecord, member), sizeof(CurrentAttribRecord::member) }
// Written out by hand rather than derived from the sink, so that it can disagree with the sink.
// The per-unit entries are missing here because RowOf() computes them.
const FieldRow kFieldRows[] = {
    R7V_FIELD(0, 31, color),
    R7V_FIELD(32, 47, secondaryColor),
    R7V_FIELD(48, 49, edgeFlag),
    R7V_FIELD(50, 50, colorIndex),
    R7V_FIELD(51, 51, fogCoord),
    R7V_FIELD(52, 61, normal),
    {62, 72, offsetof(CurrentAttribRecord, generic) + 16, 16},  // attribute 2
    {73, 104, offsetof(CurrentAttribRecord, texCoords), 16},
};
#undef R7V_FIELD

FieldRow RowOf(MUINT32 i) {
    for (const FieldRow& r : kFieldRows)
        if (i >= r.first && i <= r.last) return r;
    // Index 211 belongs to unit 3, whose coordinate starts 16 * 3 = 48 bytes into texCoords.
    const MUINT32 u = (i - kSinkFirstMultiTexCoord) / 32;
    return {i, i, offsetof(CurrentAttribRecord, texCoords) + 16 * u, 16};
}

TEST_F(SinkTableTest, EachEntryWritesTheFieldOfItsCommandAndNothingElse) {
    for (bool bStoreOnly : {false, true}) {
        for (MUINT32 i = 0; i < kSinkEntryCount; ++i) {
            // Reinstalled for each entry, since the call before may have changed the mode: a
            // four-component colour can widen the format and swap handlers.
            if (bStoreOnly)
                Sink().ResetForGenericPath();
            else
                Sink().Revalidate();
            const CurrentAttribRecord oBefore;  // the defaults
            // The cast limits the assignment to the attribute block and leaves the rest of
            // m_oCurrent as it was.
            static_cast<CurrentAttribRecord&>(Sink().m_oCurrent) = oBefore;
            CallEntry(&Sink(), i);
            const FieldRow r = RowOf(i);
            const MUINT8* pucBefore = reinterpret_cast<const MUINT8*>(&oBefore);
            const MUINT8* pucAfter = reinterpret_cast<const MUINT8*>(&Current());
            bool bChanged = false;
            for (size_t b = 0; b < sizeof oBefore; ++b) {
                const bool bInField = b >= r.offset && b < r.offset + r.size;
                if (!bInField) {
                    EXPECT_EQ(pucBefore[b], pucAfter[b]) << "entry " << i << " wrote byte " << b;
                }
                // One differing byte is enough. A float of 3, for example, need not differ from
                // the default in all four bytes.
                bChanged |= bInField && pucBefore[b] != pucAfter[b];
            }
            EXPECT_TRUE(bChanged) << "entry " << i << " stored nothing";
        }
    }
    // None of the 722 calls (361 entries in two modes) recorded an error.
    EXPECT_EQ(Exec().m_oErrorRecord.pending, 0);
}

// ---- The entry points' routing into the sink --------------------------------------

TEST_F(SinkTableTest, TheTextureTargetPicksTheUnit) {
    struct Row {
        GLenum target;
        MUINT32 unit;
    };
    // Targets past the end of a range fall back to unit 0: TEXTURE0 + 8 after the eight plain
    // units, and TEXTURE0_SGIS + 4 after the four SGIS ones.
    const Row kRows[] = {
        {glenum::TEXTURE0, 0},          {glenum::TEXTURE0 + 7, 7},      {glenum::TEXTURE0 + 8, 0}, {0x1234, 0},
        {glenum::TEXTURE0_SGIS + 3, 3}, {glenum::TEXTURE0_SGIS + 4, 0}, {glenum::TEXTURE0 + 5, 5}};
    for (const Row& r : kRows) {
        Sink().Revalidate();
        // Only s and t need clearing, because glMultiTexCoord2f leaves r and q at 0 and 1.
        for (GLfloat* t : Current().texCoords) t[0] = t[1] = 0;
        GLEntry::glMultiTexCoord2f(r.target, 0.5f, 0.25f);
        // Looks at all the units, so a store into a second unit fails as well as one into the
        // wrong unit.
        for (MUINT32 u = 0; u < kSinkTextureUnits; ++u)
            EXPECT_EQ(TexBits(u), u == r.unit ? Bits({0.5f, 0.25f, 0, 1}) : Bits({0, 0, 0, 1}))
                << "target " << std::hex << r.target << " unit " << u;
    }
    GLEntry::glMTexCoord2fSGIS(0x8360, 2, 3);  // the SGIS target of unit 2
    EXPECT_EQ(TexBits(2), Bits({2, 3, 0, 1}));
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(SinkTableTest, GlTexCoordAndUnitZeroShareTheCoordinate) {
    // The two commands go through different table entries, 83 and 115, yet write the same field.
    // The later call wins.
    GLEntry::glTexCoord2f(0.5f, 0.75f);
    EXPECT_EQ(TexBits(0), Bits({0.5f, 0.75f, 0, 1}));
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0, 0.125f, 0.25f);
    EXPECT_EQ(TexBits(0), Bits({0.125f, 0.25f, 0, 1}));
}

TEST_F(SinkTableTest, GenericAttributeIndicesAndFills) {
    GLEntry::glVertexAttrib4f(16, 1, 2, 3, 4);
    // As a signed number this index would be -1 and pass a plain "at most 15" test, so the range
    // check has to be unsigned.
    GLEntry::glVertexAttrib4f(0xFFFFFFFFu, 1, 2, 3, 4);
    for (const GLfloat* g : Current().generic) EXPECT_EQ(Bits(g, 4), Bits({0, 0, 0, 1}));
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR) << "silent beyond 15";
    GLEntry::glVertexAttrib1s(5, 7);
    // Attribute n is kept at generic[n - 1], because attribute 0 is the vertex itself and has no
    // stored value. Components not given become 0, 0 and 1.
    EXPECT_EQ(Bits(Current().generic[4], 4), Bits({7, 0, 0, 1}));
    GLEntry::glVertexAttrib2s(5, 7, 8);
    EXPECT_EQ(Bits(Current().generic[4], 4), Bits({7, 8, 0, 1}));
    GLEntry::glVertexAttrib3d(15, 0.1, 0.2, 0.3);
    EXPECT_EQ(Bits(Current().generic[14], 4), Bits({0.1f, 0.2f, 0.3f, 1}));
    GLEntry::glIndexf(2.9f);
    EXPECT_EQ(Current().colorIndex, 2);
    // Conversion truncates toward zero: -2.9 becomes -2, where rounding down would give -3.
    GLEntry::glIndexd(-2.9);
    EXPECT_EQ(Current().colorIndex, -2);
}

TEST_F(SinkTableTest, GenericAttributeZeroEmitsAVertexAsGlVertexDoes) {
    BatchRecorder oRecorder;
    oRecorder.Attach(Hardware());
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glVertexAttrib4f(0, 1, 2, 3, 4);
    GLEntry::glVertex4f(5, 6, 7, 8);
    GLEntry::glEnd();
    // The widening to XYZW resets the draw entry; the front's flush may split the points.
    std::vector<std::vector<GLfloat>> positions;
    // Joins the vertices of all batches in order, so the test does not depend on where the points
    // were split.
    for (const SubmittedBatch& b : oRecorder.batches)
        for (MUINT32 i = 0; i < b.Count(); ++i) positions.push_back(b.Slot(i, kWriterPosition));
    EXPECT_EQ(positions, (std::vector<std::vector<GLfloat>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

}  // namespace
}  // namespace gltest
