/*
 * Supplies the resource base's defaults, a tag setter that does nothing and a getter that returns
 * 0, and the address filling shared by the fixed-space resources.
 */
#include "WDDM/Resources/RsObject.h"

RsObject::~RsObject() = default;
void RsObject::SetDmaTag(MUINT32, MUINT32, MUINT32, MUINT32) {}
MUINT64 RsObject::GetDmaTag(MUINT32) { return 0; }

IRsObject::~IRsObject() = default;

MBOOL RsSpaceResource::FillAddress(MUINT32 uiSpace, RsSpaceInfo oInfo, SurfaceAddress* poAddress, RsSpaceInfo* poInfo) {
    if (poAddress != nullptr) *poAddress = SurfaceAddress::Make(kSurfAddrSpace, 0, uiSpace);
    if (poInfo != nullptr) *poInfo = oInfo;
    return MTRUE;
}
