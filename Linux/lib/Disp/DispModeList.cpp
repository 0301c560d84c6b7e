/*
 * Keeps the table of display modes offered to the four outputs, along with the records of timings
 * that no built-in source supplies. A list entry holds a mode id, its size and rate, a usage mask,
 * and a class and a support verdict for each output; the full timing is looked up by id when
 * needed. LL_InitModeList must run first, as it allocates both tables and marks their slots free.
 * Monitor data then adds modes and classes, and the searches work out missing classes and verdicts
 * on first use and cache them in the entry. The entry functions in the lower half clear the shared
 * status, call the helpers and return that status.
 */
#include "Linux/lib/Disp/DispModeList.h"

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispFormats.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispMonitorNames.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimingTables.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Order matters: LL_InitModeList fills the list from the front, so a list shorter than this table
// drops the keys at the end.
constexpr MUINT32 kDefaultKeys[DISP_DEFAULT_MODES] = {3, 7, 8, 9, 10, 11, 14, 15, 16, 17, 25, 26, 27};

// The value starts at 0, so a property that the look-up does not store reads as 0.
MUINT32 Property(DispContext* ctx, MUINT32 p) {
    MUINT32 v = 0;
    LL_GetProperty(ctx, p, &v);
    return v;
}

// A missing record counts as not in use, just like a free one. Code that wants a slot to fill must
// therefore test for null as well.
bool InUse(const DispModeListEntry* e) { return e != nullptr && e->uiModeId != DISP_FREE_MODE; }

// Entries in table order, up to the table's count.
template <class F>
void ForEntries(DispContext* ctx, F f) {
    // The count is read once, before the walk. The callback returns false to stop and must cope
    // with a null entry, since the record look-up result is passed on unchecked.
    const MUINT32 n = LL_ModeListCount(ctx);
    for (MUINT32 i = 0; i < n; ++i)
        if (!f(LL_GetModeEntry(ctx, i))) return;
}

// Returns the first entry in table order with this id, or null. Free slots in between are stepped
// over, unlike in ScanToFree.
DispModeListEntry* FindEntry(DispContext* ctx, DispModeId id) {
    DispModeListEntry* found = nullptr;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (InUse(e) && e->uiModeId == id) found = e;
        return found == nullptr;
    });
    return found;
}

// The slot is not reserved: it stays free until Fill writes an id into it, so a caller may still
// give up after this call without undoing anything.
DispModeListEntry* FirstFree(DispContext* ctx) {
    DispModeListEntry* found = nullptr;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (e != nullptr && !InUse(e)) found = e;
        return found == nullptr;
    });
    return found;
}

// Resets the whole entry, so classes and output bits of a former mode do not survive. ucSupport
// goes to all four outputs: 0 leaves the check to the first LL_IsModeSupported call, 1 declares
// the mode supported without a check.
void Fill(DispModeListEntry* e, DispModeId id, const DispModeTiming& t, MUINT32 uiMask, MUINT8 ucSupport) {
    *e = DispModeListEntry{};
    e->uiModeId = id;
    e->uiUsageMask = uiMask;
    LL_MemSet(e->aucSupport, ucSupport, 4);
    e->uiVActive = t.uiVActive;
    e->uiHActive = t.uiHActive;
    e->uiRefresh = t.uiRefresh;
}

bool SameSize(const DispModeTiming& t, MUINT32 v, MUINT32 h, MUINT32 r) {
    return t.uiVActive == v && t.uiHActive == h && t.uiRefresh == r;
}

DispModeTiming* CustomRecord(DispContext* ctx, MUINT32 i) {
    return LL_GetRecordAs<DispModeTiming>(ctx, DISP_KIND_CUSTOM_MODE, i);
}

// The lower of the configured number and the table's own count, so that neither limit is exceeded.
MUINT32 CustomCount(DispContext* ctx) {
    const MUINT32 n = Property(ctx, 2), c = LL_GetTableCount(ctx, DISP_KIND_CUSTOM_MODE);
    return n < c ? n : c;
}

// A listed entry that the scans of the set-mode and timing entries reach:
// from entry 0 up to the first free entry.
template <class Match>
DispModeListEntry* ScanToFree(DispContext* ctx, MUINT32 uiOutput, bool bSupported, Match match,
                              DispModeTiming* pTiming) {
    DispModeListEntry* found = nullptr;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        // The first hole ends the scan. If entry 5 is removed, entries 6 and up are out of reach
        // here until an add fills slot 5 again, although FindEntry still finds them.
        if (!InUse(e)) return false;
        DispModeTiming t;
        if (!LL_GetModeTiming(ctx, e->uiModeId, &t, nullptr) || !match(e, t)) return true;
        // Tested after the match because a first support check runs the output check and stores
        // its verdict in the entry; entries of no interest are spared that.
        if (bSupported && !LL_IsModeSupported(ctx, e, uiOutput)) return true;
        found = e;
        if (pTiming != nullptr) *pTiming = t;
        return false;
    });
    return found;
}

// The result of the entry functions. They call LL_ClearStatus first, so that an earlier call's
// failure is not returned as their own.
MUINT32 Entry(DispContext* ctx) { return LL_GetStatus(ctx); }

}  // namespace

DispModeListEntry* LL_GetModeEntry(DispContext* ctx, MUINT32 n) {
    return LL_GetRecordAs<DispModeListEntry>(ctx, DISP_KIND_MODE_LIST, n);
}

MUINT32 LL_ModeListCount(DispContext* ctx) {
    const MUINT32 n = Property(ctx, 1), c = LL_GetTableCount(ctx, DISP_KIND_MODE_LIST);
    return n < c ? n : c;
}

// Allocates both tables, marks every record obtained as free, then lists the default modes. The
// marking has to come first, because the searches tell a usable slot by DISP_FREE_MODE alone.
void LL_InitModeList(DispContext* ctx) {
    const MUINT32 n = Property(ctx, 1), nc = Property(ctx, 2);
    for (MUINT32 i = 0; i < n; ++i)
        if (DispModeListEntry* e = LL_AllocRecordAs<DispModeListEntry>(ctx, DISP_KIND_MODE_LIST, i))
            e->uiModeId = DISP_FREE_MODE;
    for (MUINT32 i = 0; i < nc; ++i)
        if (DispModeTiming* t = LL_AllocRecordAs<DispModeTiming>(ctx, DISP_KIND_CUSTOM_MODE, i))
            t->uiModeId = DISP_FREE_MODE;
    // A short list is reported but still filled as far as it goes: with 10 slots the keys 3 to 17
    // go in, and 25, 26 and 27 are left out.
    if (n < DISP_DEFAULT_MODES) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    const MUINT32 uiDefaults = n < DISP_DEFAULT_MODES ? n : DISP_DEFAULT_MODES;
    for (MUINT32 i = 0; i < uiDefaults; ++i) {
        DispModeListEntry* e = LL_GetModeEntry(ctx, i);
        const DispModeId id = DispMakeModeId(DISP_SRC_DMT, kDefaultKeys[i]);
        DispModeTiming t;
        // Defaults start with no usage bits and count as supported on all four outputs. That holds
        // until LL_ForgetOutputModes clears an output's verdict, after which they are checked like
        // other modes. A key without a timing leaves its slot free.
        if (e != nullptr && LL_GetModeTiming(ctx, id, &t, nullptr)) Fill(e, id, t, 0, 1);
    }
}

// Adding a listed id again merges the usage bits, so masks 1 and then 4 leave 5; class and support
// verdicts stay as they were. The OS is notified in this case too.
MUINT32 LL_AddModeId(DispContext* ctx, DispModeId id, MUINT32 uiMask) {
    if (DispModeListEntry* e = FindEntry(ctx, id)) {
        e->uiUsageMask |= uiMask;
        LL_NotifyOs(ctx, DISP_OS_EVENT_MODE_LIST);
        return 1;
    }
    DispModeListEntry* e = FirstFree(ctx);
    DispModeTiming t;
    // Both conditions are tested before the slot is touched, so a full list or an unknown id
    // leaves the list unchanged.
    if (e == nullptr || !LL_GetModeTiming(ctx, id, &t, nullptr)) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    Fill(e, id, t, uiMask, 0);
    LL_NotifyOs(ctx, DISP_OS_EVENT_MODE_LIST);
    return 1;
}

MUINT32 LL_StoreCustomMode(DispContext* ctx, DispModeId* puiId, const DispModeTiming* rec, MUINT32 uiSource) {
    const MUINT32 n = CustomCount(ctx);
    MUINT32 uiSame = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        DispModeTiming* c = CustomRecord(ctx, i);
        // A missing record ends the search, and the call fails as it does when no record is free.
        if (c == nullptr) break;
        if (c->uiModeId != DISP_FREE_MODE) {
            if (DispModeSource(c->uiModeId) == uiSource) ++uiSame;
            continue;
        }
        *c = *rec;
        // Must follow the copy, which has just put the caller's own uiModeId into the record.
        // Writing the new id also marks the record as taken.
        c->uiModeId = DispMakeModeId(uiSource, uiSame);
        if (puiId != nullptr) *puiId = c->uiModeId;
        return 1;
    }
    LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return 0;
}

// Frees the stored timing and nothing else: a list entry with the same id stays until
// LL_RemoveModeId. An unknown id gives 0 without recording a failure.
MUINT32 LL_DeleteCustomMode(DispContext* ctx, DispModeId id) {
    const MUINT32 n = CustomCount(ctx);
    for (MUINT32 i = 0; i < n; ++i) {
        DispModeTiming* c = CustomRecord(ctx, i);
        if (c == nullptr || c->uiModeId != id) continue;
        LL_MemSet(c, 0, sizeof(*c));
        c->uiModeId = DISP_FREE_MODE;
        return 1;
    }
    return 0;
}

// Lists a full timing, reusing an entry whose timing is the same. Otherwise the timing goes into a
// custom record under uiSource, and a new entry refers to it by the id made there.
MUINT32 LL_AddModeTiming(DispContext* ctx, const DispModeTiming* rec, DispModeId* puiId, MUINT32 uiMask,
                         MUINT32 uiSource) {
    DispModeListEntry* same = nullptr;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        // The cheap size test comes first, so that the timing look-up runs just for entries that
        // could match.
        if (!InUse(e) || e->uiVActive != rec->uiVActive || e->uiHActive != rec->uiHActive) return true;
        DispModeTiming t;
        if (!LL_GetModeTiming(ctx, e->uiModeId, &t, nullptr)) {
            // An entry whose timing cannot be had is reported but does not end the search, so the
            // call can still succeed with a failure recorded.
            LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
            return true;
        }
        if (LL_SameTiming(&t, rec)) same = e;
        return same == nullptr;
    });
    if (same != nullptr) {
        same->uiUsageMask |= uiMask;
        // The id handed back is the existing entry's and may belong to another source than
        // uiSource. No custom record is used up.
        if (puiId != nullptr) *puiId = same->uiModeId;
        return 1;
    }
    DispModeListEntry* e = FirstFree(ctx);
    DispModeId id = 0;
    if (e == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    // Runs after the check for a free list slot, so that a full list does not consume a custom
    // record that no entry would refer to.
    if (!LL_StoreCustomMode(ctx, &id, rec, uiSource)) return 0;
    Fill(e, id, *rec, uiMask, 0);
    if (puiId != nullptr) *puiId = id;
    LL_NotifyOs(ctx, DISP_OS_EVENT_MODE_LIST);
    return 1;
}

// Lists a mode given by size, rate and category. A listed mode of the same category is reused;
// otherwise the category decides how the timing is found or computed, and an id of 0 after that
// step means that the timing still has to be stored as a custom record.
MUINT32 LL_AddModeBySize(DispContext* ctx, const DispModeSize* req, MUINT32 uiMask, MUINT32 uiCategory,
                         DispModeId* puiId) {
    const MUINT32 v = req->uiVActive, h = req->uiHActive, r = req->uiRefresh;
    DispModeListEntry* listed = nullptr;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (InUse(e) && e->uiVActive == v && e->uiHActive == h && e->uiRefresh == r &&
            LL_GetSourceCategory(DispModeSource(e->uiModeId)) == uiCategory)
            listed = e;
        return listed == nullptr;
    });
    if (listed != nullptr) {
        listed->uiUsageMask |= uiMask;
        if (puiId != nullptr) *puiId = listed->uiModeId;
        return 1;
    }
    DispModeListEntry* e = FirstFree(ctx);
    if (e == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    DispModeId id = 0;
    DispModeTiming t{};
    bool bBuilt = false;
    switch (uiCategory) {
    case DISP_CAT_DMT: {
        MUINT32 n = 0;
        const DispTimingListRow* rows = LL_GetTimingList(DISP_SRC_DMT, &n);
        for (MUINT32 i = 0; i < n && !bBuilt; ++i) {
            // Rows of this type are passed over, so that a DMT request is not answered with one of
            // them even when size and rate agree.
            if (rows[i].uiType == DISP_TYPE_DMT_RB) continue;
            const DispModeId cand = DispMakeModeId(DISP_SRC_DMT, rows[i].uiKey);
            if (LL_GetModeTiming(ctx, cand, &t, nullptr) && SameSize(t, v, h, r)) id = cand, bBuilt = true;
        }
        break;
    }
    case DISP_CAT_CVT:
    case DISP_CAT_CVT_RB:
    case DISP_CAT_GTF:
        // Prefers an id that encodes the mode itself, which needs no custom record.
        if (LL_EncodeModeId(h, v, r, uiCategory, &id) && LL_GetModeTiming(ctx, id, &t, nullptr)) {
            bBuilt = true;
        } else {
            // The encoder may have written an id before the timing look-up failed. It has to
            // return to 0, or the store step below would be skipped and the entry would carry an
            // id without a timing.
            id = 0;
            bBuilt = uiCategory == DISP_CAT_GTF ? LL_ComputeGtfTiming(&t, h, v, r) != 0
                                                : LL_ComputeCvtTiming(&t, h, v, r, uiCategory == DISP_CAT_CVT_RB) != 0;
        }
        break;
    case DISP_CAT_TV: {
        MUINT32 n = 0;
        const DispTimingListRow* rows = LL_GetTimingList(DISP_SRC_TV, &n);
        // Considers the first two rows at most. The rate is compared after rounding the
        // thousandths, so that a timing of 59940 answers a request for 60.
        for (MUINT32 i = 0; i < n && i < 2 && !bBuilt; ++i) {
            const DispModeId cand = DispMakeModeId(DISP_SRC_TV, rows[i].uiKey);
            if (LL_GetModeTiming(ctx, cand, &t, nullptr) && t.uiVActive == v && t.uiHActive == h &&
                LL_DivRound(t.uiRefreshMilli, 1000) == r)
                id = cand, bBuilt = true;
        }
        break;
    }
    default: break;
    }
    if (!bBuilt) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    // The entry is not yet filled here, so a full custom table leaves the list as it was.
    if (id == 0 && !LL_StoreCustomMode(ctx, &id, &t, LL_GetCategorySource(uiCategory))) return 0;
    Fill(e, id, t, uiMask, 0);
    // The entry keeps the requested numbers even where the timing's differ, as with a rounded
    // rate. The search at the top compares these fields, so the same request finds this entry next
    // time instead of adding another.
    e->uiVActive = v, e->uiHActive = h, e->uiRefresh = r;
    if (puiId != nullptr) *puiId = id;
    LL_NotifyOs(ctx, DISP_OS_EVENT_MODE_LIST);
    return 1;
}

// Frees the list entry; a custom record with the same id is kept until LL_DeleteCustomMode. The
// hole stays where it is, as entries do not move up.
MUINT32 LL_RemoveModeId(DispContext* ctx, DispModeId id) {
    DispModeListEntry* e = FindEntry(ctx, id);
    if (e == nullptr) return 0;
    *e = DispModeListEntry{};
    e->uiModeId = DISP_FREE_MODE;
    LL_NotifyOs(ctx, DISP_OS_EVENT_MODE_LIST);
    return 1;
}

// An entry whose mask drops to 0 stays listed, and the OS is not notified.
MUINT32 LL_ClearModeMask(DispContext* ctx, DispModeId id, MUINT32 uiMask) {
    DispModeListEntry* e = FindEntry(ctx, id);
    if (e == nullptr) return 0;
    e->uiUsageMask &= ~uiMask;
    return 1;
}

// Records how an output ranks a mode; lower classes are preferred by the searches. Classes 1 to 4
// also set the output's bit, so class 3 on output 2 sets bit value 4, while other classes clear
// it.
MUINT32 LL_SetModeClass(DispContext* ctx, DispModeId id, MUINT32 uiOutput, MUINT32 uiClass) {
    DispModeListEntry* e = FindEntry(ctx, id);
    if (e == nullptr || uiOutput > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    e->aucClass[uiOutput] = MUINT8(uiClass);
    if (uiClass >= 1 && uiClass <= 4)
        e->uiOutputMask |= 1u << uiOutput;
    else
        e->uiOutputMask &= ~(1u << uiOutput);
    return 1;
}

// Clears what is known about the modes on one output; the entries and their usage masks stay. A
// cleared class or verdict reads as 0, which makes the next query work it out anew.
void LL_ForgetOutputModes(DispContext* ctx, MUINT32 uiOutput) {
    if (uiOutput > 3) return;
    DispModeId keep = 0;
    // With property 13 set, the mode now running on this output keeps its class and verdict. If
    // either look-up fails, keep stays 0 and nothing is spared.
    if (Property(ctx, 13)) {
        // The look-up runs through entry operations; the caller's status stays.
        MUINT32 cur = 0;
        DispModeTiming t{};
        const MUINT32 saved = ctx->poShared->uiStatus;
        if (LL_GetCurrentCrtcId(ctx, &cur) == 0 && LL_GetCrtcTiming(ctx, cur, uiOutput, &t) == 0) keep = t.uiModeId;
        ctx->poShared->uiStatus = saved;
    }
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (e != nullptr && !(keep != 0 && e->uiModeId == keep)) {
            e->aucClass[uiOutput] = 0;
            e->aucSupport[uiOutput] = 0;
            e->uiOutputMask &= ~(1u << uiOutput);
        }
        return true;
    });
}

// Class 0 means not determined yet. The class is then taken from the output's list source and
// cached, so a later change of source has no effect on it until LL_ForgetOutputModes clears it.
// The output bit is not touched here.
MUINT32 LL_GetModeClass(DispContext* ctx, DispModeListEntry* e, MUINT32 uiOutput) {
    if (e == nullptr || uiOutput > 3) return 0;
    if (e->aucClass[uiOutput] != 0) return e->aucClass[uiOutput];
    MUINT32 c = LL_GetModeListSource(ctx, uiOutput);
    // The mode whose size and rate match properties 5, 6 and 7 gets class 4 instead of the
    // source's value, provided that value is below 7.
    if (e->uiHActive == Property(ctx, 5) && e->uiVActive == Property(ctx, 6) && e->uiRefresh == Property(ctx, 7) &&
        c < 7)
        c = 4;
    e->aucClass[uiOutput] = MUINT8(c);
    return c;
}

// Verdicts in the byte: 0 not checked, 1 supported, 2 no timing available, 3 check gave no answer.
// Since a failed check is also stored as nonzero, it is not repeated on each query.
MUINT32 LL_IsModeSupported(DispContext* ctx, DispModeListEntry* e, MUINT32 uiOutput) {
    if (e == nullptr || uiOutput > 3) return 0;
    // A reference on purpose: the output check below writes its verdict straight into the entry.
    MUINT8& s = e->aucSupport[uiOutput];
    if (s == 0) {
        DispModeTiming t;
        if (!LL_GetModeTiming(ctx, e->uiModeId, &t, nullptr))
            s = 2;
        else
            LL_CheckModeOnOutput(ctx, uiOutput, &t, &s);
        if (s == 0) s = 3;
    }
    return s == 1 ? 1 : 0;
}

// Adds the modes a monitor lists and classes them for the output. Modes with an id go in by id;
// those without one are decoded from the EDID, checked on the output and stored as custom timings.
// Modes that cannot be added may be replaced by a board rule.
void LL_AddMonitorModes(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiLength, const MUINT8* edid) {
    DispModeId ids[DISP_EDID_MAX_MODES];
    MUINT32 flags[DISP_EDID_MAX_MODES];
    const MUINT32 n = LL_BuildEdidModeList(ctx, uiLength, edid, DISP_EDID_MAX_MODES, ids, flags);
    // More modes than property 4 allows selects the fallback source as well, yet the modes are
    // still added below.
    LL_SetModeListSource(ctx, uiOutput,
                         (n == 0 || n > Property(ctx, 4)) ? DISP_MONITOR_VALUE_FALLBACK : DISP_MONITOR_VALUE_LIST);
    if (n == 0) return;
    const MUINT32 uiProduct = LL_GetMonitorId(edid);
    const MUINT32 uiRules = Property(ctx, 3);
    for (MUINT32 i = 0; i < n; ++i) {
        // Bit 0 wins over bit 1: flags of 3 give class 1, 2 gives class 2, and 0 gives class 3.
        const MUINT32 cls = (flags[i] & 1) ? 1 : (flags[i] & 2) ? 2 : 3;
        DispModeTiming t{};
        bool bAdded = false, bHaveTiming = false;
        if (ids[i] != 0) {
            bAdded = LL_AddModeId(ctx, ids[i], 0) != 0;
            if (bAdded) LL_SetModeClass(ctx, ids[i], uiOutput, cls);
            bHaveTiming = LL_GetModeTiming(ctx, ids[i], &t, nullptr) != 0;
        } else if (LL_DecodeModeReference(ctx, edid, flags[i], &t)) {
            bHaveTiming = true;
            // Has to run before the size record is built, which takes the refresh rate from the
            // timing.
            LL_ComputeModeRates(&t);
            const DispMonitorMode m{t.uiVActive, t.uiHActive, t.uiRefresh};
            const MUINT32 value = LL_FindMonitorFormat(ctx, uiProduct, &m, &t);
            const bool bKnown = value != 0 && value != 0xFFFFFFFFu;
            // 0 and all ones mean that no monitor format was found, and the decoded timing is
            // used. A format that was found must also belong to this board, otherwise the mode is
            // not added here.
            if (!bKnown || LL_IsBoardMonitorValue(ctx, value)) {
                if (bKnown) LL_SetFormatCode(ctx, uiOutput, MINT32(value));
                MUINT8 ok = 0;
                LL_CheckModeOnOutput(ctx, uiOutput, &t, &ok);
                DispModeId id = 0;
                // A timing that the output check does not accept takes neither a list slot nor a
                // custom record.
                if (ok == 1 && LL_AddModeTiming(ctx, &t, &id, 0, DISP_SRC_DDC)) {
                    LL_SetModeClass(ctx, id, uiOutput, cls);
                    bAdded = true;
                }
            }
        }
        // The rules need a size to compare, so a mode without a timing ends here, as does one
        // already added.
        if (bAdded || !bHaveTiming) continue;
        // Board rules for what the monitor lists but the board cannot add as such.
        DispModeId rule = 0;
        if ((uiRules & 1) && t.uiRefresh == 60 && t.uiHActive == 1920 && t.uiVActive == 1200) rule = 50;
        // For example, a 1920 by 1080 mode at 60 that could not be added becomes DMT key 81 with
        // class 4 when bit 0 of property 3 is set.
        if ((uiRules & 1) && t.uiRefresh == 60 && t.uiHActive == 1920 && t.uiVActive == 1080) rule = 81;
        if ((uiRules & 4) && (t.uiRefresh == 85 || t.uiRefresh == 75) && t.uiHActive == 1600 && t.uiVActive == 1200)
            rule = 37;
        if (rule != 0 && LL_AddModeId(ctx, DispMakeModeId(DISP_SRC_DMT, rule), 0))
            LL_SetModeClass(ctx, DispMakeModeId(DISP_SRC_DMT, rule), uiOutput, 4);
    }
}

namespace {
// Lists the modes of a source with class 2, until the enumeration ends. A mode that cannot be
// added is skipped, and the list source changes only if at least one went in, so otherwise the
// output keeps its former source.
void AddSourceModes(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiSource) {
    bool bAny = false;
    DispModeId id = 0;
    for (MUINT32 n = 0; LL_EnumModeId(ctx, uiSource, n, &id); ++n)
        if (LL_AddModeId(ctx, id, 0)) {
            LL_SetModeClass(ctx, id, uiOutput, 2);
            bAny = true;
        }
    if (bAny) LL_SetModeListSource(ctx, uiOutput, DISP_MONITOR_VALUE_LIST);
}
}  // namespace

void LL_AddTvModes(DispContext* ctx, MUINT32 uiOutput) { AddSourceModes(ctx, uiOutput, DISP_SRC_TV); }
void LL_AddSdiModes(DispContext* ctx, MUINT32 uiOutput) { AddSourceModes(ctx, uiOutput, DISP_SRC_SDI); }

// n counts slots, not modes. A free slot gives 0 just as an index past the end does, so 0 does not
// mark the end of the list.
MUINT32 LL_GetListModeId(DispContext* ctx, MUINT32 n, DispModeId* puiId) {
    const DispModeListEntry* e = n < LL_ModeListCount(ctx) ? LL_GetModeEntry(ctx, n) : nullptr;
    if (!InUse(e) || puiId == nullptr) return 0;
    *puiId = e->uiModeId;
    return 1;
}

// ---------------------------------------------------------------------------
// Entries.

MUINT32 LL_FindListMode(DispContext* ctx, const DispModeSize* req, MUINT32 uiCategory, MUINT32 uiOutput, MUINT32 uiMask,
                        const MUINT32 auiLimits[4], MUINT32 uiSize, const MUINT32* puiInterlace, DispModeId* puiId) {
    // Finds the listed mode of the wanted size and rate with the lowest class on uiOutput. If
    // nothing fits, the id is 0 and no failure is recorded for that.
    LL_ClearStatus(ctx);
    // The limits are four 32-bit words, 16 bytes, so a uiSize of 15 or less is refused.
    if (req == nullptr || puiId == nullptr || auiLimits == nullptr || uiOutput > 3 || uiSize <= 15) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    *puiId = 0;
    MUINT32 held = 0;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (!InUse(e) || e->uiVActive != req->uiVActive || e->uiHActive != req->uiHActive ||
            e->uiRefresh != req->uiRefresh)
            return true;
        if (uiCategory != 0 && LL_GetSourceCategory(DispModeSource(e->uiModeId)) != uiCategory) return true;
        // All bits of uiMask must be present in the entry; a mask of 0 lets every entry through.
        if ((e->uiUsageMask & uiMask) != uiMask || !LL_IsModeSupported(ctx, e, uiOutput)) return true;
        for (MUINT32 k = 0; k < 4; ++k) {
            // Called even where the limit is 0, because it fills the cached class that is read
            // directly further down.
            const MUINT32 c = LL_GetModeClass(ctx, e, k);
            // A limit of 0 sets no condition for that output. A limit of 2 admits classes 1 and 2
            // and rejects 0, 3 and above.
            if (auiLimits[k] != 0 && (c == 0 || c > auiLimits[k])) return true;
        }
        if (puiInterlace != nullptr) {
            DispModeTiming t;
            if (LL_GetModeTiming(ctx, e->uiModeId, &t, nullptr)) {
                // A value of 0 rejects timings with flag bit 16, and 1 rejects those with bit 17.
                // Other values, or a null pointer, filter nothing.
                if ((t.uiFlags & (1u << 16)) && *puiInterlace == 0) return true;
                if ((t.uiFlags & (1u << 17)) && *puiInterlace == 1) return true;
            }
        }
        const MUINT32 c = e->aucClass[uiOutput];
        // On equal classes the earlier entry stays. A held class of 0 gives way to whatever
        // follows.
        if (*puiId == 0 || held == 0 || c < held) {
            *puiId = e->uiModeId;
            held = c;
        }
        return true;
    });
    return Entry(ctx);
}

MUINT32 LL_FindListModeByTiming(DispContext* ctx, const DispModeTiming* rec, MUINT32 uiOutput, DispModeId* puiId) {
    LL_ClearStatus(ctx);
    // Unusable arguments return without recording a failure, and the id is not written.
    if (rec == nullptr || puiId == nullptr || uiOutput > 3) return Entry(ctx);
    *puiId = 0;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (!InUse(e) || e->uiHActive != rec->uiHActive || e->uiVActive != rec->uiVActive ||
            e->uiRefresh != rec->uiRefresh)
            return true;
        if (!LL_IsModeSupported(ctx, e, uiOutput)) return true;
        DispModeTiming t;
        if (!LL_GetModeTiming(ctx, e->uiModeId, &t, nullptr)) return true;
        // The CRTC flag bits and the id are taken from the caller's record, so that differences in
        // them cannot make the comparison fail.
        t.uiFlags = (t.uiFlags & ~DISP_FLAG_CRTC_MASK) | (rec->uiFlags & DISP_FLAG_CRTC_MASK);
        t.uiModeId = rec->uiModeId;
        if (!LL_SameTiming(&t, rec)) return true;
        *puiId = e->uiModeId;
        return false;
    });
    return Entry(ctx);
}

MUINT32 LL_GetBestMode(DispContext* ctx, MUINT32 uiOutput, DispModeId* puiId, DispModeSize* pSize) {
    LL_ClearStatus(ctx);
    if (puiId == nullptr || uiOutput > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    const DispModeListEntry* best = nullptr;
    MUINT32 bestClass = 0;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (!InUse(e) || !LL_IsModeSupported(ctx, e, uiOutput)) return true;
        const MUINT32 c = LL_GetModeClass(ctx, e, uiOutput);
        // The lowest class wins. Within a class, a mode must be wider and have no fewer lines:
        // 1920 by 1200 replaces 1600 by 1200, but 1920 by 1080 does not.
        if (best == nullptr || c < bestClass ||
            (c == bestClass && e->uiHActive > best->uiHActive && e->uiVActive >= best->uiVActive)) {
            best = e;
            bestClass = c;
        }
        return true;
    });
    *puiId = best != nullptr ? best->uiModeId : 0;
    // The size record takes lines first, then width, then rate.
    if (best != nullptr && pSize != nullptr) *pSize = {best->uiVActive, best->uiHActive, best->uiRefresh};
    return Entry(ctx);
}

MUINT32 LL_AddListMode(DispContext* ctx, DispModeId id, MUINT32 uiMask) {
    LL_ClearStatus(ctx);
    // The result can be dropped because the helper records its failures in the status returned
    // below.
    LL_AddModeId(ctx, id, uiMask);
    return Entry(ctx);
}

MUINT32 LL_AddListModeBySize(DispContext* ctx, const DispModeSize* req, MUINT32 uiMask, MUINT32 uiCategory,
                             DispModeId* puiId) {
    LL_ClearStatus(ctx);
    // With a null request or id pointer nothing is added and no failure is recorded.
    if (req != nullptr && puiId != nullptr) LL_AddModeBySize(ctx, req, uiMask, uiCategory, puiId);
    return Entry(ctx);
}

MUINT32 LL_IsTableMode(DispContext* ctx, DispModeId id, MUINT32* puiFlag) {
    LL_ClearStatus(ctx);
    if (puiFlag == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        *puiFlag = DispModeSource(id) < DISP_SRC_STORED_GTF ? 1 : 0;
    return Entry(ctx);
}

MUINT32 LL_IsCustomMode(DispContext* ctx, DispModeId id, MUINT32* puiFlag) {
    LL_ClearStatus(ctx);
    if (puiFlag == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        *puiFlag = (id >> 24) == 0x0F ? 1 : 0;
    return Entry(ctx);
}

MUINT32 LL_AddCustomTiming(DispContext* ctx, const DispModeTiming* rec, DispModeId* puiId, MUINT32 uiMask) {
    LL_ClearStatus(ctx);
    if (rec == nullptr || puiId == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        LL_AddModeTiming(ctx, rec, puiId, uiMask, DISP_SRC_CUSTOM);
    return Entry(ctx);
}

MUINT32 LL_GetNthMode(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiMask, MUINT32 n, MUINT32 uiClassLimit,
                      DispModeSize* pSize, DispModeId* puiId, MUINT32* puiFound) {
    LL_ClearStatus(ctx);
    if (uiOutput > 3 || puiFound == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    *puiFound = 0;
    ForEntries(ctx, [&](DispModeListEntry* e) {
        if (!InUse(e) || (e->uiUsageMask & uiMask) != uiMask) return true;
        const MUINT32 c = LL_GetModeClass(ctx, e, uiOutput);
        if (c == 0 || (uiClassLimit != 0 && c > uiClassLimit) || !LL_IsModeSupported(ctx, e, uiOutput)) return true;
        // The count drops only on entries that passed all filters. With n at 2, the first two such
        // entries take it to 0 and the third is returned. When too few pass, puiFound stays 0 and
        // the id and size are left untouched.
        if (n-- != 0) return true;
        if (puiId != nullptr) *puiId = e->uiModeId;
        if (pSize != nullptr) *pSize = {e->uiVActive, e->uiHActive, e->uiRefresh};
        *puiFound = 1;
        return false;
    });
    return Entry(ctx);
}

namespace {
// Sets a listed mode on a CRTC. uiSlot is also the output for which the mode has to be supported,
// hence the limit of 3.
template <class Match>
MUINT32 SetListMode(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, Match match) {
    LL_ClearStatus(ctx);
    if (uiSlot > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    DispModeTiming t;
    if (ScanToFree(ctx, uiSlot, true, match, &t) == nullptr) {
        // A mode not found here is reported as a warning, while GetListTiming reports the same
        // case as a failure.
        LL_SetWarning(ctx, "", "", 0, DISP_ERR_MODE_NOT_LISTED);
        return Entry(ctx);
    }
    return LL_SetCrtcTiming(ctx, uiCrtcId, uiSlot, &t);
}

// Copies out the timing of a listed mode without asking whether an output supports it; the output
// 0 passed to the scan has no effect. The callers clear the status beforehand, and rec is written
// only when a mode is found.
template <class Match>
MUINT32 GetListTiming(DispContext* ctx, DispModeTiming* rec, Match match) {
    if (rec == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    DispModeTiming t;
    if (ScanToFree(ctx, 0, false, match, &t) == nullptr) {
        LL_Fail(ctx, DISP_ERR_MODE_NOT_LISTED);
        return Entry(ctx);
    }
    *rec = t;
    LL_ClearModeFlags(rec);
    return Entry(ctx);
}
}  // namespace

// The numbers are compared with the looked-up timing, not with the entry's own fields, which may
// hold the requested values that LL_AddModeBySize put there.
MUINT32 LL_SetModeBySize(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, MUINT32 v, MUINT32 h, MUINT32 r) {
    return SetListMode(ctx, uiCrtcId, uiSlot,
                       [&](const DispModeListEntry*, const DispModeTiming& t) { return SameSize(t, v, h, r); });
}

MUINT32 LL_SetModeById(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, DispModeId id) {
    return SetListMode(ctx, uiCrtcId, uiSlot,
                       [&](const DispModeListEntry* e, const DispModeTiming&) { return e->uiModeId == id; });
}

MUINT32 LL_GetListTiming(DispContext* ctx, DispModeId id, DispModeTiming* rec) {
    LL_ClearStatus(ctx);
    return GetListTiming(ctx, rec,
                         [&](const DispModeListEntry* e, const DispModeTiming&) { return e->uiModeId == id; });
}

MUINT32 LL_GetListTimingBySize(DispContext* ctx, MUINT32 v, MUINT32 h, MUINT32 r, DispModeTiming* rec,
                               MUINT32* puiFound) {
    LL_ClearStatus(ctx);
    // A flag already at 1 means that an earlier call found the timing, so rec is left alone.
    // Several sizes can thus be tried in a row with one flag, and the first hit stays.
    if (puiFound != nullptr && *puiFound == 1) return Entry(ctx);
    const MUINT32 st = GetListTiming(
        ctx, rec, [&](const DispModeListEntry*, const DispModeTiming& t) { return SameSize(t, v, h, r); });
    if (puiFound != nullptr) *puiFound = st == 0 ? 1 : 0;
    return st;
}

// An id that is not listed gives a mask of 0 with no failure, the same answer as a listed mode
// without usage bits.
MUINT32 LL_GetModeMask(DispContext* ctx, DispModeId id, MUINT32* puiMask) {
    LL_ClearStatus(ctx);
    if (puiMask == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    const DispModeListEntry* e = FindEntry(ctx, id);
    *puiMask = e != nullptr ? e->uiUsageMask : 0;
    return Entry(ctx);
}

MUINT32 LL_SetModeMask(DispContext* ctx, DispModeId id, const MUINT32* puiMask) {
    LL_ClearStatus(ctx);
    DispModeListEntry* e = FindEntry(ctx, id);
    if (e == nullptr || puiMask == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        e->uiUsageMask = *puiMask;
    return Entry(ctx);
}

MUINT32 LL_RedetectOutputModes(DispContext* ctx, MUINT32 uiOutput) {
    LL_ClearStatus(ctx);
    if (uiOutput > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    // Must come before the modes are added: cached classes and verdicts would otherwise outlive
    // the monitor data they came from.
    LL_ForgetOutputModes(ctx, uiOutput);
    const DispMonitorState* m = LL_GetMonitorState(ctx, uiOutput);
    if (m != nullptr && m->uiEdidValid)
        LL_AddMonitorModes(ctx, uiOutput, DISP_EDID_SIZE, m->aucEdid);
    else
        LL_SetModeListSource(ctx, uiOutput, DISP_MONITOR_VALUE_FALLBACK);
    return Entry(ctx);
}

MUINT32 LL_GetListModeInfo(DispContext* ctx, MUINT32 uiOutput, DispModeId id, DispModeInfo* out) {
    LL_ClearStatus(ctx);
    if (uiOutput > 3 || id == 0 || out == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return Entry(ctx);
    }
    DispModeListEntry* e = FindEntry(ctx, id);
    DispModeTiming t;
    // The support check may run the output check and cache its verdict. An unlisted, unsupported
    // or untimed mode gives the same error, and out is left untouched.
    if (e == nullptr || !LL_IsModeSupported(ctx, e, uiOutput) || !LL_GetModeTiming(ctx, id, &t, nullptr)) {
        LL_Fail(ctx, DISP_ERR_MODE_UNSUPPORTED);
        return Entry(ctx);
    }
    *out = {id,           e->uiUsageMask, LL_GetModeClass(ctx, e, uiOutput), e->uiVActive,
            e->uiHActive, e->uiRefresh,   (e->uiOutputMask >> uiOutput) & 1, t.uiFlags & DISP_FLAG_INTERLACED};
    return Entry(ctx);
}

// Does no work and reports DISP_ERR_NOT_SUPPORTED through the status, whatever the list holds.
MUINT32 LL_ModeListUnsupported(DispContext* ctx) {
    LL_ClearStatus(ctx);
    LL_Fail(ctx, DISP_ERR_NOT_SUPPORTED);
    return Entry(ctx);
}
