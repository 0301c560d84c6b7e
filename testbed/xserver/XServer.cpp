// The stand-in X server: registration, entities, options, depths and
// visuals, sub-modules, int10 and VBE, timers and handlers.
#include "testbed/xserver/XServerState.h"
#include "testbed/xserver/XServerResources.h"

#include <algorithm>
#include <utility>
#include <cctype>
#include <cstdlib>

// ---- the server's globals
ScrnInfoPtr* xf86Screens = nullptr;
// Counts the entries of xf86Screens; xf86ConfigPciEntity grows both together.
int xf86NumScreens = 0;
Bool noPanoramiXExtension = TRUE;
unsigned long serverGeneration = 1;
xf86MonPtr ConfiguredMonitor = nullptr;
confDRIRec xf86ConfigDRI = {-1, 0, 0, nullptr};
xf86InfoRec xf86Info = {};
int xf86CrtcConfigPrivateIndex = 0;
// Indexed directly by depth, 0 to 32, hence 33 entries.
PaddingInfo PixmapWidthPaddingInfo[33] = {};

namespace tb {
namespace {
// The C entry points below carry no server argument and find their state through this pointer. The
// server constructed last is the current one.
XServer* g_current = nullptr;
// Number of slots allocated in each screen's privates array; an index beyond it would run past the
// allocation.
constexpr int kScrnPrivates = 4;

// Derives how many pixels fill one 32-bit unit. At 16 bpp two pixels fit, so the log is 1 and the
// round-up 1; at 8 bpp four fit, giving 2 and 3. Any bpp other than 32, 16 or 8 takes the 1 bpp
// values, 5 and 31.
void SetPadding(int depth, int bpp) {
    PaddingInfo& p = PixmapWidthPaddingInfo[depth];
    p.bitsPerPixel = bpp;
    p.padBytesLog2 = 2;  // 32-bit scanline pad
    p.padPixelsLog2 = bpp == 32 ? 0 : bpp == 16 ? 1 : bpp == 8 ? 2 : 5;
    p.padRoundUp = (1 << p.padPixelsLog2) - 1;
}
}  // namespace

XServer* XServer::Current() { return g_current; }

// The globals outlive a single server, so they are set back here; otherwise screens, paddings and
// resources of an earlier test would show through in the next one.
XServer::XServer(const XConfig& config) : config_(config) {
    g_current = this;
    xf86Screens = nullptr;
    xf86NumScreens = 0;
    // The global is a negative flag, so the configured value is inverted.
    noPanoramiXExtension = config.xinerama ? FALSE : TRUE;
    serverGeneration = 1;
    ConfiguredMonitor = nullptr;
    xf86ConfigDRI.group = config.driGroup;
    xf86ConfigDRI.mode = config.driMode;
    xf86Info = {};
    // Zero would be a valid file descriptor, so the cleared record needs an explicit -1 for "no
    // console".
    xf86Info.consoleFd = -1;
    xf86Info.vtno = 7;
    for (int d = 0; d <= 32; ++d) PixmapWidthPaddingInfo[d] = PaddingInfo{};
    ResetResources();
    screenInfo = ScreenInfo{};
    PanoramiXNumScreens = 0;
}

// Teardown runs from the users to the used: resources first, while their screens still exist, then
// each screen, then the entities and timers the drivers may still refer to while closing.
XServer::~XServer() {
    ResetResources();
    for (int i = 0; i < xf86NumScreens; ++i) {
        ScreenState* s = screens_[i];
        if (s->screen != nullptr) CloseScreen(i);
        // FreeScreen needs the driver's private data, so a screen whose driver never set it, or
        // has cleared it in an earlier FreeScreen, is passed over. It must follow CloseScreen,
        // which may still use that data.
        if (s->scrn->driverPrivate != nullptr && s->scrn->FreeScreen != nullptr) s->scrn->FreeScreen(s->scrn);
        FreeScreenRandr(s->scrn);
        free(s->scrn->entityList);
        free(s->scrn->entityInstanceList);
        free(s->scrn->privates);
        FreeModes(s->scrn->modes);
        for (XF86ConfMonitorRec* m : s->monitors) {
            // The option list travels through the server's opaque option pointer. It was created
            // with new as an OptionList, so it must be cast back before delete, while the C
            // records around it are released with free.
            delete reinterpret_cast<OptionList*>(m->mon_option_lst);
            free(const_cast<char*>(m->mon_identifier));
            free(m);
        }
        delete static_cast<OptionList*>(s->scrn->options);
        free(s->scrn->confScreen);
        free(s->scrn);
        delete s;
    }
    // Whatever a driver leaves in an entity private is released with free, so it must come from
    // malloc or calloc, or the slot must be null by now.
    for (Entity& e : entities_)
        for (DevUnion& u : e.privates) free(u.ptr);
    for (Timer* t : timers_) delete t;
    free(xf86Screens);
    xf86Screens = nullptr;
    xf86NumScreens = 0;
    // A server constructed later may already have taken over the pointer; it must not be cleared
    // under it.
    if (g_current == this) g_current = nullptr;
}

// Runs the module's setup with neither a module handle nor options. The major error goes back to
// the caller; the minor one is dropped.
void* XServer::LoadModule(XF86ModuleData* module, int* errorMajor) {
    int minor = 0;
    return module->setup(nullptr, nullptr, errorMajor, &minor);
}

// Returns the entity index that the driver later receives in PciProbe. Add boards before probing:
// growing the vector moves the entries, and only the pointers inside entities_ are renewed, not
// those already handed to a driver.
int XServer::AddPciBoard(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor,
                         std::uint16_t deviceId, bool primary) {
    entities_.emplace_back();
    Entity& e = entities_.back();
    e.pci = {};
    e.pci.bus = static_cast<std::uint8_t>(bus);
    e.pci.dev = static_cast<std::uint8_t>(device);
    e.pci.func = static_cast<std::uint8_t>(function);
    e.pci.vendor_id = vendor;
    e.pci.device_id = deviceId;
    e.primary = primary;
    e.info = {};
    e.info.index = static_cast<int>(entities_.size()) - 1;
    e.info.location.type = BUS_PCI;
    e.info.active = TRUE;
    // A board added after a driver has allocated private indices still gets a slot for each of
    // them, and at least one in any case.
    e.privates.resize(static_cast<std::size_t>(std::max(entityPrivates_, 1)));
    // Entities move while the vector grows: the PCI pointers follow.
    for (Entity& x : entities_) x.info.location.id.pci = &x.pci;
    return e.info.index;
}

// Offers each board to the driver once, with the match data of the first id entry that fits; the
// break keeps a duplicate entry from probing it again. The id table ends at vendor 0. The result
// counts successful probe calls, so a legacy Probe adds one however many screens it makes.
int XServer::Probe() {
    if (driver_ == nullptr) return 0;
    int claimed = 0;
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        const Entity& e = entities_[i];
        for (const struct pci_id_match* m = driver_->supported_devices; m != nullptr && m->vendor_id != 0; ++m) {
            if (m->vendor_id != e.pci.vendor_id || m->device_id != e.pci.device_id) continue;
            struct pci_device* pci = &entities_[i].pci;
            if (driver_->PciProbe(driver_, static_cast<int>(i), pci, static_cast<intptr_t>(m->match_data))) ++claimed;
            break;
        }
    }
    if (driver_->Probe != nullptr && driver_->Probe(driver_, 0)) ++claimed;
    return claimed;
}

// Returns null for an index past the last screen and for a screen not yet initialised. Negative
// indices are not checked.
ScreenPtr XServer::Screen(int index) const {
    return index < static_cast<int>(screens_.size()) ? screens_[index]->screen : nullptr;
}

Bool XServer::PreInit(int index, int flags) {
    ScrnInfoPtr scrn = Scrn(index);
    return scrn != nullptr && scrn->PreInit != nullptr ? scrn->PreInit(scrn, flags) : FALSE;
}

// Unlike PreInit, the VT calls check nothing: the screen must exist and the driver must have
// filled in both procedures.
Bool XServer::EnterVT(int index) { return Scrn(index)->EnterVT(Scrn(index)); }
void XServer::LeaveVT(int index) { Scrn(index)->LeaveVT(Scrn(index)); }
void XServer::FreeScreen(int index) {
    if (Scrn(index)->FreeScreen != nullptr) Scrn(index)->FreeScreen(Scrn(index));
}

void XServer::RunBlockHandlers() {
    // Iterates over a copy because a handler may register or remove handlers while it runs, which
    // would invalidate iterators of the member. A handler removed during the pass is therefore
    // still called in that pass if its turn had not come.
    const auto handlers = blockHandlers_;
    for (const auto& h : handlers) h.first(h.second, nullptr);
}

// Compares the data pointer only, so any handler registered with that data counts.
bool XServer::BlockHandlerRegistered(void* data) const {
    for (const auto& h : blockHandlers_)
        if (h.second == data) return true;
    return false;
}

// Fires due timers in time order and sets the clock to each due time first. From 1000, advancing
// by 100 with a timer due at 1030 that returns 50 calls it at 1030 and 1080, leaves it armed for
// 1130 and ends at 1100. The search restarts after each call because a callback may add, re-arm or
// free timers.
void XServer::AdvanceMs(std::uint32_t ms) {
    const std::uint64_t end = nowMs_ + ms;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* t : timers_)
            if (t->due != 0 && t->due <= end && (next == nullptr || t->due < next->due)) next = t;
        if (next == nullptr) break;
        nowMs_ = next->due;
        // Disarmed before the call, so that a due time the callback sets through TimerSet survives
        // when it returns 0.
        next->due = 0;
        const CARD32 again = next->callback(reinterpret_cast<OsTimerPtr>(next), static_cast<CARD32>(nowMs_), next->arg);
        // A non-zero result re-arms the timer relative to its own firing time. This touches the
        // timer after the callback, so a callback that frees its own timer must return 0.
        if (again != 0) next->due = nowMs_ + again;
    }
    nowMs_ = end;
}

// A due time of 0 marks a timer that exists but is not armed.
int XServer::ArmedTimers() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const Timer* t) { return t->due != 0; }));
}

// Finds the state by scrnIndex, which relies on screens_ and xf86Screens being filled in the same
// order. Gives null without a current server, without a screen or for an index past the end.
XServer::ScreenState* StateOf(ScrnInfoPtr scrn) {
    XServer* x = XServer::Current();
    return x != nullptr && scrn != nullptr && scrn->scrnIndex < static_cast<int>(x->screens_.size())
               ? x->screens_[scrn->scrnIndex]
               : nullptr;
}

// Case, underscores, blanks and tabs do not count, so "SW_Cursor" and "sw cursor" are the same
// option.
bool SameOptionName(const std::string& a, const std::string& b) {
    auto norm = [](const std::string& s) {
        std::string r;
        for (char c : s)
            if (c != '_' && c != ' ' && c != '\t') r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    return norm(a) == norm(b);
}

// Gives 1, 0, or -1 for text that is not a boolean. An empty text is 1: an option given without a
// value is switched on.
int ParseBool(const std::string& text) {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t.empty() || t == "1" || t == "on" || t == "true" || t == "yes") return 1;
    if (t == "0" || t == "off" || t == "false" || t == "no") return 0;
    return -1;
}

}  // namespace tb

using tb::XServer;

// ---- registration and entities

extern "C" {

// Keeps one driver, the one registered last. Until this has run, XServer::Probe finds nothing to
// offer the boards to.
void xf86AddDriver(DriverPtr driver, void*, int) {
    if (XServer* x = XServer::Current()) x->driver_ = driver;
}

void xf86PrintChipsets(const char* drvname, const char* drvmsg, SymTabPtr chips) {
    std::string list;
    for (SymTabPtr c = chips; c->token != -1; ++c) list += std::string(list.empty() ? "" : ", ") + c->name;
    xf86Msg(X_INFO, "%s: %s: %s\n", drvname, drvmsg, list.c_str());
}

ScrnInfoPtr xf86ConfigPciEntity(ScrnInfoPtr pScrn, int, int entityIndex, PciChipsets*, void*, EntityProc, EntityProc,
                                EntityProc, void*) {
    XServer* x = XServer::Current();
    // Only creates new screens: a call that passes an existing one is refused, as is every call
    // when the configuration asks for failing claims.
    if (x == nullptr || x->config_.failEntityClaim || pScrn != nullptr) return nullptr;
    // These records are zeroed C allocations because the destructor releases them with free. The
    // zeroing also makes instance 0 the default for the entity.
    ScrnInfoPtr scrn = static_cast<ScrnInfoPtr>(calloc(1, sizeof(ScrnInfoRec)));
    // The index must equal the position in both xf86Screens and screens_, since StateOf and the
    // destructor use it for either. All three are therefore extended together here.
    scrn->scrnIndex = xf86NumScreens;
    scrn->drv = x->driver_;
    scrn->numEntities = 1;
    scrn->entityList = static_cast<int*>(calloc(1, sizeof(int)));
    scrn->entityList[0] = entityIndex;
    scrn->entityInstanceList = static_cast<int*>(calloc(1, sizeof(int)));
    scrn->privates = static_cast<DevUnion*>(calloc(tb::kScrnPrivates, sizeof(DevUnion)));
    scrn->confScreen = static_cast<confScreenPtr>(calloc(1, sizeof(confScreenRec)));
    xf86Screens = static_cast<ScrnInfoPtr*>(realloc(xf86Screens, sizeof(ScrnInfoPtr) * (xf86NumScreens + 1)));
    xf86Screens[xf86NumScreens++] = scrn;
    auto* state = new XServer::ScreenState;
    state->scrn = scrn;
    // Each screen gets its own copy of the configured options, so changing one screen's options
    // leaves the others alone.
    state->options = x->config_.options;
    x->screens_.push_back(state);
    return scrn;
}

EntityInfoPtr xf86GetEntityInfo(int entityIndex) {
    XServer* x = XServer::Current();
    if (x == nullptr || entityIndex < 0 || entityIndex >= static_cast<int>(x->entities_.size())) return nullptr;
    // The caller receives a copy to release with free. The PCI pointer inside still refers to the
    // server's own entity and must not be freed.
    EntityInfoPtr info = static_cast<EntityInfoPtr>(malloc(sizeof(EntityInfoRec)));
    *info = x->entities_[entityIndex].info;
    return info;
}

void xf86SetEntitySharable(int entityIndex) {
    // The index must be valid: at() throws for one that is out of range.
    if (XServer* x = XServer::Current()) x->entities_.at(entityIndex).sharable = true;
}

// Hands out the old count as the new index and widens every entity to match. The resize may move
// the slots, so a pointer from xf86GetEntityPrivate should be fetched again afterwards.
int xf86AllocateEntityPrivateIndex(void) {
    XServer* x = XServer::Current();
    const int index = x->entityPrivates_++;
    for (auto& e : x->entities_) e.privates.resize(static_cast<std::size_t>(x->entityPrivates_));
    return index;
}

DevUnion* xf86GetEntityPrivate(int entityIndex, int privIndex) {
    XServer* x = XServer::Current();
    if (x == nullptr || entityIndex < 0 || entityIndex >= static_cast<int>(x->entities_.size()) || privIndex < 0 ||
        privIndex >= x->entityPrivates_)
        return nullptr;
    return &x->entities_[entityIndex].privates[privIndex];
}

// Sets the instance only where the screen already lists the entity; otherwise nothing changes.
void xf86SetEntityInstanceForScreen(ScrnInfoPtr pScrn, int entityIndex, int instance) {
    for (int i = 0; i < pScrn->numEntities; ++i)
        if (pScrn->entityList[i] == entityIndex) pScrn->entityInstanceList[i] = instance;
}

// Compares addresses, not bus locations, so the argument must be the pointer the server passed to
// PciProbe; a copy of the record gives FALSE.
Bool xf86IsPrimaryPci(struct pci_device* pPci) {
    XServer* x = XServer::Current();
    for (const auto& e : x->entities_)
        if (&e.pci == pPci) return e.primary ? TRUE : FALSE;
    return FALSE;
}

void* xf86LoadSubModule(ScrnInfoPtr, const char* name) {
    XServer* x = XServer::Current();
    if (x == nullptr || x->config_.missingModules.count(name)) return nullptr;
    // Only successful loads are recorded, in call order and with repeats, so a test can see what
    // the driver asked for.
    x->loaded_.push_back(name);
    // A mere non-null token for success; it points to nothing and must not be dereferenced.
    return reinterpret_cast<void*>(1);
}

int xf86LoadKernelModule(const char*) { return 0; }

// ---- options

void xf86CollectOptions(ScrnInfoPtr pScrn, XF86OptionPtr) {
    // A second call keeps the first list. Replacing it would leave string values already handed
    // out by xf86ProcessOptions pointing into freed memory.
    if (pScrn->options != nullptr) return;
    auto* list = new tb::OptionList;
    if (auto* s = tb::StateOf(pScrn)) list->values = s->options;
    pScrn->options = list;
}

void xf86ProcessOptions(int, XF86OptionPtr options, OptionInfoPtr optinfo) {
    const auto* list = reinterpret_cast<const tb::OptionList*>(options);
    for (OptionInfoPtr o = optinfo; o->token >= 0; ++o) {
        // Cleared first, so a table used for an earlier screen does not carry its results over.
        o->found = FALSE;
        if (list == nullptr) continue;
        for (const auto& kv : list->values) {
            if (!tb::SameOptionName(kv.first, o->name)) continue;
            if (o->type == OPTV_STRING || o->type == OPTV_ANYSTR) {
                // The string is not copied: it stays valid only as long as the screen's option
                // list lives and the entry is unchanged.
                o->value.str = kv.second.c_str();
                o->found = TRUE;
                continue;
            }
            // A boolean option with unreadable text stays not found, so the caller's default
            // applies. Types other than string and boolean are not converted here and also stay
            // not found.
            const int b = tb::ParseBool(kv.second);
            if (o->type == OPTV_BOOLEAN && b >= 0) {
                o->value.boolean = b ? TRUE : FALSE;
                o->found = TRUE;
            }
        }
    }
}

// The default is returned both for a token missing from the table and for an option that was not
// set.
Bool xf86ReturnOptValBool(const OptionInfoRec* table, int token, Bool def) {
    for (const OptionInfoRec* o = table; o != nullptr && o->token >= 0; ++o)
        if (o->token == token) return o->found ? o->value.boolean : def;
    return def;
}

const char* xf86GetOptValString(const OptionInfoRec* table, int token) {
    for (const OptionInfoRec* o = table; o != nullptr && o->token >= 0; ++o)
        if (o->token == token && o->found) return o->value.str;
    return nullptr;
}

// Leaves *value untouched when the option was not set, so the caller can preload it with a
// default.
Bool xf86GetOptValBool(const OptionInfoRec* table, int token, Bool* value) {
    for (const OptionInfoRec* o = table; o != nullptr && o->token >= 0; ++o)
        if (o->token == token && o->found) {
            *value = o->value.boolean;
            return TRUE;
        }
    return FALSE;
}

// Reads the raw list by name, without an option table and without marking anything as found. The
// first matching name decides, and text that is not a boolean gives the default.
int xf86CheckBoolOption(XF86OptionPtr optlist, const char* name, int deflt) {
    const auto* list = reinterpret_cast<const tb::OptionList*>(optlist);
    if (list == nullptr) return deflt;
    for (const auto& kv : list->values)
        if (tb::SameOptionName(kv.first, name)) {
            const int b = tb::ParseBool(kv.second);
            return b >= 0 ? b : deflt;
        }
    return deflt;
}

void xf86ShowUnusedOptions(int, XF86OptionPtr) {}

// ---- depth, visuals, modes

Bool xf86SetDepthBpp(ScrnInfoPtr scrp, int, int, int, int) {
    // The configuration alone decides depth and bpp; the values requested by the driver are
    // ignored.
    XServer* x = XServer::Current();
    const int depth = x->config_.depth;
    int bpp = x->config_.bpp;
    // A bpp of 0 means "derive it": depth 8 gives 8, 15 and 16 give 16, and 24 gives 32.
    if (bpp == 0) bpp = depth <= 8 ? 8 : depth <= 16 ? 16 : 32;
    // A pixel of 8 bits cannot hold more than 8 bits of depth, and a depth above 32 would index
    // past the padding table.
    if ((depth > 8 && bpp == 8) || depth > 32) return FALSE;
    scrp->depth = depth;
    scrp->bitsPerPixel = bpp;
    // The server's pixmap formats: the standard depths besides the screen's.
    for (const auto& f : {std::pair{1, 1}, {4, 8}, {8, 8}, {15, 16}, {16, 16}, {24, 32}, {32, 32}})
        tb::SetPadding(f.first, f.second);
    // Comes after the standard formats so that the configured bpp wins when the screen's depth is
    // one of them.
    tb::SetPadding(depth, bpp);
    return TRUE;
}

void xf86PrintDepthBpp(ScrnInfoPtr scrp) {
    xf86DrvMsg(scrp->scrnIndex, X_INFO, "Depth %d, framebuffer bpp %d\n", scrp->depth, scrp->bitsPerPixel);
}

Bool xf86SetWeight(ScrnInfoPtr scrp, rgb, rgb) {
    switch (scrp->depth) {
    case 24:
        scrp->weight = {8, 8, 8};
        scrp->offset = {16, 8, 0};
        break;
    case 16:
        scrp->weight = {5, 6, 5};
        scrp->offset = {11, 5, 0};
        break;
    case 15:
        scrp->weight = {5, 5, 5};
        scrp->offset = {10, 5, 0};
        break;
    default:
        scrp->weight = {8, 8, 8};
        scrp->offset = {0, 0, 0};
        // Returns before the masks are computed, so they keep their earlier values, zero in a
        // fresh record. This covers every depth other than 15, 16 and 24.
        return TRUE;
    }
    // At depth 16, red has weight 5 and offset 11: (32 - 1) << 11 is 0xF800. Green gives 63 << 5 =
    // 0x07E0 and blue 0x001F.
    scrp->mask.red = ((1u << scrp->weight.red) - 1) << scrp->offset.red;
    scrp->mask.green = ((1u << scrp->weight.green) - 1) << scrp->offset.green;
    scrp->mask.blue = ((1u << scrp->weight.blue) - 1) << scrp->offset.blue;
    return TRUE;
}

Bool xf86SetDefaultVisual(ScrnInfoPtr scrp, int visual) {
    // A negative visual means no preference: direct colour depths above 8 get TrueColor, the
    // others a palette.
    scrp->defaultVisual = visual >= 0 ? visual : scrp->depth > 8 ? TrueColor : PseudoColor;
    return TRUE;
}

Bool xf86SetGamma(ScrnInfoPtr scrp, Gamma newGamma) {
    scrp->gamma = newGamma;
    return TRUE;
}

void xf86PrintModes(ScrnInfoPtr scrp) {
    // The mode list may be a ring whose last entry points back to the first, so the walk ends
    // there as well as at null.
    for (DisplayModePtr m = scrp->modes; m != nullptr; m = m->next == scrp->modes ? nullptr : m->next)
        xf86DrvMsg(scrp->scrnIndex, X_INFO, "Mode \"%s\"\n", m->name != nullptr ? m->name : "");
}

void xf86SetDpi(ScrnInfoPtr pScrn, int, int) {
    // Always 96, whatever the driver asks for, so results do not depend on a monitor size.
    pScrn->xDpi = 96;
    pScrn->yDpi = 96;
}

// ---- int10 and VBE

xf86Int10InfoPtr xf86InitInt10(int entityIndex) {
    XServer* x = XServer::Current();
    // Null stands for a machine without a usable int10; drivers under test must cope with it.
    // Otherwise the caller owns the record until xf86FreeInt10.
    if (x == nullptr || !x->config_.int10) return nullptr;
    xf86Int10InfoPtr p = static_cast<xf86Int10InfoPtr>(calloc(1, sizeof(xf86Int10InfoRec)));
    p->entityIndex = entityIndex;
    return p;
}

void xf86FreeInt10(xf86Int10InfoPtr pInt) { free(pInt); }

void xf86ExecX86int10(xf86Int10InfoPtr pInt) {
    XServer* x = XServer::Current();
    // Logged before the registers are overwritten with the answer, so a test sees the request
    // itself.
    x->int10Calls_.push_back({pInt->num, pInt->ax, pInt->bx, pInt->cx, pInt->dx});
    // Answers the VBE calls for reading (4F03) and setting (4F02) the mode with the success status
    // 0x004F. Setting does not alter consoleMode, so a later read still returns the configured
    // mode. Other calls leave the registers unchanged.
    if (pInt->num == 0x10 && pInt->ax == 0x4F03) {
        pInt->ax = 0x004F;
        pInt->bx = x->config_.consoleMode;
    } else if (pInt->num == 0x10 && pInt->ax == 0x4F02) {
        pInt->ax = 0x004F;
    }
}

vbeInfoPtr VBEInit(xf86Int10InfoPtr, int) { return static_cast<vbeInfoPtr>(calloc(1, sizeof(vbeInfoRec))); }
void vbeFree(vbeInfoPtr pVbe) { free(pVbe); }
// No EDID comes by way of VBE, so the driver has to get it elsewhere or do without.
xf86MonPtr vbeDoEDID(vbeInfoPtr, void*) { return nullptr; }

// ---- timers and handlers

OsTimerPtr TimerSet(OsTimerPtr timer, int flags, CARD32 millis, OsTimerCallback func, void* arg) {
    XServer* x = XServer::Current();
    XServer::Timer* t = reinterpret_cast<XServer::Timer*>(timer);
    // A null handle creates a timer, and a known one is re-armed in place with the new callback
    // and argument. The server keeps the object in timers_ and deletes it at its end unless
    // TimerFree did so before.
    if (t == nullptr) {
        t = new XServer::Timer{};
        x->timers_.push_back(t);
    }
    t->callback = func;
    t->arg = arg;
    // At a clock of 1000, 200 relative gives 1200, as does 1200 with TimerAbsolute. Zero disarms
    // the timer but keeps it allocated.
    t->due = millis == 0 ? 0 : (flags & TimerAbsolute) ? millis : x->nowMs_ + millis;
    return reinterpret_cast<OsTimerPtr>(t);
}

void TimerFree(OsTimerPtr timer) {
    XServer* x = XServer::Current();
    XServer::Timer* t = reinterpret_cast<XServer::Timer*>(timer);
    // Looks the address up before touching the object, so null or a timer already freed is
    // ignored.
    auto it = std::find(x->timers_.begin(), x->timers_.end(), t);
    if (it == x->timers_.end()) return;
    x->timers_.erase(it);
    delete t;
}

// Only the block handler is kept, since RunBlockHandlers is the only place that calls handlers.
// Registering the same pair twice makes it run twice.
Bool RegisterBlockAndWakeupHandlers(ServerBlockHandlerProcPtr blockHandler, ServerWakeupHandlerProcPtr,
                                    void* blockData) {
    XServer::Current()->blockHandlers_.push_back({blockHandler, blockData});
    return TRUE;
}

// Function and data must both match, and one call removes one registration. Returning right after
// the erase avoids using the invalidated iterator.
void RemoveBlockAndWakeupHandlers(ServerBlockHandlerProcPtr blockHandler, ServerWakeupHandlerProcPtr, void* blockData) {
    auto& v = XServer::Current()->blockHandlers_;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->first == blockHandler && it->second == blockData) {
            v.erase(it);
            return;
        }
}

void NoopDDA(void) {}

// Also FALSE when no server exists, so code that runs after the server is gone can still ask.
Bool xf86ServerIsExiting(void) {
    XServer* x = XServer::Current();
    return x != nullptr && x->exiting_ ? TRUE : FALSE;
}

}  // extern "C"

// Callers of this no-fail allocator do not check for null, so running out of memory ends the
// process here.
extern "C" void* XNFcallocarray(size_t nmemb, size_t size) {
    void* p = calloc(nmemb, size);
    if (p == nullptr) std::abort();
    return p;
}
