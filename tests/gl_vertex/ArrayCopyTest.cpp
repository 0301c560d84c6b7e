// The copy routines of copy-mode array draws: every fast routine and indexed
// twin writes the bytes the table-0 emitter of its layout writes, from
// arrays with padding in their strides and from current values alike; the
// row a layout selects is its own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Common/ICD/GL/Vertex/ArrayCopy.h"
#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "gl_immediate/ImmediateSupport.h"

namespace {

constexpr MUINT32 kVertices = 9;
constexpr MUINT32 F = glenum::FLOAT & 0xF, D = glenum::DOUBLE & 0xF;

// The reference of the indexed copies: each vertex an index list of 1, 2 or
// 4 bytes names, the position and then every slot the layout carries (a
// slot with a converter) converted one by one to its offset in the vertex.
// The fast layouts carry no edge flag.
template <class Index>
void ConvertIndexed(const ArrayCopySetup& o, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
    for (MUINT32 k = uiFirst; k < uiEnd; ++k, pucDest += o.vertexSize) {
        Index i;
        std::memcpy(&i, static_cast<const MUINT8*>(o.indices) + size_t(k) * sizeof i, sizeof i);
        for (MUINT32 uiSlot = 0; uiSlot < kArraySlots; ++uiSlot) {
            const ArraySlotSource& s = o.slots[uiSlot];
            if (s.converter != nullptr)
                s.converter->Convert(s.base + MUINT64(i) * s.stride, pucDest + (uiSlot == 0 ? 0 : s.offset));
        }
    }
}
ArrayCopyRoutine GenericIndexedRoutine(MUINT32 uiIndexBytes) {
    return uiIndexBytes == 1   ? &ConvertIndexed<MUINT8>
           : uiIndexBytes == 2 ? &ConvertIndexed<MUINT16>
                               : &ConvertIndexed<MUINT32>;
}

// One row's layout with every attribute either from an array (floats, the
// position of doubles where the row says) whose elements sit in padded
// strides, or from a current value.
struct Fixture {
    ArrayDrawState state;
    std::vector<std::vector<MUINT8>> storage;
    GLfloat current[kArraySlots][4];

    Fixture(const FastCopyRow& r, bool bCurrent, std::mt19937& rng) {
        std::uniform_real_distribution<float> val(-100.0f, 100.0f);
        const MUINT8 sizes[kArraySlots] = {3, r.normal, r.color, 0, r.fog, r.tex0, r.tex1, r.tex2, 0, 0};
        AttributeConverterSet& c = ArrayConverters();
        ArrayCopySetup& o = state.copy;
        for (MUINT32 k = 0; k < kArraySlots; ++k) {
            state.sizes[k] = sizes[k];
            state.types[k] = k == 0 && r.positionDouble ? glenum::DOUBLE : glenum::FLOAT;
            for (GLfloat& f : current[k]) f = val(rng);
            if (sizes[k] == 0) continue;
            // The position always, the others from arrays unless bCurrent (odd slots only).
            const bool bArray = k == 0 || !bCurrent || (k % 2) == 0;
            state.arrays[k] = bArray;
            ArraySlotSource& s = o.slots[k];
            s.fromArray = bArray;
            s.elements = ~0ull;
            const MUINT32 n = sizes[k];
            const MUINT32 uiT = state.types[k] & 0xF;
            if (!bArray) {
                s.base = reinterpret_cast<const MUINT8*>(current[k]);
                s.stride = 0;
            } else {
                const MUINT32 uiBytes = n * (uiT == D ? 8 : 4);
                s.stride = uiBytes + 4 * (k + 1);  // padding between elements
                storage.emplace_back(size_t(s.stride) * kVertices);
                std::vector<MUINT8>& b = storage.back();
                for (MUINT32 i = 0; i < kVertices; ++i)
                    for (MUINT32 j = 0; j < n; ++j) {
                        if (uiT == D) {
                            const GLdouble d = val(rng) + 1.0 / 3.0;
                            memcpy(&b[i * s.stride + 8 * j], &d, 8);
                        } else {
                            const GLfloat f = val(rng);
                            memcpy(&b[i * s.stride + 4 * j], &f, 4);
                        }
                    }
                s.base = b.data();
            }
            switch (k) {
            case 0: s.converter = c.m_apoPosition[uiT][1][1]; break;
            case 1: s.converter = c.m_apoNormal[F][1]; break;
            case 2: s.converter = c.m_apoColor[F][bArray ? n - 3 : 1][n == 4 ? 5 : 1]; break;
            case 4: s.converter = c.m_apoFogCoord[F][1]; break;
            default: s.converter = c.m_apoTexCoord[F][bArray ? n - 1 : 3][n]; break;
            }
        }
        VertexLayout l;
        l.position = 3;
        l.normal = r.normal;
        l.color = r.color;
        l.fogCoord = r.fog;
        l.texCoord[0] = r.tex0;
        l.texCoord[1] = r.tex1;
        l.texCoord[2] = r.tex2;
        MUINT32 offsets[kDestinationOffsets];
        o.vertexSize = LayoutOffsets(l, offsets);
        for (MUINT32 k = 1; k < kArraySlots; ++k) {
            o.slots[k].offset = offsets[k - 1];
        }
    }

    std::vector<MUINT8> Run(ArrayCopyRoutine pfn, MUINT32 first, MUINT32 end) {
        std::vector<MUINT8> out(size_t(state.copy.vertexSize) * kVertices + 16, 0xCD);
        pfn(state.copy, out.data(), first, end);
        return out;
    }
};

// Every fast routine and indexed twin against the table-0 emitter of its
// layout on a context's hardware path: the attributes a fast row carries
// pinned, each from an array with padded strides or (odd slots, every other
// run) from its current value; the emitter reads the same sources through
// the same converters.
class FastAgainstTable : public gltest::ImmediateTest {
protected:
    // Arrays for the row: padded elements per slot, position of doubles where the row says.
    void SetUpRow(const FastCopyRow& r, bool bCurrent, std::mt19937& rng) {
        std::uniform_real_distribution<float> val(-100.0f, 100.0f);
        AttributePresence p;
        p.normal = r.normal != 0;
        p.color = r.color != 0;
        p.fogCoord = r.fog != 0;
        p.texCoord[0] = r.tex0 != 0;
        p.texCoord[1] = r.tex1 != 0;
        p.texCoord[2] = r.tex2 != 0;
        Hardware()->SetAttributePresence(p);
        GLEntry::glNormal3f(val(rng), val(rng), val(rng));
        if (r.color == 3)
            GLEntry::glColor3f(0.25f, 0.5f, 0.75f);
        else
            GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
        GLEntry::glFogCoordf(val(rng));
        const MUINT8 tex[3] = {r.tex0, r.tex1, r.tex2};
        for (MUINT32 u = 0; u < 3; ++u)
            if (tex[u] != 0) GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + u, val(rng), val(rng));
        const MUINT8 sizes[kArraySlots] = {3, r.normal, r.color, 0, r.fog, r.tex0, r.tex1, r.tex2, 0, 0};
        m_aoData.clear();
        for (MUINT32 k = 0; k < kArraySlots; ++k) {
            if (sizes[k] == 0 || (k != 0 && bCurrent && k % 2 == 1)) continue;
            const bool bDouble = k == 0 && r.positionDouble;
            const MUINT32 uiBytes = sizes[k] * (bDouble ? 8 : 4);
            const GLsizei iStride = static_cast<GLsizei>(uiBytes + 4 * (k + 1));
            m_aoData.emplace_back(size_t(iStride) * kVertices);
            std::vector<MUINT8>& b = m_aoData.back();
            for (MUINT32 i = 0; i < kVertices; ++i)
                for (MUINT32 j = 0; j < sizes[k]; ++j) {
                    if (bDouble) {
                        const GLdouble d = val(rng) + 1.0 / 3.0;
                        memcpy(&b[i * iStride + 8 * j], &d, 8);
                    } else {
                        const GLfloat f = val(rng);
                        memcpy(&b[i * iStride + 4 * j], &f, 4);
                    }
                }
            const void* pv = b.data();
            switch (k) {
            case 0: GLEntry::glVertexPointer(3, bDouble ? glenum::DOUBLE : glenum::FLOAT, iStride, pv); break;
            case 1: GLEntry::glNormalPointer(glenum::FLOAT, iStride, pv); break;
            case 2: GLEntry::glColorPointer(sizes[k], glenum::FLOAT, iStride, pv); break;
            case 4: GLEntry::glFogCoordPointer(glenum::FLOAT, iStride, pv); break;
            default:
                GLEntry::glClientActiveTexture(glenum::TEXTURE0 + (k - 5));
                GLEntry::glTexCoordPointer(sizes[k], glenum::FLOAT, iStride, pv);
                break;
            }
            constexpr GLenum kEnables[kArraySlots] = {0x8074, 0x8075, 0x8076, 0, 0x8457, 0x8078, 0x8078, 0x8078, 0, 0};
            GLEntry::glEnableClientState(kEnables[k]);
        }
        GLEntry::glClientActiveTexture(glenum::TEXTURE0);
        Hardware()->Validate();
    }
    void DisableArrays() {
        for (GLenum e : {0x8074u, 0x8075u, 0x8076u, 0x8457u}) GLEntry::glDisableClientState(e);
        for (MUINT32 u = 0; u < 3; ++u) {
            GLEntry::glClientActiveTexture(glenum::TEXTURE0 + u);
            GLEntry::glDisableClientState(0x8078);
        }
        GLEntry::glClientActiveTexture(glenum::TEXTURE0);
    }
    std::vector<MUINT8> Fast(ArrayCopyRoutine pfn, MUINT32 first, MUINT32 end) {
        const ArrayDrawState& st = Hardware()->m_oArrays;
        std::vector<MUINT8> out(size_t(st.copy.vertexSize) * kVertices + 16, 0xCD);
        pfn(st.copy, out.data(), first, end);
        return out;
    }
    // The table-0 emitter of the layout, vertex by vertex from the indices (or first to end).
    std::vector<MUINT8> Table(const std::vector<MUINT32>& indices) {
        const MUINT32 uiSize = Hardware()->m_oArrays.copy.vertexSize;
        std::vector<MUINT8> out(size_t(uiSize) * kVertices + 16, 0xCD);
        for (size_t k = 0; k < indices.size(); ++k)
            Hardware()->EmitArrayElements(out.data() + k * uiSize, indices[k], indices[k] + 1);
        return out;
    }

    std::vector<std::vector<MUINT8>> m_aoData;
};

TEST_F(FastAgainstTable, EveryFastRoutineWritesItsLayoutsTableEmitterBytes) {
    std::mt19937 rng(43);
    VertexPath& path = *Hardware();
    for (MUINT32 row = 1; row <= kFastCopyRowCount; ++row) {
        for (bool bCurrent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "row " << row << (bCurrent ? ", current values" : ", arrays"));
            SetUpRow(kFastCopyRows[row - 1], bCurrent, rng);
            path.SetupCopyLayout();
            ASSERT_EQ(path.m_oArrays.fastRow, row) << "the layout selects its own row";
            ASSERT_TRUE(path.ResolveArraySources());
            const ArrayCopyRoutine pfnFast = path.m_oArrays.routine, pfnTwin = path.m_oArrays.indexed;
            ASSERT_NE(pfnFast, nullptr);
            const std::vector<MUINT8> fast = Fast(pfnFast, 2, 7);
            path.UseTableEmitter();
            ASSERT_EQ(path.m_oArrays.routine, nullptr);
            std::vector<MUINT8> table(fast.size(), 0xCD);
            path.EmitArrayElements(table.data(), 2, 7);
            EXPECT_EQ(fast, table);
            // Vertices 2 to 6, one after another from the destination; nothing after them.
            EXPECT_EQ(fast[5 * path.m_oArrays.copy.vertexSize], 0xCD);
            EXPECT_EQ(Fast(pfnFast, 3, 3), std::vector<MUINT8>(fast.size(), 0xCD)) << "first == end";
            if (pfnTwin != nullptr) {
                const std::vector<MUINT32> idx = {2, 0, 8, 8, 5};
                path.m_oArrays.copy.indices = idx.data();
                EXPECT_EQ(Fast(pfnTwin, 0, 5), Table(idx)) << "the twin writes vertex idx[k] as vertex k";
                EXPECT_EQ(Fast(GenericIndexedRoutine(4), 0, 5), Table(idx)) << "the generic indexed routine";
                path.m_oArrays.copy.indices = nullptr;
            }
            DisableArrays();
        }
    }
}

// The generic routine reads indices of their own width.
TEST(ArrayCopy, GenericIndexedRoutineReadsEachIndexWidth) {
    std::mt19937 rng(7);
    Fixture fx(kFastCopyRows[7], true, rng);
    const MUINT8 i8[] = {4, 1, 7};
    const MUINT16 i16[] = {4, 1, 7};
    const MUINT32 i32[] = {4, 1, 7};
    fx.state.copy.indices = i32;
    const std::vector<MUINT8> want = fx.Run(GenericIndexedRoutine(4), 0, 3);
    fx.state.copy.indices = i16;
    EXPECT_EQ(fx.Run(GenericIndexedRoutine(2), 0, 3), want);
    fx.state.copy.indices = i8;
    EXPECT_EQ(fx.Run(GenericIndexedRoutine(1), 0, 3), want);
}

// A three-float position with a 16-byte stride: 12 bytes per vertex, 4 skipped.
TEST(ArrayCopy, PositionRowCopiesTwelveBytesOfEachStride) {
    const GLfloat src[] = {1, 2, 3, -1, 4, 5, 6, -1, 7, 8, 9, -1};
    ArrayDrawState s;
    s.sizes[0] = 3;
    s.types[0] = glenum::FLOAT;
    s.arrays[0] = 1;
    s.copy.slots[0] = {reinterpret_cast<const MUINT8*>(src), 16, ~0ull, nullptr, 0, 1};
    s.copy.vertexSize = 12;
    ASSERT_EQ(FindFastCopyRow(s), 1u);
    GLfloat out[9] = {};
    FastCopyRoutine(1)(s.copy, reinterpret_cast<MUINT8*>(out), 0, 3);
    const GLfloat want[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(0, memcmp(out, want, sizeof want));
}

// Layouts outside the table, or with an array of another type, take the
// generic routine.
TEST(ArrayCopy, OtherLayoutsAndTypesHaveNoFastRow) {
    ArrayDrawState s;
    s.sizes[0] = 3;
    s.types[0] = glenum::FLOAT;
    s.sizes[2] = 4;
    s.arrays[2] = 1;
    s.types[2] = glenum::UNSIGNED_BYTE;
    EXPECT_EQ(FindFastCopyRow(s), 0u) << "colour of unsigned bytes";
    s.types[2] = glenum::FLOAT;
    EXPECT_NE(FindFastCopyRow(s), 0u);
    s.sizes[3] = 3;
    EXPECT_EQ(FindFastCopyRow(s), 0u) << "a secondary colour";
    s.sizes[3] = 0;
    s.sizes[0] = 2;
    EXPECT_EQ(FindFastCopyRow(s), 0u) << "a two-float position";
    s.sizes[0] = 3;
    s.types[0] = glenum::SHORT;
    EXPECT_EQ(FindFastCopyRow(s), 0u) << "a position of shorts";
}

}  // namespace
