// The display library's shared records: the context handle of every
// operation, the board's shared data block with its record tables, the status
// codes, and the two timing records that travel between the mode tables, the
// mode list and the CRTC programming.
#pragma once

#include "core/runtime/MTypes.h"

struct LLOSGlue;

// The handle that every display-library operation takes. Created and owned by
// the display engine; the library only reads it.
struct DispContext {
    struct DispSharedData* poShared;  // the board's shared data block
    MUINT8* pucRecordBase;            // the record area; table offsets are relative to it
    MUINT32 uiRecordAreaSize;         // size of the record area in bytes
    LLOSGlue* poGlue;                 // registers, configuration space and delays
};

enum : MUINT32 {
    DISP_LIBRARY_VERSION = 0x10004,
    DISP_TABLE_KINDS = 28,
    DISP_PROPERTY_COUNT = 19,
    DISP_NO_TABLE = 0xFFFF,  // offset of a table that has no record yet
    DISP_BOARD_INFO_SIZE = 228,
    DISP_BIOS_DATA_SIZE = 1024,
    DISP_RECORD_AREA_SIZE = 200000,  // the record area the bring-up allocates
};

// Record kinds of the record area (one table per kind).
enum DispRecordKind : MUINT32 {
    DISP_KIND_MODE_LIST = 0,
    DISP_KIND_CUSTOM_MODE = 1,
    DISP_KIND_CRTC = 2,
    DISP_KIND_CRTC_TIMING = 3,
    DISP_KIND_HEAD_ACTIVITY = 4,
    DISP_KIND_SCANOUT = 5,
    DISP_KIND_VIEWPORT = 6,
    DISP_KIND_ROUTING = 7,
    DISP_KIND_CONNECTOR = 8,
    DISP_KIND_CONNECTOR_ORDER = 9,
    DISP_KIND_LINK = 10,
    DISP_KIND_DEVICE = 11,
    DISP_KIND_BANDWIDTH = 13,
    DISP_KIND_I2C_BUS = 14,
    DISP_KIND_I2C_DRIVER = 15,
    DISP_KIND_MONITOR_STATE = 16,
    DISP_KIND_BOARD_INIT = 17,
    DISP_KIND_SCRATCH = 18,
    DISP_KIND_EEPROM = 19,
    DISP_KIND_BOARD_DESC = 20,
    DISP_KIND_I2C_SCRIPT = 21,
    DISP_KIND_LINK_STATE = 22,
    DISP_KIND_MUTEX_COUNTS = 24,
    DISP_KIND_CLOCK_LAYER = 25,
    DISP_KIND_BOARD_LINK = 26,
    DISP_KIND_EVENT_LOG = 27,
};

// Status codes of the status word (bits 0-11). The code is the whole meaning.
enum DispStatusCode : MUINT32 {
    DISP_OK = 0,
    DISP_ERR_NOT_PERMITTED = 1,
    DISP_ERR_NO_DEVICE_ID = 3,
    DISP_ERR_MODE_NOT_LISTED = 4,
    DISP_ERR_NOT_SUPPORTED = 9,
    DISP_ERR_MODE_UNSUPPORTED = 13,
    DISP_ERR_BAD_ARGUMENT = 14,
    DISP_ERR_BIOS_TOO_OLD = 16,
    DISP_ERR_CRTC_STATE = 19,
    DISP_ERR_NO_FREE_CRTC = 20,
    DISP_ERR_FLASH_UNKNOWN = 21,
    DISP_ERR_NO_FLASH_DESC = 22,
    DISP_ERR_FRAME_BUFFER = 26,
    DISP_ERR_NO_OS_SERVICE = 27,
    DISP_ERR_MEMORY_INIT = 28,
    DISP_ERR_AREA_FULL = 29,
    DISP_ERR_RECORD_INDEX = 30,
    DISP_ERR_EDID_ARGUMENT = 34,
    DISP_WARN_OS_OPTIONAL = 35,
    DISP_ERR_NO_MONITOR = 36,
    DISP_ERR_EDID_SHORT = 38,
    DISP_ERR_I2C_NO_BUFFER = 39,
    DISP_ERR_I2C_BUS_TYPE = 40,
    DISP_ERR_I2C_TRANSFER = 41,
    DISP_ERR_SCRATCH_FULL = 42,
    DISP_ERR_SCRATCH_ABOVE_TOP = 43,
    DISP_ERR_SCRATCH_OUTSIDE = 44,
};

enum : MUINT32 {
    DISP_STATUS_CODE_MASK = 0xFFF,
    DISP_STATUS_WARNING = 0x40000000,
    DISP_STATUS_BIT31 = 0x80000000,
};

// Board-information block (bytes 20-247 of the shared data): the board's PCI
// identification, its BIOS identity and memory sizes, filled at bring-up and
// copied out whole.
struct DispBoardInfo {
    MUINT16 usDeviceId;  // PCI device identifier: selects the register family
    MUINT16 usVendorId;
    MUINT32 uiSubsystem;        // configuration offset 44
    MUINT32 uiRevision;         // revision 0 reads the CRTC line counter twice
    MUINT32 uiFirmwareVersion;  // BIOS version code
    MUINT32 uiBoardWord;        // the display engine's board word
    char szSerial[32];
    char szSecondText[32];
    MUINT32 uiMemorySize;
    MUINT32 uiApertureSize;  // 32 MB << configuration word 64 bits 0-1
    MUINT32 uiRegisterBase;  // masked with 0xFFFFFF00
    MUINT32 uiRegisterBaseHigh;
    MUINT32 uiFrameBufferBase;     // masked with 0xFF000000
    MUINT32 uiOsServiceAvailable;  // non-zero: the OS layer offers its cooperation hook
    MUINT32 uiInfo3;
    MUINT32 uiOsServiceDirect;  // 0: the OS service word is answered from uiOsServiceWord
    MUINT32 uiOsServiceWord;
    MUINT32 uiBiosVersion;   // legacy and EFI image revisions
    char szBiosVersion[64];  // image name and revisions
    MUINT32 uiFrameBufferBaseHigh;
    MUINT32 uiVgaDevice;  // 1: a VGA-compatible device
    MUINT32 uiMemoryEnabled;
    MUINT32 uiBoardProbe;  // result of the family's board probe
    MUINT32 uiBoardFlag;   // BIOS data byte 64 bits 0-1 equal 2
    MUINT32 uiRateValue;
    MUINT32 auiSpare[2];
    MUINT32 uiFirstHalfSize;  // the memory layout pair
    MUINT32 uiSecondHalfSize;
};
static_assert(sizeof(DispBoardInfo) == DISP_BOARD_INFO_SIZE);
static_assert(offsetof(DispBoardInfo, uiFirmwareVersion) == 12 && offsetof(DispBoardInfo, uiBoardWord) == 16);
static_assert(offsetof(DispBoardInfo, szSerial) == 20 && offsetof(DispBoardInfo, szSecondText) == 52);
static_assert(offsetof(DispBoardInfo, uiMemorySize) == 84 && offsetof(DispBoardInfo, uiVgaDevice) == 192);
static_assert(offsetof(DispBoardInfo, uiFirstHalfSize) == 220 && offsetof(DispBoardInfo, uiSecondHalfSize) == 224);

// The board's shared data block: a fixed 1692-byte layout that the display
// engine allocates with the size the library reports.
struct DispSharedData {
    MUINT32 uiVersion;  // DISP_LIBRARY_VERSION
    MUINT32 uiNextCrtcId;
    MUINT32 uiCurrentCrtcId;
    MUINT32 uiPreviousCrtcId;
    MUINT32 uiStatus;
    DispBoardInfo oBoardInfo;
    MUINT32 auiTableOffset[DISP_TABLE_KINDS];  // DISP_NO_TABLE while empty
    MUINT32 auiTableCount[DISP_TABLE_KINDS];
    MUINT32 auiTableSize[DISP_TABLE_KINDS];
    MUINT32 uiAreaCapacity;
    MUINT32 uiAreaInUse;
    MUINT32 auiProperty[DISP_PROPERTY_COUNT];
    MUINT8 aucBiosData[DISP_BIOS_DATA_SIZE];  // its 16-bit field at byte 4 is the BIOS data version
};
static_assert(sizeof(DispSharedData) == 1692);
static_assert(offsetof(DispSharedData, uiStatus) == 16);
static_assert(offsetof(DispSharedData, oBoardInfo) == 20);
static_assert(offsetof(DispSharedData, oBoardInfo) + offsetof(DispBoardInfo, uiRevision) == 28);
static_assert(offsetof(DispSharedData, oBoardInfo) + offsetof(DispBoardInfo, uiOsServiceAvailable) == 124);
static_assert(offsetof(DispSharedData, oBoardInfo) + offsetof(DispBoardInfo, uiOsServiceDirect) == 132);
static_assert(offsetof(DispSharedData, oBoardInfo) + offsetof(DispBoardInfo, uiOsServiceWord) == 136);
static_assert(offsetof(DispSharedData, oBoardInfo) + offsetof(DispBoardInfo, uiBiosVersion) == 140);
static_assert(offsetof(DispSharedData, oBoardInfo) + offsetof(DispBoardInfo, szBiosVersion) == 144);
static_assert(offsetof(DispSharedData, auiTableOffset) == 248);
static_assert(offsetof(DispSharedData, auiTableCount) == 360);
static_assert(offsetof(DispSharedData, auiTableSize) == 472);
static_assert(offsetof(DispSharedData, uiAreaCapacity) == 584);
static_assert(offsetof(DispSharedData, auiProperty) == 592);
static_assert(offsetof(DispSharedData, aucBiosData) == 668);

// Mode identifier: source in bits 16-31, index within the source in bits 0-15.
typedef MUINT32 DispModeId;

constexpr DispModeId DispMakeModeId(MUINT32 uiSource, MUINT32 uiIndex) { return (uiSource << 16) | (uiIndex & 0xFFFF); }
constexpr MUINT32 DispModeSource(DispModeId id) { return id >> 16; }
constexpr MUINT32 DispModeIndex(DispModeId id) { return id & 0xFFFF; }

// Mode sources.
enum DispModeSourceId : MUINT32 {
    DISP_SRC_DMT = 1,
    DISP_SRC_SDTV = 2,
    DISP_SRC_HDTV = 3,
    DISP_SRC_CVT = 4,
    DISP_SRC_CVT_RB = 5,
    DISP_SRC_CEA = 6,
    DISP_SRC_GTF = 7,
    DISP_SRC_SDI = 8,
    DISP_SRC_TV = 9,
    DISP_SRC_STORED_GTF = 0xF01,
    DISP_SRC_CUSTOM = 0xF02,
    DISP_SRC_DDC = 0xF03,
    DISP_SRC_STORED_CVT = 0xF04,
    DISP_SRC_STORED_CVT_RB = 0xF05,
};

// Timing types (word 1 of a mode timing).
enum DispTimingType : MUINT32 {
    DISP_TYPE_DMT = 2,
    DISP_TYPE_DMT_RB = 3,
    DISP_TYPE_CVT = 4,
    DISP_TYPE_CVT_RB = 5,
    DISP_TYPE_DDC = 6,
    DISP_TYPE_GTF = 7,
    DISP_TYPE_CEA = 32,
    DISP_TYPE_CUSTOM = 33,
};

// Flags of a mode timing (word 16).
enum : MUINT32 {
    DISP_FLAG_INTERLACED = 1u << 0,
    DISP_FLAG_HSYNC_POS = 1u << 2,
    DISP_FLAG_VSYNC_POS = 1u << 3,
    DISP_FLAG_NTSC_RATE = 1u << 4,
    DISP_FLAG_DIGITAL_TV = 1u << 6,
    DISP_FLAG_REDUCED_BLANK = 1u << 7,
    DISP_FLAG_HBORDER_SPLIT = 1u << 20,
    DISP_FLAG_VBORDER_SPLIT = 1u << 21,
    DISP_FLAG_CRTC_MASK = 0x37F000,  // CRTC flags that travel with a timing
};

// A complete display timing (68 bytes; also the record of the custom-mode table).
struct DispModeTiming {
    DispModeId uiModeId;  // 255 marks a free custom-mode slot
    MUINT32 uiTimingType;
    MUINT32 uiPixelClock;    // kHz
    MUINT32 uiLineRate;      // Hz
    MUINT32 uiRefresh;       // Hz, rounded
    MUINT32 uiRefreshMilli;  // 1/1000 Hz
    MUINT32 uiHActive;
    MUINT32 uiHFrontPorch;
    MUINT32 uiHSync;
    MUINT32 uiHBackPorch;
    MUINT32 uiHBorder;      // with DISP_FLAG_HBORDER_SPLIT: left << 16 | right
    MUINT32 uiVActive;      // whole frame for interlaced modes
    MUINT32 uiVFrontPorch;  // per field for interlaced modes
    MUINT32 uiVSync;
    MUINT32 uiVBackPorch;
    MUINT32 uiVBorder;  // with DISP_FLAG_VBORDER_SPLIT: top << 16 | bottom
    MUINT32 uiFlags;
};
static_assert(sizeof(DispModeTiming) == 68);

// The timing of one output slot of a CRTC record (84 bytes, table kind 3).
struct DispCrtcTiming {
    DispModeId uiModeId;
    MUINT32 uiRefreshMilli;
    MUINT32 uiRefresh;
    MUINT32 uiLineRate;
    MUINT32 uiPixelClock;
    MUINT32 uiHFrontPorch;
    MUINT32 uiHSync;
    MUINT32 uiHBackPorch;
    MUINT32 uiHBorder;  // 0 when split
    MUINT32 uiVFrontPorch;
    MUINT32 uiVSync;
    MUINT32 uiVBackPorch;
    MUINT32 uiVBorder;  // 0 when split
    MUINT32 uiFlags;    // CRTC flags, bits 0, 2, 3, and bits 16/17 for split borders
    MUINT32 uiWord14;
    MUINT32 uiHScale;  // horizontal zoom 1, 2 or 4 (0 counts as 1)
    MUINT32 uiVScale;  // vertical zoom
    MUINT32 uiLeftBorder;
    MUINT32 uiRightBorder;
    MUINT32 uiTopBorder;
    MUINT32 uiBottomBorder;
};
static_assert(sizeof(DispCrtcTiming) == 84);

enum : MUINT32 {
    DISP_CRTC_HBORDER_SPLIT = 1u << 16,
    DISP_CRTC_VBORDER_SPLIT = 1u << 17,
};
