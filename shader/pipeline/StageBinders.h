// The holder's two binding set-up objects, in the form the render core
// needs until the shader objects land: they initialise a context's draw-side
// records, and at every validation attach the chosen pipeline to them (the
// vertex stage binder lays out the fetch streams and the index source from
// the context's draw set-up record).
#pragma once

#include "WDDM/Context/RsStateGroups.h"

class RsPipeline;
class RsContextHolder;

class VertexStageBinder : public MObject {
public:
    MBOOL Init(RsContextHolder* poHolder) {
        m_poHolder = poHolder;
        return poHolder != nullptr ? MTRUE : MFALSE;
    }
    // The holder's blank stream buffer (its capacity and kind).
    void SetBlankStreamBuffer(RsDrawResource* poBuffer) { m_poBlank = poBuffer; }
    RsDrawResource* BlankStreamBuffer() const { return m_poBlank; }

    // Keeps the pipeline and its holder and resets the records: 0 for a
    // null pipeline or one without a holder.
    MBOOL Attach(RsPipeline* poPipeline, DrawSetupRecord* poDraw, VertexFetchRecord* poFetch);
    // Attaches the pipeline's vertex stage to the draw records; 1 or 0.
    MBOOL Bind(RsPipeline* poPipeline, DrawSetupRecord* poDraw, VertexFetchRecord* poFetch);

    // The 2-bit mode field of the record the binder references; 1 makes
    // every primitive setup set its point flag.
    MUINT32 uiPointMode = 0;

private:
    RsContextHolder* m_poHolder = nullptr;
    RsPipeline* m_poPipeline = nullptr;
    MUINT32 m_uiSerial = 0;
    RsDrawResource* m_poBlank = nullptr;
};

class PixelStageBinder : public MObject {
public:
    MBOOL Init(RsContextHolder* poHolder) {
        m_poHolder = poHolder;
        return poHolder != nullptr ? MTRUE : MFALSE;
    }
    // 1 for a null pipeline, 0 for one without a holder.
    MBOOL Attach(RsPipeline* poPipeline, PixelSetupRecord* poPixel, OutputSetupRecord* poOutput);
    MBOOL Bind(RsPipeline* poPipeline, PixelSetupRecord* poPixel, OutputSetupRecord* poOutput);

private:
    RsContextHolder* m_poHolder = nullptr;
    RsPipeline* m_poPipeline = nullptr;
};
