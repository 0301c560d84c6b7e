// A pixel test beside Mesa: an OSMesa RGBA context over one 64-pixel row
// (with the depth and stencil bits asked for), byte-aligned pixel store and
// an orthographic projection of the row, so that pixel rectangles and
// textures of one row can be sent through both sides.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "PixelTestSupport.h"
#include "tests/OSMesaContext.h"

namespace pixeltest {

template <GLint kDepthBits, GLint kStencilBits>
class MesaRowTest : public PixelTest {
public:
    static constexpr int kW = 64;

    void SetUp() override {
        PixelTest::SetUp();
        ready = context.Create(OSMESA_RGBA, kDepthBits, kStencilBits) &&
                context.MakeCurrent(frame.data(), GL_UNSIGNED_BYTE, kW, 1);
        if (ready) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glViewport(0, 0, kW, 1);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, kW, 0, 1, -1, 1);
        }
    }
    void TearDown() override {
        if (context.Get() != nullptr) {
            glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
            glPixelStorei(GL_PACK_SWAP_BYTES, 0);
        }
        context.Reset();
        PixelTest::TearDown();
    }

    mesapeer::MesaContext context;
    bool ready = false;
    std::vector<uint8_t> frame = std::vector<uint8_t>(kW * 4);
};

}  // namespace pixeltest
