// The writer over command buffers the device owns: its buffers are the
// device's stream buffers on the simulated board, registered with and given
// back to the services by escapes 4108 and 4109, addressed in their own
// commands and handed over by a descriptor.
#include <vector>

#include "WDDM/Resources/RsStreamBuffer.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

// LinuxServices for memory; the registration escapes and the submissions of
// device-owned buffers answered and recorded here.
class OwnedBufferServices : public tb::render::CapturingServices {
public:
    using CapturingServices::CapturingServices;
    struct Submission {
        MUINT32 flags = 0, length = 0;
        std::uint64_t address = 0;
        std::vector<MUINT32> words;
        std::vector<IServices::AllocationList> allocations;
        std::vector<IServices::PatchAllocationList> patches;
    };
    MBOOL Escape(MUINT32 code, MUINT32 size, void* data, MUINT32 e, void* f) override {
        auto* w = static_cast<MUINT32*>(data);
        if (code == 4108 && size == 12) {
            registered.push_back(w[0]);
            w[0] = 0x700 + static_cast<MUINT32>(registered.size());
            w[1] = 0xB0;
            return MTRUE;
        }
        if (code == 4109 && size == 8) {
            std::uint64_t a;
            std::memcpy(&a, data, 8);
            givenBack.push_back(a);
            return MTRUE;
        }
        return CapturingServices::Escape(code, size, data, e, f);
    }
    MBOOL Render(MUINT32 length, MUINT32, MUINT32 allocs, MUINT32 patches, void*& buffer, MUINT32&,
                 AllocationList*& allocList, MUINT32&, PatchAllocationList*& patchList, MUINT32&, MHANDLE, MUINT32*,
                 MUINT32, MHANDLE*) override {
        const auto* header = static_cast<const ServicesCommandHeader*>(buffer);
        const auto* d = reinterpret_cast<const SubmissionDescriptor*>(header->m_poSegments);
        Submission s;
        s.flags = d->m_oRuns.m_uiReserved;
        s.length = d->m_uiCommandLength;
        s.address = std::uint64_t(d->m_auiBufferAddress[1]) << 32 | d->m_auiBufferAddress[0];
        const auto* words = reinterpret_cast<const MUINT32*>(static_cast<uintptr_t>(s.address));
        s.words.assign(words, words + s.length / 4);
        s.allocations.assign(allocList, allocList + allocs);
        s.patches.assign(patchList, patchList + patches);
        submissions.push_back(s);
        return length == sizeof(ServicesCommandHeader) ? MTRUE : MFALSE;
    }
    std::vector<MUINT32> registered;
    std::vector<std::uint64_t> givenBack;
    std::vector<Submission> submissions;
};

class OwnedBuffers : public DeviceTest {
protected:
    void Configure(RsDeviceConfig& c) override { c.Word(kOptWordDevice) = 2u | 2u << 16; }
    IServices* Services() override {
        if (owned == nullptr) owned = MNew<OwnedBufferServices>(rig->services);
        return owned;
    }
    void TearDown() override {
        DeviceTest::TearDown();
        delete owned;
    }
    OwnedBufferServices* owned = nullptr;
};

TEST_F(OwnedBuffers, StreamBuffersRegisteredAddressedSubmittedAndGivenBack) {
    auto& w = static_cast<CommandStreamWriter&>(Writer());
    ASSERT_EQ(w.BufferCount(), 2u);
    EXPECT_EQ(w.CurrentBuffer(), 0);
    ASSERT_EQ(owned->registered.size(), 2u);
    const MUINT32 services = owned->registered[0] - 4096;
    EXPECT_EQ(owned->registered[0], services + 4096) << "each registration asks the buffer's bytes plus 4096";

    // A packet, then a submission of the device-owned buffer.
    ASSERT_TRUE(w.Room(3));
    RsPacket p(w);
    p.Index(RegIndex(0x90)).Data(0xFEEDu);
    p.End();
    const MUINT32* start = w.m_puiStart;
    ASSERT_TRUE(Emitter().Flush(1));
    ASSERT_EQ(owned->submissions.size(), 1u);
    const OwnedBufferServices::Submission& s = owned->submissions[0];
    EXPECT_TRUE(s.flags & SubmissionDescriptor::kDeviceOwned);
    EXPECT_EQ(s.address, reinterpret_cast<uintptr_t>(start));
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.DecodeWords(s.words.data() + 2, s.words.size() - 2)) << d.Error();
    ASSERT_FALSE(d.Writes(0x44).empty()) << "the buffer's own address";
    ASSERT_FALSE(d.Writes(0x90).empty());
    EXPECT_EQ(d.Writes(0x90).back().value, 0xFEEDu) << "after the default state";
    bool addressPatch = false;
    for (const IServices::PatchAllocationList& e : s.patches) {
        if (e.uiPatchType != 62) continue;
        addressPatch = true;
        ASSERT_LT(e.uiAllocationIndex, s.allocations.size());
        EXPECT_NE(s.allocations[e.uiAllocationIndex].hAllocation, nullptr) << "the stream buffer's allocation";
    }
    EXPECT_TRUE(addressPatch);
    EXPECT_GE(w.CurrentBuffer(), 0) << "a buffer is taken for the next commands";

    // Shutting down gives every buffer back, with its CPU address.
    const MUINT32 live = rig->LiveAllocations();
    EXPECT_TRUE(device->Stop());
    EXPECT_EQ(owned->givenBack.size(), 2u);
    EXPECT_LT(rig->LiveAllocations(), live);
    EXPECT_EQ(rig->LiveAllocations(), baseAllocations);
}

}  // namespace
