// A context's record of one program (keyed by the program's handle), and
// the hand-off through which a link or a draw makes and releases the
// hardware shaders and the linked hardware program of a handle.
#pragma once

#include "core/runtime/GlobalAllocator.h"

struct DeclarationEntry;
struct ProgramSourceRecord;

struct ProgramBinding {
    const DeclarationEntry* declaration = nullptr;  // the vertex path's cache entry
    MUINT32* elementWords = nullptr;                // one per element of the input declaration
    MUINT32 elementCount = 0;
    MUINT32 programMode = 0;  // generic vertex path mode (1, 2 or 4)
    MUINT8 vertexShaderCreated = 0;
    MUINT8 pixelShaderCreated = 0;
    MUINT8 programCreated = 0;
    MUINT8 passShadersCreated = 0;  // the pixel shaders of draw buffers 1-3 (gl_FragData)
    MUINT32 linkSerial = 0;
    MUINT32 stamps[7] = {};                       // transform, viewport, point, lighting, texture, fog, front face
    MUINT64 owner = 0;                            // the identity of the program object the record was made for
    ProgramSourceRecord* sourceRecord = nullptr;  // the generic vertex path's sources of the program

    ~ProgramBinding() {
        FreeElements();
        ReleaseSourceRecord();
    }
    // The generic vertex path's record of the program, made zeroed on first
    // use with one input source per input of the program; null when it
    // cannot be had.
    ProgramSourceRecord* GetHardwareProgram(MUINT32 uiInputs);
    void ReleaseSourceRecord();
    // A new array of n words; the old one is freed without copying. False
    // (no array) when it cannot be had.
    bool ResizeElements(MUINT32 n) {
        FreeElements();
        if (n == 0) return true;
        elementWords = static_cast<MUINT32*>(g_poAllocator->Alloc(n * sizeof(MUINT32)));
        if (elementWords == nullptr) return false;
        elementCount = n;
        return true;
    }
    void FreeElements() {
        if (elementWords != nullptr) g_poAllocator->Free(elementWords);
        elementWords = nullptr;
        elementCount = 0;
    }
};

// The shader store of the context's device, one call per request under the
// device lock. Result codes of a shader compile: 0 success, 1 a fallback
// stands in, 2 needs CPU execution, 3 failure.
class ProgramHardwareLink {
public:
    virtual ~ProgramHardwareLink() = default;
    virtual void CreateShader(MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode, MUINT32 uiSize,
                              MUINT32* puiResult) = 0;
    virtual void DestroyShader(MUINT32 uiHandle, bool bVertex) = 0;
    virtual void CreateLinkedProgram(MUINT32 uiHandle, const MINT32* piVaryingMap, MUINT32 uiSlots) = 0;
    virtual void DestroyLinkedProgram(MUINT32 uiHandle) = 0;
    // Pending vertices of the context drawn before its programs change.
    virtual void FlushPending() {}
    virtual void FlushDevice() {}
};
