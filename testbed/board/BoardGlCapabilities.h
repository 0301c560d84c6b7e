// The simulated board's capability row as the GL side reads it: a primary
// adapter of feature level 6 with every texture and buffer capability.
#pragma once

#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace tb {

inline AdapterCaps BoardGlCapabilities() {
    AdapterCaps oCaps;
    oCaps.valid = 1;
    oCaps.featureLevel = 6;
    oCaps.vendorStyle = 1;
    oCaps.floatTextures = 1;
    oCaps.textureFormatBits = kTextureFormatDxt | kTextureFormatAnisotropic;
    oCaps.vertexBufferObjects = 1;
    return oCaps;
}

}  // namespace tb
