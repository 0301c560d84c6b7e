// A render context of the render core on the testbed's doubles, for the GL
// back end's tests to read back what the device's setters stored. Kept
// behind this small interface: the render core's records and the GL state
// groups share names and never meet in one file.
#pragma once

#include <memory>

#include "core/runtime/MTypes.h"

class RsContext;

namespace hwtest {

class BoardContext {
public:
    BoardContext();
    ~BoardContext();
    bool Make();
    RsContext* Context();

    MUINT32 RenderState(MUINT32 n) const;
    MUINT32 ExtendedState(MUINT32 n) const;
    // What SetSamplerState stored for a stage, by type number.
    MUINT32 StageState(MUINT32 uiStage, MUINT32 uiType) const;
    // The type of the light stored at an index (0 when none), and its cutoff word.
    MUINT32 LightType(MUINT32 uiIndex) const;
    bool LightActive(MUINT32 uiIndex) const;
    // The program handles the context binds for its vertex and pixel stages.
    MUINT32 VertexProgram() const;
    MUINT32 PixelShader() const;
    // The shader store of the context answers every object-code compile as a failure.
    void FailShaderCompiles(bool bFail);

private:
    struct Parts;
    std::unique_ptr<Parts> m_poParts;
};

}  // namespace hwtest
