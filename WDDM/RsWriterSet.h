// The set of a device's command-stream writers: every writer, the current
// one, and the operations that span several engines. Devices of this
// platform have one engine; the several-engine paths (joining writers into
// one stream, separating them, passing tags between them) are not offered:
// they log and fail.
#pragma once

#include "WDDM/RsCommandStream.h"
#include "core/runtime/PtrVector.h"

class CommandWriterSet : public MObject {
public:
    CommandWriterSet(MUINT32 uiEngineCount, MUINT32 uiFlag);
    // Releases and deletes every writer.
    ~CommandWriterSet();

    // Adds a writer; the first one entered becomes the current writer.
    MBOOL Enter(CommandStreamBase* poWriter);
    CommandStreamBase* GetCurrentWriter() const { return m_poCurrent; }
    MUINT32 WriterCount() const { return m_oWriters.Size(); }
    CommandStreamBase* Writer(MUINT32 i) const { return static_cast<CommandStreamBase*>(m_oWriters.At(i)); }

    MBOOL FlushWriter(StreamWriterSubclass* poWriter, MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiKept);
    MBOOL SetCurrentWriter(CommandStreamBase* poWriter);
    MBOOL Join();
    MBOOL IsJoined() const { return (m_bSeveralEngines && m_bJoined) ? MTRUE : MFALSE; }
    MBOOL Separate();
    MBOOL HasSeveralEngines() const { return m_bSeveralEngines; }
    MBOOL PropagateTag(MUINT64 ullTag, MUINT32 uiVariant);
    PRESENT_RESULT PresentRects(CommandStreamBase* poWriter, MHANDLE hSource, MUINT32 uiFlags, MRECT32* poRects,
                                MUINT32 uiCount, MUINT32 uiC, MHANDLE hDestination);
    PRESENT_RESULT Present(CommandStreamBase* poWriter, MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiValue,
                           MHANDLE hDestination);

private:
    MBOOL SeveralEngines(const char* pszOperation) const;

    PtrVector m_oWriters;
    CommandStreamBase* m_poCurrent = nullptr;
    MUINT32 m_bSeveralEngines;
    MUINT32 m_bJoined = 0;
    MUINT32 m_uiFlag;
};
