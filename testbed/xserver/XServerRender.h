// The stand-in X server's Render and scratch-GC services and its fb GC.
#pragma once

#include "Linux/xdrv/XServerHeaders.h"

#include <algorithm>
#include <map>
#include <string>

namespace tb {

// fb's CreateGC for a screen's CreateGC slot: solid fills draw into pixmap
// memory; the calls are counted.
Bool FbCreateGC(GCPtr pGC);
std::map<std::string, int>& FbCalls();
// Scratch GCs and pictures handed out and not yet freed.
int LiveScratchGCs();
int LivePictures();
// fb's GetImage of a pixmap's memory (ZPixmap, 8, 16 or 32 bits per pixel).
void FbGetImage(DrawablePtr pDrawable, int x, int y, int w, int h, unsigned format, unsigned long planeMask,
                char* pDst);

}  // namespace tb
