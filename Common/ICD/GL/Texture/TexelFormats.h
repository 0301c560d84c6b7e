// The choice of the driver surface format in which a texture level keeps
// its texels: the requested GL internal format is normalised to the sized
// format the driver keeps, that is mapped to a destination format code, and
// the share group's descriptor of the code is returned.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Texture/TexelFormatDesc.h"
#include "core/runtime/MTypes.h"

class GLContext;

// The capabilities the choice depends on, read at each call.
struct TexelFormatCaps {
    bool sixteenBit = false;       // the context's pixel format has 16 colour bits
    bool tenBit = false;           // every monitor keeps 10-bit formats
    bool dxt = false;              // DXT formats accepted
    bool floatTextures = false;    // the float formats accepted
    bool packedLuminance = false;  // luminance volumes pack four slices a texel

    // What the context's pixel format and the primary adapter's record
    // report; a record not marked valid reports nothing.
    static TexelFormatCaps Read(const GLContext* poContext);
};

// The descriptors of a share group, built once in a fixed order; image
// records point into it. The DXT block formats are present only when the
// adapter accepts them at construction.
class TexelFormatList {
public:
    static constexpr MUINT32 kCapacity = 37;

    explicit TexelFormatList(bool bDxt);
    MUINT32 Count() const { return m_uiCount; }
    const TexelFormatDesc& At(MUINT32 uiIndex) const { return m_aoEntries[uiIndex]; }
    // The first entry of a code, or null.
    const TexelFormatDesc* Find(MUINT32 uiDestFormat) const;

private:
    TexelFormatDesc m_aoEntries[kCapacity];
    MUINT32 m_uiCount = 0;
};

// The code of a sized format the choice produces, in the byte order of the
// client format (BGR and BGRA data keep their order); 0 for any other.
MUINT32 MapInternalFormatToDestFormat(GLenum eInternalFormat, GLenum eClientFormat, const TexelFormatCaps& oCaps);

// The descriptor for a requested internal format on a target (or proxy
// target). On success *peInternalFormat receives the sized format kept; on
// failure null, *peInternalFormat unchanged and *peError GL_INVALID_VALUE,
// or GL_INVALID_OPERATION for a depth format on a target that cannot hold
// one.
const TexelFormatDesc* ChooseTexelFormat(const TexelFormatList& oList, const TexelFormatCaps& oCaps,
                                         GLenum* peInternalFormat, GLenum eTarget, GLenum* peError,
                                         GLenum eClientFormat);
