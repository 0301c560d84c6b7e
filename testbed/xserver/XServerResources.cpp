#include "testbed/xserver/XServerResources.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "testbed/xserver/XServerDix.h"

ScreenInfo screenInfo;
int PanoramiXNumScreens = 0;
RESTYPE XRT_WINDOW = 3;
Bool PanoramiXExtensionDisabledHack = FALSE;
RESTYPE TypeMask = RC_LASTPREDEF - 1;
unsigned int ResourceClientBits(void) { return 8; }
int (*ProcVector[256])(ClientPtr);
int (*SwappedProcVector[256])(ClientPtr);

namespace tb {
namespace {

struct Resource {
    XID id;
    RESTYPE type;
    void* value;
    int owner;
};

struct Db {
    std::vector<Resource> resources;
    std::vector<DeleteType> types;  // by type number - 16
    std::vector<ExtensionEntry*> extensions;
    std::map<ClientPtr, TestClient*> clients;
    XID nextFake = 1;
};
Db& D() {
    static Db d;
    return d;
}

constexpr RESTYPE kFirstType = 16;

int WindowGone(void* value, XID) {
    auto* w = static_cast<WindowPtr>(value);
    ScreenPtr s = w->drawable.pScreen;
    if (s != nullptr && s->DestroyWindow != nullptr) s->DestroyWindow(w);
    FreeDrawableDamage(&w->drawable);
    RegionUninit(&w->clipList);
    RegionUninit(&w->winSize);
    RegionUninit(&w->borderClip);
    free(w->devPrivates);
    free(w);
    return 1;
}

int PixmapGone(void* value, XID) {
    auto* p = static_cast<PixmapPtr>(value);
    p->drawable.pScreen->DestroyPixmap(p);
    return 1;
}

int XineramaGone(void* value, XID) {
    free(value);
    return 1;
}

DeleteType DeleteOf(RESTYPE type) {
    if (type == RT_WINDOW) return WindowGone;
    if (type == RT_PIXMAP) return PixmapGone;
    if (type == XRT_WINDOW) return XineramaGone;
    const RESTYPE n = type & TypeMask;
    if (n >= kFirstType && n - kFirstType < D().types.size()) return D().types[n - kFirstType];
    return nullptr;
}

// Removes the matching resources first, then runs their delete functions.
void FreeMatching(const std::function<bool(const Resource&)>& match, RESTYPE skip) {
    std::vector<Resource> gone;
    auto& v = D().resources;
    for (auto it = v.begin(); it != v.end();) {
        if (match(*it)) {
            gone.push_back(*it);
            it = v.erase(it);
        } else {
            ++it;
        }
    }
    for (const Resource& r : gone)
        if (r.type != skip)
            if (DeleteType f = DeleteOf(r.type)) f(r.value, r.id);
}

}  // namespace

TestClient* NewClient(int index, bool local, bool swapped) {
    auto* c = new TestClient();
    c->rec.index = static_cast<short>(index);
    c->rec.local = local ? 1 : 0;
    c->rec.swapped = swapped ? 1 : 0;
    c->rec.clientAsMask = static_cast<Mask>(index) << CLIENTOFFSET;
    D().clients[&c->rec] = c;
    return c;
}

void CloseClient(TestClient* client) {
    const int index = client->rec.index;
    FreeMatching([index](const Resource& r) { return r.owner == index; }, RT_NONE);
    D().clients.erase(&client->rec);
    delete client;
}

int SendRequest(TestClient* client, int major, const std::vector<CARD8>& bytes) {
    client->request = bytes;
    client->request.resize(std::max<size_t>(bytes.size(), 4));
    client->request[0] = static_cast<CARD8>(major);
    CARD16 length;
    std::memcpy(&length, client->request.data() + 2, 2);
    if (client->rec.swapped) length = __builtin_bswap16(length);
    client->rec.req_len = length;
    client->rec.requestBuffer = client->request.data();
    client->rec.sequence += 1;
    client->rec.majorOp = static_cast<unsigned char>(major);
    client->rec.minorOp = client->request[1];
    return ExtensionProc(major, client->rec.swapped)(&client->rec);
}

ExtensionEntry* FindExtension(const std::string& name) {
    for (ExtensionEntry* e : D().extensions)
        if (name == e->name) return e;
    return nullptr;
}

int ExtensionCount(const std::string& name) {
    int n = 0;
    for (ExtensionEntry* e : D().extensions) n += name == e->name ? 1 : 0;
    return n;
}

int (*ExtensionProc(int major, bool swapped))(ClientPtr) {
    return swapped ? SwappedProcVector[major & 0xFF] : ProcVector[major & 0xFF];
}

WindowPtr NewWindow(ScreenPtr screen, XID id, int x, int y, int width, int height) {
    auto* w = static_cast<WindowPtr>(calloc(1, sizeof(WindowRec)));
    w->drawable.type = DRAWABLE_WINDOW;
    w->drawable.x_class = InputOutput;
    w->drawable.depth = screen->rootDepth;
    w->drawable.pScreen = screen;
    w->drawable.id = id;
    w->drawable.x = static_cast<INT16>(x);
    w->drawable.y = static_cast<INT16>(y);
    w->drawable.width = static_cast<CARD16>(width);
    w->drawable.height = static_cast<CARD16>(height);
    w->devPrivates = AllocPrivates();
    w->mapped = TRUE;
    w->realized = TRUE;
    w->viewable = TRUE;
    BoxRec box = {static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(x + width),
                  static_cast<INT16>(y + height)};
    RegionInit(&w->clipList, &box, 1);
    RegionInit(&w->winSize, &box, 1);
    RegionInit(&w->borderClip, &box, 1);
    D().resources.push_back({id, RT_WINDOW, w, 0});
    return w;
}

void SetClip(WindowPtr window, const std::vector<BoxRec>& boxes, bool notify) {
    RegionEmpty(&window->clipList);
    for (const BoxRec& b : boxes) {
        RegionRec r;
        BoxRec box = b;
        RegionInit(&r, &box, 1);
        RegionUnion(&window->clipList, &window->clipList, &r);
        RegionUninit(&r);
    }
    ScreenPtr s = window->drawable.pScreen;
    if (notify && s->ClipNotify != nullptr) s->ClipNotify(window, 0, 0);
}

void DestroyWindow(WindowPtr window) {
    FreeMatching([window](const Resource& r) { return r.type == RT_WINDOW && r.value == window; }, RT_NONE);
}

PixmapPtr NewPixmapResource(ScreenPtr screen, XID id, int width, int height, int depth) {
    PixmapPtr p = screen->CreatePixmap(screen, width, height, depth, 0);
    p->drawable.id = id;
    D().resources.push_back({id, RT_PIXMAP, p, 0});
    return p;
}

void AddXineramaWindow(XID id, const std::vector<XID>& instances) {
    auto* r = static_cast<PanoramiXRes*>(calloc(1, sizeof(PanoramiXRes)));
    r->type = XRT_WINDOW;
    for (size_t i = 0; i < instances.size() && i < MAXSCREENS; ++i) r->info[i].id = instances[i];
    D().resources.push_back({id, XRT_WINDOW, r, 0});
}

void ResetResources() {
    FreeMatching([](const Resource&) { return true; }, RT_NONE);
    for (ExtensionEntry* e : D().extensions) {
        if (e->CloseDown != nullptr) e->CloseDown(e);
        free(const_cast<char*>(e->name));
        free(e);
    }
    D().extensions.clear();
    for (int i = EXTENSION_BASE; i < 256; ++i) ProcVector[i] = SwappedProcVector[i] = nullptr;
    D().types.clear();
    D().nextFake = 1;
}

int ResourceCount(RESTYPE type) {
    return static_cast<int>(std::count_if(D().resources.begin(), D().resources.end(),
                                          [type](const Resource& r) { return r.type == type; }));
}

}  // namespace tb

using tb::D;

RESTYPE CreateNewResourceType(DeleteType deleteFunc, const char*) {
    D().types.push_back(deleteFunc);
    return static_cast<RESTYPE>(tb::kFirstType + D().types.size() - 1);
}

XID FakeClientID(int client) { return (static_cast<XID>(client) << CLIENTOFFSET) | SERVER_BIT | D().nextFake++; }

Bool AddResource(XID id, RESTYPE type, void* value) {
    D().resources.push_back({id, type, value, CLIENT_ID(id)});
    return TRUE;
}

void FreeResource(XID id, RESTYPE skipDeleteFuncType) {
    tb::FreeMatching([id](const tb::Resource& r) { return r.id == id; }, skipDeleteFuncType);
}

void FreeResourceByType(XID id, RESTYPE type, Bool skipFree) {
    tb::FreeMatching([id, type](const tb::Resource& r) { return r.id == id && r.type == type; },
                     skipFree ? type : RT_NONE);
}

void FindClientResourcesByType(ClientPtr client, RESTYPE type, FindResType func, void* cdata) {
    const int index = client->index;
    std::vector<tb::Resource> found;
    for (const tb::Resource& r : D().resources)
        if (r.owner == index && r.type == type) found.push_back(r);
    for (const tb::Resource& r : found) func(r.value, r.id, cdata);
}

int dixLookupResourceByType(void** result, XID id, RESTYPE rtype, ClientPtr, Mask) {
    *result = nullptr;
    for (const tb::Resource& r : D().resources)
        if (r.id == id && r.type == rtype) {
            *result = r.value;
            return Success;
        }
    return rtype == RT_WINDOW ? BadWindow : rtype == RT_PIXMAP ? BadPixmap : BadValue;
}

int dixLookupDrawable(DrawablePtr* result, XID id, ClientPtr, Mask type_mask, Mask) {
    *result = nullptr;
    for (const tb::Resource& r : D().resources) {
        if (r.id != id || (r.type & RC_DRAWABLE) == 0) continue;
        auto* d = static_cast<DrawablePtr>(r.value);
        const Mask mask = type_mask != 0 ? type_mask : (M_DRAWABLE_WINDOW | M_DRAWABLE_PIXMAP);
        if (((1 << d->type) & mask) == 0) return BadMatch;
        *result = d;
        return Success;
    }
    return BadDrawable;
}

int dixLookupWindow(WindowPtr* result, XID id, ClientPtr client, Mask access) {
    return dixLookupResourceByType(reinterpret_cast<void**>(result), id, RT_WINDOW, client, access) == Success
               ? Success
               : BadWindow;
}

ExtensionEntry* AddExtension(const char* name, int numEvents, int numErrors, int (*mainProc)(ClientPtr),
                             int (*swappedProc)(ClientPtr), void (*closeDown)(ExtensionEntry*),
                             unsigned short (*minorOpcode)(ClientPtr)) {
    auto* e = static_cast<ExtensionEntry*>(calloc(1, sizeof(ExtensionEntry)));
    e->index = static_cast<int>(D().extensions.size());
    e->name = strdup(name);
    e->base = EXTENSION_BASE + e->index;
    e->eventBase = 64 + 8 * e->index;
    e->eventLast = e->eventBase + numEvents;
    e->errorBase = 150 + 8 * e->index;
    e->errorLast = e->errorBase + numErrors;
    e->CloseDown = closeDown;
    e->MinorOpcode = minorOpcode;
    D().extensions.push_back(e);
    ProcVector[e->base] = mainProc;
    SwappedProcVector[e->base] = swappedProc;
    return e;
}

ExtensionEntry* CheckExtension(const char* extname) { return tb::FindExtension(extname); }

unsigned short StandardMinorOpcode(ClientPtr client) { return static_cast<const CARD8*>(client->requestBuffer)[1]; }

int WriteToClient(ClientPtr who, int count, const void* buf) {
    auto it = D().clients.find(who);
    if (it == D().clients.end() || count < 0) return -1;
    const auto* p = static_cast<const CARD8*>(buf);
    it->second->out.insert(it->second->out.end(), p, p + count);
    return count;
}
