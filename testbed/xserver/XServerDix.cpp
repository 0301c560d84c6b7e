// The stand-in X server's DIX services beneath the EXA layer: private keys
// over a fixed private area per object, regions over pixman, Damage records
// with a pending and a reported region, the server clock and the global
// serial number.
#include "testbed/xserver/XServerDix.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "testbed/xserver/XServerLog.h"

namespace tb {
namespace {

// Bytes handed out so far for each key type, which is also the offset the next key of that type
// gets. Only dixRegisterPrivateKey changes it, and it only grows, so an offset is not given out
// twice.
int g_privateUsed[PRIVATE_LAST] = {};
CARD32 g_nowMs = 0;

// A damage record: what was reported and what the current operation adds.
struct StandInDamage {
    // The reported region, which DamageRegion returns and DamageSubtract and DamageEmpty shrink.
    RegionRec damage;
    // Holds what DamageRegionAppend adds while reportAfter is set, until
    // DamageRegionProcessPending merges it into damage.
    RegionRec pending;
    DrawablePtr drawable = nullptr;
    bool reportAfter = false;
    ScreenPtr screen = nullptr;
};

// Records by drawable. DamageUnregister erases a list that becomes empty, so a drawable without an
// entry has no records.
std::map<DrawablePtr, std::vector<StandInDamage*>>& Registered() {
    static std::map<DrawablePtr, std::vector<StandInDamage*>> m;
    return m;
}

// DamagePtr is only a handle here: the cast holds for pointers that came from DamageCreate.
StandInDamage* Of(DamagePtr p) { return reinterpret_cast<StandInDamage*>(p); }

// Window damage is in screen coordinates and pixmap damage in the pixmap's own. A 20x10 window at
// 100,50 clips to 100,50-120,60, while a pixmap of that size clips to 0,0-20,10.
void ClipToDrawable(DrawablePtr d, RegionPtr r) {
    BoxRec box = {0, 0, static_cast<short>(d->width), static_cast<short>(d->height)};
    if (d->type == DRAWABLE_WINDOW) {
        box.x1 = d->x;
        box.y1 = d->y;
        box.x2 = static_cast<short>(d->x + d->width);
        box.y2 = static_cast<short>(d->y + d->height);
    }
    RegionRec clip;
    RegionInit(&clip, &box, 1);
    RegionIntersect(r, r, &clip);
    RegionUninit(&clip);
}

}  // namespace

// The extents last passed to DamageRegionAppend, taken before clipping and even when the drawable
// has no records.
BoxRec& LastDamageAppend() {
    static BoxRec box;
    return box;
}

void SetServerTimeMs(CARD32 ms) { g_nowMs = ms; }
void AdvanceServerTimeMs(CARD32 ms) { g_nowMs += ms; }

void SetStandardPadding() {
    const int table[][2] = {{1, 1}, {4, 8}, {8, 8}, {15, 16}, {16, 16}, {24, 32}, {32, 32}};
    for (const auto& e : table) {
        PaddingInfo& p = PixmapWidthPaddingInfo[e[0]];
        p.bitsPerPixel = e[1];
        p.padBytesLog2 = 2;
        // Log2 of the pixels in a 32-bit scanline unit: one pixel at 32 bpp gives 0, two at 16
        // give 1, four at 8 give 2, and 32 at 1 bpp give 5.
        p.padPixelsLog2 = e[1] == 32 ? 0 : e[1] == 16 ? 1 : e[1] == 8 ? 2 : 5;
        // Added to a width before the shift by padPixelsLog2 so that it rounds up. At 8 bpp it is
        // 3, so a width of 5 becomes 8 >> 2 = 2 units.
        p.padRoundUp = (1 << p.padPixelsLog2) - 1;
        p.notPower2 = 0;
        p.bytesPerPixel = e[1] / 8;
    }
}

// The area starts zeroed, so a private reads as null or 0 until it is set.
PrivatePtr AllocPrivates() { return static_cast<PrivatePtr>(calloc(1, kPrivateBytes)); }

int RegisteredDamageCount(DrawablePtr drawable) {
    auto it = Registered().find(drawable);
    return it == Registered().end() ? 0 : static_cast<int>(it->second.size());
}

void FreeDrawableDamage(DrawablePtr drawable) {
    auto it = Registered().find(drawable);
    if (it == Registered().end()) return;
    // A copy, because DamageUnregister erases from the stored vector and drops the map entry with
    // the last record, which would break a loop over the original.
    std::vector<StandInDamage*> list = it->second;
    for (StandInDamage* d : list) {
        DamageUnregister(reinterpret_cast<DamagePtr>(d));
        DamageDestroy(reinterpret_cast<DamagePtr>(d));
    }
}

}  // namespace tb

extern "C" {

unsigned long globalSerialNumber = 0;
DevPrivateKeyRec PictureScreenPrivateKeyRec;
BoxRec RegionEmptyBox = {0, 0, 0, 0};
// A size of 0 marks region data that is not on the heap, so RegionUninit does not free it.
RegDataRec RegionEmptyData = {0, 0};
RegDataRec RegionBrokenData = {0, 0};

Bool dixRegisterPrivateKey(DevPrivateKey key, DevPrivateType type, unsigned size) {
    // Registering a key again takes no more space. It succeeds only with the size first asked for,
    // which is why key->size keeps the unrounded value.
    if (key->initialized) return key->size == static_cast<int>(size) ? TRUE : FALSE;
    // Size 0 reserves room for one pointer, and sizes round up to a multiple of 8 to keep offsets
    // aligned: 12 becomes 19 & ~7 = 16.
    const int bytes = static_cast<int>((size == 0 ? sizeof(void*) : size) + 7) & ~7;
    // A refusal leaves both the key and the counter untouched. With 1016 bytes used, 8 more still
    // fit and 16 do not.
    if (tb::g_privateUsed[type] + bytes > tb::kPrivateBytes) return FALSE;
    key->offset = tb::g_privateUsed[type];
    key->size = static_cast<int>(size);
    key->type = type;
    key->initialized = TRUE;
    key->allocated = FALSE;
    tb::g_privateUsed[type] += bytes;
    return TRUE;
}

CARD32 GetTimeInMillis(void) { return tb::g_nowMs; }

void AdjustWaitForDelay(void* waitTime, int newdelay) {
    int* timeout = static_cast<int*>(waitTime);
    // A negative timeout means no limit yet, so any delay replaces it; otherwise the wait can only
    // get shorter. With a delay of 20, -1 becomes 20 and 10 stays 10.
    if (*timeout < 0 || newdelay < *timeout) *timeout = newdelay;
}

void ErrorF(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    tb::XLogMessages().push_back({-1, X_NONE, 0, buf});
}

RegionPtr RegionCreate(BoxPtr rect, int size) {
    RegionPtr r = static_cast<RegionPtr>(malloc(sizeof(RegionRec)));
    if (r != nullptr) RegionInit(r, rect, size);
    return r;
}

void RegionDestroy(RegionPtr r) {
    if (r == nullptr) return;
    RegionUninit(r);
    free(r);
}

RegionPtr RegionDuplicate(RegionPtr old) {
    RegionPtr r = RegionCreate(nullptr, 0);
    if (r != nullptr) RegionCopy(r, old);
    return r;
}

RegionPtr RegionFromRects(int nrects, xRectanglePtr prect, int) {
    RegionPtr r = RegionCreate(nullptr, 0);
    if (r == nullptr) return nullptr;
    std::vector<BoxRec> boxes;
    for (int i = 0; i < nrects; ++i) {
        // The sums are made in int, so the far edge can be capped instead of wrapping in 16 bits:
        // x 32000 with width 2000 gives 34000, stored as 32767.
        const int x2 = prect[i].x + prect[i].width, y2 = prect[i].y + prect[i].height;
        if (prect[i].width == 0 || prect[i].height == 0) continue;
        boxes.push_back(
            {prect[i].x, prect[i].y, static_cast<short>(std::min(x2, 32767)), static_cast<short>(std::min(y2, 32767))});
    }
    RegionUninit(r);
    if (boxes.empty())
        RegionNull(r);
    else
        pixman_region_init_rects(r, boxes.data(), static_cast<int>(boxes.size()));
    return r;
}

Bool RegionBreak(RegionPtr r) {
    // Frees the rectangles first, since the data pointer is overwritten below.
    RegionUninit(r);
    r->extents = RegionEmptyBox;
    r->data = &RegionBrokenData;
    return FALSE;
}

// The callbacks, the level and the closure are not kept, so no report is made through them; a
// caller reads the result with DamageRegion.
DamagePtr DamageCreate(DamageReportFunc, DamageDestroyFunc, DamageReportLevel, Bool, ScreenPtr pScreen, void*) {
    auto* d = new tb::StandInDamage;
    RegionNull(&d->damage);
    RegionNull(&d->pending);
    d->screen = pScreen;
    return reinterpret_cast<DamagePtr>(d);
}

// A record remembers one drawable, so it must be unregistered before it goes to another.
void DamageRegister(DrawablePtr pDrawable, DamagePtr pDamage) {
    tb::Of(pDamage)->drawable = pDrawable;
    tb::Registered()[pDrawable].push_back(tb::Of(pDamage));
}

void DamageUnregister(DamagePtr pDamage) {
    tb::StandInDamage* d = tb::Of(pDamage);
    if (d->drawable == nullptr) return;
    auto& list = tb::Registered()[d->drawable];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == d) {
            list.erase(it);
            break;
        }
    // The reference list ends with this erase and must not be used after it.
    if (list.empty()) tb::Registered().erase(d->drawable);
    d->drawable = nullptr;
}

// Unregister first, as FreeDrawableDamage does: this does not take the record out of Registered().
void DamageDestroy(DamagePtr pDamage) {
    tb::StandInDamage* d = tb::Of(pDamage);
    RegionUninit(&d->damage);
    RegionUninit(&d->pending);
    delete d;
}

Bool DamageSubtract(DamagePtr pDamage, const RegionPtr pRegion) {
    RegionSubtract(&tb::Of(pDamage)->damage, &tb::Of(pDamage)->damage, pRegion);
    // TRUE while some reported damage is left; the pending region plays no part.
    return RegionNotEmpty(&tb::Of(pDamage)->damage);
}

void DamageEmpty(DamagePtr pDamage) { RegionEmpty(&tb::Of(pDamage)->damage); }
RegionPtr DamageRegion(DamagePtr pDamage) { return &tb::Of(pDamage)->damage; }
RegionPtr DamagePendingRegion(DamagePtr pDamage) { return &tb::Of(pDamage)->pending; }
void DamageSetReportAfterOp(DamagePtr pDamage, Bool reportAfter) { tb::Of(pDamage)->reportAfter = reportAfter; }

void DamageRegionAppend(DrawablePtr pDrawable, RegionPtr pRegion) {
    tb::LastDamageAppend() = *RegionExtents(pRegion);
    auto it = tb::Registered().find(pDrawable);
    if (it == tb::Registered().end()) return;
    for (tb::StandInDamage* d : it->second) {
        // Each record clips its own copy, so the caller's region stays as it was.
        RegionRec r;
        RegionNull(&r);
        RegionCopy(&r, pRegion);
        tb::ClipToDrawable(pDrawable, &r);
        if (d->reportAfter)
            RegionUnion(&d->pending, &d->pending, &r);
        else
            RegionUnion(&d->damage, &d->damage, &r);
        RegionUninit(&r);
    }
}

void DamageRegionProcessPending(DrawablePtr pDrawable) {
    auto it = tb::Registered().find(pDrawable);
    if (it == tb::Registered().end()) return;
    for (tb::StandInDamage* d : it->second) {
        // A record that reports at once normally has nothing pending, and the union then changes
        // nothing.
        RegionUnion(&d->damage, &d->damage, &d->pending);
        RegionEmpty(&d->pending);
    }
}

void DamageDamageRegion(DrawablePtr pDrawable, const RegionPtr pRegion) {
    DamageRegionAppend(pDrawable, pRegion);
    DamageRegionProcessPending(pDrawable);
}

}  // extern "C"
