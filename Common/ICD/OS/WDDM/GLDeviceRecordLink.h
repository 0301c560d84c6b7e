// A GL context's device record on the render core of the process's link:
// made, found and dropped through opaque calls, so that the GL side's files,
// whose state records share names with the render core's, never include the
// render context's header.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class GlDeviceRecord;
class RsContext;

// A device record on the core link with a render core (nullptr when the link
// has none, or when the record cannot be had); its main render context current.
GlDeviceRecord* NewLinkDeviceRecord(GLCoreLink* poLink);
// Whether the link has a render core to make device records on.
bool LinkHasRenderCore(const GLCoreLink* poLink);
// Drops the record; its render contexts leave the link while that link is
// still the process's one (a link gone first has nothing left to tell).
void DeleteLinkDeviceRecord(GlDeviceRecord* poRecord, const GLCoreLink* poCurrentLink);
RsContext* LinkMainContext(GlDeviceRecord* poRecord);
RsContext* LinkAuxContext(GlDeviceRecord* poRecord);
GLCoreLink* LinkOfRecord(const GlDeviceRecord* poRecord);
// The record's current render context made current on its link (what the
// device lock does for the record's holder). The caller holds the device lock.
void LinkMakeCurrent(GlDeviceRecord* poRecord);
// Makes the record's main (bAux false) or auxiliary render context the one
// its draws reach and the link's current one; the caller holds the device lock.
void LinkUseHwContext(GlDeviceRecord* poRecord, bool bAux);
// The auxiliary context's set-up on the record's current render context:
// render target 0 the surface of the back-buffer handle, the depth buffer
// that of the depth handle (handle 0 changes nothing), transform 2 the identity and render
// state 166 2048.0. The caller holds the device lock.
void LinkPrepareAux(GlDeviceRecord* poRecord, MUINT32 uiBack, MUINT32 uiDepth);
// The pixel operations' textured quad on the record's current render
// context: box {left, top, front, right, bottom, back}, the raster vertex's
// z and w, colour and texture coordinates {s0, t0, s1, t1}; four vertices of
// position, colour and one coordinate pair. The caller holds the device lock;
// a failed draw marks the link.
void LinkDrawPixelQuad(GlDeviceRecord* poRecord, const MINT32* piBox, const float* pfDepth, const float* pfColour,
                       const float* pfTexture);
// The destinations of the record's draws, as the GL side's render-target
// emission gives them: count records of six words {colour handle, depth
// handle, depth in use, level, face, depth level}. Every draw of the record
// runs once per record; the first one's targets are bound. The caller holds
// the device lock.
MUINT32 LinkSetFramebufferTargets(GlDeviceRecord* poRecord, MUINT32 uiCount, const MUINT32* puiRecords);
// Whether the record refuses its draws (GlDeviceRecord::RefuseDraws).
void LinkRefuseDraws(GlDeviceRecord* poRecord, bool bRefused);
// The pixel shader of each draw pass (GlDeviceRecord::SetPassShaders).
void LinkSetPassShaders(GlDeviceRecord* poRecord, MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders);
