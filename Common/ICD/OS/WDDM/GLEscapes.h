// The escape commands of the GL side: every driver operation it asks of
// the device is a small object built on the caller's stack, carrying its
// numbered packet (code word, three zero words, then the arguments and
// result words, addresses at pointer width), whose Execute carries the
// operation out through GLCoreLink and answers a status (0 success).
// RunEscape runs one under the link's call lock with the device lock taken
// first, the one order of the two locks on every path.
#pragma once

#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"

class CQelOglEscBase {
public:
    explicit CQelOglEscBase(MUINT32 uiCode) : uiEscapeCode(uiCode) {}
    virtual ~CQelOglEscBase();
    virtual MUINT32 Execute(GLCoreLink& roLink, MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) = 0;
    // The escape that reverses this one (creating escapes only), and the
    // code a tracked escape answers; used by no path of this platform.
    virtual MUINT32 GetUndoCode() { return 0; }
    virtual MUINT32 GetTrackedCode() { return 0; }

    MUINT32 uiEscapeCode;
    MUINT32 auiZero[3] = {0, 0, 0};
};

// Runs an escape on the link: device lock, then the call lock, then Execute
// with the four words (the monitor's argument and escape words).
MUINT32 RunEscape(GLCoreLink& roLink, CQelOglEscBase& roEscape, MUINT32 a = 0, MUINT32 b = 0, MUINT32 c = 0,
                  MUINT32 d = 0);

// Escapes whose Execute has no Linux meaning answer a fixed status: 1
// monitor update, 10 pixel-format query, 19 buffer region, 39 link
// initialisation (0), 18 texture-image operation and 40 pixel read (1).
template <MUINT32 kCode, MUINT32 kStatus>
class CQelOglEscFixed final : public CQelOglEscBase {
public:
    CQelOglEscFixed() : CQelOglEscBase(kCode) {}
    MUINT32 Execute(GLCoreLink&, MUINT32, MUINT32, MUINT32, MUINT32) override { return kStatus; }
    MUINT32 auiWords[4] = {0, 0, 0, 0};
};
using CQelOglEscMonitorUpdate = CQelOglEscFixed<1, 0>;
using CQelOglEscPixelFormatQuery = CQelOglEscFixed<10, 0>;
using CQelOglEscTexImageOp = CQelOglEscFixed<18, 1>;
using CQelOglEscBufferRegion = CQelOglEscFixed<19, 0>;
using CQelOglEscPixelRead = CQelOglEscFixed<40, 1>;

// 39: sets its words 5 and 6 to 1 and 0.
class CQelOglEscLinkInit final : public CQelOglEscBase {
public:
    CQelOglEscLinkInit() : CQelOglEscBase(39) {}
    MUINT32 Execute(GLCoreLink&, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 uiWord4 = 0, uiWord5 = 0, uiWord6 = 0;
};

class CQelOglEscCopySurface final : public CQelOglEscBase {
public:
    CQelOglEscCopySurface() : CQelOglEscBase(3) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    // Bit 0: a copy; bit 1: a fill of the destination box with the value
    // after c; bit 2: an accumulation-buffer operation.
    MUINT32 uiFlags = 0;
    MUINT32 uiSource = 0, uiDestination = 0;
    MINT32 aiSourceBox[6] = {};
    MINT32 aiDestinationBox[6] = {};
    MUINT32 uiA = 0, uiB = 0, uiC = 0xFFFFFFFFu, uiValue = 0;
    MUINT32 uiFurther = 0;
    const MUINT8* pucFlags = nullptr;
    MUINT32 uiAccumOp = 0, uiAccumValue = 0, uiAccumSource = 0;
    MUINT32 uiWriteMask = 0xFFFFFFFFu;  // colour bits of the destination written
};

// 7: a DMA buffer of uiSize bytes under the id uiHandle; usage (the flags)
// 1 in video memory, 2 in system memory.
class CQelOglEscDmaBufferAlloc final : public CQelOglEscBase {
public:
    CQelOglEscDmaBufferAlloc() : CQelOglEscBase(7) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 GetUndoCode() override { return 8; }
    MUINT32 uiSize = 0, uiMemoryClass = 0, uiUsage = 0, uiHandle = 0, uiKind = 0;
    MUINT32 auiZeroA[2] = {0, 0};
    void* pvCpuAddressIn = nullptr;  // the class-4 form's block
    MUINT32 auiZeroB[2] = {0, 0};
    MUINT32 uiAllOnes = 0xFFFFFFFFu;
    // Results: the CPU address (null for a buffer the CPU reaches by a lock),
    // the board address word, the size.
    void* pvCpuAddress = nullptr;
    MUINT32 uiAddress = 0, uiResultSize = 0;
    MINT32 iStatus = -1;
};

// The releases by handle: 8 DMA buffer, 12 list buffer, 14 buffer object, 17 surface resource.
template <MUINT32 kCode>
class CQelOglEscRelease final : public CQelOglEscBase {
public:
    explicit CQelOglEscRelease(MUINT32 uiHandle = 0) : CQelOglEscBase(kCode), uiHandle(uiHandle) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 uiHandle;
};
using CQelOglEscDmaBufferRelease = CQelOglEscRelease<8>;
using CQelOglEscListBufferRelease = CQelOglEscRelease<12>;
using CQelOglEscBufferRelease = CQelOglEscRelease<14>;
using CQelOglEscReleaseResource = CQelOglEscRelease<17>;

class CQelOglEscListBufferAlloc final : public CQelOglEscBase {
public:
    CQelOglEscListBufferAlloc() : CQelOglEscBase(11) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 GetUndoCode() override { return 12; }
    MUINT32 GetTrackedCode() override { return 11; }
    DlListBufferRequest oRequest{};
    MUINT32 uiIndex = 0;
};

class CQelOglEscBufferAlloc final : public CQelOglEscBase {
public:
    CQelOglEscBufferAlloc() : CQelOglEscBase(13) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 GetUndoCode() override { return 14; }
    MUINT32 GetTrackedCode() override { return 13; }
    MUINT32 uiSize = 0;
    const void* pvData = nullptr;
    MUINT32 uiUsage = 0, uiHandle = 0;
};

class CQelOglEscBufferData final : public CQelOglEscBase {
public:
    CQelOglEscBufferData() : CQelOglEscBase(15) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 uiHandle = 0, uiOffset = 0, uiSize = 0, bDiscard = 0;
    const void* pvData = nullptr;
};

class CQelOglEscCreateSurfaceResource final : public CQelOglEscBase {
public:
    CQelOglEscCreateSurfaceResource() : CQelOglEscBase(16) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 GetUndoCode() override { return 17; }
    MUINT32 GetTrackedCode() override { return 16; }
    // flags, reserved, type, format code, width, height, depth, last level
    MUINT32 auiCreate[8] = {};
    MUINT32 uiHandle = 0;
};

class CQelOglEscLockSurface final : public CQelOglEscBase {
public:
    CQelOglEscLockSurface() : CQelOglEscBase(20) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 uiHandle = 0, uiLevel = 0, uiFace = 0;
    const MINT32* piRect = nullptr;
    MUINT32 bWrite = 0;
    MINT32 iStatus = -1;
    MUINT32 uiRowPitch = 0, uiSlicePitch = 0, uiZero = 0;  // results
    void* pvData = nullptr;
};

class CQelOglEscUnlockSurface final : public CQelOglEscBase {
public:
    CQelOglEscUnlockSurface() : CQelOglEscBase(21) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 GetTrackedCode() override { return 21; }
    MUINT32 uiHandle = 0, uiLevel = 0, uiFace = 0;
};

class CQelOglEscPixelBlit final : public CQelOglEscBase {
public:
    CQelOglEscPixelBlit() : CQelOglEscBase(25) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    GlReadRequest oRequest{};
};

class CQelOglEscGenerateMipmaps final : public CQelOglEscBase {
public:
    explicit CQelOglEscGenerateMipmaps(MUINT32 uiHandle = 0) : CQelOglEscBase(41), uiHandle(uiHandle) {}
    MUINT32 Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) override;
    MUINT32 uiHandle;
};

// 42 and 43, the vertex paths' escapes: they reach ExtEscape, which has no
// Linux meaning, and answer failure.
template <MUINT32 kCode>
class VertexPathEscape final : public CQelOglEscBase {
public:
    VertexPathEscape() : CQelOglEscBase(kCode) {}
    MUINT32 Execute(GLCoreLink&, MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) override;
};
using VertexPathEscapeA = VertexPathEscape<42>;
using VertexPathEscapeB = VertexPathEscape<43>;
