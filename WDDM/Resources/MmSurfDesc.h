// The surface descriptor: the memory layout of one surface (register
// format, tiling mode, memory type and configuration, padded width, height
// and pitch, byte size and the alignments the memory manager must honour),
// with 23 per-location register images filled on demand.
//
// Two forms share one implementation. The render core's own form,
// Zor::MmSurfDescEx, keeps the memory configuration right after the 13
// option words and stops on an unset one; the client descriptor that client
// surfaces hand to the shared core, BrdgSurfDesc, has one more header word
// ahead of the fields the initialiser fills (memory configuration at byte 56),
// takes the memory type from option word 4 and accepts an unset
// configuration. Both are 456 bytes and cross to the kernel whole.
#pragma once

#include <stddef.h>

#include "core/mm/MmSlot.h"
#include "core/runtime/MTypes.h"

// One hardware surface register image (three words): address with memory
// field, width/pitch, mode, level, large-tile and guard bits, format; height,
// depth and high nibble.
struct SurfaceLocation {
    MUINT32 m_uiAddress;
    MUINT32 m_uiWord1;
    MUINT32 m_uiWord2;

    // Empty form: address 0xFFFFFFFC, words 1 and 2 zero, depth field 1.
    static void Reset(SurfaceLocation* poLocation);
};
static_assert(sizeof(SurfaceLocation) == 12);

namespace Zor {

// Status bits of a descriptor.
enum : MUINT32 {
    SURFDESC_INITIALISED = 1u << 0,
    SURFDESC_BASE_VALID = 1u << 1,
    SURFDESC_LAYER = 1u << 2,
    SURFDESC_LARGE_TILES = 1u << 3,
};

// InitFlags bits the descriptor reads.
enum : MUINT32 {
    SURFDESC_INIT_SMALL_LIMITS = 0x01,
    SURFDESC_INIT_MIN_32X16 = 0x08,
    SURFDESC_INIT_WIDE_PITCH = 0x20,
    SURFDESC_INIT_CLASS3 = 0x40,
    SURFDESC_INIT_TAIL = 0x100,
};

constexpr MUINT32 kMemConfigUnset = 0xFFFFFFFF;

// The 13 packed option words at the start of every descriptor.
struct SurfDescInitOpt {
    MUINT32 m_auiWord[13];

    MUINT32 Width() const { return m_auiWord[0] & 0xFFFF; }
    MUINT32 Mode() const { return (m_auiWord[0] >> 16) & 7; }
    MUINT32 Level() const { return (m_auiWord[0] >> 19) & 3; }
    MUINT32 Format() const { return m_auiWord[0] >> 25; }
    MUINT32 Height() const { return m_auiWord[1] & 0xFFFF; }
    MUINT32 Depth() const { return (m_auiWord[1] >> 16) & 0xFFF; }
    MUINT32 HighNibble() const { return m_auiWord[1] >> 28; }
    MUINT32 Flags() const { return m_auiWord[11]; }
    MUINT32 MemConfig() const { return m_auiWord[12]; }

    // Word 0 and word 1 from their fields.
    static constexpr MUINT32 PackWord0(MUINT32 w, MUINT32 mode, MUINT32 level, MUINT32 format) {
        return (w & 0xFFFF) | (mode & 7) << 16 | (level & 3) << 19 | (format & 0x7F) << 25;
    }
    static constexpr MUINT32 PackWord1(MUINT32 h, MUINT32 depth, MUINT32 nibble) {
        return (h & 0xFFFF) | (depth & 0xFFF) << 16 | (nibble & 15) << 28;
    }
};
static_assert(sizeof(SurfDescInitOpt) == 52);

// What tells the two forms apart.
struct RenderCoreForm {
    static constexpr MUINT32 kHeaderWords = 0;
    static constexpr MUINT32 kMemoryTypeWord = 2;
    static constexpr bool kRequireMemConfig = true;
    using Location = SurfaceLocation;
};
struct ClientForm {
    static constexpr MUINT32 kHeaderWords = 1;
    static constexpr MUINT32 kMemoryTypeWord = 4;
    static constexpr bool kRequireMemConfig = false;
    using Location = MmSlot;
};

template <MUINT32 kWords>
struct SurfDescHead {
    SurfDescInitOpt m_oOpt;
    MUINT32 m_auiHeader[kWords];
};
template <>
struct SurfDescHead<0> {
    SurfDescInitOpt m_oOpt;
};

template <class Form>
class MmSurfDesc {
public:
    using InitOpt = SurfDescInitOpt;
    using Location = typename Form::Location;

    // Options form: copies the options (unless they are this descriptor's own)
    // and lays the surface out. An unset memory configuration in the render
    // core's form, or a surface whose byte size does not fit 32 bits, is
    // reported and leaves the descriptor uninitialised (status bit 0 clear).
    void Init(const InitOpt& roInitOpt);
    // Full form.
    void Init(MUINT32 uiMemConfig, MUINT32 uiFormat, MUINT32 uiMemoryType, MUINT32 uiMode, MUINT32 uiWidth,
              MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevel, MUINT32 uiHighNibble, MUINT32 uiFlags);

    MBOOL IsInitialised() const { return (m_uiStatus & SURFDESC_INITIALISED) ? MTRUE : MFALSE; }
    InitOpt& Options() { return m_oHead.m_oOpt; }
    const InitOpt& Options() const { return m_oHead.m_oOpt; }

    // The hardware locations of the render core's form (0-22), each filled
    // when first asked for. These operations are defined for the render
    // core's form only (the specialisations below); the client form's are
    // never defined, so using one fails at link time.
    void ComputeLocation(MUINT32 uiLocation);
    const Location& GetLocationRecord(MUINT32 uiLocation);
    // Tests whether the format, mode and memory type can take the location.
    void CheckLocation(MUINT32 uiLocation);
    // CheckLocation once, then the answer.
    MBOOL IsLocationSupported(MUINT32 uiLocation);
    bool FitsLocationLimits(MUINT32 uiLocation);
    // Byte offset of layer m_uiLayer.
    MUINT32 LayerOffset() const;
    MUINT32 BuildLocationAddress2(MUINT32 uiAddress) const;
    MUINT32 BuildLocationAddress3(MUINT32 uiAddress) const;
    // Byte offset of the large tile holding (x, y), and the tile's origin.
    MUINT32 TileOrigin(MUINT32 uiX, MUINT32 uiY, MUINT32* puiTileX, MUINT32* puiTileY) const;
    MUINT32 BuildRawModeWord() const;
    static constexpr MUINT32 LocationBit(MUINT32 uiLocation) { return 1u << (8 + uiLocation); }

    SurfDescHead<Form::kHeaderWords> m_oHead;
    MUINT32 m_uiMEMCONFIG;
    MUINT32 m_uiStatus;
    Location m_aoLocations[23];
    MUINT32 m_uiLocationsComputed;
    MUINT32 m_uiLocationsTested;
    MUINT32 m_uiLocationsSupported;
    MUINT32 m_uiWidth;
    MUINT32 m_uiHeight;
    MUINT32 m_uiDepth;
    MUINT32 m_uiAltDepth;
    MUINT32 m_eMode;
    MUINT32 m_eLevel;
    MUINT32 m_eFormat;
    MUINT32 m_eMemoryType;
    MUINT32 m_uiHighNibble;
    MUINT32 m_uiLayer;
    MUINT32 m_uiLocation16Word;   // set to 0 by Init; its low byte goes into location 16
    MUINT32 m_uiLocation16Level;  // set to 1 by Init; its low 2 bits go into location 16
    MUINT32 m_uiLocationBase;     // GPU address of the surface, valid with status bit 1
    MUINT32 m_uiBitsPerPixel;
    MUINT32 m_uiTileClass;
    MUINT32 m_uiPitchAlign;
    MUINT32 m_uiHeightAlign;
    MUINT32 m_uiSizeAlign;
    MUINT32 m_uiBaseAlign;
    MUINT32 m_uiTileBytes;
    MUINT32 m_uiSize;
    MUINT32 m_uiAlignedWidth;
    MUINT32 m_uiAlignedHeight;
    MUINT32 m_uiPitch;
    MUINT32 m_uiAddressSubField;
    MUINT32 m_auiTail[2 - Form::kHeaderWords];
};

using MmSurfDescEx = MmSurfDesc<RenderCoreForm>;

// The location operations exist for the render core's form only.
template <>
void MmSurfDescEx::ComputeLocation(MUINT32);
template <>
const SurfaceLocation& MmSurfDescEx::GetLocationRecord(MUINT32);
template <>
MBOOL MmSurfDescEx::IsLocationSupported(MUINT32);
template <>
void MmSurfDescEx::CheckLocation(MUINT32);
template <>
bool MmSurfDescEx::FitsLocationLimits(MUINT32);
template <>
MUINT32 MmSurfDescEx::LayerOffset() const;
template <>
MUINT32 MmSurfDescEx::BuildLocationAddress2(MUINT32) const;
template <>
MUINT32 MmSurfDescEx::BuildLocationAddress3(MUINT32) const;
template <>
MUINT32 MmSurfDescEx::TileOrigin(MUINT32, MUINT32, MUINT32*, MUINT32*) const;
template <>
MUINT32 MmSurfDescEx::BuildRawModeWord() const;

// The register format, memory type and base address a location uses.
struct LocationFormat {
    MUINT32 m_uiFormat;
    MUINT32 m_uiMemoryType;
    MUINT32 m_uiBase;
};
LocationFormat FormatForLocation(const MmSurfDescEx& roDesc, MUINT32 uiLocation);
// Some location can take the register format in a tiled mode.
bool FormatHasTiledSupport(MUINT32 uiFormat);

// Tile class (alignment-table row) of a register format.
MUINT32 SurfTileClass(MUINT32 uiBitsPerPixel, MUINT32 uiFormat, MUINT32 uiFlags);

}  // namespace Zor

using BrdgSurfDesc = Zor::MmSurfDesc<Zor::ClientForm>;

static_assert(sizeof(Zor::MmSurfDescEx) == 456 && sizeof(BrdgSurfDesc) == 456);
static_assert(offsetof(Zor::MmSurfDescEx, m_uiMEMCONFIG) == 52 && offsetof(BrdgSurfDesc, m_uiMEMCONFIG) == 56);
static_assert(offsetof(BrdgSurfDesc, m_uiStatus) == 60 && offsetof(BrdgSurfDesc, m_aoLocations) == 64);
static_assert(offsetof(BrdgSurfDesc, m_uiLocationsComputed) == 340 &&
              offsetof(BrdgSurfDesc, m_uiLocationsTested) == 344);
static_assert(offsetof(BrdgSurfDesc, m_uiWidth) == 352 && offsetof(BrdgSurfDesc, m_eMode) == 368);
static_assert(offsetof(BrdgSurfDesc, m_eFormat) == 376 && offsetof(BrdgSurfDesc, m_eMemoryType) == 380);
static_assert(offsetof(BrdgSurfDesc, m_uiHighNibble) == 384 && offsetof(BrdgSurfDesc, m_uiLocationBase) == 400);
static_assert(offsetof(BrdgSurfDesc, m_uiAddressSubField) == 448);
