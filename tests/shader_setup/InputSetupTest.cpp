// The draw-time vertex input set-up over a render context's draw set-up and
// vertex fetch records: stream and index bindings, packed elements with
// their strides and start offsets, the valid index range, the first-index
// offset and the primitive-assembly control; and the line-pattern set-up
// over the context's line-pattern state and output set-up records.
#include <gtest/gtest.h>

#include <vector>

#include "WDDM/Context/RsPipeline.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/setup/RsInputSetup.h"
#include "shader/setup/RsSetupStage.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using tb::render::NewResource;
using tb::render::ResourceKind;
using tb::render::TestResource;

class InputSetupTest : public rctest::ContextTest {
protected:
    void SetUp() override {
        Make();
        h->config->Word(RsInputSetup::kCapCpuData) = 0;
        pipeline = C().Pipeline();
        ASSERT_TRUE(input.Init(h->holder));
        ASSERT_TRUE(input.Bind(pipeline, &state(), &layout()));
        pipeline->oShader.m_poVertexDecl = &decl;
        state().uiHardwareLevel = 6;
        state().uiExtendedFlag = 0;
        buffer = NewResource(ResourceKind::Stream, 4096);
        buffer->memoryKind = 2;
        fallback = NewResource(ResourceKind::Stream, 1024);
    }
    void TearDown() override {
        pipeline->oShader.m_poVertexDecl = nullptr;
        RsDrawResource::Drop(buffer);
        RsDrawResource::Drop(fallback);
        buffer = fallback = nullptr;
    }
    DrawSetupRecord& state() { return *C().DrawSetup(); }
    VertexFetchRecord& layout() { return *C().VertexFetch(); }
    SetupTable& table() { return *pipeline->pSetupTable; }
    MBOOL Validate() { return input.Validate(pipeline, &state(), &layout()); }
    // Client data of `bytes` bytes at `stride`.
    void ClientStream(MUINT32 i, MUINT32 stride, MUINT32 bytes) {
        state().aStreams[i] = DrawSetupRecord::Stream{1, nullptr, client, stride, bytes, 0, 0};
        state().uiChange |= 1u << i;
    }
    void BufferStream(MUINT32 i, MUINT32 stride, MUINT32 frequency = 0) {
        state().aStreams[i] = DrawSetupRecord::Stream{0, buffer, nullptr, stride, 100, 7, frequency};
        state().uiChange |= 1u << i;
    }

    RsPipeline* pipeline = nullptr;
    RsInputSetup input;
    NotifierB decl;
    TestResource* buffer = nullptr;
    TestResource* fallback = nullptr;
    MUINT8 client[256] = {};
};

TEST_F(InputSetupTest, ClientDataBelowItsStartRaisesTheLowestIndex) {
    table().m_uiInputMask = 1;
    ClientStream(0, 16, 160);
    state().auiBounds[0] = static_cast<MUINT32>(-32);
    ASSERT_TRUE(Validate());
    EXPECT_EQ(input.Stream(0).m_uiSize, 160u);
    EXPECT_EQ(input.Stream(0).m_uiResidency, 1u);
    ASSERT_EQ(layout().uiElementCount, 1u);
    EXPECT_EQ(layout().aElements[0].iStart, -32);
    EXPECT_EQ(layout().uiLowest, 2u);
    EXPECT_EQ(layout().uiHighest, (160u + 32u) / 16u);
    // Client data is read by the CPU: no element address.
    EXPECT_EQ(layout().bCpuData, 1u);
    EXPECT_FALSE(layout().aElements[0].oAddress.IsSet());
    EXPECT_EQ(input.Flags(), 0u);
    // A start inside a vertex: vertex 2 would begin 8 bytes before the data,
    // so the first whole vertex is 3.
    state().auiBounds[0] = static_cast<MUINT32>(-40);
    state().uiChange = RsInputSetup::kRangeBit;
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().uiLowest, 3u);
}

TEST_F(InputSetupTest, ElementsOfTheInputMaskWithTheirStrides) {
    // Streams 1 and 3 read; stream 1 per instance with divider 3.
    table().m_uiInputMask = 0xA | 0x10000;  // bits above 15 are not streams
    BufferStream(1, 20, 0x80000003u);
    BufferStream(3, 12);
    decl.ausStride[3] = 44;
    ASSERT_TRUE(Validate());
    ASSERT_EQ(layout().uiElementCount, 2u);
    EXPECT_EQ(layout().aucMap[1], 0);
    EXPECT_EQ(layout().aucMap[3], 1);
    const PackedElement& a = layout().aElements[0];
    EXPECT_EQ(a.ucStream, 1 | 0x20);
    EXPECT_EQ(a.usDivider, 3);
    EXPECT_EQ(a.uiStride, 20u);
    EXPECT_EQ(input.Stream(1).m_uiSize, 4096u);
    EXPECT_EQ(input.Stream(1).m_uiResidency, 2u);
    EXPECT_EQ(input.Stream(1).m_uiWordB, 7u);
    EXPECT_EQ(input.Stream(1).m_uiWordC, 100u);
    // Buffers the GPU reads have their addresses.
    SurfaceAddress want{};
    ASSERT_TRUE(buffer->GetAddress(0, &want));
    EXPECT_TRUE(a.oAddress.SameAs(want));
    EXPECT_EQ(layout().bCpuData, 0u);
    // An FVF declaration gives every element its vertex size.
    table().m_uiFvfVertexSize = 24;
    state().uiChange = 1u << 3;
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().aElements[0].uiStride, 24u);
    EXPECT_EQ(layout().aElements[1].uiStride, 24u);
    EXPECT_EQ(layout().aElements[1].uiStride2, 24u);
    // A zero stride takes the declaration's stride as the second stride.
    table().m_uiFvfVertexSize = 0;
    BufferStream(3, 0);
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().aElements[1].uiStride, 0u);
    EXPECT_EQ(layout().aElements[1].uiStride2, 44u);
}

TEST_F(InputSetupTest, StartsAndRangesPerVertexAndPerInstance) {
    table().m_uiInputMask = 3;
    BufferStream(0, 16);
    BufferStream(1, 8, 0x80000001u);
    state().auiStreamBytes[0] = 32;
    state().auiStreamFirst[0] = 2;
    state().auiBounds[2] = 3;
    state().auiBounds[0] = 4;
    state().auiStreamBytes[1] = 8;
    state().auiInstance[1] = 5;
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().aElements[0].iStart, 32 + 16 * 5 + 4);
    EXPECT_EQ(layout().aElements[1].iStart, 8 + 8 * 5);
    // Only the per-vertex element limits the range.
    EXPECT_EQ(layout().uiLowest, 0u);
    EXPECT_EQ(layout().uiHighest, (4096u - 116u) / 16u);
    // A start past the buffer is held at its end; the range closes.
    state().auiStreamBytes[0] = 0x7FFFFFF0u;
    state().uiChange = RsInputSetup::kRangeBit;
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().aElements[0].iStart, 4096);
    EXPECT_EQ(layout().uiHighest, 0u);
}

// A vertex reads the bytes its declared elements span, not a whole stride:
// the last vertex of an interleaved stream whose elements end before its
// stride does is inside the buffer while those bytes are.
TEST_F(InputSetupTest, TheHighestIndexCountsTheBytesTheElementsRead) {
    table().m_uiInputMask = 1;
    BufferStream(0, 24);
    // Three floats at the vertex's start; one float at its byte 16; four
    // floats of stream 1.
    const VertexElement9 xyz{0, 0, kDeclFloat3, 0, kUsagePosition, 0};
    const VertexElement9 fog{0, 16, kDeclFloat1, 0, kUsageFog, 0};
    const VertexElement9 other{1, 0, kDeclFloat4, 0, kUsageTexCoord, 0};
    struct Case {
        MUINT32 start;  // the stream's first byte
        std::vector<VertexElement9> elements;
        MUINT32 highest;
    } const cases[] = {
        // Twelve bytes of a 24-byte stride: vertex 3 ends at the buffer's end.
        {4096 - 84, {xyz}, 4},
        // One byte later it would end past it.
        {4096 - 83, {xyz}, 3},
        // Two elements: the second, at byte 16, ends at byte 20 of the vertex.
        {4096 - 92, {xyz, fog}, 4},
        {4096 - 91, {xyz, fog}, 3},
        // An element of another stream does not widen this stream's vertex.
        {4096 - 84, {xyz, other}, 4},
        // Less room than one vertex reads: no vertex at all.
        {4096 - 8, {xyz}, 0},
    };
    for (const Case& c : cases) {
        std::vector<VertexElement9> elements = c.elements;
        elements.push_back({0xFF, 0, 0, 0, 0, 0});
        decl.uiElementCount = 0;
        ASSERT_TRUE(decl.SetElements(elements.data(), MUINT32(elements.size())));
        state().auiStreamBytes[0] = c.start;
        state().uiChange = RsInputSetup::kRangeBit;
        ASSERT_TRUE(Validate());
        EXPECT_EQ(layout().uiHighest, c.highest) << "stream from byte " << c.start;
    }
}

TEST_F(InputSetupTest, InputsWithoutStreams) {
    table().m_uiInputMask = 4;
    // Without the default stream's fallback on an older device, the draw fails
    // and the flags stay for the next attempt.
    state().uiHardwareLevel = 5;
    EXPECT_FALSE(Validate());
    EXPECT_NE(input.Flags() & RsInputSetup::kRebuild, 0u);
    state().uiHardwareLevel = 6;
    state().uiExtendedFlag = 1;
    EXPECT_FALSE(Validate());
    state().uiExtendedFlag = 0;
    ASSERT_TRUE(input.SetDefaultStream(fallback));
    ASSERT_TRUE(Validate());
    ASSERT_EQ(layout().uiElementCount, 1u);
    EXPECT_EQ(layout().aElements[0].poBinding->m_poBuffer, fallback);
    EXPECT_EQ(layout().aElements[0].poBinding->m_uiSize, 1024u);
}

TEST_F(InputSetupTest, OnlyChangedStreamsAreRebuilt) {
    table().m_uiInputMask = 1;
    BufferStream(0, 16);
    ASSERT_TRUE(Validate());
    state().uiChange = 0;
    state().aStreams[0].uiStride = 32;
    ASSERT_TRUE(Validate());
    EXPECT_EQ(input.Stream(0).m_uiStride, 16u);
    state().uiChange = 1;
    ASSERT_TRUE(Validate());
    EXPECT_EQ(input.Stream(0).m_uiStride, 32u);
    EXPECT_EQ(layout().aElements[0].uiStride, 32u);
    // A stream that loses its data is cleared.
    state().aStreams[0] = DrawSetupRecord::Stream{};
    state().uiChange = 1;
    state().uiHardwareLevel = 5;
    EXPECT_FALSE(Validate());
    EXPECT_EQ(input.Stream(0).m_uiResidency, 0u);
}

TEST_F(InputSetupTest, IndexSourceAndFirstIndexOffset) {
    TestResource* ib = NewResource(ResourceKind::Buffer, 512);
    state().oSource = DrawSetupRecord::IndexSource{0, nullptr, ib, nullptr, 9, 0, 2};
    // The source pair: a start offset of 6 bytes (D1) and 10 indices (D2).
    C().SetDrawSourcePair(10, 6);
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().oIndex.m_uiSize, 512u);
    EXPECT_EQ(layout().oIndex.m_uiStride, 2u);
    EXPECT_EQ(layout().oIndex.m_uiWordC, 9u);
    EXPECT_EQ(layout().uiFirstIndexOffset, 26u);
    // Client indices through the context's setters.
    ASSERT_TRUE(C().SetIndexClientData(client, 64));
    ASSERT_TRUE(C().SetIndexSize(4));
    EXPECT_NE(state().uiChange & RsInputSetup::kIndexBit, 0u);
    ASSERT_TRUE(Validate());
    EXPECT_EQ(layout().oIndex.m_uiType, 1u);
    EXPECT_EQ(layout().oIndex.m_uiSize, 64u);
    EXPECT_EQ(layout().uiFirstIndexOffset, 10u * 4 + 6);
    SurfaceAddress a{1, 1};
    EXPECT_TRUE(layout().oIndex.GetAddress(0, &a));
    EXPECT_EQ(a.m_uiAddress, 0u);
    EXPECT_EQ(layout().oIndex.Sync(1), 0u);
    RsDrawResource::Drop(ib);
}

// The draw's fill and shade modes are the primitive option bits.
struct ControlCase {
    MUINT32 p, fill, shade;
    MUINT8 stageBits, primModes;
    MUINT32 pixelMode;
    MUINT8 c0, c1, c2;
    MUINT32 flag0, flag1;
};

TEST_F(InputSetupTest, PrimitiveAssemblyControl) {
    using S = RsSetupStage;
    const ControlCase cases[] = {
        // Quads drawn as points: C2 bits 2 and 0, class 6.
        {9, 1, 0, 0, 0, 0, 6, 0, 5, 0, 0},
        {5, 2, 0, 0, 0, 0, 3, 0, 4, 0, 0},
        {5, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0},
        // Points and flat shading set C1 bit 6.
        {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0},
        {3, 0, 1, 0, 0, 0, 2, 0x40, 0, 0, 0},
        // A separate back fill mode drawn as points.
        {6, 1, 0, S::kStageSeparateBack, 1 << 2, 0, 4 | 5 << 4, 0, 1, 0, 1},
        // The pixel flag turns 7 and 8 into class 3; special programs in bits 4-6.
        {7, 0, 0, S::kStagePixelFlag | S::kStageSpecial53, 0, 0, 3 | 2 << 4, 0, 0, 1, 0},
        {8, 0, 0, S::kStageSpecial53 | S::kStageSpecial54, 0, 0, 5 | 6 << 4, 0, 0, 0, 0},
        // The pixel mode flag: class of a triangle list, C2 bit 1.
        {2, 0, 0, S::kStageBlockBias, 0, 1, 3 | 5 << 4, 0, 2, 0, 0},
    };
    for (const ControlCase& k : cases) {
        SCOPED_TRACE(k.p);
        state().uiPrimitiveType = k.p;
        state().uiModeBits = DrawSetupBits::kShade.Put(DrawSetupBits::kFill.Put(0, k.fill), k.shade);
        table().m_ucStageBits = k.stageBits;
        table().m_ucPrimModes = k.primModes;
        pipeline->oShader.m_uiPixelModeFlag = k.pixelMode;
        state().uiChange = 1u << 17;
        layout().oPart.uiDirty = layout().oPart.uiInUse = 0;
        ASSERT_TRUE(Validate());
        EXPECT_EQ(layout().Control(0), k.c0);
        EXPECT_EQ(layout().Control(1), k.c1);
        EXPECT_EQ(layout().Control(2), k.c2);
        EXPECT_EQ(layout().abAssemblyFlag[0], k.flag0);
        EXPECT_EQ(layout().abAssemblyFlag[1], k.flag1);
        // Register 22's part of the fetch record: changed and in use.
        EXPECT_EQ(layout().oPart.uiDirty & 2, 2u);
        EXPECT_EQ(layout().oPart.uiInUse & 2, 2u);
    }
}

TEST_F(InputSetupTest, LinePattern) {
    RsLinePatternSetup lines;
    ASSERT_TRUE(lines.Init(h->holder));
    PixelSetupRecord& p = *C().PixelSetup();
    OutputSetupRecord& g = *C().OutputSetup();
    EXPECT_TRUE(lines.Bind(nullptr, &p, &g));
    ASSERT_TRUE(lines.Bind(pipeline, &p, &g));
    EXPECT_EQ(p.uiVersion, 0xFFFFFFFFu);
    // A line list: no set-up records, the code its modes give is 100.
    C().SetPrimitiveType(2);
    const SurfaceAddress aux[2] = {SurfaceAddress::Make(0, 0x40, 1), SurfaceAddress::Make(1, 0x80, 2)};
    AuxBindingGroup* auxRecord = pipeline->pAux;
    // Without the auxiliary record the validation fails.
    pipeline->pAux = nullptr;
    EXPECT_FALSE(lines.Validate(pipeline, &p, &g));
    pipeline->pAux = auxRecord;
    auxRecord->aoSurface[0] = aux[0];
    auxRecord->aoSurface[1] = aux[1];
    g.oPart.uiDirty = g.oPart.uiInUse = 0;
    ASSERT_TRUE(lines.Validate(pipeline, &p, &g));
    // Disabled: the pattern register EE holds 0xFFFF0000.
    EXPECT_EQ(g.oPart.uiRegEE, RsLinePatternSetup::kDisabledPattern);
    EXPECT_EQ(g.oPart.uiDirty & 2, 2u);
    EXPECT_EQ(g.oPart.uiInUse & 2, 2u);
    EXPECT_TRUE(g.oPart.oSyncSurfaceA.SameAs(aux[0]));
    EXPECT_TRUE(g.oPart.oSyncSurfaceB.SameAs(aux[1]));
    // Extended states 22 (pattern 0xF0F0 repeated 3 times) and 9 (enable)
    // mark the record's change word; the word sent holds the pattern and
    // its repeat factor, which a stippled line needs both of.
    p.uiVersion = 0;
    C().SetExtendedState(22, 0xF0F00003u);
    C().SetExtendedState(9, 1);
    EXPECT_EQ(p.uiVersion & 3, 3u);
    ASSERT_TRUE(lines.Validate(pipeline, &p, &g));
    EXPECT_EQ(g.oPart.uiRegEE, 0xF0F00003u);
    // Triangles drawn solid leave the pattern alone.
    C().SetPrimitiveType(5);
    C().SetExtendedState(22, 0x11110001u);
    ASSERT_TRUE(lines.Validate(pipeline, &p, &g));
    EXPECT_EQ(g.oPart.uiRegEE, 0xF0F00003u);
    // A separate back fill of lines draws lines.
    C().SetExtendedState(21, 2);
    ASSERT_TRUE(lines.Validate(pipeline, &p, &g));
    EXPECT_EQ(g.oPart.uiRegEE, 0x11110001u);
    // GL's largest factor, 256, keeps the record's byte 0.
    C().SetExtendedState(22, 0x5F3B0100u);
    ASSERT_TRUE(lines.Validate(pipeline, &p, &g));
    EXPECT_EQ(g.oPart.uiRegEE, 0x5F3B0000u);
    EXPECT_EQ(g.uiUseCount, 6u);
}

}  // namespace
