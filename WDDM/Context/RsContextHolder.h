// The context holder: one per device. It owns the draw engine, the shader
// store, the geometry-shader emulation, the program library, the two stage
// binders, the companion record and the internal resources every bound
// render context is given; it binds one render context at a time.
#pragma once

#include "WDDM/Context/RsContext.h"
#include "WDDM/RsDeviceConfig.h"
#include "WDDM/Interface/RsDrawDevice.h"

class RsDrawEngine;
class RsStateEmitter;
class ShaderStore;
class ProgramFragmentLibrary;
class RsInputSetup;
class RsLinePatternSetup;
class GsEmulator;
class SwShaderHooks;
class RsContextHolder;

// The holder's companion record, through which the draw engine reaches the holder.
struct RsHolderCompanion : public MObject {
    RsContextHolder* poHolder = nullptr;
    MUINT32 uiWord = 0;
    MBOOL Init(RsContextHolder* p) {
        poHolder = p;
        return p != nullptr ? MTRUE : MFALSE;
    }
};

class IRsContextHolder : public MObject {
public:
    virtual ~IRsContextHolder() = default;
    virtual MBOOL Bind(RsContext* poContext) = 0;
    virtual RsDrawEngine* GetDrawEngine() = 0;
    virtual MBOOL Reset(MUINT32) { return MFALSE; }
    virtual MBOOL Shutdown() = 0;
};

class RsContextHolder final : public IRsContextHolder {
public:
    // The internal resources, in release order.
    enum Resource : MUINT32 {
        kBlankTexture,
        kBlankStreamBuffer,
        kProgramDataBuffer,
        kPatternBuffer,
        kProgramTableBuffer,
        kDiscTextureA,
        kDiscTextureB,
        kEngineScratchBuffer,
        kVec4Store,
        kSpareA,
        kSpareB,
        kSpace5Resource,
        kSpace4Resource,
        kSpareC,
        kFragPtrsBuffer,
        kSpace6Resource,
        kResources,
    };
    static constexpr MUINT32 kPattern[16] = {0x012EAA27, 0x0044803C, 0x0137A820, 0x0044803C, 0x023FA41B, 0x094D7733,
                                             0x02499F16, 0x094D7733, 0x03539911, 0x11556F2B, 0x045E900E, 0x11556F2B,
                                             0x0569870B, 0x1A5E6622, 0x07737D09, 0x1A5E6622};

    static RsContextHolder* Create(RsDrawDevice* poDevice, RsDeviceConfig* poConfig, RsStateEmitter* poEmitter,
                                   const MUINT32* puiConfigWord, RsContext* poContext);

    RsContextHolder() = default;
    ~RsContextHolder() override;

    MBOOL Init(RsDrawDevice* poDevice, RsDeviceConfig* poConfig, RsStateEmitter* poEmitter,
               const MUINT32* puiConfigWord, RsContext* poContext);
    MBOOL Bind(RsContext* poContext) override;
    RsDrawEngine* GetDrawEngine() override { return m_poDrawEngine; }
    MBOOL Reset(MUINT32 bRecreate) override;
    MBOOL Shutdown() override;
    MBOOL CreateResources();
    MBOOL ReleaseResources();

    RsDrawDevice* Device() const { return m_poDevice; }
    RsDeviceConfig* Config() const { return m_poConfig; }
    MUINT32 ConfigWord(MUINT32 n) const { return m_poConfig != nullptr ? m_poConfig->Word(n) : 0; }
    const MUINT32* HolderWord() const { return m_puiConfigWord; }
    RsContext* Context() const { return m_poContext; }
    RsHolderCompanion* Companion() const { return m_poCompanion; }
    ShaderStore* Store() const { return m_poShaderStore; }
    ProgramFragmentLibrary* Library() const { return m_poProgramLibrary; }
    RsInputSetup* InputSetup() const { return m_poInputSetup; }
    RsLinePatternSetup* LinePatternSetup() const { return m_poLinePatternSetup; }
    GsEmulator* Emulator() const { return m_poGsEmulator; }
    SwShaderHooks* Hooks() const { return m_poHooks; }
    RsStateEmitter* Emitter() const { return m_poEmitter; }
    RsDrawResource* InternalResource(MUINT32 n) const { return n < kResources ? m_apResource[n] : nullptr; }
    // Keeps a resource made on demand (the pipelines' vec4 stores in the
    // spare slots) with the holder's own, which releases it; 0 when the slot
    // is taken or out of range.
    MBOOL KeepResource(MUINT32 n, RsDrawResource* p) {
        if (n >= kResources || m_apResource[n] != nullptr) return MFALSE;
        m_apResource[n] = p;
        return MTRUE;
    }
    // Pre-increments the context counter: the next context's serial.
    MUINT32 NextContextSerial() { return ++m_uiContextSerial; }
    // Hardware level 6 or more with the extended-constant flag clear.
    bool IsLevel6() const {
        return ConfigWord(RsDeviceConfig::kHardwareLevel) >= 6 && ConfigWord(RsDeviceConfig::kExtendedConstants) == 0;
    }
    bool Extended() const { return ConfigWord(RsDeviceConfig::kExtendedConstants) != 0; }
    MUINT32 Level() const { return ConfigWord(RsDeviceConfig::kHardwareLevel); }

    // The disc textures' levels 0 to 5 (32 >> level texels square, one byte
    // each): anti-aliased discs of radius half the side (A) and about 0.97
    // times half the side (B); the smaller levels are stored tables.
    static void DiscLevel(MUINT32 uiTexture, MUINT32 uiLevel, MUINT8* pbOut);

    // Contexts initialised by this holder: a context's Init links it, its
    // Release unlinks it; the holder's shutdown releases those still linked,
    // so that no context outlives its holder pointing at it.
    void LinkContext(RsContext* poContext);
    void UnlinkContext(RsContext* poContext);
    RsContext* FirstContext() const { return m_poFirstContext; }

private:
    MBOOL GiveResources(RsContext* poContext);
    RsDrawResource* CreateFilledBuffer(MUINT32 uiBytes, const void* pvData, MUINT32 uiCopyBytes);
    MBOOL FillDiscTexture(RsDrawResource* poTexture, MUINT32 uiTexture);

    RsDrawDevice* m_poDevice = nullptr;
    RsDeviceConfig* m_poConfig = nullptr;
    const MUINT32* m_puiConfigWord = nullptr;
    RsContext* m_poContext = nullptr;
    RsContext* m_poFirstContext = nullptr;
    RsHolderCompanion* m_poCompanion = nullptr;
    ShaderStore* m_poShaderStore = nullptr;
    ProgramFragmentLibrary* m_poProgramLibrary = nullptr;
    RsInputSetup* m_poInputSetup = nullptr;
    RsLinePatternSetup* m_poLinePatternSetup = nullptr;
    GsEmulator* m_poGsEmulator = nullptr;
    SwShaderHooks* m_poHooks = nullptr;
    RsDrawEngine* m_poDrawEngine = nullptr;
    RsStateEmitter* m_poEmitter = nullptr;
    RsDrawResource* m_apResource[kResources] = {};
    MUINT32 m_uiContextSerial = 0;
};
