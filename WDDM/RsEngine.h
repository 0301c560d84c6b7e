// The device's ring of transient upload buffers as the command-stream
// writers and the state emitter see it.
#pragma once

#include "WDDM/Resources/RsObject.h"
#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"

class IRsEngine : public MObject {
public:
    virtual ~IRsEngine();
    // The address of the next free byte of the current buffer.
    virtual void GetCurrentAddress(SurfaceAddress* poOut) = 0;
    // Buffers were filled since the last submission.
    virtual MBOOL HasPending() = 0;
    // More buffers are waiting for submission than a third of the ring.
    virtual MBOOL IsBacklogged() = 0;
    // Lets the buffers filled since the last submission go with it; 0 while
    // no buffer could be locked and writes went to the fallback buffer, in
    // which case nothing may be submitted.
    virtual MBOOL RetirePending() = 0;
    virtual IRsObject* GetCurrentBuffer() = 0;
    // Moves on to the next buffer; answers the new buffer end.
    virtual MUINT8* NextBuffer() = 0;
};
