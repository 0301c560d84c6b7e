// The pipeline builders of the plain client type Ubyte.
#define R7V_PLAIN_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PlainBuilders.h"

R7V_PLAIN_BUILDERS(PlainType::Ubyte)

// The bitmap form reads its bits itself: no client stages.
PixelPipeline* pixelbuild::BitmapColorIndexUpload(const PixelRequest* r) {
    const MINT32 iGroup = ColorGroupOf(r->destFormat);
    if (iGroup < 0 || !IsIndexGroup(static_cast<MUINT32>(iGroup))) return nullptr;
    return MakeIndexUpload(r, iGroup);
}
