// The stand-in X server's resource database, clients, windows and
// extensions: enough of the DIX for extensions that look drawables up, add
// per-client resources, answer requests and wrap window functions.
#pragma once

#include "Linux/xdrv/XServerHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

// A client connection: its requests go through the extension's dispatcher;
// what the server writes to it collects in `out`.
struct TestClient {
    ClientRec rec;
    std::vector<CARD8> request;
    std::vector<CARD8> out;
};
TestClient* NewClient(int index, bool local, bool swapped = false);
// The client goes: its resources are freed (as the server does at close).
void CloseClient(TestClient* client);

// Sends one request (the bytes in the client's byte order, length taken from
// the header) to the extension of `major`; the dispatcher's answer.
int SendRequest(TestClient* client, int major, const std::vector<CARD8>& bytes);

// An extension added through AddExtension, null when none has the name.
ExtensionEntry* FindExtension(const std::string& name);
int ExtensionCount(const std::string& name);
int (*ExtensionProc(int major, bool swapped))(ClientPtr);

// A mapped window of a screen with its clip list (null: the whole window).
WindowPtr NewWindow(ScreenPtr screen, XID id, int x, int y, int width, int height);
void SetClip(WindowPtr window, const std::vector<BoxRec>& boxes, bool notify = true);
// Destroys the window as the server does: its resource goes.
void DestroyWindow(WindowPtr window);
// A pixmap registered under an identifier.
PixmapPtr NewPixmapResource(ScreenPtr screen, XID id, int width, int height, int depth);

// Xinerama: the per-screen instances of a window under one identifier.
void AddXineramaWindow(XID id, const std::vector<XID>& instances);

// Frees every resource (server reset) and every extension.
void ResetResources();
int ResourceCount(RESTYPE type);

}  // namespace tb
