// The program key: a CRC-32 register per state group over its program-
// relevant state, recomputed only when the group's relevant change flags
// are set, and one combined key over the sub-keys and the bound context's
// serial number. Multi-byte values are fed least significant byte first, a
// flag as one byte, and a sub-key as the four bytes of its finished value.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/Crc32.h"

class ShaderStore;

// Feeds the finished value of a sub-key register.
inline void FeedSubKey(Crc32& r, const Crc32& sub) { r.Add(sub.Value()); }
inline void FeedFlag(Crc32& r, MUINT32 b) { r.AddByte(b != 0 ? 1 : 0); }

// The 64-bit packed key of a sampler record and its bound texture.
MUINT64 PackSamplerKey(const SamplerRecord& r, MUINT32 bSelector, MUINT32 bCapability1, MUINT32 bCapability2);
// A fresh register over a sampler; always 1.
MBOOL ComputeSamplerKey(const SamplerRecord& r, Crc32* poKeyOut, MUINT32 bSelector, MUINT32 bCapability1,
                        MUINT32 bCapability2);
// Recomputes the pixel-stage sub-key when its flags ask; 0 when the bound
// pixel shader handle has no object in the store.
MBOOL ComputePixelStageKey(PixelStageGroup& g, Crc32* poKeyOut, ShaderStore* poStore, MUINT32 bAlternateRefused);
void ComputeLightingKey(const LightingGroup& g, Crc32* poKeyOut);
void ComputeRasterKey(const RasterGroup& g, Crc32* poKeyOut);
void ComputeFogKey(const FogStateGroup& g, Crc32* poKeyOut);
