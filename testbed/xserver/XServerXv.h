// The stand-in server's Xv layer: the adaptor records a driver registers,
// atoms, and the Xv requests of a client served as the server's Xv code
// serves them to a driver's adaptor (ports, attributes by atom, image sizes
// checked against the data, the clip boxes of the window's visible part).
#pragma once

#include "Linux/xdrv/XServerHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

// The adaptors registered for a screen (copies of the driver's records).
const std::vector<XF86VideoAdaptorRec>& XvAdaptors(ScreenPtr screen);
// Generic adaptors the server offers drivers (none unless set).
void XvSetGenericAdaptorCount(int n);
// Whether the screen's DestroyWindow is wrapped by the Xv layer.
bool XvWrapsDestroyWindow(ScreenPtr screen);

// One port of an adaptor, as a client names it.
struct XvPort {
    ScreenPtr screen;
    int adaptor;
    int port;
};

// QueryPortAttributes: names of the advertised attributes with their range.
struct XvAttributeInfo {
    std::string name;
    int flags, min, max;
};
std::vector<XvAttributeInfo> XvQueryPortAttributes(const XvPort& p);
// Get/SetPortAttribute by name: the adaptor's status.
int XvGetPortAttribute(const XvPort& p, const std::string& name, INT32* value);
int XvSetPortAttribute(const XvPort& p, const std::string& name, INT32 value);
// QueryBestSize.
void XvQueryBestSize(const XvPort& p, bool motion, int vw, int vh, int dw, int dh, unsigned* w, unsigned* h);
// QueryImageAttributes: the size of the image's data, the clamped size
// written back, pitches and offsets (up to three).
int XvQueryImageAttributes(const XvPort& p, int id, unsigned short* w, unsigned short* h, int pitches[3],
                           int offsets[3]);
// PutImage into a window: the rectangles relative to the window, the
// image's data; BadLength when the data is shorter than the image's size,
// BadMatch for an image the adaptor does not list, else the adaptor's answer.
int XvPutImage(const XvPort& p, WindowPtr window, int id, const std::vector<std::uint8_t>& data, int width, int height,
               int srcX, int srcY, int srcW, int srcH, int drwX, int drwY, int drwW, int drwH);
// StopVideo as the server sends it.
void XvStopVideo(const XvPort& p, bool exiting);

}  // namespace tb
