// The device and its resources as the render context, its holder and the
// draw engine use them. A side that implements the render core's device
// (the X side's device, the GL side's device link) hands out its resources
// through this interface: every resource answers the queries below, with the
// neutral answers of the defaults where it has nothing to say.
#pragma once

#include "WDDM/Interface/RsDmaTag.h"
#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class StreamWriterSubclass;
class RsObjectLinkList;
class RsLinkTarget;

// One CPU mapping: flags, a byte range (buffers), and the address and row
// pitch the resource answers.
struct RsDrawLock {
    MUINT32 uiFlags;
    MUINT32 uiOffset;
    MUINT32 uiSize;
    void* pvData;
    MUINT32 uiPitch;
};

// A rectangle of a clear {left, top, right, bottom}.
struct RsClearRect {
    MINT32 iLeft, iTop, iRight, iBottom;
};

// One depth-stencil clear of a rectangle, as the depth surface receives it.
struct RsDepthClearRequest {
    RsClearRect oRect;
    MUINT32 bDepth, uiDepth;
    MUINT32 bStencil, uiStencil;
    MUINT32 bColour;
    MUINT32 uiMode;
    MUINT32 auiPrepared[2];
    MUINT32 uiStencilWord;
    void* pvFirstTarget;
};

// Access notifications of a resource bound to a draw.
enum : MUINT32 { kUseBegin = 1, kUseEndKeep = 3, kUseEnd = 4 };

class RsDrawResource : public MObject {
public:
    virtual ~RsDrawResource() = default;

    // Reference counting: the creator holds the first reference.
    MUINT32 m_uiRefCount = 1;
    void AddRef() { ++m_uiRefCount; }
    // Drops one reference; the last one releases the resource (the answer's
    // bit 0 tells whether that succeeded) and deletes it. 1 otherwise.
    static MUINT32 Drop(RsDrawResource* p) {
        if (p == nullptr) return 1;
        if (p->m_uiRefCount > 1) {
            --p->m_uiRefCount;
            return 1;
        }
        p->m_uiRefCount = 0;
        const MUINT32 r = p->Release();
        delete p;
        return r;
    }

    // Release of the resource's memory before deletion; success in bit 0.
    virtual MUINT32 Release() { return 1; }
    // CPU mapping: 1 with the address (and a texture's row pitch) on success.
    virtual MUINT32 Lock(RsDrawLock*) { return 0; }
    virtual MBOOL Unlock() { return MTRUE; }
    // Texture: fills level 0 with a 32-bit colour; buffer: fills the byte
    // range [offset, offset + size) with the byte value.
    virtual MBOOL Fill(MUINT32, MUINT32, MUINT32) { return MFALSE; }

    virtual MUINT32 GetSize() { return 0; }
    virtual MUINT32 GetExtraSize() { return 0; }
    virtual MUINT32 GetCapacity() { return GetSize(); }
    virtual MUINT32 GetWidth() { return 0; }
    virtual MUINT32 GetHeight() { return 0; }
    // Texture extents beyond the first two, as the sampler constants read
    // them: the first surface's depth (0 without surfaces), the level count,
    // the array size (1 for a plain texture), the dimension kind (2: the
    // depth is the third extent) and whether the texture is buffer-type.
    virtual MUINT32 GetDepth() { return 0; }
    virtual MUINT32 GetLevelCount() { return 0; }
    virtual MUINT32 GetArraySize() { return 1; }
    virtual MUINT32 GetDimensionKind() { return 0; }
    virtual MUINT32 IsBufferType() { return 0; }
    // A memory-space resource's size in units (its byte size is a multiple).
    virtual MUINT32 GetSizeUnits() { return 0; }
    // 1: the resource lies in system memory and has a CPU address of its own.
    virtual MUINT32 GetMemoryKind() { return 0; }
    virtual void* GetSystemAddress() { return nullptr; }
    // The GPU address for an address kind (0, 5 or 8); 0 when there is none.
    virtual MBOOL GetAddress(MUINT32, SurfaceAddress*) { return MFALSE; }
    // A surface's hardware location for a location selector (6: a colour
    // target, 11: a depth surface): its address and the location's second
    // word (pitch, mode, large-tile bit, register format), the word the
    // target registers take. 0 when the resource has no such location.
    virtual MBOOL GetLocationWord(MUINT32, SurfaceAddress*, MUINT32*) { return MFALSE; }
    // The same location with both of its words: the first as above, the
    // second the height (bits 0-15) and depth fields, the words a texture
    // unit's registers 0x79 and 0x7A take. The default knows no second word.
    virtual MBOOL GetLocationWords(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) {
        *puiWord2 = 0;
        return GetLocationWord(uiSelector, poOut, puiWord1);
    }
    // The tag record the command-stream writer lists the resource by.
    virtual DmaTagRecord* GetTagRecord() { return nullptr; }

    // Draw access: begin (1), end keeping the resource (3), end (4); the
    // answer of a begin is non-zero when the engine must be flushed first.
    virtual MUINT32 NotifyUse(MUINT32) { return 0; }
    // Records an engine tag on the resource (the tag, whether its reference
    // entry is marked, and the kind flag).
    virtual void StampTag(MUINT64, MUINT32, MUINT32) {}
    // The largest tag the resource reports.
    virtual MUINT64 GetTagValue(MUINT32) { return 0; }

    // The kind query (render targets: 0 none, 4 a kind without alternate
    // programs; the draw engine unlinks kinds 41 and 42).
    virtual MUINT32 GetKind(MUINT32) { return 0; }
    // The object as a link target of the device's link list (kinds 41 and 42), or null.
    virtual RsLinkTarget* GetLinkTarget() { return nullptr; }
    // Texture queries of the sampler key: three descriptor bytes, the count
    // value, the format code of the first surface (all ones without), the
    // texture kind and the packed-colour query.
    virtual const MUINT8* GetSamplingDescriptor() { return kNoDescriptor; }
    virtual MUINT32 GetCountValue() { return 1; }
    virtual MUINT32 GetFormatCode() { return 0xFFFFFFFFu; }
    virtual MUINT32 GetTextureKind() { return 0; }
    virtual MUINT32 IsPackedColour() { return 0; }
    // Whether the texture's format is one of those the pixel programs
    // filter with the extended precision path.
    virtual MUINT32 IsFormatInSet() { return 0; }
    // Render-target queries of the main-state key.
    virtual MUINT32 GetMultisampleA() { return 0; }
    virtual MUINT32 GetMultisampleB() { return 0; }
    virtual MUINT32 GetChannelMask() { return 0; }
    virtual MUINT32 GetPropertyA() { return 0; }  // 3 bits
    virtual MUINT32 GetPropertyB() { return 0; }  // 1 bit
    // Whether the draw writes the resource, and whether it has been written.
    virtual MUINT32 IsWriteTarget() { return 0; }
    virtual MUINT32 IsWritten() { return 0; }
    // A depth surface's depth scale.
    virtual float GetDepthScale() { return 0.0f; }
    // A stream-output buffer's offset operation.
    virtual void SetStreamOffset(MUINT32) {}
    // The stream write offset the buffer keeps, its vertex stride, and the
    // catch-up with the engine around a CPU write (1 before the lock, 3
    // after the unlock).
    virtual MUINT32 GetStreamOffset() { return 0; }
    virtual void SetStreamStride(MUINT32) {}
    virtual void SyncStream(MUINT32) {}
    // The state queries of a stream buffer (1: the direct path may not use it).
    virtual MUINT32 IsBusyA() { return 0; }
    virtual MUINT32 IsBusyB() { return 0; }

    // Colour clears: status (0 and 1: not clearable), fill kind (2, 3, 5),
    // the three fill preparations (colour in, four words out) and the
    // rectangle fill with a channel write mask.
    virtual MUINT32 GetStatus() { return 0; }
    virtual MUINT32 GetFillKind() { return 0; }
    virtual MBOOL PrepareFill(MUINT32, MUINT32, MUINT32*) { return MFALSE; }
    virtual MBOOL FillRect(const MUINT32*, const RsClearRect&, MUINT32) { return MFALSE; }
    // Depth clears: mode, preparation and one rectangle's request.
    virtual MUINT32 GetDepthMode() { return 0; }
    virtual MBOOL PrepareDepthClear(MUINT32, MUINT32, MUINT32, MUINT32, MUINT32, MUINT32*) { return MFALSE; }
    virtual MBOOL RequestDepthClear(const RsDepthClearRequest&) { return MFALSE; }
    // Shadowed render targets: the access state (1 before a shadow copy, 3
    // after) and the shadow's copies through a box {0, 0, width, height}.
    virtual void SetAccessState(MUINT32) {}
    virtual MUINT32 GetShadowHandle() { return 0; }
    virtual MBOOL CopyToShadow(const MINT32*) { return MTRUE; }
    virtual MBOOL CopyFromShadow(const MINT32*) { return MTRUE; }

    static constexpr MUINT8 kNoDescriptor[4] = {0, 0, 0, 0};
};

// The device's operations that the holder and the draw engine call.
class RsDrawDevice {
public:
    virtual ~RsDrawDevice() = default;
    // The main engine's command-stream writer.
    virtual StreamWriterSubclass* GetMainEngine() = 0;
    virtual RsDrawResource* CreateTexture(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels,
                                          MUINT32 uiFormat, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateSpace4Resource(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateSpace5Resource(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateSpace6Resource(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDrawResource* CreateRawBuffer(MUINT32 uiA, MUINT32 uiB) = 0;
    virtual RsDrawResource* CreateFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    // The device's object link list.
    virtual RsObjectLinkList* GetDeviceValue() = 0;
    // The geometry-shader query counters the device keeps (stream-output
    // primitives written and needed, geometry-shader output primitives and
    // invocations): a device may store a counter's address in each.
    virtual void GetStatisticsCounters(MUINT64**, MUINT64**, MUINT64**, MUINT64**) {}
    // Called after each input primitive of a geometry-shader run.
    virtual void PrimitiveHook() {}
    // Whether the pixel unit runs point sprites in its wide mode (bit 0).
    virtual MUINT32 QueryPixelMode() { return 0; }
};
