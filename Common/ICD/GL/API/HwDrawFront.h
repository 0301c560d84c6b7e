// HwDrawFront: the front table of the hardware vertex path. Its prepare
// re-derives the render-mode bits (switching to another path and its front
// when they call for it), flushes the path, emits all changed state through
// the context's hardware state emitter, revalidates the attribute sink after
// a path switch and makes the hardware path the live draw table.
#pragma once

#include "Common/ICD/GL/API/GLCheckingFront.h"

class HwDrawFront final : public GLCheckingFront<HwDrawFront> {
public:
    using GLCheckingFront::GLCheckingFront;
    ~HwDrawFront() override;

    void EmitRenderTargets() override;
    void Prepare();
};
