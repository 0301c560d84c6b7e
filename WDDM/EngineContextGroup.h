// The command contexts of one device (or of one video-processing engine),
// one per hardware engine: the current context that receives commands,
// submission through it, and, with several engines, the replication of work
// to every engine (a section: the other contexts take a copy of the current
// one's commands) and the ordering of the engines with synchronisation
// objects.
#pragma once

#include "WDDM/RsCommandStream.h"
#include "core/runtime/PtrVector.h"

class EngineContextGroup : public MObject {
public:
    static constexpr MUINT32 kMaxBroadcast = 64;

    EngineContextGroup(MUINT32 uiEngineCount, MUINT32 bNoBroadcast);
    // Releases and deletes every context.
    virtual ~EngineContextGroup();

    // Adds a context; the first one becomes the current context.
    MBOOL Enter(CommandStreamBase* poContext);
    CommandStreamBase* GetCurrent() const { return m_poCurrent; }
    MUINT32 ContextCount() const { return m_oContexts.Size(); }
    CommandStreamBase* Context(MUINT32 i) const { return static_cast<CommandStreamBase*>(m_oContexts.At(i)); }

    // Makes a context current, submitting the old one's work first.
    CommandStreamBase* SetCurrent(CommandStreamBase* poContext);

    virtual PRESENT_RESULT PresentRects(CommandStreamBase* poContext, MHANDLE hSource, MUINT32 uiFlags,
                                        MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC, MHANDLE hDestination);
    virtual PRESENT_RESULT Present(CommandStreamBase* poContext, MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiValue,
                                   MHANDLE hDestination);
    // Submits a context: (a, b, c) are the end flag, the dwords and the
    // patch entries the next buffer needs; uiKept dwords move over to it.
    virtual MBOOL Render(CommandStreamBase* poContext, MUINT32 bBroadcast, MUINT32 a, MUINT32 b, MUINT32 c,
                         MUINT32 uiKept = 0);
    virtual MBOOL IsInSection() const { return (m_bMultiEngine && m_uiSection != 0) ? MTRUE : MFALSE; }
    virtual MBOOL IsMultiEngine() const { return m_bMultiEngine; }
    virtual MBOOL EndSection();
    virtual MBOOL BeginSection();
    // Hands a tag written on the current engine to every other context.
    virtual MBOOL WaitOthers(MUINT64 ullTag, MUINT32 uiVariant);

    MUINT32 BroadcastCount() const { return m_uiBroadcastCount; }
    // Whether a context refused the room asked for in the last Render
    // because its buffer could not grow: the submission may have run on
    // other contexts than the one that asked.
    MBOOL LastRenderRefusedGrowth() const { return m_bRefusedGrowth; }

private:
    MBOOL RenderMultiEngine(CommandStreamBase* poContext, MUINT32 bBroadcast, MUINT32 a, MUINT32 b, MUINT32 c,
                            MUINT32 uiKept);
    // Every other context waits on and signals the current context's object.
    void OthersWaitAndSignal(MHANDLE h);
    void FillBroadcastList();
    // The refused growths of every context so far.
    MUINT32 RefusedGrowths() const;

    CommandStreamBase* m_poCurrent = nullptr;
    MUINT32 m_uiSection = 0;
    PtrVector m_oContexts;
    MUINT32 m_bMultiEngine;
    MHANDLE m_ahBroadcast[kMaxBroadcast] = {};
    MUINT32 m_uiBroadcastCount = 0;
    MUINT32 m_bNoBroadcast;
    MUINT32 m_bRefusedGrowth = 0;
};
