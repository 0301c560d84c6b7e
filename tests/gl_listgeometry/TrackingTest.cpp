// Primitive tracking while a list is compiled: the record of each
// primitive (mode, kept vertices, slot codes, convertibility, the gap before
// it), the trimming of incomplete trailing vertices, and the option bit that
// turns tracking off.
#include <algorithm>

#include "ListGeometrySupport.h"

namespace listgeo {
namespace {

// The constructor acquires the allocator before SetUp makes the list, and the destructor deletes
// the list before it releases the allocator, so the list's whole life lies between the two calls.
// A test that needs other options cannot use this fixture, since the options and the list exist
// before its body starts.
class Tracking : public ::testing::Test {
protected:
    Tracking() { GlobalAllocator::Acquire(); }
    ~Tracking() override {
        delete list;
        GlobalAllocator::Release();
    }
    void SetUp() override { list = MNew<DisplayList>(); }
    // Reports a missing record as a failure and then hands out one shared empty record, so that
    // the checks that follow read a valid object instead of going through a null pointer.
    PrimitiveRecord& Rec(MUINT32 i) {
        PrimitiveRecord* r = list->Record(i);
        EXPECT_NE(r, nullptr) << "record " << i;
        static PrimitiveRecord s_oNone{};
        return r != nullptr ? *r : s_oNone;
    }
    size_t Count(MUINT32 uiOpcode) {
        const std::vector<MUINT32> ops = Opcodes(*list);
        return std::count(ops.begin(), ops.end(), uiOpcode);
    }

    Options options{0};
    DisplayList* list = nullptr;
};

// The count goes in and out: PrimitiveVertexFit cuts it to whole primitives and returns whether at
// least one is left. Seven vertices of mode 7 become 4, eight of mode 4 become 6. Where it returns
// false the count stays as it was, as with two vertices of mode 4 or nine of mode 10.
TEST_F(Tracking, PrimitiveVertexFitByMode) {
    struct Row {
        GLenum mode;
        MUINT32 count;
        bool fits;
        MUINT32 kept;
    } rows[] = {
        {0, 1, true, 1}, {0, 0, false, 0}, {1, 5, true, 4},  {1, 1, false, 1}, {2, 2, true, 2},
        {3, 7, true, 7}, {4, 8, true, 6},  {4, 2, false, 2}, {5, 3, true, 3},  {6, 4, true, 4},
        {9, 3, true, 3}, {7, 7, true, 4},  {7, 3, false, 3}, {8, 5, true, 4},  {10, 9, false, 9},
    };
    for (const Row& r : rows) {
        MUINT32 n = r.count;
        EXPECT_EQ(DisplayList::PrimitiveVertexFit(r.mode, &n), r.fits) << r.mode << " " << r.count;
        EXPECT_EQ(n, r.kept) << r.mode << " " << r.count;
    }
}

TEST_F(Tracking, FiveTriangleVerticesKeepThree) {
    Recorder rec(*list);
    rec.Begin(glenum::TRIANGLES);
    for (int i = 0; i < 5; ++i) {
        rec.Color3(0.5f, 0, 0);
        rec.Vertex(static_cast<GLfloat>(i), 0, 0);
    }
    rec.End();
    EXPECT_EQ(Count(DlOpVertex3fv), 3u);
    EXPECT_EQ(Count(DlOpColor3fv), 3u) << "the nodes up to the third vertex stay, the rest goes";
    EXPECT_EQ(Opcodes(*list).back(), static_cast<MUINT32>(DlOpEnd));
    ASSERT_EQ(list->PrimitiveRecords(), 1u);
    EXPECT_EQ(Rec(0).vertexCount, 3u);
    EXPECT_TRUE(Rec(0).convertible);
    EXPECT_EQ(Rec(0).mode, glenum::TRIANGLES);
    // glBegin 12, 3 x (colour 20 + vertex 20), glEnd 8.
    EXPECT_EQ(Rec(0).primitiveBytes, 12u + 3 * 40 + 8);
    EXPECT_EQ(Rec(0).slotFormats[attribslot::kPosition], 3);
    // A slot code is no component count: three floats give 3 for the position but 2 for the
    // colour, and a four-component colour gives 3.
    EXPECT_EQ(Rec(0).slotFormats[attribslot::kColor], 2);
}

// Trimming needs at least one whole primitive to go back to. Two vertices make no triangle, so
// both nodes stay in the list and the record keeps its count of 2.
TEST_F(Tracking, TwoTriangleVerticesAreNeitherTrimmedNorConvertible) {
    Recorder rec(*list);
    rec.Begin(glenum::TRIANGLES);
    rec.Vertex(0, 0, 0);
    rec.Vertex(1, 0, 0);
    rec.End();
    EXPECT_EQ(Count(DlOpVertex3fv), 2u);
    EXPECT_FALSE(Rec(0).convertible);
    EXPECT_EQ(Rec(0).vertexCount, 2u);
}

TEST_F(Tracking, SevenQuadVerticesWhoseLastOpensABlockGoBackToTheFourth) {
    Recorder rec(*list);
    rec.Begin(glenum::QUADS);
    for (int i = 0; i < 6; ++i) rec.Vertex(static_cast<GLfloat>(i), 0, 0);
    // Fill the block so that the seventh vertex needs a new one.
    while (list->Used() + 20 + listnode::kNextBlockBytes <= list->Capacity()) rec.Put(listnode::kFogCoord, {1});
    // The loop above stops once a 20-byte vertex node and the link to a next block no longer fit
    // together, so the next vertex has to open a second block.
    MUINT8* pucFirst = list->CurrentBlock();
    rec.Vertex(6, 0, 0);
    ASSERT_NE(list->CurrentBlock(), pucFirst);
    rec.End();
    EXPECT_EQ(list->CurrentBlock(), pucFirst) << "the new block is given back";
    EXPECT_EQ(list->Blocks(), 1u);
    EXPECT_EQ(list->LastNextBlockNode(), nullptr);
    EXPECT_EQ(Rec(0).vertexCount, 4u);
    const std::vector<MUINT32> ops = Opcodes(*list);
    // The cut falls right behind the fourth vertex and takes the later vertices, the fog filler
    // and the link to the second block with it. The glEnd node is then written into the first
    // block.
    ASSERT_EQ(ops.size(), 6u) << "glBegin, four vertices, glEnd";
    EXPECT_EQ(ops[4], static_cast<MUINT32>(DlOpVertex3fv));
    EXPECT_EQ(ops[5], static_cast<MUINT32>(DlOpEnd));
    list->Finish();
    EXPECT_EQ(list->BytesBefore(), 12u + 4 * 20 + 8 + 8);
}

TEST_F(Tracking, AttributeFormatsDecideConvertibility) {
    Recorder rec(*list);
    // A colour that changes width inside the primitive.
    rec.Begin(glenum::POINTS);
    rec.Color3(1, 0, 0);
    rec.Vertex(0, 0, 0);
    rec.Color4(1, 0, 0, 1);
    rec.Vertex(1, 0, 0);
    rec.End();
    // A normal first given after the first vertex.
    rec.Begin(glenum::POINTS);
    rec.Vertex(0, 0, 0);
    rec.Normal(0, 0, 1);
    rec.Vertex(1, 0, 0);
    rec.End();
    // A command inside the primitive.
    rec.Begin(glenum::POINTS);
    rec.Vertex(0, 0, 0);
    rec.Enable(0x0B50);
    rec.End();
    // Four bytes and four floats are one colour code.
    rec.Begin(glenum::POINTS);
    rec.Color4ub(0xFF0000FF);
    rec.Vertex(0, 0, 0);
    rec.Color4(1, 0, 0, 1);
    rec.Vertex(1, 0, 0);
    rec.End();
    // glEnd without glBegin.
    rec.End();
    ASSERT_EQ(list->PrimitiveRecords(), 5u);
    EXPECT_FALSE(Rec(0).convertible);
    EXPECT_FALSE(Rec(1).convertible);
    EXPECT_FALSE(Rec(2).convertible);
    EXPECT_TRUE(Rec(3).convertible);
    EXPECT_EQ(Rec(3).slotFormats[attribslot::kColor], 3);
    EXPECT_FALSE(Rec(4).convertible);
    // A glEnd alone still makes a record, but one without a begin node, so code that walks the
    // records must test beginNode before it reads through it.
    EXPECT_EQ(Rec(4).beginNode, nullptr);
}

// Only a gap of at most one normal and one name keeps its exact flags: one normal gives kNormal, a
// name and a normal give both bits, and nothing gives 0. The other gaps tried here, which are two
// normals, a command, a colour and the start of the list, all end in state 1.
TEST_F(Tracking, TheGapBeforeAPrimitive) {
    Recorder rec(*list);
    auto primitive = [&] {
        rec.Begin(glenum::POINTS);
        rec.Vertex(0, 0, 0);
        rec.End();
    };
    primitive();
    rec.Normal(0, 1, 0);
    primitive();  // 1: one normal
    rec.Normal(0, 1, 0);
    rec.Normal(0, 0, 1);
    primitive();  // 2: two normals
    rec.LoadName(4);
    rec.Normal(1, 0, 0);
    primitive();  // 3: a name and a normal
    rec.Enable(0x0B50);
    primitive();  // 4: a command
    rec.Color3(1, 1, 1);
    primitive();  // 5: an attribute
    primitive();  // 6: nothing
    EXPECT_EQ(gapflag::State(Rec(0).gapFlags), 1u) << "the list's start";
    EXPECT_EQ(Rec(1).gapFlags, gapflag::kNormal);
    EXPECT_EQ(gapflag::State(Rec(2).gapFlags), 1u);
    EXPECT_EQ(Rec(3).gapFlags, gapflag::kNormal | gapflag::kLoadName);
    EXPECT_EQ(gapflag::State(Rec(4).gapFlags), 1u);
    EXPECT_EQ(gapflag::State(Rec(5).gapFlags), 1u);
    EXPECT_EQ(Rec(6).gapFlags, 0u);
    EXPECT_EQ(Rec(1).slotFormats[attribslot::kNormal], attribslot::kAbsent) << "a normal outside is no slot";
}

TEST_F(Tracking, FinishingClosesAnOpenPrimitiveAndMarksCandidates) {
    Recorder rec(*list);
    rec.Begin(glenum::POINTS);
    rec.Vertex(0, 0, 0);
    rec.Begin(glenum::LINES);  // glBegin after glBegin
    rec.Vertex(0, 0, 0);
    rec.Vertex(1, 0, 0);
    EXPECT_FALSE(list->HasCandidates());
    list->Finish();
    ASSERT_EQ(list->PrimitiveRecords(), 2u);
    EXPECT_FALSE(Rec(0).convertible);
    EXPECT_FALSE(Rec(1).convertible) << "still open at glEndList";
    // Being a candidate does not depend on a convertible primitive: both records here are not
    // convertible, yet Finish marks the list, and only Finish does so.
    EXPECT_TRUE(list->HasCandidates());
    EXPECT_EQ(list->m_uiOptimizeAtFirstExecution, 1u);
}

TEST_F(Tracking, PixelRectanglesMakeCandidates) {
    list->NotePixelRect();
    list->Finish();
    EXPECT_TRUE(list->HasCandidates());
    EXPECT_EQ(list->PrimitiveRecords(), 0u);
}

// Stands outside the fixture because the options of 1 must exist before the list is made. The
// inner block ends the recorder, the list and the options before the allocator is released.
TEST(TrackingOff, OptionBitZeroLeavesListsUntracked) {
    GlobalAllocator::Acquire();
    {
        Options options(1);
        DisplayList l;
        Recorder rec(l);
        rec.Begin(glenum::TRIANGLES);
        for (int i = 0; i < 5; ++i) rec.Vertex(0, 0, 0);
        rec.End();
        rec.Begin(glenum::POINTS);
        rec.End();
        l.NotePixelRect();
        l.Finish();
        EXPECT_FALSE(l.Tracked());
        EXPECT_EQ(l.m_uiOptimizeAtFirstExecution, 0u);
        EXPECT_EQ(l.PrimitiveRecords(), 0u);
        EXPECT_FALSE(l.HasCandidates());
        const std::vector<MUINT32> ops = Opcodes(l);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), static_cast<MUINT32>(DlOpVertex3fv)), 5) << "nothing trimmed";
    }
    GlobalAllocator::Release();
}

}  // namespace
}  // namespace listgeo
