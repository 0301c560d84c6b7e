// GLDrawFront: the front table of the software vertex path (and, until the
// generic path has its own, of the generic path): the framebuffer check of
// every front, then its own prepare: hand over to another path when the
// render-mode bits now call for one, else flush the path, emit the changed
// state and make the path the live table.
#pragma once

#include "Common/ICD/GL/API/GLCheckingFront.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

class GLDrawFront final : public GLCheckingFront<GLDrawFront> {
public:
    using GLCheckingFront::GLCheckingFront;
    ~GLDrawFront() override;

    void EmitRenderTargets() override { emitter->EmitRenderTargets(); }
    void Prepare();
};
