// Buffer objects as GL applications see them: names from glGenBuffers,
// objects made at the first bind, data commands on the bound object with
// their errors, mapping, the object buffers of GL_ATI_vertex_array_object;
// and, on the simulated board, the device copies read back from board memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

constexpr GLenum ARRAY = 0x8892, ELEMENT = 0x8893;
constexpr GLenum STATIC_DRAW = 0x88E4, DYNAMIC_DRAW = 0x88E8, STREAM_DRAW = 0x88E0;
constexpr GLenum READ_WRITE = 0x88BA, WRITE_ONLY = 0x88B9;
constexpr GLenum BUFFER_SIZE = 0x8764, BUFFER_USAGE = 0x8765, BUFFER_ACCESS = 0x88BB, BUFFER_MAPPED = 0x88BC;
constexpr GLenum MAP_POINTER = 0x88BD;
constexpr GLenum STATIC_ATI = 0x8760, DYNAMIC_ATI = 0x8761, PRESERVE_ATI = 0x8762;
constexpr GLenum NO_ERROR = 0, INVALID_ENUM = 0x500, INVALID_VALUE = 0x501, OUT_OF_MEMORY = 0x505;

// One context's array state over a share group's table.
struct Context {
    explicit Context(BufferObjectTable* poTable) : state(&errors, nullptr, nullptr, nullptr) {
        state.AttachSharedObjects(poTable);
    }
    GLint Param(GLenum eTarget, GLenum ePname) {
        // Starts at -1 so that a query which writes nothing is not mistaken for a real answer such
        // as size 0.
        GLint i = -1;
        state.GetBufferParameteriv(eTarget, ePname, &i);
        return i;
    }
    // Declared before state, which is given its address: members are built in this order and
    // destroyed in reverse, so the record outlives the state that reports into it.
    GLErrorRecord errors;
    VertexArrayState state;
};

class BufferObjects : public ::testing::Test {
protected:
    // The global allocator is acquired before the first MNew and released after the last MDelete.
    // The context goes before the table it is attached to.
    void SetUp() override {
        GlobalAllocator::Acquire();
        table = MNew<BufferObjectTable>();
        ASSERT_NE(table, nullptr);
        a = MNew<Context>(table);
    }
    void TearDown() override {
        MDelete(a);
        MDelete(table);
        GlobalAllocator::Release();
    }
    BufferObjectTable* table = nullptr;
    Context* a = nullptr;
};

TEST_F(BufferObjects, NamesAreReservedByGenAndGetObjectsAtTheFirstBind) {
    GLuint names[3] = {};
    a->state.GenBuffers(3, names);
    EXPECT_EQ(std::vector<GLuint>(names, names + 3), (std::vector<GLuint>{1, 2, 3}));
    EXPECT_FALSE(a->state.IsBuffer(2)) << "a reserved name has no object yet";
    a->state.BindBuffer(ARRAY, 2);
    EXPECT_TRUE(a->state.IsBuffer(2));
    EXPECT_TRUE(a->state.IsBufferBound(ARRAY));
    EXPECT_NE(a->state.BoundBufferId(ARRAY), 0u);
    a->state.DeleteBuffers(1, &names[1]);
    EXPECT_FALSE(a->state.IsBuffer(2));
    EXPECT_FALSE(a->state.IsBufferBound(ARRAY)) << "deleting the bound buffer binds name 0";
    EXPECT_EQ(a->state.m_uiArrayBuffer, 0u);
    GLuint again = 0;
    a->state.GenBuffers(1, &again);
    EXPECT_EQ(again, 2u) << "freed names come back lowest first";

    // Binding a name nobody generated makes its buffer.
    a->state.BindBuffer(ELEMENT, 5);
    EXPECT_TRUE(a->state.IsBuffer(5));
    EXPECT_FALSE(a->state.IsBuffer(0));
    // Names without objects are skipped by glDeleteBuffers.
    const GLuint skipped[3] = {0, 3, 77};
    a->state.DeleteBuffers(3, skipped);
    GLuint more[2] = {};
    // Names 1, 2 and 3 are reserved and 5 was taken by its bind, so the lowest free names are 4
    // and 6.
    a->state.GenBuffers(2, more);
    EXPECT_EQ(more[0], 4u) << "3 is still reserved";
    EXPECT_EQ(more[1], 6u) << "5 has its object";
    EXPECT_EQ(a->errors.Take(), NO_ERROR);
    // The Take above showed that no earlier step raised an error, so this one can only come from
    // the negative count.
    a->state.GenBuffers(-1, more);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
}

// An object has a GL name, which can be reused, and an internal id, which array records keep.
// Binding name 1 again after its deletion must give a new id, and the old id must find no storage.
TEST_F(BufferObjects, InternalIdsAreNeverGivenTwice) {
    a->state.BindBuffer(ARRAY, 1);
    const MUINT32 first = a->state.BoundBufferId(ARRAY);
    const GLuint one = 1;
    a->state.DeleteBuffers(1, &one);
    a->state.BindBuffer(ARRAY, 1);
    EXPECT_NE(a->state.BoundBufferId(ARRAY), first) << "an array record of the old object must not find the new one";
    EXPECT_EQ(table->StorageOf(first), nullptr);
}

TEST_F(BufferObjects, DataCommandsWorkOnTheBoundObject) {
    a->state.BindBuffer(ARRAY, 1);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_USAGE), static_cast<GLint>(STATIC_DRAW)) << "before any glBufferData";
    EXPECT_EQ(a->Param(ARRAY, BUFFER_ACCESS), static_cast<GLint>(READ_WRITE)) << "never mapped";
    EXPECT_EQ(a->Param(ARRAY, BUFFER_SIZE), 0);
    std::vector<MUINT8> data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<MUINT8>(i * 7);
    a->state.BufferData(ARRAY, 100, data.data(), STREAM_DRAW);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_SIZE), 100);
    // Kept to show below that the smaller glBufferData reuses the same memory instead of
    // allocating anew.
    const MUINT8* store = table->StorageOf(a->state.BoundBufferId(ARRAY));
    ASSERT_NE(store, nullptr);
    // A smaller store is rewritten in place and takes the new size and usage.
    a->state.BufferData(ARRAY, 60, data.data() + 1, DYNAMIC_DRAW);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_SIZE), 60);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_USAGE), static_cast<GLint>(DYNAMIC_DRAW));
    EXPECT_EQ(table->StorageOf(a->state.BoundBufferId(ARRAY)), store);
    a->state.BufferData(ARRAY, 200, data.data(), STATIC_DRAW);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_SIZE), 200);
    EXPECT_EQ(a->errors.Take(), NO_ERROR);

    struct SubRow {
        GLintptr offset;
        GLsizeiptr size;
        GLenum error;
    };
    // Ranges against the store of 200 bytes. 196 + 4 ends exactly at 200 and fits, 196 + 8 ends at
    // 204 and does not, and an empty range may start at 200 but not at 201. The last two rows
    // catch arithmetic in 32 bits: 1 << 32 would be cut to 0, and 4 + (2^32 - 2) would wrap to 2,
    // both of which look in range.
    const SubRow rows[] = {
        {196, 4, NO_ERROR},
        {196, 8, INVALID_VALUE},
        {200, 0, NO_ERROR},
        {201, 0, INVALID_VALUE},
        {-1, 4, INVALID_VALUE},
        {0, -4, INVALID_VALUE},
        {GLintptr{1} << 32, 4, INVALID_VALUE},
        {4, (GLsizeiptr{1} << 32) - 2, INVALID_VALUE},
    };
    const MUINT8 patch[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    for (const SubRow& r : rows) {
        a->state.BufferSubData(ARRAY, r.offset, r.size, patch);
        // Take also clears the error, which is why a row expecting NO_ERROR can follow a failing
        // one.
        EXPECT_EQ(a->errors.Take(), r.error) << r.offset << " + " << r.size;
    }
    MUINT8 back[8] = {};
    // Reads bytes 194 to 199. The first two still hold the original pattern (194 * 7 = 1358, which
    // is 78 as a byte), and the other four are the patch from the row at 196. The refused rows
    // must have left nothing behind.
    a->state.GetBufferSubData(ARRAY, 194, 6, back);
    EXPECT_EQ(back[0], static_cast<MUINT8>(194 * 7));
    EXPECT_EQ(std::memcmp(back + 2, patch, 4), 0);
    // 198 + 4 ends at 202, past the store.
    a->state.GetBufferSubData(ARRAY, 198, 4, back);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    a->state.GetBufferSubData(0x1234, 0, 4, back);
    EXPECT_EQ(a->errors.Take(), INVALID_ENUM);

    // Name 0 bound, other targets, negative and oversized stores.
    a->state.BindBuffer(ARRAY, 0);
    a->state.BufferData(ARRAY, 16, nullptr, STATIC_DRAW);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    a->state.BufferSubData(ARRAY, 0, 4, patch);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    a->state.BindBuffer(ARRAY, 1);
    // An unknown target is INVALID_VALUE for BufferData, while the queries in this test report
    // INVALID_ENUM for it.
    a->state.BufferData(0x1234, 16, nullptr, STATIC_DRAW);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    a->state.BufferData(ARRAY, -1, nullptr, STATIC_DRAW);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    // Cut to 32 bits, 1 << 33 would be 0, so the size has to be checked at its full width.
    a->state.BufferData(ARRAY, GLsizeiptr{1} << 33, nullptr, STATIC_DRAW);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_SIZE), 200) << "a refused glBufferData keeps the store";
    // The result pointer is null on purpose: the bad name or target must be refused before
    // anything is written through it.
    a->state.GetBufferParameteriv(ARRAY, 0x1234, nullptr);
    EXPECT_EQ(a->errors.Take(), INVALID_ENUM);
    a->state.GetBufferParameteriv(0x1234, BUFFER_SIZE, nullptr);
    EXPECT_EQ(a->errors.Take(), INVALID_ENUM);
}

TEST_F(BufferObjects, MappingAnswersTheStoreUntilUnmapped) {
    a->state.BindBuffer(ARRAY, 3);
    EXPECT_EQ(a->state.MapBuffer(ARRAY, WRITE_ONLY), nullptr) << "no store yet";
    EXPECT_EQ(a->state.UnmapBuffer(ARRAY), 1) << "not mapped";
    a->state.BufferData(ARRAY, 32, nullptr, STATIC_DRAW);
    void* p = a->state.MapBuffer(ARRAY, WRITE_ONLY);
    ASSERT_NE(p, nullptr);
    // The second map asks for another access, yet the access reported below is still that of the
    // first.
    EXPECT_EQ(a->state.MapBuffer(ARRAY, READ_WRITE), p) << "mapped twice: the same address";
    EXPECT_EQ(a->Param(ARRAY, BUFFER_ACCESS), static_cast<GLint>(WRITE_ONLY));
    EXPECT_EQ(a->Param(ARRAY, BUFFER_MAPPED), 1);
    void* pointer = nullptr;
    a->state.GetBufferPointerv(ARRAY, MAP_POINTER, &pointer);
    EXPECT_EQ(pointer, p);
    std::memset(p, 0x5C, 32);
    EXPECT_EQ(a->state.UnmapBuffer(ARRAY), 1);
    EXPECT_EQ(a->Param(ARRAY, BUFFER_MAPPED), 0);
    a->state.GetBufferPointerv(ARRAY, MAP_POINTER, &pointer);
    EXPECT_EQ(pointer, nullptr);
    MUINT8 back[4] = {};
    // Reads the last four of the 32 bytes, showing that what was written through the mapped
    // pointer is in the store after the unmap.
    a->state.GetBufferSubData(ARRAY, 28, 4, back);
    EXPECT_EQ(back[3], 0x5C);
    EXPECT_EQ(a->state.MapBuffer(0x1234, READ_WRITE), nullptr);
    EXPECT_EQ(a->state.UnmapBuffer(0x1234), 0);
    a->state.GetBufferPointerv(ARRAY, 0x1234, &pointer);
    EXPECT_EQ(a->errors.Take(), INVALID_ENUM);
}

TEST_F(BufferObjects, ABufferStaysAliveWhileAnotherContextHoldsItsBinding) {
    // Two contexts of one group; the second keeps the buffer bound when the
    // first deletes it (no group to unbind it in): the object must stay
    // usable until that binding goes.
    Context* b = MNew<Context>(table);
    a->state.BindBuffer(ARRAY, 4);
    a->state.BufferData(ARRAY, 64, nullptr, STATIC_DRAW);
    b->state.BindBuffer(ARRAY, 4);
    const GLuint four = 4;
    a->state.DeleteBuffers(1, &four);
    // The name is gone from the shared table for both contexts, but the second one's binding still
    // leads to the object, so size and data commands through it go on working.
    EXPECT_FALSE(b->state.IsBuffer(4));
    EXPECT_EQ(b->Param(ARRAY, BUFFER_SIZE), 64);
    const MUINT8 patch[4] = {1, 2, 3, 4};
    b->state.BufferSubData(ARRAY, 0, 4, patch);
    EXPECT_EQ(b->errors.Take(), NO_ERROR);
    // Ends the last binding of the deleted buffer, and does so before TearDown deletes the table
    // that this context is attached to.
    MDelete(b);
}

TEST_F(BufferObjects, ObjectBuffersOfTheAtiExtension) {
    EXPECT_EQ(a->state.NewObjectBuffer(0, nullptr, STATIC_ATI), 0u);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
    EXPECT_EQ(a->state.NewObjectBuffer(16, nullptr, STATIC_DRAW), 0u);
    EXPECT_EQ(a->errors.Take(), INVALID_ENUM);
    const float data[4] = {1, 2, 3, 4};
    const GLuint name = a->state.NewObjectBuffer(16, data, DYNAMIC_ATI);
    ASSERT_EQ(name, 1u);
    EXPECT_TRUE(a->state.IsObjectBuffer(name));
    EXPECT_FALSE(a->state.IsBuffer(name)) << "ARB names are a map of their own";
    const float patch[2] = {7, 8};
    // Bytes 8 to 15 are floats 2 and 3, so the store becomes {1, 2, 7, 8}.
    a->state.UpdateObjectBuffer(name, 8, 8, patch, PRESERVE_ATI);
    EXPECT_EQ(a->errors.Take(), NO_ERROR);
    // 12 + 8 ends at 20, past the 16 bytes.
    a->state.UpdateObjectBuffer(name, 12, 8, patch, PRESERVE_ATI);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE) << "past the end";
    a->state.UpdateObjectBuffer(name, 0, 4, nullptr, PRESERVE_ATI);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE) << "no data";
    a->state.UpdateObjectBuffer(9, 0, 4, patch, PRESERVE_ATI);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE) << "no such buffer";
    a->state.ArrayObject(0x8074, 2, 0x1406, 8, name, 8);  // GL_VERTEX_ARRAY from offset 8
    // The array record holds the internal id of the object, not its address. That is why it can
    // still be read after FreeObjectBuffer below, when its id finds no storage.
    const ClientArrayFormat* f = a->state.ArrayRecord(0x8074);
    ASSERT_NE(f, nullptr);
    MUINT32 size = 0;
    const float* stored = reinterpret_cast<const float*>(table->StorageOf(f->objectId, &size));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(stored[2], 7.0f);
    EXPECT_EQ(stored[1], 2.0f);
    a->state.FreeObjectBuffer(name);
    EXPECT_EQ(a->errors.Take(), NO_ERROR);
    EXPECT_EQ(table->StorageOf(f->objectId), nullptr) << "the array's id resolves to nothing";
    a->state.FreeObjectBuffer(name);
    EXPECT_EQ(a->errors.Take(), INVALID_VALUE);
}

TEST_F(BufferObjects, PlacementFollowsUsageAndTarget) {
    struct Row {
        GLenum target, usage;
        MUINT32 placement;
        MUINT8 dynamic;
    };
    // An element target gives placement 4 whatever the usage. For the other targets the usage
    // decides: the dynamic ones give 2, the rest, stream among them, give 3. Target 0 is placed
    // like an array buffer. The dynamic flag follows the usage alone, so it is also set for a
    // dynamic element buffer.
    const Row rows[] = {
        {ARRAY, STATIC_DRAW, 3, 0},   {ARRAY, STREAM_DRAW, 3, 0}, {ARRAY, 0x88E6, 3, 0}, {ARRAY, STATIC_ATI, 3, 0},
        {ARRAY, DYNAMIC_DRAW, 2, 1},  {ARRAY, DYNAMIC_ATI, 2, 1}, {ARRAY, 0x88E3, 2, 1}, {ELEMENT, DYNAMIC_DRAW, 4, 1},
        {ELEMENT, STATIC_DRAW, 4, 0}, {0, STATIC_DRAW, 3, 0},
    };
    for (const Row& r : rows) {
        // A new object for each row, so that the dynamic flag of one row cannot carry over to the
        // next.
        GLObjectBuffer o;
        o.InitObjectBuffer();
        o.m_eTarget = r.target;
        // PlacementOf also sets m_ucDynamic, so it has to run before the flag is checked.
        EXPECT_EQ(o.PlacementOf(r.usage), r.placement) << std::hex << r.target << " " << r.usage;
        EXPECT_EQ(o.m_ucDynamic, r.dynamic) << std::hex << r.usage;
    }
}

// ---- Device copies on the simulated board ------------------------------------------

class BufferDeviceCopies : public gl_link_test::LinkRoad {
protected:
    void Start() {
        StartLink();
        // A fatal failure in StartLink returns from StartLink alone, so it has to be checked for
        // here. The tests check ctx after Start for the same reason.
        if (HasFatalFailure()) return;
        WGLICDLink::Instance().SetCoreLink(link);
        ASSERT_TRUE(WGLICDLink::Instance().Init());
        table = MNew<BufferObjectTable>();
        ctx = MNew<Context>(table);
    }
    // The context and the table go first, because deleting their buffers gives device copies back
    // to the link, which must still be up. The process-wide link then lets go of the core link
    // before EndLink ends it.
    void Finish() override {
        MDelete(ctx);
        MDelete(table);
        if (link != nullptr) {
            WGLICDLink::Instance().Teardown();
            WGLICDLink::Instance().SetCoreLink(nullptr);
        }
        EndLink();
    }
    // The device copy of an id, read back through the render core's lock of its resource.
    std::vector<MUINT8> DeviceCopy(MUINT32 id) {
        // An unknown id or a refused lock gives an empty vector, which no comparison with real
        // data can match. The copy is as long as the resource, which can be more than the buffer's
        // current size.
        RsDrawObject* b = link->FindBufferByHandle(id);
        if (b == nullptr) return {};
        RsDrawLock l{kLockReadOnly, 0, b->GetSize(), nullptr, 0};
        if (b->Lock(&l) != 1) return {};
        const MUINT8* p = static_cast<const MUINT8*>(l.pvData);
        std::vector<MUINT8> copy(p, p + b->GetSize());
        b->Unlock();
        return copy;
    }
    // The comparison serves as the index: 1 for ELEMENT and 0 for any other target.
    GLObjectBuffer* Bound(GLenum eTarget) { return ctx->state.m_apoBinding[eTarget == ELEMENT]; }

    BufferObjectTable* table = nullptr;
    Context* ctx = nullptr;
};

TEST_P(BufferDeviceCopies, DataReachesBoardMemory) {
    Start();
    ASSERT_NE(ctx, nullptr);
    std::vector<MUINT8> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<MUINT8>(255 - i);
    ctx->state.BindBuffer(ARRAY, 1);
    ctx->state.BufferData(ARRAY, 256, data.data(), STATIC_DRAW);
    GLObjectBuffer* o = Bound(ARRAY);
    ASSERT_NE(o->m_uiDeviceId, 0u);
    EXPECT_EQ(o->m_ucDeviceLost, 0);
    EXPECT_EQ(DeviceCopy(o->m_uiDeviceId), data);

    const MUINT8 patch[6] = {1, 2, 3, 4, 5, 6};
    ctx->state.BufferSubData(ARRAY, 100, 6, patch);
    // data is kept as the model of what the board should hold, so each change made through GL is
    // repeated on it before the compare.
    std::memcpy(data.data() + 100, patch, 6);
    EXPECT_EQ(DeviceCopy(o->m_uiDeviceId), data);

    MUINT8* p = static_cast<MUINT8*>(ctx->state.MapBuffer(ARRAY, WRITE_ONLY));
    ASSERT_NE(p, nullptr);
    p[255] = 0xEE;
    // Byte 255 was 255 - 255 = 0 on the board, and the write through the mapping has so far
    // changed the system copy alone.
    EXPECT_NE(DeviceCopy(o->m_uiDeviceId)[255], 0xEE) << "mapped writes reach the board at unmap";
    EXPECT_EQ(ctx->state.UnmapBuffer(ARRAY), 1);
    data[255] = 0xEE;
    EXPECT_EQ(DeviceCopy(o->m_uiDeviceId), data);

    // Rewriting a smaller store in place.
    const std::vector<MUINT8> smaller(64, 0x42);
    ctx->state.BufferData(ARRAY, 64, smaller.data(), STATIC_DRAW);
    const std::vector<MUINT8> rewritten = DeviceCopy(o->m_uiDeviceId);
    // The smaller store is written into the existing device copy, which may stay larger than 64
    // bytes, so just the first 64 are compared.
    ASSERT_GE(rewritten.size(), 64u);
    EXPECT_EQ(std::vector<MUINT8>(rewritten.begin(), rewritten.begin() + 64), smaller);

    // Deleting the buffer gives the device copy back.
    const MUINT32 id = o->m_uiDeviceId;
    const GLuint one = 1;
    ctx->state.DeleteBuffers(1, &one);
    EXPECT_EQ(link->FindBufferByHandle(id), nullptr);
    EXPECT_EQ(ctx->errors.Take(), NO_ERROR);
}

TEST_P(BufferDeviceCopies, ObjectBuffersKeepTheirDeviceCopyCurrent) {
    Start();
    ASSERT_NE(ctx, nullptr);
    std::vector<MUINT8> data(48, 0x11);
    const GLuint name = ctx->state.NewObjectBuffer(48, data.data(), STATIC_ATI);
    ASSERT_NE(name, 0u);
    // Takes a reference of the test's own, to be able to read the device id. It has to be released
    // before FreeObjectBuffer, or the object and its device copy would stay alive and the last
    // lookup would still find it.
    GLObjectBuffer* o = table->RetainObjectBuffer(name);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DeviceCopy(o->m_uiDeviceId), data);
    const MUINT8 patch[8] = {9, 9, 9, 9, 8, 8, 8, 8};
    // Replaces the last eight of the 48 bytes, an update that ends exactly at the end of the
    // store.
    ctx->state.UpdateObjectBuffer(name, 40, 8, patch, PRESERVE_ATI);
    std::memcpy(data.data() + 40, patch, 8);
    EXPECT_EQ(DeviceCopy(o->m_uiDeviceId), data);
    const MUINT32 id = o->m_uiDeviceId;
    o->Release();
    ctx->state.FreeObjectBuffer(name);
    EXPECT_EQ(link->FindBufferByHandle(id), nullptr);
    EXPECT_EQ(ctx->errors.Take(), NO_ERROR);
}

// Runs each TEST_P above twice, once for each requester mode of the link.
INSTANTIATE_TEST_SUITE_P(BothRequesters, BufferDeviceCopies,
                         ::testing::Values(rsroad::Mode::Direct, rsroad::Mode::Kernel), rsroad::ModeName);

}  // namespace
