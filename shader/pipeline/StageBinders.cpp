/*
 * Connects a pipeline to the draw-side records of its context. Attach resets the records it is
 * given, and the vertex Bind turns the draw set-up record into fetch streams and an index source,
 * passing buffers and client memory on by pointer without copying their data. The pixel Bind only
 * keeps the pipeline.
 */
#include "shader/pipeline/StageBinders.h"

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"

MBOOL VertexStageBinder::Attach(RsPipeline* p, DrawSetupRecord* d, VertexFetchRecord* f) {
    if (p == nullptr || p->Holder() == nullptr) return MFALSE;
    m_poPipeline = p;
    m_poHolder = p->Holder();
    if (d != nullptr) {
        d->Init(m_poHolder);
        d->uiChange = 0xFFFFFFFFu;
    }
    if (f != nullptr) {
        f->Init();
        f->oPart.uiReg19 = 0;
        f->oPart.uiReg18 = 0x7FFFFFFFu;
        f->oPart.uiDirty |= 1;
    }
    return MTRUE;
}

// Lays out the fetch streams and the index source from the draw set-up record.
MBOOL VertexStageBinder::Bind(RsPipeline* p, DrawSetupRecord* d, VertexFetchRecord* f) {
    if (p == nullptr || d == nullptr || f == nullptr) return MFALSE;
    m_poPipeline = p;
    m_uiSerial = p->InitValue();
    MUINT32 count = 0;
    for (MUINT32 i = 0; i < VertexFetchRecord::kStreams; ++i) {
        const DrawSetupRecord::Stream& s = d->aStreams[i];
        FetchStream& o = f->aStreams[i];
        const bool used = (s.uiKind == 1 && s.pvClient != nullptr) || (s.uiKind == 0 && s.poBuffer != nullptr);
        if (!used) {
            o = FetchStream{};
            o.oAddress = o.oSecond = kDefaultSurfaceAddress;
            continue;
        }
        // The highest used slot plus one, not the number of used slots: with streams 0 and 3 in
        // use it ends at 4, and slots 1 and 2 stay in the range as blank entries.
        count = i + 1;
        o.poBuffer = s.uiKind == 0 ? s.poBuffer : nullptr;
        o.pvClient = s.uiKind == 1 ? s.pvClient : nullptr;
        o.oAddress = kDefaultSurfaceAddress;
        if (o.poBuffer != nullptr) o.poBuffer->GetAddress(0, &o.oAddress);
        o.oSecond = o.oAddress;
        o.uiSize = o.poBuffer != nullptr ? o.poBuffer->GetSize() : s.uiClientSize;
        o.uiStride = s.uiStride;
        o.uiElementBytes = s.uiStride != 0 ? s.uiStride : 16;
        o.auiOffset[0] = d->auiStreamOffset[i];
        o.auiOffset[1] = 0;
        o.uiFrequency = s.uiValue;
        o.uiFlagByte = i;
        f->aucRegisterStream[i] = static_cast<MUINT8>(i);
    }
    f->uiStreamCount = count;
    const DrawSetupRecord::IndexSource& src = d->oSource;
    // Any kind other than 1 is taken as an index buffer, and a missing buffer gives length 0. Both
    // branches write all four fields, so nothing of an earlier source remains.
    if (src.uiKind == 1) {
        f->uiIndexKind = 1;
        f->poIndexObject = nullptr;
        f->pvIndexData = src.pvClient;
        f->uiIndexLength = src.uiClientSize;
    } else {
        f->uiIndexKind = 0;
        f->poIndexObject = src.poIndexBuffer;
        f->pvIndexData = nullptr;
        f->uiIndexLength = src.poIndexBuffer != nullptr ? src.poIndexBuffer->GetSize() : 0;
    }
    // Two zero bounds count as no range and become 0 to 0x7FFFFFFF; a range with a nonzero bound
    // is kept.
    if (f->auiBound[0] == 0 && f->auiBound[1] == 0) f->auiBound[1] = 0x7FFFFFFFu;
    return MTRUE;
}

MBOOL PixelStageBinder::Attach(RsPipeline* p, PixelSetupRecord* s, OutputSetupRecord* o) {
    // Leaves the records and any earlier attachment untouched.
    if (p == nullptr) return MTRUE;
    if (p->Holder() == nullptr) return MFALSE;
    m_poPipeline = p;
    m_poHolder = p->Holder();
    if (s != nullptr) {
        s->Init(m_poHolder);
        s->uiVersion = 0xFFFFFFFFu;
    }
    if (o != nullptr) o->Init();
    return MTRUE;
}

MBOOL PixelStageBinder::Bind(RsPipeline* p, PixelSetupRecord*, OutputSetupRecord*) {
    if (p == nullptr) return MFALSE;
    m_poPipeline = p;
    return MTRUE;
}
