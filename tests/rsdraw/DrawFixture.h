// Draws on the testbed's doubles: the draw side with a stream buffer of
// vertices bound, and the packets the draw leaves in the command stream.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "WDDM/Context/RsContextHolder.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"
#include "tests/rscontext/ContextFixture.h"

namespace rdtest {

// One packet of the stream: its header (or first index dword) and data.
struct Words {
    std::uint32_t header;
    std::vector<std::uint32_t> data;
};

class DrawTest : public rctest::ContextTest {
protected:
    // The draw side with one stream of `vertices` vertices of 16 bytes,
    // which the vertex declaration's position reads (a second stream with
    // `streams` 2).
    void MakeDraw(MUINT32 level = 6, MUINT32 extended = 0, MUINT32 vertices = 64, MUINT32 extraState = 0,
                  MUINT32 streams = 1) {
        Make(level, extended, extraState);
        // A generic element (usage 14, index 0) in stream 0, a texture
        // coordinate in stream 1.
        const VertexElement9 elements[] = {{0, 0, 3, 0, 14, 0}, {1, 0, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
        const VertexElement9 end{0xFF, 0, 17, 0, 0, 0};
        VertexElement9 used[3] = {elements[0], streams > 1 ? elements[1] : end, end};
        ASSERT_TRUE(h->holder->Store()->CreateVertexDeclaration(kDeclaration, used, streams + 1));
        ASSERT_TRUE(C().SetVertexShader(kDeclaration));
        stream = tb::render::NewResource(tb::render::ResourceKind::Stream, vertices * 16);
        ASSERT_NE(stream, nullptr);
        C().SetStreamBuffer(0, stream);
        C().SetStreamStride(0, 16, 0);
        target = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 64, 64, 1, 12);
        C().SetRenderTarget(0, target);
        C().SetDrawInstance(1, 0);
    }
    void TearDown() override {
        if (h != nullptr) h->Destroy();
        RsDrawResource::Drop(stream);
        RsDrawResource::Drop(target);
        RsDrawResource::Drop(indices);
        stream = target = indices = nullptr;
    }
    RsDrawEngine& E() { return h->Engine(); }
    // Everything the writer holds from `from` on, split into counted packets.
    std::vector<Words> Packets(const MUINT32* from) {
        std::vector<Words> out;
        const std::vector<std::uint32_t> w = h->WrittenSince(from);
        for (size_t i = 0; i < w.size();) {
            const std::uint32_t n = w[i] + 1;  // dwords after the count
            if (i + 1 + n > w.size() || n == 0) break;
            out.push_back(Words{w[i + 1], std::vector<std::uint32_t>(w.begin() + i + 2, w.begin() + i + 1 + n)});
            i += 1 + n;
        }
        return out;
    }
    // The draw packets (headers with a top byte 0x2x or 0x6x) among them.
    static std::vector<Words> DrawPackets(const std::vector<Words>& all) {
        std::vector<Words> out;
        for (const Words& p : all) {
            const std::uint32_t op = (p.header >> 24) & ~0x40u;
            if (op == 0x22 || op == 0x23 || op == 0x26 || op == 0x27) out.push_back(p);
        }
        return out;
    }
    const MUINT32* Mark() { return h->writer->m_puiWrite; }

    static constexpr MUINT32 kDeclaration = 3;  // declaration handles are odd
    tb::render::TestResource* stream = nullptr;
    tb::render::TestResource* target = nullptr;
    tb::render::TestResource* indices = nullptr;
};

}  // namespace rdtest
