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

void LinkMakeCurrent(GlDeviceRecord* poRecord) {
    if (GLCoreLink* poLink = poRecord->Link()) poLink->SetCurrentContext(poRecord->Context());
}

void LinkUseHwContext(GlDeviceRecord* poRecord, bool bAux) {
    if (poRecord->Link() == nullptr) return;
    if (bAux)
        poRecord->UseAuxHwContext();
    else
        poRecord->UseMainHwContext();
}

void LinkPrepareAux(GlDeviceRecord* poRecord, MUINT32 uiBack, MUINT32 uiDepth) {
    GLCoreLink* poLink = poRecord->Link();
    if (poLink == nullptr) return;
    poLink->SetCurrentContext(poRecord->Context());
    poLink->SetRenderTarget(0, uiBack, 0, 0);
    poLink->SetDepthBuffer(uiDepth, 0);
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    poRecord->SetTransform(2, kIdentity);
    poRecord->SetRenderState(166, 0x45000000u);  // 2048.0f
}

void LinkDrawPixelQuad(GlDeviceRecord* poRecord, const MINT32* piBox, const float* pfDepth, const float* pfColour,
                       const float* pfTexture) {
    // Position (four words), colour (four) and one coordinate pair: ten words a vertex.
    static constexpr MUINT32 kLayout[3] = {2 | (5u << 4) | (2u << 16), 0x7000, 0x7770};
    GlDeviceRecord::ScreenQuad q{};
    for (MUINT32 i = 0; i < 5; ++i) q.aiRect[i] = piBox[i];
    q.afDepth[0] = pfDepth[0];
    q.afDepth[1] = pfDepth[1];
    for (MUINT32 i = 0; i < 4; ++i) {
        q.afColour[i] = pfColour[i];
        q.afTexture[i] = pfTexture[i];
    }
    for (MUINT32 i = 0; i < 3; ++i) q.auiLayout[i] = kLayout[i];
    poRecord->DrawScreenQuad(q);
}

void LinkRefuseDraws(GlDeviceRecord* poRecord, bool bRefused) {
    if (poRecord != nullptr) poRecord->RefuseDraws(bRefused);
}

void LinkSetPassShaders(GlDeviceRecord* poRecord, MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders) {
    if (poRecord != nullptr) poRecord->SetPassShaders(uiBase, uiCount, puiShaders);
}

MUINT32 LinkSetFramebufferTargets(GlDeviceRecord* poRecord, MUINT32 uiCount, const MUINT32* puiRecords) {
    static_assert(sizeof(DrawPass) == 6 * sizeof(MUINT32), "a pass record is six words");
    if (poRecord == nullptr || poRecord->Link() == nullptr) return 0;
    return poRecord->SetFramebufferTargets(puiRecords != nullptr ? uiCount : 0,
                                           reinterpret_cast<const DrawPass*>(puiRecords));
}
