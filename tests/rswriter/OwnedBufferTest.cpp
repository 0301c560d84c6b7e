// The writer over device-owned command buffers, with the device's buffers
// played by a double and the services keeping the header buffer.
#include <vector>

#include "tests/rswriter/WriterFixture.h"

namespace {

// One register packet (register 0x20 given `value`) in room the writer
// makes for it; false when it has none.
bool WriteRegister20(CommandStreamWriter& w, MUINT32 value) {
    if (!w.Room(3)) return false;
    RsPacket p(w);
    p.Index(RegIndex(0x20)).Data(value);
    p.End();
    return true;
}

using rstest::WriterTest;

class Buffer : public IRsCommandBuffer {
public:
    Buffer(MUINT32 bytes, MUINT32 w0, MUINT32 w1) : memory(bytes / 4, 0xDEADBEEF), word0(w0), word1(w1) {
        record.m_hAllocation = reinterpret_cast<MHANDLE>(static_cast<uintptr_t>(w0));
        record.m_uiBaseAddress = 0x800000;
    }
    MUINT32 Lock(MUINT32 flags, void** cpu) override {
        ++locks;
        if (busy && (flags & (1u << 6))) return 2;
        locked = true;
        *cpu = memory.data();
        return 1;
    }
    MBOOL Unlock() override {
        locked = false;
        return MTRUE;
    }
    MBOOL GetAddress(SurfaceAddress* out) override {
        *out = SurfaceAddress::OfResource(&record, 0);
        return MTRUE;
    }
    DmaTagRecord* GetRecord() override { return &record; }
    MBOOL Release() override {
        released = true;
        return MTRUE;
    }
    std::vector<MUINT32> memory;
    MUINT32 word0, word1;
    DmaTagRecord record;
    bool busy = false, locked = false, released = false;
    int locks = 0;
};

class Maker : public IRsCommandBufferMaker {
public:
    explicit Maker(IServices* s) : services(s) {}
    IServices* GetServices() override { return services; }
    IRsCommandBuffer* CreateCommandBuffer(MUINT32 bytes, MUINT32 w0, MUINT32 w1) override {
        if (failAt >= 0 && static_cast<int>(made.size()) == failAt) return nullptr;
        made.push_back(new Buffer(bytes, w0, w1));
        return made.back();
    }
    void DestroyCommandBuffer(IRsCommandBuffer* b) override {
        ++destroyed;
        delete static_cast<Buffer*>(b);
    }
    IServices* services;
    std::vector<Buffer*> made;
    int failAt = -1;
    int destroyed = 0;
};

using OwnedBuffers = WriterTest;

TEST_F(OwnedBuffers, BuffersAreRegisteredLockedAndAddressed) {
    Maker maker(&services);
    auto* w = MNew<CommandStreamWriter>();
    ASSERT_TRUE(w->Init(options, &maker, 2, nullptr, nullptr, 1, nullptr, &ring));
    // One registration per buffer: the buffer's bytes plus 4096.
    std::vector<std::uint32_t> registrations;
    for (size_t i = 0; i < services.escapes.size(); ++i)
        if (services.escapes[i] == 4108) {
            registrations.push_back(i);
            EXPECT_EQ(services.escapeData[i], (std::vector<std::uint32_t>{0x10000 + 4096, 0, 0}));
        }
    EXPECT_EQ(registrations.size(), 2u);
    ASSERT_EQ(maker.made.size(), 2u);
    EXPECT_EQ(maker.made[0]->memory.size(), 0x10000u / 4);
    EXPECT_EQ(w->CurrentBuffer(), 0);
    EXPECT_TRUE(maker.made[0]->locked);
    // Commands start two dwords in, with the buffer's own address (patch type 62).
    Buffer& b0 = *maker.made[0];
    EXPECT_EQ(w->m_puiStart, b0.memory.data());
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.DecodeWords(b0.memory.data() + 2, w->m_puiWrite - w->m_puiStart - 2, 8)) << d.Error();
    ASSERT_EQ(d.Writes(0x44).size(), 1u);
    EXPECT_EQ(d.Writes(0x44)[0].value, 0x800000u);
    EXPECT_EQ(w->Patches()[w->PatchesUsed() - 1].uiPatchType, 62u);
    EXPECT_EQ(w->Allocations()[b0.record.GetListIndex(1)].hAllocation, b0.record.m_hAllocation);

    // A submission: the descriptor says where the commands lie; the next
    // free buffer is taken without waiting.
    b0.busy = true;
    ASSERT_TRUE(WriteRegister20(*w, 5));
    ASSERT_TRUE(w->FlushNow(1));
    ASSERT_EQ(services.submitted.size(), 1u);
    EXPECT_EQ(services.submitted[0].flags & 1, 1u);
    EXPECT_GE(w->Descriptor().m_uiCommandLength, 20u);
    EXPECT_EQ(w->Descriptor().m_auiBufferAddress[0],
              static_cast<MUINT32>(reinterpret_cast<uintptr_t>(b0.memory.data())));
    EXPECT_FALSE(b0.locked);
    EXPECT_EQ(w->CurrentBuffer(), 1);
    // The runs describe the commands in the owned buffer.
    tb::render::StreamDecoder runs;
    for (const ServicesSegment& s : services.submitted[0].runs)
        ASSERT_TRUE(runs.DecodeWords(b0.memory.data() + s.Start() / 4, (s.End() - s.Start()) / 4, s.Start()))
            << runs.Error();
    EXPECT_EQ(runs.Writes(0x20).size(), 1u);
    EXPECT_EQ(runs.OfKind(tb::render::Event::TagWrite).size(), 1u);
    // A flush with nothing written since keeps the buffer it has.
    ASSERT_TRUE(w->FlushNow(1));
    EXPECT_EQ(services.submitted.size(), 1u);
    EXPECT_EQ(w->CurrentBuffer(), 1);
    // With every buffer busy, the one after the current is waited for.
    maker.made[1]->busy = true;
    ASSERT_TRUE(WriteRegister20(*w, 6));
    ASSERT_TRUE(w->FlushNow(1));
    EXPECT_EQ(services.submitted.size(), 2u);
    EXPECT_EQ(w->CurrentBuffer(), 0);
    // Release: each buffer given back by its CPU address.
    services.escapes.clear();
    services.escapeData.clear();
    delete w;
    size_t returned = 0;
    for (size_t i = 0; i < services.escapes.size(); ++i)
        if (services.escapes[i] == 4109) {
            ++returned;
            EXPECT_EQ(services.escapeData[i].size(), 2u);
        }
    EXPECT_EQ(returned, 2u);
    EXPECT_EQ(maker.destroyed, 2);
}

TEST_F(OwnedBuffers, AFailedBufferGivesItsRegistrationBack) {
    Maker maker(&services);
    maker.failAt = 1;
    auto* w = MNew<CommandStreamWriter>();
    EXPECT_FALSE(w->Init(options, &maker, 2, nullptr, nullptr, 1, nullptr, &ring));
    // The second registration is given back with the two words it returned.
    ASSERT_GE(services.escapes.size(), 2u);
    bool givenBack = false;
    for (size_t i = 0; i < services.escapes.size(); ++i)
        if (services.escapes[i] == 4109 && services.escapeData[i].size() == 2 &&
            services.escapeData[i][1] == 0x00C00000u)
            givenBack = true;
    EXPECT_TRUE(givenBack);
    EXPECT_EQ(maker.destroyed, 1);
    delete w;
    w = MNew<CommandStreamWriter>();
    EXPECT_FALSE(w->Init(options, &maker, 0, nullptr, nullptr, 1, nullptr, &ring));  // no buffers asked
    delete w;
}

// The services refuse larger buffers: the writer keeps its buffers, takes
// one for the commands after the refused request and submits them.
TEST_F(OwnedBuffers, ARefusedGrowthKeepsTheBuffers) {
    Maker maker(&services);
    auto* w = MNew<CommandStreamWriter>();
    ASSERT_TRUE(w->Init(options, &maker, 2, nullptr, nullptr, 1, nullptr, &ring));
    services.failSizesEscape = true;
    maker.made[0]->busy = true;  // the submitted buffer is the board's a while
    ASSERT_TRUE(WriteRegister20(*w, 5));
    EXPECT_FALSE(w->FlushForRoomOrDrop(1, 0x10000, 0, 0));
    EXPECT_EQ(services.escapes.back(), 4111u);
    EXPECT_EQ(services.submitted.size(), 1u);
    EXPECT_TRUE(w->GrowthRefused());
    ASSERT_TRUE(w->HasBuffer());
    EXPECT_EQ(maker.made.size(), 2u);  // none made anew
    EXPECT_EQ(maker.destroyed, 0);
    EXPECT_EQ(w->CurrentBuffer(), 1);

    ASSERT_TRUE(WriteRegister20(*w, 6));
    ASSERT_TRUE(w->FlushNow(1));
    EXPECT_EQ(services.submitted.size(), 2u);
    delete w;
}

}  // namespace
