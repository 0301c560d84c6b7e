#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"

bool LinkHasRenderCore(const GLCoreLink* poLink) { return poLink != nullptr && poLink->Holder() != nullptr; }

GlDeviceRecord* NewLinkDeviceRecord(GLCoreLink* poLink) {
    if (!LinkHasRenderCore(poLink)) return nullptr;
    GlDeviceRecord* poRecord = MNew<GlDeviceRecord>();
    if (poRecord == nullptr) return nullptr;
    poRecord->Init(poLink);
    poRecord->UseMainHwContext();
    return poRecord;
}

void DeleteLinkDeviceRecord(GlDeviceRecord* poRecord, const GLCoreLink* poCurrentLink) {
    if (poRecord == nullptr) return;
    // Forget a link that is no longer there: the record's teardown would reach it.
    if (LinkOfRecord(poRecord) != poCurrentLink) poRecord->Init(nullptr);
    MDelete(poRecord);
}

RsContext* LinkMainContext(GlDeviceRecord* poRecord) { return &poRecord->MainContext(); }
RsContext* LinkAuxContext(GlDeviceRecord* poRecord) { return &poRecord->AuxContext(); }
GLCoreLink* LinkOfRecord(const GlDeviceRecord* poRecord) { return poRecord->Link(); }
