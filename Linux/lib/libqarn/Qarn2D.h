// The board's 2D back end: one context per board, shared by the board's X
// screens, behind the EXA hooks, the Qarn API's surface and scan-out calls
// and the video path. Solid fills and copies collect in a batch of at most
// 5000 rectangles that goes to the render core as one request; Render
// composites are drawn as textured quads through the board's LinuxDevice;
// pixel rectangles move between system and video memory through the 2D
// command ring (kernel module only); the block handler's flush submits the
// device's commands through the board's services.
#pragma once

#include "Linux/lib/libqarn/QarnCmdBuf.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class PBoard;
class BrdgClient;
class LinuxServices;
class RsDeviceConfig;
class LinuxDevice;
class LinuxTexture;
class LinuxStreamBuffer;

// A head's scan-out: the surface's scan-out address and the rectangle of it shown.
struct Qarn2DScanoutSlot {
    MUINT32 uiScanout;
    MINT16 sX1, sY1, sX2, sY2;  // inclusive
};

// What the composite set-up knows of a source, mask or destination picture.
struct QarnCompositeSurface {
    LinuxTexture* poSurface;  // null for an absent mask
    MUINT32 uiWidth;
    MUINT32 uiHeight;
    MUINT32 uiFormat;      // generic format code 0-10
    float afTransform[9];  // row by row; the third row is not used
    MUINT32 bNoTransform;
    MUINT32 uiFilter;  // the render core's filter value
    MUINT32 uiFlags;   // the picture's flags: repeat bit 0, component alpha bit 8
};

enum : MUINT32 {
    QARN_SCANOUT_SLOTS = 4,
    QARN_BATCH_ENTRIES = 5000,
    QARN_COPY_WORDS = 6,
    QARN_SOLID_WORDS = 4,
    QARN_VERTEX_BUFFER_BYTES = 64000,
    QARN_STAGED_QUADS = 500,
    QARN_QUAD_BYTES = 128,
    QARN_VERTEX_BYTES = 32,
    QARN_PICT_REPEAT = 1u << 0,
    QARN_PICT_COMPONENT_ALPHA = 1u << 8,
};
static_assert(QARN_STAGED_QUADS * QARN_QUAD_BYTES <= QARN_VERTEX_BUFFER_BYTES &&
              QARN_QUAD_BYTES == 4 * QARN_VERTEX_BYTES);

// One corner of a composite quad: a pre-transformed position and the source
// and mask texture coordinates.
struct QarnCompositeVertex {
    float x, y, z, w;
    float s0, t0;
    float s1, t1;
};
static_assert(sizeof(QarnCompositeVertex) == QARN_VERTEX_BYTES);

// A transfer rectangle: position, size and the bits per pixel of the rows.
struct QarnTransferRect {
    MINT32 iX, iY;
    MUINT32 uiWidth, uiHeight;
    MUINT32 uiBitsPerPixel;
};

struct Qarn2DContext {
    PBoard* poBoard;
    BrdgClient* poBridge;
    LinuxServices* poServices;
    RsDeviceConfig* poConfig;
    LinuxDevice* poDevice;
    QarnCmdBuf* poRing;
    Qarn2DScanoutSlot aoScanout[QARN_SCANOUT_SLOTS];
    // The batch area: solid entries {x, y, width, height} (the render
    // core's rectangle form), copy entries {sx, sy, dx, dy, width, height}.
    MINT32 aiBatch[QARN_BATCH_ENTRIES * QARN_COPY_WORDS];
    LinuxTexture* poSolidSurface;
    MUINT32 uiSolidForeground, uiSolidRop, uiSolidPlaneMask, uiSolidCount;
    LinuxTexture* poCopySource;
    LinuxTexture* poCopyDestination;
    MUINT32 uiCopyRop, uiCopyPlaneMask, uiCopyCount;
    QarnCompositeSurface oSource, oMask, oDestination;
    MUINT32 uiOperator;
    // The masked composite's tile (kQarnInTile square, a8r8g8b8), made at
    // the first masked composite; null before.
    LinuxTexture* poInTile;
    MUINT32 uiDeclaration;
    LinuxStreamBuffer* apoVertexBuffer[2];
    MUINT8 aucStaging[QARN_STAGED_QUADS * QARN_QUAD_BYTES];
    MUINT64 aullVertexTag[2];
    MUINT32 uiQuads;
    MUINT32 uiFirstUndrawn;
    MUINT32 uiCurrentBuffer;
    MUINT8* apucVertexCpu[2];
    // The device came up: work may be handed to it. A device whose set-up
    // failed stays for the surfaces made through it, but nothing is
    // submitted to it (it would never reach the engine) or waited for.
    MBOOL bDeviceUp;
};

// The process's fatal-error path: the X layer installs the server's (which
// restores the console before the process ends); without one the process
// aborts.
extern void (*g_pfnQarnFatalError)(const char* pszMessage);

void Qarn2DConstruct(Qarn2DContext* po2D, PBoard* poBoard, LinuxServices* poServices);
// Creates the device, the ring (kernel module only) and the composite resources.
MBOOL Qarn2DInit(Qarn2DContext* po2D);
void Qarn2DShutdown(Qarn2DContext* po2D);
void Qarn2DDestroy(Qarn2DContext* po2D);

// Solid fills: X raster operations arrive as the render core's codes.
MBOOL QARN2DPrepareSolid(PBoard* poBoard, LinuxTexture* poSurface, MUINT32 uiRop, MUINT32 uiPlaneMask,
                         MUINT32 uiForeground);
void Qarn2DSolid(PBoard* poBoard, MINT32 iX1, MINT32 iY1, MINT32 iX2, MINT32 iY2);
MBOOL Qarn2DDoneSolid(PBoard* poBoard);
// Copies.
MBOOL Qarn2DPrepareCopy(PBoard* poBoard, LinuxTexture* poDestination, LinuxTexture* poSource, MUINT32 uiRop,
                        MUINT32 uiPlaneMask);
void Qarn2DCopy(PBoard* poBoard, MINT32 iSrcX, MINT32 iSrcY, MINT32 iDstX, MINT32 iDstY, MINT32 iWidth, MINT32 iHeight);
MBOOL Qarn2DDoneCopy(PBoard* poBoard);
// Render composites.
// The classes of composite the hook tells apart, and whether each reaches
// the board: only those the board draws as Render does. The rest are left
// to the software path, which draws them right.
enum QarnCompositeClass : MUINT32 {
    // An untransformed source or one moved by whole pixels, with or without
    // a mask: the board draws it as Render does, to the bit.
    QARN_COMPOSITE_DRAWN,
    // A source without alpha that does not repeat: its stage takes alpha 1
    // from the stage constant also past the source's edges, where Render's
    // is 0.
    QARN_COMPOSITE_ALPHA_PAST_EDGE,
    // A picture sampled nearest under a transform other than a whole-pixel
    // move: where a sample falls on a texel edge (a scale by 2 does at every
    // pixel) the board takes the upper texel, Render the lower.
    QARN_COMPOSITE_NEAREST_ON_EDGE,
    // A projective transform: the quad's coordinates take the first two
    // rows of the matrix only.
    QARN_COMPOSITE_PROJECTIVE,
    // A composite where Render rounds twice and the board once: Atop,
    // AtopReverse and Xor (two products, each rounded by Render, their sum
    // by the board), a destination of 5- and 6-bit channels, a picture
    // sampled under a bilinear filter (the board weighs the samples finer):
    // one unit apart.
    QARN_COMPOSITE_ROUNDS_APART,
    QARN_COMPOSITE_CLASSES
};
struct QarnCompositeRule {
    MUINT32 uiClass;
    MBOOL bReachesBoard;
};
inline constexpr QarnCompositeRule kQarnCompositeRules[QARN_COMPOSITE_CLASSES] = {
    {QARN_COMPOSITE_DRAWN, MTRUE},
    {QARN_COMPOSITE_ALPHA_PAST_EDGE, MFALSE},
    {QARN_COMPOSITE_NEAREST_ON_EDGE, MFALSE},
    {QARN_COMPOSITE_PROJECTIVE, MFALSE},
    {QARN_COMPOSITE_ROUNDS_APART, MFALSE},
};
static_assert(kQarnCompositeRules[QARN_COMPOSITE_DRAWN].bReachesBoard &&
              kQarnCompositeRules[QARN_COMPOSITE_PROJECTIVE].uiClass == QARN_COMPOSITE_PROJECTIVE &&
              kQarnCompositeRules[QARN_COMPOSITE_ROUNDS_APART].uiClass == QARN_COMPOSITE_ROUNDS_APART);
// The class of a composite by its source (generic format code, whether it
// repeats) and how the hook found its pictures sampled (the worst class of
// the source's and the mask's transforms).
MUINT32 Qarn2DCompositeClass(MINT32 iSourceFormat, MBOOL bRepeat, MUINT32 uiSamplingClass);
MBOOL Qarn2DCompositeReachesBoard(MUINT32 uiClass);
// A masked composite draws the source through the mask into a square
// a8r8g8b8 surface of this side first, tile by tile: the target rounds
// that result to 8 bits, as Render rounds it before the operator; each tile
// is then composited onto the destination.
inline constexpr MUINT32 kQarnInTile = 256;
MBOOL Qarn2DPrepareComposite(PBoard* poBoard, MUINT32 uiOperator, const QarnCompositeSurface* poSource,
                             const QarnCompositeSurface* poMask, const QarnCompositeSurface* poDestination);
MBOOL Qarn2DComposite(PBoard* poBoard, MINT32 iSrcX, MINT32 iSrcY, MINT32 iMaskX, MINT32 iMaskY, MINT32 iDstX,
                      MINT32 iDstY, MINT32 iWidth, MINT32 iHeight);
MBOOL Qarn2DDoneComposite(PBoard* poBoard);
// Transfers through the ring (refused without one).
MBOOL Qarn2DUpload(PBoard* poBoard, LinuxTexture* poSurface, const QarnTransferRect* poRect, const void* pvSource,
                   MUINT32 uiSourcePitch, MUINT32 uiSubresource, MUINT32 uiLevel);
MBOOL Qarn2DDownload(PBoard* poBoard, LinuxTexture* poSurface, const QarnTransferRect* poRect, void* pvDestination,
                     MUINT32 uiDestinationPitch);
// CPU access to a surface.
void* Qarn2DBeginAccess(PBoard* poBoard, LinuxTexture* poSurface);
void Qarn2DEndAccess(PBoard* poBoard, LinuxTexture* poSurface);
// Submission and waiting.
void Qarn2DWaitIdle(PBoard* poBoard);
// The block handler's flush: nothing while the engine is backlogged; a
// failed submission is fatal.
void Qarn2DFlush(PBoard* poBoard);
void Qarn2DFlushAndWait(Qarn2DContext* po2D);
// Submits the device's pending commands; the tag, 0 without a device or on failure.
MUINT64 Qarn2DFlushDevice(Qarn2DContext* po2D);

void Qarn2DSetScanoutSlot(Qarn2DContext* po2D, MUINT32 uiSlot, MUINT32 uiScanout, MINT32 iX, MINT32 iY, MINT32 iWidth,
                          MINT32 iHeight);
MINT32 Qarn2DFindScanoutSlot(Qarn2DContext* po2D, MUINT32 uiScanout, MINT32 iX, MINT32 iY);
// A surface for `uiPurpose` (1 desktop, 2 rotation shadow, 3 and 4 back-end
// surfaces); null on failure.
LinuxTexture* Qarn2DCreateSurface(Qarn2DContext* po2D, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp,
                                  MUINT32 uiPurpose);
// Byte alignment of offscreen pixmaps (at least 4096).
MUINT32 Qarn2DGetSurfaceAlignment(PBoard* poBoard);

// Render-core format of bits per pixel or a depth: 1 -> 51, 8 -> 47,
// 15 and 16 -> 10, 24 and 32 -> 12, else -1.
constexpr MINT32 QarnFormatFromBpp(MUINT32 uiBpp) {
    return uiBpp == 1                     ? 51
           : uiBpp == 8                   ? 47
           : (uiBpp == 15 || uiBpp == 16) ? 10
           : (uiBpp == 24 || uiBpp == 32) ? 12
                                          : -1;
}
static_assert(QarnFormatFromBpp(24) == 12 && QarnFormatFromBpp(4) == -1 && QarnFormatFromBpp(0) == -1 &&
              QarnFormatFromBpp(33) == -1);

// The register format of a surface of the bits per pixel: 48 for 4 and 8,
// 78 for 15 and 16, 102 for 24 and 32, 0 for 1; -1 for anything else.
constexpr MINT32 QarnRegisterFormatFromBpp(MUINT32 uiBpp) {
    return uiBpp == 1                     ? 0
           : (uiBpp == 4 || uiBpp == 8)   ? 48
           : (uiBpp == 15 || uiBpp == 16) ? 78
           : (uiBpp == 24 || uiBpp == 32) ? 102
                                          : -1;
}
static_assert(QarnRegisterFormatFromBpp(8) << 25 == 0x60000000 &&
              static_cast<MUINT32>(QarnRegisterFormatFromBpp(16)) << 25 == 0x9C000000u &&
              static_cast<MUINT32>(QarnRegisterFormatFromBpp(32)) << 25 == 0xCC000000u);

// The composite tables.
struct QarnPictFormat {
    MUINT32 uiFormatId, uiRegFormat, uiBpp;
    bool bAlpha, bColour;
};
inline constexpr QarnPictFormat kQarnPictFormats[11] = {
    {51, 0, 1, true, false},    {47, 51, 8, true, false},  {6, 70, 16, true, true},    {7, 70, 16, false, true},
    {8, 74, 16, true, true},    {9, 74, 16, false, true},  {10, 78, 16, false, true},  {12, 102, 32, true, true},
    {13, 102, 32, false, true}, {14, 100, 32, true, true}, {15, 100, 32, false, true},
};
enum : MUINT32 { QARN_PICT_A8 = 1, QARN_PICT_X8B8G8R8 = 10 };

struct QarnBlendOp {
    bool bReadsDestAlpha;
    MUINT32 uiSource, uiDestination;
};
// Direct3D blend factors.
enum : MUINT32 {
    QARN_BLEND_ZERO = 1,
    QARN_BLEND_ONE = 2,
    QARN_BLEND_SRC_ALPHA = 5,
    QARN_BLEND_INV_SRC_ALPHA = 6,
    QARN_BLEND_DEST_ALPHA = 7,
    QARN_BLEND_INV_DEST_ALPHA = 8,
    QARN_BLEND_DEST_COLOR = 9,
    QARN_BLEND_INV_DEST_COLOR = 10,
};
inline constexpr QarnBlendOp kQarnBlendOps[13] = {
    {false, 1, 1}, {false, 2, 1}, {false, 1, 2}, {false, 2, 6}, {true, 8, 2}, {true, 7, 1},  {false, 1, 5},
    {true, 8, 1},  {false, 1, 6}, {true, 7, 6},  {true, 8, 5},  {true, 8, 6}, {false, 2, 2},
};
// The blend factors of a Render operator onto a destination picture format:
// an a8 destination reads its alpha as colour, and a destination without
// alpha reads as opaque.
void QarnCompositeBlend(MUINT32 uiOperator, MUINT32 uiDestinationFormat, MUINT32* puiSource, MUINT32* puiDestination);
static_assert(kQarnBlendOps[3].uiDestination == QARN_BLEND_INV_SRC_ALPHA &&
              kQarnBlendOps[12].uiSource == QARN_BLEND_ONE);
