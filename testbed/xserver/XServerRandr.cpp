// The stand-in X server's RandR 1.2 core: CRTC and output records, the
// initial configuration, mode sets in the server's order of hooks, the
// resize hook, gamma, and the EDID helpers (the modes of an EDID's detailed
// timings and established timings, named and sorted as the server does).
#include "testbed/xserver/XServerState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tb {
namespace {

// One timing row: the clock in kHz, then display size, sync start, sync end and total, first
// horizontal and then vertical. The name is only borrowed; NewMode makes its own copy.
struct StdMode {
    const char* name;
    int clock, hd, hss, hse, ht, vd, vss, vse, vt, flags;
};
// Standard timings (the VESA set) and one interlaced television mode.
constexpr StdMode kModes[] = {
    {"1280x1024", 108000, 1280, 1328, 1440, 1688, 1024, 1025, 1028, 1066, V_PHSYNC | V_PVSYNC},
    {"1024x768", 65000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, V_NHSYNC | V_NVSYNC},
    {"800x600", 40000, 800, 840, 968, 1056, 600, 601, 605, 628, V_PHSYNC | V_PVSYNC},
    {"640x480", 25175, 640, 656, 752, 800, 480, 490, 492, 525, V_NHSYNC | V_NVSYNC},
    {"1920x1080i", 74250, 1920, 2008, 2052, 2200, 540, 542, 547, 562, V_PHSYNC | V_PVSYNC | V_INTERLACE},
};

// The established timings of an EDID (bytes 0x23-0x25, most significant bit
// first) with their timings as edid-decode lists them.
constexpr StdMode kEstablished[17] = {
    {"720x400", 28320, 720, 738, 846, 900, 400, 421, 423, 449, V_NHSYNC | V_PVSYNC},
    {"720x400", 35500, 720, 738, 846, 900, 400, 412, 414, 449, V_NHSYNC | V_PVSYNC},
    {"640x480", 25175, 640, 656, 752, 800, 480, 490, 492, 525, V_NHSYNC | V_NVSYNC},
    {"640x480", 30240, 640, 704, 768, 864, 480, 483, 486, 525, V_NHSYNC | V_NVSYNC},
    {"640x480", 31500, 640, 664, 704, 832, 480, 489, 492, 520, V_NHSYNC | V_NVSYNC},
    {"640x480", 31500, 640, 656, 720, 840, 480, 481, 484, 500, V_NHSYNC | V_NVSYNC},
    {"800x600", 36000, 800, 824, 896, 1024, 600, 601, 603, 625, V_PHSYNC | V_PVSYNC},
    {"800x600", 40000, 800, 840, 968, 1056, 600, 601, 605, 628, V_PHSYNC | V_PVSYNC},
    {"800x600", 50000, 800, 856, 976, 1040, 600, 637, 643, 666, V_PHSYNC | V_PVSYNC},
    {"800x600", 49500, 800, 816, 896, 1056, 600, 601, 604, 625, V_PHSYNC | V_PVSYNC},
    {"832x624", 57284, 832, 864, 928, 1152, 624, 625, 628, 667, V_NHSYNC | V_NVSYNC},
    {"1024x768i", 44900, 1024, 1032, 1208, 1264, 768, 768, 776, 817, V_PHSYNC | V_PVSYNC | V_INTERLACE},
    {"1024x768", 65000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, V_NHSYNC | V_NVSYNC},
    {"1024x768", 75000, 1024, 1048, 1184, 1328, 768, 771, 777, 806, V_NHSYNC | V_NVSYNC},
    {"1024x768", 78750, 1024, 1040, 1136, 1312, 768, 769, 772, 800, V_PHSYNC | V_PVSYNC},
    {"1280x1024", 135000, 1280, 1296, 1440, 1688, 1024, 1025, 1028, 1066, V_PHSYNC | V_PVSYNC},
    {"1152x870", 100000, 1152, 1200, 1328, 1456, 870, 873, 876, 915, V_PHSYNC | V_PVSYNC},
};

// The caller owns the result and its name, both from the C heap, and releases them as FreeModes
// does. The zeroed allocation leaves next and prev null, which Append relies on for the end of the
// list.
DisplayModePtr NewMode(const StdMode& m) {
    DisplayModePtr p = static_cast<DisplayModePtr>(calloc(1, sizeof(DisplayModeRec)));
    p->name = strdup(m.name);
    p->Clock = m.clock;
    p->HDisplay = m.hd;
    p->HSyncStart = m.hss;
    p->HSyncEnd = m.hse;
    p->HTotal = m.ht;
    p->VDisplay = m.vd;
    p->VSyncStart = m.vss;
    p->VSyncEnd = m.vse;
    p->VTotal = m.vt;
    p->Flags = m.flags;
    p->type = M_T_DRIVER;
    p->status = MODE_OK;
    return p;
}

// The plain copy would share the name and the list links. The name is duplicated so that both
// modes can be freed, and the links are cleared so that the copy stands outside the source's list.
DisplayModePtr Duplicate(const DisplayModeRec* m) {
    DisplayModePtr p = static_cast<DisplayModePtr>(malloc(sizeof(DisplayModeRec)));
    *p = *m;
    p->name = m->name != nullptr ? strdup(m->name) : nullptr;
    p->next = p->prev = nullptr;
    return p;
}

xf86CrtcConfigPtr ConfigOf(ScrnInfoPtr scrn) { return XF86_CRTC_CONFIG_PTR(scrn); }

// The server's rotation step: a rotated CRTC scans out a shadow.
bool Rotate(xf86CrtcPtr crtc) {
    // The low four bits hold the rotation and the bits above them reflection, so a reflected but
    // unrotated CRTC gets no shadow.
    const bool rotated = (crtc->rotation & 0xF) != RR_Rotate_0;
    if (rotated && crtc->rotatedData == nullptr) {
        // The shadow is what the CRTC scans out: the mode's own size.
        const int w = crtc->mode.HDisplay;
        // The shadow is made in two steps, memory and then a pixmap over it. A failure in either
        // returns false, which makes xf86CrtcSetMode stop before it calls any prepare hook.
        const int h = crtc->mode.VDisplay;
        crtc->rotatedData = crtc->funcs->shadow_allocate(crtc, w, h);
        if (crtc->rotatedData == nullptr) return false;
        crtc->rotatedPixmap = crtc->funcs->shadow_create(crtc, crtc->rotatedData, w, h);
        if (crtc->rotatedPixmap == nullptr) {
            // The memory exists but the pixmap does not, so the hook gets a null pixmap and
            // releases only the allocation. Clearing rotatedData lets a later rotation try again.
            crtc->funcs->shadow_destroy(crtc, nullptr, crtc->rotatedData);
            crtc->rotatedData = nullptr;
            return false;
        }
    } else if (!rotated && crtc->rotatedData != nullptr) {
        // Back to no rotation: the shadow goes, and both pointers are cleared so that the next
        // rotated mode set allocates a new one.
        crtc->funcs->shadow_destroy(crtc, crtc->rotatedPixmap, crtc->rotatedData);
        crtc->rotatedPixmap = nullptr;
        crtc->rotatedData = nullptr;
    }
    return true;
}

// Adds at the end without walking the list. Head and tail must both start null, and p->next must
// already be null, since it is not written here.
void Append(DisplayModePtr* head, DisplayModePtr* tail, DisplayModePtr p) {
    if (*tail == nullptr)
        *head = p;
    else
        (*tail)->next = p;
    p->prev = *tail;
    *tail = p;
}

// The mode of an 18-byte detailed timing descriptor; null for another kind
// of descriptor.
DisplayModePtr DetailedMode(const Uchar* d) {
    // The clock is stored low byte first in units of 10 kHz: bytes 64 19 (hex) are 6500, so 65000
    // kHz. A clock of 0 marks a descriptor that holds something other than a timing.
    const int clock = (d[0] | d[1] << 8) * 10;
    if (clock == 0) return nullptr;
    // Active and blanking sizes are 12 bits, with the upper four of each sharing a byte. For 1024
    // active and 320 blank, d[2] is 0x00, d[3] is 0x40 and d[4] is 0x41: 0x40 << 4 = 0x400 and
    // 0x40 | 0x100 = 320.
    const int ha = d[2] | (d[4] & 0xF0) << 4, hb = d[3] | (d[4] & 0x0F) << 8;
    const int va = d[5] | (d[7] & 0xF0) << 4, vb = d[6] | (d[7] & 0x0F) << 8;
    // Sync offset and width have 10 bits horizontally, their top two bits taken from d[11].
    const int hso = d[8] | ((d[11] >> 6) & 3) << 8, hsw = d[9] | ((d[11] >> 4) & 3) << 8;
    // The vertical pair has 6 bits each, with the low four packed in d[10]: 0x36 with d[11] at 0
    // means an offset of 3 lines and a width of 6.
    const int vso = (d[10] >> 4) | ((d[11] >> 2) & 3) << 4, vsw = (d[10] & 0x0F) | (d[11] & 3) << 4;
    const bool interlaced = (d[17] & 0x80) != 0;
    int flags = interlaced ? V_INTERLACE : 0;
    // Bits 4 and 3 both set mean separate digital syncs. Only then do bits 2 and 1 give the
    // vertical and horizontal polarity; for other sync types no polarity flag is set.
    if (((d[17] >> 3) & 3) == 3) flags |= ((d[17] & 4) ? V_PVSYNC : V_NVSYNC) | ((d[17] & 2) ? V_PHSYNC : V_NHSYNC);
    // The server counts an interlaced mode in frame lines: the field's
    // values doubled, the total one line more.
    const int f = interlaced ? 2 : 1;
    char name[32];
    // The name uses frame lines, so a 1920-wide timing with 540 lines per field becomes
    // 1920x1080i. The buffer may be local because NewMode duplicates it.
    std::snprintf(name, sizeof name, "%dx%d%s", ha, f * va, interlaced ? "i" : "");
    // Sync positions count from the end of the active part and totals are active plus blanking.
    // With 540 active and 22 blank lines per field, the interlaced total is 2 * 562 + 1 = 1125.
    return NewMode(StdMode{name, clock, ha, ha + hso, ha + hso + hsw, ha + hb, f * va, f * (va + vso),
                           f * (va + vso + vsw), f * (va + vb) + (interlaced ? 1 : 0), flags});
}

// The clock is in kHz, hence the factor 1000: 65000 over 1344 x 806 gives about 60 Hz. Zero totals
// answer 0 instead of dividing, which sorts such a mode behind others of its size.
double Refresh(const DisplayModeRec* m) {
    return m->HTotal > 0 && m->VTotal > 0 ? 1000.0 * m->Clock / m->HTotal / m->VTotal : 0;
}

}  // namespace

// Takes over the list from get_modes, frees what is refused and leaves the rest in probed_modes.
// The previous probed_modes is overwritten and not freed, so the output should have none on entry.
void ProbeModes(xf86OutputPtr o) {
    DisplayModePtr modes = o->funcs->get_modes(o);
    // An output that reports no modes is offered the default set, which still has to pass the
    // checks below.
    if (modes == nullptr) modes = tb::DefaultModes();
    // Modes the output refuses are dropped; the others are kept in the
    // server's order: preferred first, then larger, then faster.
    std::vector<DisplayModePtr> order;
    for (DisplayModePtr m = modes; m != nullptr;) {
        // Read the link first, because m may be freed and is in any case unlinked. The list must
        // end in null, not form a ring.
        DisplayModePtr next = m->next;
        m->next = m->prev = nullptr;
        // An interlaced mode on an output that does not allow it is dropped without asking
        // mode_valid.
        if (((m->Flags & V_INTERLACE) && !o->interlaceAllowed) || o->funcs->mode_valid(o, m) != MODE_OK) {
            free(const_cast<char*>(m->name));
            free(m);
        } else {
            order.push_back(m);
        }
        m = next;
    }
    // Being stable, the sort keeps the driver's order for equal modes. Unless one is preferred,
    // 1280x1024 precedes 1024x768, and among 1024x768 modes 75 Hz precedes 60 Hz. Both mode
    // lookups by name depend on this order.
    std::stable_sort(order.begin(), order.end(), [](const DisplayModeRec* a, const DisplayModeRec* b) {
        const bool pa = (a->type & M_T_PREFERRED) != 0, pb = (b->type & M_T_PREFERRED) != 0;
        if (pa != pb) return pa;
        const long sa = long(a->HDisplay) * a->VDisplay, sb = long(b->HDisplay) * b->VDisplay;
        if (sa != sb) return sa > sb;
        return Refresh(a) > Refresh(b);
    });
    DisplayModePtr head = nullptr, tail = nullptr;
    for (DisplayModePtr m : order) Append(&head, &tail, m);
    // Null when all modes were refused; SetOutputMode then probes again on the next request.
    o->probed_modes = head;
}

// Builds a new list on each call, because ProbeModes frees refused modes and leaves the others to
// the output.
DisplayModePtr DefaultModes() {
    DisplayModePtr head = nullptr, tail = nullptr;
    for (const StdMode& m : kModes) Append(&head, &tail, NewMode(m));
    return head;
}

// Takes lists that end in null as well as rings, such as the one-mode ring that
// xf86InitialConfiguration puts in scrn->modes. Null is allowed and does nothing.
void FreeModes(DisplayModePtr modes) {
    for (DisplayModePtr m = modes, first = modes; m != nullptr;) {
        // In a ring the last mode points back to the first, which is already freed by then, so
        // that link counts as the end.
        DisplayModePtr next = m->next == first ? nullptr : m->next;
        free(const_cast<char*>(m->name));
        free(m);
        m = next;
    }
}

void FreeScreenRandr(ScrnInfoPtr scrn) {
    xf86CrtcConfigPtr config = ConfigOf(scrn);
    // Nothing to do before xf86CrtcConfigInit or after an earlier call, which cleared the pointer.
    if (config == nullptr) return;
    for (int i = 0; i < config->num_output; ++i) {
        xf86OutputPtr o = config->output[i];
        // The driver's hook runs first, while the record and its fields still exist.
        if (o->funcs->destroy != nullptr) o->funcs->destroy(o);
        FreeModes(o->probed_modes);
        // The raw EDID block is a separate allocation that the monitor record only points to, so
        // it has to go before the record.
        if (o->MonInfo != nullptr) free(o->MonInfo->rawData);
        free(o->MonInfo);
        free(o->name);
        free(o);
    }
    for (int i = 0; i < config->num_crtc; ++i) {
        xf86CrtcPtr c = config->crtc[i];
        if (c->funcs->destroy != nullptr) c->funcs->destroy(c);
        free(const_cast<char*>(c->mode.name));
        free(const_cast<char*>(c->desiredMode.name));
        free(c);
    }
    free(config->output);
    free(config->crtc);
    free(config);
    // Without this, a second call would free the same records again.
    scrn->privates[xf86CrtcConfigPrivateIndex].ptr = nullptr;
}

xf86OutputPtr XServer::Output(int screen, const std::string& name) const {
    // The screen index is checked by at(), which throws when it is out of range.
    xf86CrtcConfigPtr config = ConfigOf(screens_.at(screen)->scrn);
    for (int i = 0; i < config->num_output; ++i)
        if (name == config->output[i]->name) return config->output[i];
    return nullptr;
}

bool XServer::SetOutputMode(int screen, const std::string& name, const std::string& mode, Rotation rotation) {
    xf86OutputPtr output = Output(screen, name);
    if (output == nullptr) return false;
    xf86CrtcConfigPtr config = ConfigOf(output->scrn);
    // Covers an output that was disconnected at start-up and has been plugged in since. One with
    // unknown status is probed as well.
    if (output->probed_modes == nullptr) {
        // The request re-probes an output that had nothing to offer.
        output->status = output->funcs->detect(output);
        if (output->status != XF86OutputStatusDisconnected) ProbeModes(output);
    }
    if (mode.empty()) {
        // The CRTC is blanked and marked disabled but stays assigned to the output, so a later
        // request for this output uses it again.
        if (output->crtc != nullptr) {
            output->crtc->funcs->dpms(output->crtc, DPMSModeOff);
            output->crtc->enabled = FALSE;
        }
        return true;
    }
    if (output->crtc == nullptr) {
        for (int i = 0; i < config->num_crtc && output->crtc == nullptr; ++i) {
            bool used = false;
            // Looks through all outputs, because a CRTC that any of them holds is not free.
            for (int j = 0; j < config->num_output; ++j) used = used || config->output[j]->crtc == config->crtc[i];
            // Bit i of possible_crtcs allows CRTC i: a mask of 2 permits only the second one
            // created.
            if (!used && (output->possible_crtcs & (1u << i))) output->crtc = config->crtc[i];
        }
        if (output->crtc == nullptr) return false;
    }
    // The first mode of that name wins. As ProbeModes sorted the list, that is the preferred one
    // or else the fastest: 1024x768 gives 75 Hz when 60 Hz is there too. The CRTC keeps its
    // position.
    for (DisplayModePtr m = output->probed_modes; m != nullptr; m = m->next)
        if (m->name != nullptr && mode == m->name)
            return xf86CrtcSetMode(output->crtc, m, rotation, output->crtc->x, output->crtc->y);
    return false;
}

bool XServer::ResizeScreen(int screen, int width, int height) {
    ScrnInfoPtr scrn = screens_.at(screen)->scrn;
    xf86CrtcConfigPtr config = ConfigOf(scrn);
    // The driver's hook decides; on refusal the screen record keeps its old size.
    if (!config->funcs->resize(scrn, width, height)) return false;
    ScreenPtr pScreen = screens_.at(screen)->screen;
    pScreen->width = static_cast<short>(width);
    pScreen->height = static_cast<short>(height);
    return true;
}

const std::vector<CARD16>& XServer::LastGamma(int screen, int crtc) const {
    // Static, so that the reference returned for an unknown CRTC index stays valid after the call.
    static const std::vector<CARD16> none;
    const ScreenState* s = screens_.at(screen);
    return crtc < static_cast<int>(s->gamma.size()) ? s->gamma[crtc] : none;
}

}  // namespace tb

using tb::XServer;

extern "C" {

// The zeroed record starts with no CRTCs, no outputs and null arrays, which the create functions
// grow with realloc. The hook table is kept by pointer and must outlive the configuration.
void xf86CrtcConfigInit(ScrnInfoPtr scrn, const xf86CrtcConfigFuncsRec* funcs) {
    xf86CrtcConfigPtr config = static_cast<xf86CrtcConfigPtr>(calloc(1, sizeof(xf86CrtcConfigRec)));
    config->funcs = funcs;
    config->compat_output = -1;
    scrn->privates[xf86CrtcConfigPrivateIndex].ptr = config;
}

// Only stores the limits; ResizeScreen does not compare against them and leaves the decision to
// the resize hook.
void xf86CrtcSetSizeRange(ScrnInfoPtr scrn, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    config->minWidth = minWidth;
    config->minHeight = minHeight;
    config->maxWidth = maxWidth;
    config->maxHeight = maxHeight;
}

xf86OutputPtr xf86OutputCreate(ScrnInfoPtr scrn, const xf86OutputFuncsRec* funcs, const char* name) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    xf86OutputPtr o = static_cast<xf86OutputPtr>(calloc(1, sizeof(xf86OutputRec)));
    o->scrn = scrn;
    o->funcs = funcs;
    o->name = strdup(name);
    // Stays unknown until detect is called. possible_crtcs is still 0 here, and the driver has to
    // set it before the initial configuration, or no CRTC will match this output.
    o->status = XF86OutputStatusUnknown;
    XServer* x = XServer::Current();
    // Options apply only when a monitor section carries exactly the output's name; otherwise
    // conf_monitor stays null.
    auto it = x->config_.monitors.find(name);
    if (it != x->config_.monitors.end()) {
        auto* monitor = static_cast<XF86ConfMonitorRec*>(calloc(1, sizeof(XF86ConfMonitorRec)));
        monitor->mon_identifier = strdup(name);
        // The server's option pointer really points to an OptionList here, so code that reads
        // these options must cast it back.
        auto* list = new tb::OptionList{it->second};
        monitor->mon_option_lst = reinterpret_cast<XF86OptionPtr>(list);
        o->conf_monitor = monitor;
        // The screen state keeps the record as well, because FreeScreenRandr does not free
        // conf_monitor.
        tb::StateOf(scrn)->monitors.push_back(monitor);
    }
    // The array may move as it grows, but it holds pointers, so output records already handed out
    // stay where they are.
    config->output =
        static_cast<xf86OutputPtr*>(realloc(config->output, sizeof(xf86OutputPtr) * (config->num_output + 1)));
    config->output[config->num_output++] = o;
    return o;
}

xf86CrtcPtr xf86CrtcCreate(ScrnInfoPtr scrn, const xf86CrtcFuncsRec* funcs) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    xf86CrtcPtr c = static_cast<xf86CrtcPtr>(calloc(1, sizeof(xf86CrtcRec)));
    c->scrn = scrn;
    c->funcs = funcs;
    c->rotation = RR_Rotate_0;
    c->desiredRotation = RR_Rotate_0;
    config->crtc = static_cast<xf86CrtcPtr*>(realloc(config->crtc, sizeof(xf86CrtcPtr) * (config->num_crtc + 1)));
    // Creation order gives the CRTC its index, which is its bit in possible_crtcs and its place in
    // the gamma list.
    config->crtc[config->num_crtc++] = c;
    return c;
}

// Detects and probes the outputs, gives the usable ones a CRTC and a desired mode, and sizes the
// screen to fit. No mode is set here; xf86SetDesiredModes does that later from the desired fields.
Bool xf86InitialConfiguration(ScrnInfoPtr scrn, Bool) {
    XServer* x = XServer::Current();
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    bool anyConnected = false;
    // Detection finishes for all outputs before one is chosen, because whether an unknown output
    // is used depends on no other being connected.
    for (int i = 0; i < config->num_output; ++i) {
        xf86OutputPtr o = config->output[i];
        o->status = o->funcs->detect(o);
        anyConnected = anyConnected || o->status == XF86OutputStatusConnected;
        if (o->status == XF86OutputStatusDisconnected) continue;
        tb::ProbeModes(o);
    }
    int width = 0, height = 0;
    for (int i = 0; i < config->num_output; ++i) {
        xf86OutputPtr o = config->output[i];
        const bool enable =
            o->status == XF86OutputStatusConnected || (!anyConnected && o->status == XF86OutputStatusUnknown);
        if (!enable || o->probed_modes == nullptr) continue;
        DisplayModePtr chosen = o->probed_modes;
        // There is no break, so the last mode with the initial name wins. The list runs from fast
        // to slow, so with 1024x768 at 75 and 60 Hz this normally takes 60, where SetOutputMode
        // would take 75. Without a match the head of the list stays chosen.
        for (DisplayModePtr m = o->probed_modes; m != nullptr; m = m->next)
            if (m->name != nullptr && x->config_.initialMode == m->name) chosen = m;
        for (int c = 0; c < config->num_crtc && o->crtc == nullptr; ++c) {
            bool used = false;
            for (int j = 0; j < config->num_output; ++j) used = used || config->output[j]->crtc == config->crtc[c];
            if (!used && (o->possible_crtcs & (1u << c))) o->crtc = config->crtc[c];
        }
        // More usable outputs than matching CRTCs: the rest stay without one and do not count
        // towards the screen size.
        if (o->crtc == nullptr) continue;
        free(const_cast<char*>(o->crtc->desiredMode.name));
        // The copy brings along the name and links of the probed list. The lines below replace
        // them, since the CRTC frees its own name and the probed mode stays in its list.
        o->crtc->desiredMode = *chosen;
        o->crtc->desiredMode.name = strdup(chosen->name);
        o->crtc->desiredMode.next = o->crtc->desiredMode.prev = nullptr;
        o->crtc->desiredRotation = RR_Rotate_0;
        o->crtc->desiredX = o->crtc->desiredY = 0;
        // All CRTCs start at 0,0 and overlap, so the screen takes the largest width and height
        // instead of their sum: 1280x720 with 1024x768 gives 1280x768.
        if (chosen->HDisplay > width) width = chosen->HDisplay;
        if (chosen->VDisplay > height) height = chosen->VDisplay;
        if (scrn->modes == nullptr) {
            scrn->modes = tb::Duplicate(chosen);
            // The first output to get a CRTC supplies the screen's mode list, a ring of one mode
            // linked to itself.
            scrn->modes->next = scrn->modes->prev = scrn->modes;
        }
    }
    // Zero width means that no output got both a mode and a CRTC.
    if (width == 0) return FALSE;
    scrn->virtualX = width;
    scrn->virtualY = height;
    scrn->displayWidth = width;
    return TRUE;
}

// Checks first, then changes the hardware. The fixup hooks and the shadow come before any prepare,
// so a refusal returns FALSE with no prepare, mode_set or commit hook called.
Bool xf86CrtcSetMode(xf86CrtcPtr crtc, DisplayModePtr mode, Rotation rotation, int x, int y) {
    ScrnInfoPtr scrn = crtc->scrn;
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    // The unlock at the end depends on the lock hook's answer, not merely on the hook being there.
    const bool locked = crtc->funcs->lock != nullptr && crtc->funcs->lock(crtc);
    // The fixup hooks may change the timings in this copy, while the requested mode stays as
    // given. The mode_set hooks receive both.
    DisplayModePtr adjusted = tb::Duplicate(mode);
    Bool ok = TRUE;
    for (int i = 0; i < config->num_output && ok; ++i) {
        xf86OutputPtr o = config->output[i];
        if (o->crtc == crtc && !o->funcs->mode_fixup(o, mode, adjusted)) ok = FALSE;
    }
    if (ok && !crtc->funcs->mode_fixup(crtc, mode, adjusted)) ok = FALSE;
    if (ok) {
        // A caller may pass the CRTC's own mode; copying it onto itself would free the name it
        // still uses.
        if (mode != &crtc->mode) {
            // The new mode may be a copy of the current one: name first, then free.
            char* name = mode->name != nullptr ? strdup(mode->name) : nullptr;
            free(const_cast<char*>(crtc->mode.name));
            crtc->mode = *mode;
            crtc->mode.name = name;
            crtc->mode.next = crtc->mode.prev = nullptr;
        }
        crtc->x = x;
        crtc->y = y;
        crtc->rotation = rotation;
        // Must follow the assignments above, because the shadow is sized from crtc->mode and
        // needed according to crtc->rotation.
        ok = tb::Rotate(crtc) ? TRUE : FALSE;
    }
    if (ok) {
        // The hooks nest: outputs and then the CRTC prepare, the CRTC and then its outputs take
        // the mode, the CRTC and then its outputs commit. Outputs are thus readied before their
        // CRTC changes and come back only once it runs.
        for (int i = 0; i < config->num_output; ++i)
            if (config->output[i]->crtc == crtc) config->output[i]->funcs->prepare(config->output[i]);
        crtc->funcs->prepare(crtc);
        crtc->funcs->mode_set(crtc, mode, adjusted, x, y);
        for (int i = 0; i < config->num_output; ++i)
            if (config->output[i]->crtc == crtc) config->output[i]->funcs->mode_set(config->output[i], mode, adjusted);
        crtc->funcs->commit(crtc);
        for (int i = 0; i < config->num_output; ++i)
            if (config->output[i]->crtc == crtc) config->output[i]->funcs->commit(config->output[i]);
        crtc->enabled = TRUE;
    }
    free(const_cast<char*>(adjusted->name));
    free(adjusted);
    // Reached on success and on failure, so a lock that was taken is given back either way.
    if (locked && crtc->funcs->unlock != nullptr) crtc->funcs->unlock(crtc);
    return ok;
}

Bool xf86SetDesiredModes(ScrnInfoPtr scrn) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    for (int c = 0; c < config->num_crtc; ++c) {
        xf86CrtcPtr crtc = config->crtc[c];
        bool hasOutput = false;
        for (int i = 0; i < config->num_output; ++i) hasOutput = hasOutput || config->output[i]->crtc == crtc;
        // Skips a CRTC that drives no output or was never given a mode by
        // xf86InitialConfiguration.
        if (!hasOutput || crtc->desiredMode.HDisplay == 0) continue;
        // A mode set on the CRTC (by RandR) is restored as it stands.
        DisplayModeRec mode = crtc->enabled ? crtc->mode : crtc->desiredMode;
        // Rotation and position come from the same source as the mode: the current state if the
        // CRTC is enabled, the desired state otherwise.
        const Rotation rotation = crtc->enabled ? crtc->rotation : crtc->desiredRotation;
        const int x = crtc->enabled ? crtc->x : crtc->desiredX, y = crtc->enabled ? crtc->y : crtc->desiredY;
        // The first failure ends the loop, leaving later CRTCs untouched and earlier ones with
        // their new mode.
        if (!xf86CrtcSetMode(crtc, &mode, rotation, x, y)) return FALSE;
    }
    return TRUE;
}

Bool xf86SetSingleMode(ScrnInfoPtr scrn, DisplayModePtr desired, Rotation rotation) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    Bool ok = TRUE;
    for (int c = 0; c < config->num_crtc; ++c)
        if (config->crtc[c]->enabled) ok = ok && xf86CrtcSetMode(config->crtc[c], desired, rotation, 0, 0);
    return ok;
}

// Run this after the driver has created its CRTCs: the RandR records and gamma slots are made
// once, for those that exist now.
Bool xf86CrtcScreenInit(ScreenPtr pScreen) {
    ScrnInfoPtr scrn = xf86Screens[pScreen->myNum];
    tb::XServer::ScreenState* s = tb::StateOf(scrn);
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    for (int c = 0; c < config->num_crtc; ++c) {
        RRCrtcPtr r = static_cast<RRCrtcPtr>(calloc(1, sizeof(RRCrtcRec)));
        // Links both ways: RRCrtcGammaSet gets back to the driver's CRTC through devPrivate, and
        // the driver finds the RandR record through randr_crtc.
        r->devPrivate = config->crtc[c];
        config->crtc[c]->randr_crtc = r;
        s->randrCrtcs.push_back(r);
    }
    // One empty ramp per CRTC, so LastGamma answers an empty list until a gamma is set.
    s->gamma.assign(static_cast<std::size_t>(config->num_crtc), {});
    return TRUE;
}

Bool RRCrtcGammaSet(RRCrtcPtr crtc, CARD16* red, CARD16* green, CARD16* blue) {
    xf86CrtcPtr c = static_cast<xf86CrtcPtr>(crtc->devPrivate);
    tb::XServer::ScreenState* s = tb::StateOf(c->scrn);
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(c->scrn);
    for (int i = 0; i < config->num_crtc; ++i) {
        if (config->crtc[i] != c) continue;
        std::vector<CARD16>& g = s->gamma[i];
        // The three ramps are stored one after another: red at 0-255, green at 256-511, blue at
        // 512-767. The caller must supply 256 entries for each.
        g.assign(red, red + 256);
        g.insert(g.end(), green, green + 256);
        g.insert(g.end(), blue, blue + 256);
    }
    c->funcs->gamma_set(c, red, green, blue, 256);
    return TRUE;
}

// Keeps a pointer to the block and decodes nothing; the other fields stay zero. Once an output
// holds the monitor, FreeScreenRandr frees the block, so it must come from malloc and stay
// allocated until then.
xf86MonPtr xf86InterpretEDID(int scrnIndex, Uchar* block) {
    xf86MonPtr m = static_cast<xf86MonPtr>(calloc(1, sizeof(xf86Monitor)));
    m->scrnIndex = scrnIndex;
    m->rawData = block;
    return m;
}

// The server's print of a monitor's EDID: one line here for the whole block.
xf86MonPtr xf86PrintEDID(xf86MonPtr monPtr) {
    // A null monitor or one without data prints nothing and is handed back unchanged.
    if (monPtr != nullptr && monPtr->rawData != nullptr)
        xf86DrvMsg(monPtr->scrnIndex, X_INFO, "EDID (in hex): %02x%02x%02x%02x...\n", monPtr->rawData[8],
                   monPtr->rawData[9], monPtr->rawData[10], monPtr->rawData[11]);
    return monPtr;
}

// As the server's: the output takes the monitor and the EDID is logged.
void xf86OutputSetEDID(xf86OutputPtr output, xf86MonPtr edid_mon) {
    free(output->MonInfo);
    // The output owns the record from here on, and FreeScreenRandr frees it. Null just clears the
    // monitor.
    output->MonInfo = edid_mon;
    if (edid_mon != nullptr) {
        xf86DrvMsg(output->scrn->scrnIndex, X_INFO, "EDID for output %s\n", output->name);
        xf86PrintEDID(edid_mon);
    }
}

DisplayModePtr xf86OutputGetEDIDModes(xf86OutputPtr output) {
    const xf86MonPtr mon = output->MonInfo;
    if (mon == nullptr || mon->rawData == nullptr) return nullptr;
    const Uchar* e = mon->rawData;
    DisplayModePtr head = nullptr, tail = nullptr;
    // Bit 1 of the feature byte says that the first detailed timing is the preferred mode.
    const bool preferred = (e[0x18] & 0x02) != 0;
    for (int i = 0; i < 4; ++i) {
        // Four 18-byte descriptors start at 0x36, so at 0x36, 0x48, 0x5A and 0x6C; the block must
        // hold at least the 128 bytes of a base EDID.
        DisplayModePtr m = tb::DetailedMode(e + 0x36 + 18 * i);
        if (m == nullptr) continue;
        // The flag goes to the first descriptor that yields a mode, even if others were skipped
        // before it. ProbeModes then sorts that mode to the front.
        if (head == nullptr && preferred) m->type |= M_T_PREFERRED;
        tb::Append(&head, &tail, m);
    }
    // The three bytes form one 24-bit word in table order, with bit 7 of byte 0x23 on top. If only
    // byte 0x24 is set, to 0x08, the word is 0x800 = 0x800000 >> 12, which selects entry 12,
    // 1024x768 at 65000 kHz.
    const unsigned bits = unsigned(e[0x23]) << 16 | unsigned(e[0x24]) << 8 | e[0x25];
    for (int i = 0; i < 17; ++i)
        if (bits & (0x800000u >> i)) tb::Append(&head, &tail, tb::NewMode(tb::kEstablished[i]));
    // Null when the EDID lists no timing of either kind; if get_modes passes that on, ProbeModes
    // uses the default modes.
    return head;
}

}  // extern "C"
