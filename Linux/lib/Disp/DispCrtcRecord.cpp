/*
 * Keeps a pool of CRTC records, each describing a whole display setup through small sub-records,
 * and turns one of them into hardware state on commit. A caller reserves a free record, fills it
 * by copying another or through the scan-out, viewport, timing and routing setters, then commits
 * it. The commit compares it slot by slot with the current record and calls the family operations
 * for what differs. The shared data holds the current, previous and next identifiers that tie
 * these steps together. Functions that return the status clear it first, and the helpers add codes
 * to it.
 */
#include "Linux/lib/Disp/DispCrtcRecord.h"

#include <initializer_list>

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispFamilyOps.h"
#include "Linux/lib/Disp/DispGamma.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispBoardLink.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// The smaller of the configured count (property 0) and the allocated table bounds the searches, so
// a pool of 3 of which 2 records were allocated is searched as 2.
MUINT32 RecordCount(DispContext* ctx) {
    MUINT32 n = 0;
    LL_GetProperty(ctx, 0, &n);
    const MUINT32 c = LL_GetTableCount(ctx, DISP_KIND_CRTC);
    return n < c ? n : c;
}

DispCrtcRecord* RecordAt(DispContext* ctx, MUINT32 i) { return LL_GetRecordAs<DispCrtcRecord>(ctx, DISP_KIND_CRTC, i); }

// Sub-tables are reached through index bytes in the CRTC record. The empty mark gives null, which
// the getters pass on, so their callers check for null instead of for the mark.
template <class T>
T* Sub(DispContext* ctx, MUINT32 uiKind, MUINT8 ucIndex) {
    return ucIndex == DISP_CRTC_NONE ? nullptr : LL_GetRecordAs<T>(ctx, uiKind, ucIndex);
}

// Sources are 0 to 3. An unrouted slot holds 255 and fails the same test as a missing routing
// record.
bool HasSource(const DispRouting* r) { return r != nullptr && r->ucSource < 4; }

// The current record; code 19 when the current identifier cannot be read,
// 14 when no record carries it.
DispCrtcRecord* Current(DispContext* ctx) {
    MUINT32 id = 0;
    // Reading the identifier also clears the status, so a code set before this helper runs is
    // lost. Call it ahead of anything whose code must survive.
    if (LL_GetCurrentCrtcId(ctx, &id) != 0) {
        LL_Fail(ctx, DISP_ERR_CRTC_STATE);
        return nullptr;
    }
    return LL_FindCrtcRecord(ctx, id);
}

// Entry prologue: status cleared, the record found, its state checked.
DispCrtcRecord* Reserved(DispContext* ctx, MUINT32 uiId) {
    // The callers clear the status themselves before coming here. A null result therefore leaves
    // them with the code of this search or of the state check, and they only have to return it.
    DispCrtcRecord* r = LL_FindCrtcRecord(ctx, uiId);
    if (r != nullptr && r->ucState != DISP_CRTC_RESERVED) {
        LL_Fail(ctx, DISP_ERR_CRTC_STATE);
        return nullptr;
    }
    return r;
}

// Scan-out record of an entry: code 14 for a missing record or source.
DispScanout* ScanoutOf(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource) {
    LL_ClearStatus(ctx);
    DispCrtcRecord* r = LL_FindCrtcRecord(ctx, uiId);
    DispScanout* s = (r != nullptr && uiSource < 4) ? LL_GetScanout(ctx, r, uiSource) : nullptr;
    // The check keeps a code already set by the search; the argument code is added only when
    // nothing has been reported, as for a source above 3.
    if (s == nullptr && LL_NoError(ctx)) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return s;
}

bool SameTimingRecord(const DispCrtcTiming* a, const DispCrtcTiming* b) {
    // Two missing records count as equal, one missing record as different. The other comparisons
    // below treat any missing record as different.
    if (a == nullptr || b == nullptr) return a == b;
    const MUINT32* wa = reinterpret_cast<const MUINT32*>(a);
    const MUINT32* wb = reinterpret_cast<const MUINT32*>(b);
    // Only word 1 and words 3 to 13 decide. A difference in word 0, word 2 or a word past 13 does
    // not make the commit restart a head, nor does it keep two heads out of one sync group.
    if (wa[1] != wb[1]) return false;
    for (MUINT32 w = 3; w <= 13; ++w)
        if (wa[w] != wb[w]) return false;
    return true;
}

// Kept apart from the timing comparison because only the commit's change test asks for it; heads
// are grouped for synchronisation without regard to scale.
bool SameScale(const DispCrtcTiming* a, const DispCrtcTiming* b) {
    return a != nullptr && b != nullptr && a->uiHScale == b->uiHScale && a->uiVScale == b->uiVScale;
}

// uiWord5 is not compared, so a record that differs from the current one in that field alone
// leaves the slot untouched at commit.
bool SameScanout(const DispScanout* a, const DispScanout* b) {
    return a != nullptr && b != nullptr && a->uiWidth == b->uiWidth && a->uiHeight == b->uiHeight &&
           a->uiAddress == b->uiAddress && a->uiPitch == b->uiPitch && a->uiFormat == b->uiFormat;
}

bool SameViewport(const DispViewport* a, const DispViewport* b) {
    return a != nullptr && b != nullptr && a->uiX == b->uiX && a->uiY == b->uiY && a->uiWidth == b->uiWidth &&
           a->uiHeight == b->uiHeight;
}

// The family steps with the connector bookkeeping the commit relies on.
void OutputOff(DispContext* ctx, const DispFamilyOps* f, MUINT32 uiSlot) {
    f->pfnOutputOff(ctx, uiSlot);
    // LL_SetOutputPower reads uiOff to skip requests that are already met, so the mark has to
    // follow the hardware each time an output is switched here.
    if (DispConnector* k = LL_GetConnector(ctx, uiSlot)) {
        k->uiOn = 0;
        k->uiOff = 1;
    }
}

void OutputEnable(DispContext* ctx, const DispFamilyOps* f, MUINT32 uiSlot, const DispCrtcTiming* t) {
    DispConnector* k = LL_GetConnector(ctx, uiSlot);
    // uiOn is set before the family step and uiOff cleared after it, so the step sees the
    // connector as on while the off mark still has its earlier value.
    if (k != nullptr) k->uiOn = 1;
    f->pfnOutputEnable(ctx, uiSlot, t);
    if (k != nullptr) k->uiOff = 0;
}

// The sink type asked for at this commit becomes the connector's; a
// connector for which none was asked (all ones) keeps its own.
void TakeRequestedSink(DispContext* ctx, MUINT32 uiSlot) {
    // uiSignalInEffect carries the request and uiSignalChosen the type in force. Values outside 1
    // to 4 leave the type in force alone.
    DispConnector* k = LL_GetConnector(ctx, uiSlot);
    if (k != nullptr && k->uiSignalInEffect >= 1 && k->uiSignalInEffect <= 4) k->uiSignalChosen = k->uiSignalInEffect;
}

// One slot of a record with its sub-records looked up. The pointers lead to the stored records, so
// a write through a view, such as the new address in LL_SetDisplayAddress, changes the record
// itself.
struct SlotView {
    DispRouting* pRouting;
    DispCrtcTiming* pTiming;
    DispScanout* pScanout;
    DispViewport* pViewport;
};

SlotView View(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiSlot) {
    // The viewport belongs to the slot, while the scan-out is chosen by the routed source and the
    // timing by the routed timing index. Two slots with one source therefore share a scan-out but
    // keep their own viewports.
    SlotView v{LL_GetRouting(ctx, rec, uiSlot), nullptr, nullptr, LL_GetViewport(ctx, rec, uiSlot)};
    if (HasSource(v.pRouting)) {
        v.pScanout = LL_GetScanout(ctx, rec, v.pRouting->ucSource);
        // The mask keeps the index within the four timing records of this CRTC record.
        v.pTiming = LL_GetTimingRecord(ctx, rec, v.pRouting->ucTiming & 3);
    }
    return v;
}

// Groups heads of equal timing behind a master; running (class 3) heads lead.
void GroupHeads(const SlotView (&n)[4], const MUINT32 (&b)[4], DispSyncGroups* g) {
    // All bytes become 255, the empty mark, so unused groups and follower places need no further
    // work and the master test below can tell whether a running head has claimed the place.
    LL_MemSet(g, 0xFF, sizeof(*g));
    bool bGrouped[4] = {};
    MUINT32 uiGroups = 0;
    // The array b is indexed by head, n by slot. Only a head that is being started or restarted
    // (class 1 or 2) opens a group, so a set of heads that all keep running is left alone. A head
    // without partners still takes one of the two groups.
    for (MUINT32 i = 0; i < 4 && uiGroups < 2; ++i) {
        if (!HasSource(n[i].pRouting)) continue;
        const MUINT32 h = n[i].pRouting->ucHead;
        if (h > 3 || bGrouped[h] || (b[h] != 1 && b[h] != 2)) continue;
        MUINT8* grp = g->aucHead[uiGroups++];
        bGrouped[h] = true;
        MUINT32 uiFollowers = 0;
        MUINT8 followers[4];
        for (MUINT32 j = 0; j < 4; ++j) {
            if (j == i || !HasSource(n[j].pRouting)) continue;
            const MUINT32 hj = n[j].pRouting->ucHead;
            // Partners may also be running heads (class 3). The bGrouped test keeps a head shown
            // by two slots from being entered twice.
            if (hj > 3 || bGrouped[hj] || b[hj] < 1 || b[hj] > 3) continue;
            if (!SameTimingRecord(n[j].pTiming, n[i].pTiming)) continue;
            bGrouped[hj] = true;
            // The first running head becomes master, so the new heads adjust to it and it need not
            // be disturbed. With equal timings on heads 0 and 1 and classes 2 and 3, head 0 opens
            // the group, head 1 takes the master place and head 0 follows: {1, 0, 255, 255}.
            if (b[hj] == 3 && grp[0] == DISP_CRTC_NONE)
                grp[0] = MUINT8(hj);
            else if (uiFollowers < 3)
                followers[uiFollowers++] = MUINT8(hj);
        }
        // Without a running partner the head that opened the group leads it. Otherwise it joins as
        // the last follower, which always fits because there are four heads in all.
        if (grp[0] == DISP_CRTC_NONE)
            grp[0] = MUINT8(h);
        else if (uiFollowers < 3)
            followers[uiFollowers++] = MUINT8(h);
        for (MUINT32 f = 0; f < uiFollowers; ++f) grp[1 + f] = followers[f];
    }
}

// Clone flags by hardware index: 0 when neighbouring slots show one source
// or one frame buffer.
void CloneFlags(DispContext* ctx, const SlotView (&n)[4], MUINT32 (&flags)[3]) {
    // Each flag starts at 1, meaning not shared. There are three flags for four heads, so head 3
    // has none.
    flags[0] = flags[1] = flags[2] = 1;
    for (MUINT32 i = 0; i < 3; ++i) {
        const SlotView &a = n[i], &c = n[i + 1];
        if (!HasSource(a.pRouting) || !HasSource(c.pRouting)) continue;
        const bool bShared =
            a.pRouting->ucSource == c.pRouting->ucSource ||
            (a.pScanout != nullptr && c.pScanout != nullptr && a.pScanout->uiAddress == c.pScanout->uiAddress);
        // The flag is placed by the head stored in the connector of the lower slot. The
        // programming pass updates that head, so this must run after it. Slots 0 and 1 on source
        // 0, with connector 0 on head 0, give {0, 1, 1}.
        const DispConnector* k = LL_GetConnector(ctx, i);
        if (bShared && k != nullptr && k->ucHead < 3) flags[k->ucHead] = 0;
    }
}

// Brings the hardware from record O to record N in four passes: classify, switch off, program,
// then synchronise and enable. Outputs come on last, once their heads have timing and are in step.
// Slots and heads are classified separately because several slots can use one head.
void Program(DispContext* ctx, const DispFamilyOps* f, const DispCrtcRecord* O, const DispCrtcRecord* N) {
    SlotView o[4], n[4];
    for (MUINT32 i = 0; i < 4; ++i) {
        o[i] = View(ctx, O, i);
        n[i] = View(ctx, N, i);
    }
    // A is the action per slot: 0 switch off, 1 switch off and program again, 2 program, 3
    // unchanged, 4 nothing to do. B is the class per head: 0 not used, 1 restart, 2 start, 3 keeps
    // running. If slot 0 is unchanged on head 0 and slot 1 is new on head 1, A is {3, 2, 4, 4} and
    // B is {3, 2, 0, 0}.
    MUINT32 A[4] = {4, 4, 4, 4}, B[4] = {0, 0, 0, 0};
    for (MUINT32 i = 0; i < 4; ++i) {
        DispRouting *ro = o[i].pRouting, *rn = n[i].pRouting;
        if (rn == nullptr) continue;
        if (!HasSource(rn)) {
            // A slot without a source in the new record needs work only if the old record was
            // showing something on it.
            A[i] = HasSource(ro) ? 0 : 4;
            continue;
        }
        const MUINT32 h = rn->ucHead & 3;
        if (!HasSource(ro)) {
            A[i] = 2;
            // A class given by an earlier slot stands, so a head that already runs for another
            // slot is not started again.
            if (B[h] == 0) B[h] = 2;
        } else if (rn->ucState == DISP_ROUTE_REPROGRAM) {
            // Class 2 skips the switch-off pass. This is the way back for a slot that
            // LL_DisableOutput has already turned off, and for one marked by LL_ReapplyHead whose
            // settings have not changed.
            A[i] = 2;
            B[h] = 2;
            // The request is used up here; left standing, it would be copied into later records
            // and force the slot to be programmed at each commit.
            rn->ucState = DISP_ROUTE_NORMAL;
        } else if (ro->ucHead == rn->ucHead) {
            const DispConnector* k = LL_GetConnector(ctx, i);
            // Everything the programming steps take from the record must match, and the requested
            // sink type must be the one in force. A request outside the range up to 4 counts as
            // none.
            const bool bSame = SameTimingRecord(o[i].pTiming, n[i].pTiming) &&
                               SameScanout(o[i].pScanout, n[i].pScanout) && SameScale(o[i].pTiming, n[i].pTiming) &&
                               SameViewport(o[i].pViewport, n[i].pViewport) &&
                               (k == nullptr || k->uiSignalInEffect > 4 || k->uiSignalInEffect == k->uiSignalChosen);
            // A new frame buffer address alone is enough for class 1, so a commit that only flips
            // the address still turns the output off and restarts the head. LL_SetDisplayAddress
            // changes it without that.
            A[i] = bSame ? 3 : 1;
            if (!bSame)
                B[h] = 1;
            else if (B[h] == 0)
                B[h] = 3;
        } else {
            A[i] = 1;
            // The slot moves to another head. Whether that head was active in the old record
            // decides between a restart and a first start, and a head already found to be
            // unchanged stays in class 3.
            const DispHeadActivity* act = LL_GetHeadActivity(ctx, O, h);
            if (act != nullptr && act->uiActive == 1) {
                if (B[h] != 3) B[h] = 1;
            } else {
                B[h] = 2;
            }
        }
    }

    // Disable what goes away or changes.
    for (MUINT32 i = 0; i < 4; ++i) {
        if (n[i].pRouting == nullptr || (A[i] != 0 && A[i] != 1)) continue;
        OutputOff(ctx, f, i);
        f->pfnOutputStep2(ctx, i);
        const DispRouting* ro = o[i].pRouting;
        // The old head is stopped only if nothing in the new setup keeps it running (class 3) or
        // starts it afresh (class 2). Its activity is cleared in the new record, and the
        // programming pass sets it again if the head is reused.
        if (HasSource(ro) && ro->ucHead < 4 && B[ro->ucHead] <= 1) {
            if (DispHeadActivity* act = LL_GetHeadActivity(ctx, N, ro->ucHead)) act->uiActive = 0;
            f->pfnHeadStop(ctx, i, 1);
        }
    }

    // Program what is new or changed.
    for (MUINT32 i = 0; i < 4; ++i) {
        if (A[i] != 1 && A[i] != 2) continue;
        const SlotView& v = n[i];
        const MUINT32 h = v.pRouting->ucHead & 3;
        // Done before the family steps so that they find the new sink type in the connector.
        TakeRequestedSink(ctx, i);
        if (v.pTiming == nullptr || v.pScanout == nullptr || v.pViewport == nullptr) continue;
        // The scan-out is written even for a head in class 3, while its timing is left alone
        // below.
        f->pfnScanout(ctx, v.pTiming, v.pScanout, v.pViewport, h);
        // CloneFlags reads this head number once all slots are programmed.
        if (DispConnector* k = LL_GetConnector(ctx, i)) k->ucHead = MUINT8(h);
        if (B[h] == 1 || B[h] == 2) {
            if (DispHeadActivity* act = LL_GetHeadActivity(ctx, N, h)) act->uiActive = 1;
            f->pfnCrtcTiming(ctx, i, v.pTiming, v.pScanout, v.pViewport, 0, nullptr);
        }
        f->pfnOutputProgram(ctx, i, v.pTiming, v.pScanout, v.pViewport);
    }

    // Synchronise heads that share a timing.
    DispSyncGroups groups;
    // Grouping uses the head classes, so it has to wait until they are final; a slot handled later
    // in the first pass can still change the class of a head.
    GroupHeads(n, B, &groups);
    MUINT32 clone[3];
    CloneFlags(ctx, n, clone);
    if (f->pfnHeadSync != nullptr) f->pfnHeadSync(ctx, &groups, clone);
    const DispControllerRecord* link = LL_GetController(ctx);
    if (link != nullptr && link->auiCapability[DISP_LINK_FEATURE_SYNC] != 0) {
        LL_ApplyBoardSync(ctx);
        // With the sync feature of the board link, the first group becomes head 0 leading head 1,
        // whatever the timings said. The head synchronisation above has already run with the
        // computed groups, so only the board step sees this change.
        groups.aucHead[0][0] = 0;
        groups.aucHead[0][1] = 1;
    }
    if (f->pfnBoardSync != nullptr) f->pfnBoardSync(ctx, &groups);

    for (MUINT32 i = 0; i < 4; ++i) {
        if (A[i] != 1 && A[i] != 2) continue;
        const SlotView& v = n[i];
        TakeRequestedSink(ctx, i);
        if (v.pTiming == nullptr || v.pScanout == nullptr) continue;
        // The format step comes before the output is enabled, and both are limited to slots that
        // were programmed in this commit.
        f->pfnFormatStep(ctx, v.pRouting->ucHead & 3, v.pScanout->uiFormat);
        OutputEnable(ctx, f, i, v.pTiming);
    }
}

}  // namespace

// ---------------------------------------------------------------------------

DispCrtcRecord* LL_FindCrtcRecord(DispContext* ctx, MUINT32 uiId) {
    const MUINT32 n = RecordCount(ctx);
    // The first match wins and the state is not looked at, so a released record can still be found
    // by its old identifier; callers that need a certain state test it themselves.
    for (MUINT32 i = 0; i < n; ++i) {
        DispCrtcRecord* rec = RecordAt(ctx, i);
        if (rec == nullptr) return nullptr;
        if (rec->uiId == uiId) return rec;
    }
    LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return nullptr;
}

DispScanout* LL_GetScanout(DispContext* ctx, const DispCrtcRecord* r, MUINT32 s) {
    return (r != nullptr && s < 4) ? Sub<DispScanout>(ctx, DISP_KIND_SCANOUT, r->aucScanout[s]) : nullptr;
}
DispViewport* LL_GetViewport(DispContext* ctx, const DispCrtcRecord* r, MUINT32 s) {
    // Viewports share the index byte of the routing records, as both tables are laid out alike
    // with four records per CRTC record.
    return (r != nullptr && s < 4) ? Sub<DispViewport>(ctx, DISP_KIND_VIEWPORT, r->aucRouting[s]) : nullptr;
}
DispRouting* LL_GetRouting(DispContext* ctx, const DispCrtcRecord* r, MUINT32 s) {
    return (r != nullptr && s < 4) ? Sub<DispRouting>(ctx, DISP_KIND_ROUTING, r->aucRouting[s]) : nullptr;
}
DispHeadActivity* LL_GetHeadActivity(DispContext* ctx, const DispCrtcRecord* r, MUINT32 h) {
    return (r != nullptr && h < 4) ? Sub<DispHeadActivity>(ctx, DISP_KIND_HEAD_ACTIVITY, r->aucHead[h]) : nullptr;
}
DispCrtcTiming* LL_GetTimingRecord(DispContext* ctx, const DispCrtcRecord* r, MUINT32 t) {
    return (r != nullptr && t < 4) ? Sub<DispCrtcTiming>(ctx, DISP_KIND_CRTC_TIMING, r->aucTiming[t]) : nullptr;
}
DispCrtcRecord* LL_FindCurrentRecord(DispContext* ctx) {
    // Reads the shared identifier directly and sets no code of its own, so it suits callers that
    // only want to look. It walks the whole table, not just the configured count.
    const MUINT32 uiId = ctx->poShared->uiCurrentCrtcId;
    if (uiId == DISP_CRTC_NONE) return nullptr;
    for (MUINT32 i = 0; i < LL_GetTableCount(ctx, DISP_KIND_CRTC); ++i) {
        DispCrtcRecord* rec = RecordAt(ctx, i);
        if (rec == nullptr || rec->uiId == uiId) return rec;
    }
    return nullptr;
}

DispCrtcTiming* LL_FindCurrentSlotTiming(DispContext* ctx, MUINT32 uiSlot) {
    const DispCrtcRecord* rec = LL_FindCurrentRecord(ctx);
    // The index test also catches the empty mark, before the record is asked for. The timing is
    // taken by slot number, which agrees with LL_RouteOutputs setting the timing index to the
    // slot.
    if (rec == nullptr || uiSlot > 3 || rec->aucTiming[uiSlot] >= LL_GetTableCount(ctx, DISP_KIND_CRTC_TIMING))
        return nullptr;
    return LL_GetTimingRecord(ctx, rec, uiSlot);
}

DispBandwidth* LL_GetBandwidth(DispContext* ctx) {
    // One bandwidth record serves the whole device, and an empty table gives null.
    if (LL_GetTableCount(ctx, DISP_KIND_BANDWIDTH) == 0) return nullptr;
    return LL_GetRecordAs<DispBandwidth>(ctx, DISP_KIND_BANDWIDTH, 0);
}

// Builds the pool at start-up: the CRTC records first, then their sub-records, since the runs
// below write indices into records that must already exist.
void LL_CreateCrtcRecords(DispContext* ctx) {
    MUINT32 n = 0;
    LL_GetProperty(ctx, 0, &n);
    for (MUINT32 i = 0; i < n; ++i) {
        DispCrtcRecord* r = LL_AllocRecordAs<DispCrtcRecord>(ctx, DISP_KIND_CRTC, i);
        if (r == nullptr) return;
        // Sixteen bytes cover the four index arrays of four bytes each. Until a run fills them
        // they read as empty, so after a failed allocation the getters return null instead of a
        // wrong record.
        LL_MemSet(r->aucScanout, 0xFF, 16);
        r->ucState = DISP_CRTC_FREE;
    }
    DispSharedData* sh = ctx->poShared;
    if (n > 0) {
        // Record 0 is the current one from the start, so the first commit has an old record to
        // compare with.
        RecordAt(ctx, 0)->ucState = DISP_CRTC_CURRENT;
        sh->uiCurrentCrtcId = 0;
        sh->uiNextCrtcId = 1;
    }
    // With three or more records, record 1 starts as the previous one and new identifiers begin at
    // 2. With two, record 1 stays free so that it can be reserved, and identifiers begin at 1.
    if (n > 2) {
        DispCrtcRecord* r = RecordAt(ctx, 1);
        r->ucState = DISP_CRTC_PREVIOUS;
        r->uiId = 1;
        sh->uiNextCrtcId = 2;
        sh->uiPreviousCrtcId = 1;
    }
    // Each sub-table in one run, four records per CRTC record.
    for (MUINT32 i = 0; i < n; ++i)
        for (MUINT32 s = 0; s < 4; ++s) {
            DispRouting* rt = LL_AllocRecordAs<DispRouting>(ctx, DISP_KIND_ROUTING, 4 * i + s);
            if (rt == nullptr) return;
            *rt = {DISP_CRTC_NONE, DISP_CRTC_NONE, DISP_CRTC_NONE, DISP_ROUTE_NORMAL};
        }
    // Allocates one sub-table and stores each index at byte offset uiField of its CRTC record.
    // Record 1, slot 2 gets index 4 * 1 + 2 = 6. The indices are bytes and 255 means empty, which
    // limits this layout to 63 CRTC records. A failed allocation ends only the run it happens in.
    auto run = [&](MUINT32 uiKind, MUINT32 uiSize, MUINT32 uiField) {
        for (MUINT32 i = 0; i < n; ++i)
            for (MUINT32 s = 0; s < 4; ++s) {
                if (LL_AllocRecord(ctx, uiKind, 4 * i + s, uiSize) == nullptr) return;
                reinterpret_cast<MUINT8*>(RecordAt(ctx, i))[uiField + s] = MUINT8(4 * i + s);
            }
    };
    run(DISP_KIND_HEAD_ACTIVITY, sizeof(DispHeadActivity), offsetof(DispCrtcRecord, aucHead));
    run(DISP_KIND_CRTC_TIMING, sizeof(DispCrtcTiming), offsetof(DispCrtcRecord, aucTiming));
    run(DISP_KIND_SCANOUT, sizeof(DispScanout), offsetof(DispCrtcRecord, aucScanout));
    // The viewport run writes the routing index bytes; this is also what makes the routing records
    // allocated above reachable, as they use the same numbering.
    run(DISP_KIND_VIEWPORT, sizeof(DispViewport), offsetof(DispCrtcRecord, aucRouting));
}

MUINT32 LL_GetCurrentCrtcId(DispContext* ctx, MUINT32* puiId) {
    LL_ClearStatus(ctx);
    if (puiId == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        *puiId = ctx->poShared->uiCurrentCrtcId;
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetPreviousCrtcId(DispContext* ctx, MUINT32* puiId) {
    LL_ClearStatus(ctx);
    if (puiId == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        *puiId = ctx->poShared->uiPreviousCrtcId;
    return LL_GetStatus(ctx);
}

MUINT32 LL_ReserveCrtc(DispContext* ctx, MUINT32* puiId) {
    LL_ClearStatus(ctx);
    if (puiId == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    const MUINT32 n = RecordCount(ctx);
    for (MUINT32 i = 0; i < n; ++i) {
        DispCrtcRecord* r = RecordAt(ctx, i);
        if (r == nullptr || r->ucState != DISP_CRTC_FREE) continue;
        DispSharedData* sh = ctx->poShared;
        // Identifier 255 means none, so it is skipped: when the counter stands at 255 the record
        // gets 256 and the next one 257.
        if (sh->uiNextCrtcId == DISP_CRTC_NONE) sh->uiNextCrtcId = 256;
        r->ucState = DISP_CRTC_RESERVED;
        r->uiId = sh->uiNextCrtcId++;
        // The reset finds the record by identifier, so the new identifier must be stored first. It
        // clears what the last user left in the sub-records.
        LL_ResetCrtcRecord(ctx, r->uiId);
        *puiId = r->uiId;
        return LL_GetStatus(ctx);
    }
    LL_Fail(ctx, DISP_ERR_NO_FREE_CRTC);
    return LL_GetStatus(ctx);
}

void LL_ResetCrtcRecord(DispContext* ctx, MUINT32 uiId) {
    DispCrtcRecord* r = LL_FindCrtcRecord(ctx, uiId);
    // Records that are current or previous are refused without a code, as their contents describe
    // what is or was on screen.
    if (r == nullptr || (r->ucState != DISP_CRTC_FREE && r->ucState != DISP_CRTC_RESERVED)) return;
    for (MUINT32 s = 0; s < 4; ++s) {
        if (DispRouting* rt = LL_GetRouting(ctx, r, s))
            *rt = {DISP_CRTC_NONE, DISP_CRTC_NONE, DISP_CRTC_NONE, DISP_CRTC_NONE};
        if (DispScanout* so = LL_GetScanout(ctx, r, s)) *so = DispScanout{};
        if (DispHeadActivity* a = LL_GetHeadActivity(ctx, r, s)) *a = DispHeadActivity{};
        if (DispCrtcTiming* t = LL_GetTimingRecord(ctx, r, s)) *t = DispCrtcTiming{};
        if (DispViewport* v = LL_GetViewport(ctx, r, s)) *v = DispViewport{};
    }
}

MUINT32 LL_ReleaseCrtc(DispContext* ctx, MUINT32 uiId) {
    LL_ClearStatus(ctx);
    // Only a reserved record can be given back. Its identifier and contents stay until it is
    // reserved again.
    if (DispCrtcRecord* r = Reserved(ctx, uiId)) r->ucState = DISP_CRTC_FREE;
    return LL_GetStatus(ctx);
}

MUINT32 LL_CopyCrtcRecord(DispContext* ctx, MUINT32 uiFromId, MUINT32 uiToId) {
    LL_ClearStatus(ctx);
    if (uiFromId == DISP_CRTC_NONE && uiToId == DISP_CRTC_NONE) {
        LL_Fail(ctx, DISP_ERR_CRTC_STATE);
        return LL_GetStatus(ctx);
    }
    // The target must be reserved, but the source may be in any state; copying the current record
    // and then changing a few fields is the usual start of a small change.
    DispCrtcRecord* to = Reserved(ctx, uiToId);
    const DispCrtcRecord* from = to != nullptr ? LL_FindCrtcRecord(ctx, uiFromId) : nullptr;
    if (from == nullptr) return LL_GetStatus(ctx);
    for (MUINT32 s = 0; s < 4; ++s) {
        // The contents are copied and the index bytes are not, so both records keep their own
        // sub-records. Route states come along too, which is how a mark set on the current record
        // reaches the next commit.
        auto copy = [](auto* dst, const auto* src) {
            if (dst != nullptr && src != nullptr) *dst = *src;
        };
        copy(LL_GetRouting(ctx, to, s), LL_GetRouting(ctx, from, s));
        copy(LL_GetScanout(ctx, to, s), LL_GetScanout(ctx, from, s));
        copy(LL_GetTimingRecord(ctx, to, s), LL_GetTimingRecord(ctx, from, s));
        copy(LL_GetHeadActivity(ctx, to, s), LL_GetHeadActivity(ctx, from, s));
        copy(LL_GetViewport(ctx, to, s), LL_GetViewport(ctx, from, s));
    }
    return LL_GetStatus(ctx);
}

MUINT32 LL_CommitCrtc(DispContext* ctx, MUINT32 uiId) {
    LL_ClearStatus(ctx);
    DispSharedData* sh = ctx->poShared;
    DispCrtcRecord* N = LL_FindCrtcRecord(ctx, uiId);
    if (N == nullptr) return LL_GetStatus(ctx);
    if (uiId == sh->uiCurrentCrtcId || N->ucState != DISP_CRTC_RESERVED) {
        LL_Fail(ctx, DISP_ERR_CRTC_STATE);
        return LL_GetStatus(ctx);
    }
    // The hardware is brought to native mode, or initialised, before any record changes state, so
    // a failure here leaves the current setup in force and the new record still reserved.
    if (LL_PrepareDisplay(ctx) != 0) return LL_GetStatus(ctx);
    DispCrtcRecord* O = LL_FindCrtcRecord(ctx, sh->uiCurrentCrtcId);
    DispCrtcRecord* P = O != nullptr ? LL_FindCrtcRecord(ctx, sh->uiPreviousCrtcId) : nullptr;
    // A missing previous record is no error: the pool may hold two records.
    if (P == nullptr && O != nullptr) LL_ClearStatus(ctx);
    // Without the old record there is nothing to compare with, and the commit ends before the
    // identifiers are touched.
    if (O == nullptr) return LL_GetStatus(ctx);
    // The record before last returns to the pool. With current 0 and previous 1, committing 2
    // frees record 1, makes 0 the previous and 2 the current one. The comparison with O keeps the
    // outgoing record from being freed when both identifiers name it.
    if (P != nullptr && P != O && P->ucState == DISP_CRTC_PREVIOUS) P->ucState = DISP_CRTC_FREE;
    sh->uiPreviousCrtcId = O->uiId;
    O->ucState = DISP_CRTC_PREVIOUS;
    // The identifiers change before the hardware is programmed, so a family step that looks up the
    // current record gets the new one.
    sh->uiCurrentCrtcId = uiId;
    N->ucState = DISP_CRTC_CURRENT;
    const DispFamilyOps* f = LL_GetFamilyOps(ctx);
    if (f != nullptr) Program(ctx, f, O, N);
    LL_NotifyOs(ctx, DISP_OS_EVENT_COMMIT);
    return LL_GetStatus(ctx);
}

MUINT32 LL_RequestBoardInit(DispContext* ctx) {
    LL_ClearStatus(ctx);
    // With the flag at 0 the next LL_PrepareDisplay, and so the next commit, runs the full
    // hardware initialisation instead of just entering native mode.
    LL_SetInitFlag(ctx, 0);
    return LL_GetStatus(ctx);
}

MUINT32 LL_MarkHardwareInitialised(DispContext* ctx) {
    LL_ClearStatus(ctx);
    LL_SetInitFlag(ctx, 1);
    return LL_GetStatus(ctx);
}

// ---------------------------------------------------------------------------

MUINT32 LL_SetScanoutSize(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiWidth, MUINT32 uiHeight) {
    // The scan-out setters change the record only. Values for a reserved record reach the hardware
    // when it is committed.
    if (DispScanout* s = ScanoutOf(ctx, uiId, uiSource)) s->uiWidth = uiWidth, s->uiHeight = uiHeight;
    return LL_GetStatus(ctx);
}
MUINT32 LL_SetScanoutAddress(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiAddress) {
    if (DispScanout* s = ScanoutOf(ctx, uiId, uiSource)) s->uiAddress = uiAddress;
    return LL_GetStatus(ctx);
}
MUINT32 LL_SetScanoutPitch(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiPitch) {
    if (DispScanout* s = ScanoutOf(ctx, uiId, uiSource)) s->uiPitch = uiPitch;
    return LL_GetStatus(ctx);
}
MUINT32 LL_SetScanoutFormat(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiFormat) {
    DispScanout* s = ScanoutOf(ctx, uiId, uiSource);
    if (s == nullptr) return LL_GetStatus(ctx);
    // Only these format codes are stored. Any other value keeps the earlier format and is reported
    // as a warning.
    switch (uiFormat) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12: s->uiFormat = uiFormat; break;
    default: LL_SetWarning(ctx, "", "", 0, DISP_ERR_BAD_ARGUMENT); break;
    }
    return LL_GetStatus(ctx);
}
MUINT32 LL_SetScanoutWord5(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiValue) {
    if (DispScanout* s = ScanoutOf(ctx, uiId, uiSource)) s->uiWord5 = uiValue;
    return LL_GetStatus(ctx);
}

MUINT32 LL_SetViewport(DispContext* ctx, MUINT32 uiId, MUINT32 uiSlot, MUINT32 uiX, MUINT32 uiY, MUINT32 uiWidth,
                       MUINT32 uiHeight) {
    LL_ClearStatus(ctx);
    DispCrtcRecord* r = LL_FindCrtcRecord(ctx, uiId);
    DispViewport* v = (r != nullptr && uiSlot < 4) ? LL_GetViewport(ctx, r, uiSlot) : nullptr;
    // The whole viewport is replaced, and its fifth member goes back to 0 with each new window.
    if (v != nullptr)
        *v = {uiX, uiY, uiWidth, uiHeight, 0};
    else if (LL_NoError(ctx))
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return LL_GetStatus(ctx);
}

MUINT32 LL_SetTimingScale(DispContext* ctx, MUINT32 uiId, MUINT32 uiTiming, MUINT32 uiHorizontal, MUINT32 uiVertical) {
    LL_ClearStatus(ctx);
    DispCrtcRecord* r = LL_FindCrtcRecord(ctx, uiId);
    DispCrtcTiming* t = (r != nullptr && uiTiming < 4) ? LL_GetTimingRecord(ctx, r, uiTiming) : nullptr;
    if (t != nullptr)
        t->uiHScale = uiHorizontal, t->uiVScale = uiVertical;
    else if (LL_NoError(ctx))
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return LL_GetStatus(ctx);
}

MUINT32 LL_RouteOutputs(DispContext* ctx, MUINT32 uiId, const MUINT32* puiSources, const MUINT32* puiSlots, MUINT32 n) {
    LL_ClearStatus(ctx);
    // Routing may change only in a reserved record. Sources {0, 0} with slots {0, 1} show source 0
    // on both outputs through heads 0 and 1, each with the timing record of its own slot.
    DispCrtcRecord* r = Reserved(ctx, uiId);
    if (r == nullptr) return LL_GetStatus(ctx);
    for (MUINT32 k = 0; k < n && puiSources != nullptr && puiSlots != nullptr; ++k) {
        const MUINT32 slot = puiSlots[k];
        if (slot >= 4) {
            LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
            // A bad entry is reported but does not stop the others, so the valid entries are in
            // the record even when an error is returned.
            continue;
        }
        const DispConnector* c = LL_GetConnector(ctx, slot);
        if (c == nullptr || c->uiEnabled == 0) {
            LL_SetWarning(ctx, "", "", 0, DISP_ERR_BAD_ARGUMENT);
            continue;
        }
        DispRouting* rt = LL_GetRouting(ctx, r, slot);
        if (rt == nullptr) continue;
        // A slot that was switched off would look unchanged to the commit if it got its old
        // settings back, and would stay dark. The mark forces it to be programmed again.
        if (rt->ucState == DISP_ROUTE_DISABLED) rt->ucState = DISP_ROUTE_REPROGRAM;
        const MUINT32 src = puiSources[k];
        // The timing index is reset to the slot only when the source changes; routing the same
        // source again keeps the existing choice.
        if (rt->ucSource != src) {
            rt->ucSource = MUINT8(src);
            rt->ucTiming = MUINT8(slot);
        }
        if (src == DISP_CRTC_NONE) {
            // Head activity is left as it is here; the commit clears it when it stops the head.
            rt->ucHead = DISP_CRTC_NONE;
        } else if (src >= 4) {
            LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        } else {
            rt->ucHead = MUINT8(slot);
            if (DispHeadActivity* a = LL_GetHeadActivity(ctx, r, slot)) a->uiActive = 1;
        }
    }
    return LL_GetStatus(ctx);
}

// ---------------------------------------------------------------------------

MUINT32 LL_GetOutputRouting(DispContext* ctx, MUINT32 uiId, MUINT32 uiSlot, MUINT32* puiWidth, MUINT32* puiHeight,
                            MUINT32* puiFormat, MUINT32* puiValid) {
    LL_ClearStatus(ctx);
    if (puiValid != nullptr) *puiValid = 0;
    const DispCrtcRecord* r = uiId != DISP_CRTC_NONE ? LL_FindCrtcRecord(ctx, uiId) : nullptr;
    const DispRouting* rt = (r != nullptr && uiSlot < 4) ? LL_GetRouting(ctx, r, uiSlot) : nullptr;
    if (rt == nullptr) {
        if (LL_NoError(ctx)) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    // An unrouted slot is a normal answer, not an error: the valid flag stays 0 and the other
    // outputs are not written.
    if (!HasSource(rt)) return LL_GetStatus(ctx);
    const DispScanout* s = LL_GetScanout(ctx, r, rt->ucSource);
    if (s == nullptr) return LL_GetStatus(ctx);
    if (puiWidth) *puiWidth = s->uiWidth;
    if (puiHeight) *puiHeight = s->uiHeight;
    if (puiFormat) *puiFormat = s->uiFormat;
    if (puiValid) *puiValid = 1;
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetViewportOffset(DispContext* ctx, MUINT32 uiSlot, MUINT32* puiOffset) {
    LL_ClearStatus(ctx);
    if (puiOffset == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    const DispViewport* v = LL_GetViewport(ctx, Current(ctx), uiSlot);
    if (v != nullptr) *puiOffset = v->uiOffset;
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetConnectorPresence(DispContext* ctx, MUINT32* puiCount, MUINT32* puiFlags, MUINT32 n) {
    LL_ClearStatus(ctx);
    if (puiCount == nullptr || puiFlags == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    *puiCount = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        // Slots past 3 report 0, so a longer array is filled completely. For n = 6 with connectors
        // 0 and 2 enabled, the flags are 1, 0, 1, 0, 0, 0 and the count is 2.
        const DispConnector* k = i < 4 ? LL_GetConnector(ctx, i) : nullptr;
        puiFlags[i] = (k != nullptr && k->uiEnabled) ? 1 : 0;
        *puiCount += puiFlags[i];
    }
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetConnectorType(DispContext* ctx, MUINT32 uiSlot, MUINT32* puiType) {
    LL_ClearStatus(ctx);
    const DispConnector* k = uiSlot < 4 ? LL_GetConnector(ctx, uiSlot) : nullptr;
    // Returns the type in force, not one that has been requested for the next commit.
    if (puiType == nullptr || k == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        *puiType = k->uiSignalChosen;
    return LL_GetStatus(ctx);
}

MUINT32 LL_FindSlotBySource(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiSource, MUINT32 n,
                            MUINT32* puiSlot) {
    if (puiSlot == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    for (MUINT32 s = 0; s < 4; ++s) {
        const DispRouting* rt = LL_GetRouting(ctx, rec, s);
        // The counter n drops only on a slot that matches, so it picks the n-th match counted from
        // 0. With source 0 on slots 0 and 2, n = 1 passes slot 0 and returns slot 2. When no match
        // is left, the result is 0 and *puiSlot is not written.
        if (rt != nullptr && rt->ucSource == uiSource && n-- == 0) {
            *puiSlot = s;
            return 1;
        }
    }
    return 0;
}

MUINT32 LL_CheckOutputMode(DispContext* ctx, MUINT32, MUINT32 uiMode, MUINT32* puiOut) {
    LL_ClearStatus(ctx);
    if (uiMode <= 3 && puiOut != nullptr)
        *puiOut = uiMode;
    else
        LL_SetWarning(ctx, "", "", 0, DISP_ERR_BAD_ARGUMENT);
    return LL_GetStatus(ctx);
}

// ---------------------------------------------------------------------------

MUINT32 LL_SetOutputPower(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn) {
    LL_ClearStatus(ctx);
    const DispCrtcRecord* r = Current(ctx);
    DispConnector* k = uiSlot < 4 ? LL_GetConnector(ctx, uiSlot) : nullptr;
    if (r == nullptr || k == nullptr) {
        if (LL_NoError(ctx)) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    // Returns early when the output is already as asked. Asking for on with uiOff at 1, or for off
    // with uiOff at 0, goes through.
    if ((bOn != 0) != (k->uiOff != 0)) return LL_GetStatus(ctx);
    // Digital sinks are switched through their link. The other types are switched directly, and
    // turned on only if the slot has a source to show.
    if (k->uiSignalChosen == 2) {
        LL_SetOutputLinkPower(ctx, uiSlot, bOn);
    } else {
        if (bOn && !HasSource(LL_GetRouting(ctx, r, uiSlot))) return LL_GetStatus(ctx);
        LL_SetOutputPowerState(ctx, uiSlot, bOn);
    }
    k->uiOff = bOn ? 0 : 1;
    return LL_GetStatus(ctx);
}

MUINT32 LL_DisableOutput(DispContext* ctx, MUINT32 uiSlot) {
    LL_ClearStatus(ctx);
    const DispCrtcRecord* r = Current(ctx);
    DispRouting* rt = LL_GetRouting(ctx, r, uiSlot);
    // An unrouted slot is no error, which lets LL_ReturnToVga call this for all four slots.
    if (!HasSource(rt)) return LL_GetStatus(ctx);
    const DispFamilyOps* f = LL_GetFamilyOps(ctx);
    if (f == nullptr) return LL_GetStatus(ctx);
    // Only the route state changes and the source stays, so the slot can be brought back by
    // routing it in a copy of this record. The three family steps follow the order of the
    // switch-off pass in the commit.
    rt->ucState = DISP_ROUTE_DISABLED;
    OutputOff(ctx, f, uiSlot);
    f->pfnOutputStep2(ctx, uiSlot);
    f->pfnHeadStop(ctx, uiSlot, 1);
    return LL_GetStatus(ctx);
}

MUINT32 LL_SetDisplayAddress(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiAddress) {
    LL_ClearStatus(ctx);
    const DispCrtcRecord* r = Current(ctx);
    const SlotView v = View(ctx, r, uiSlot);
    if (v.pScanout == nullptr || v.pTiming == nullptr || v.pViewport == nullptr) return LL_GetStatus(ctx);
    const DispFamilyOps* f = LL_GetFamilyOps(ctx);
    if (f == nullptr) return LL_GetStatus(ctx);
    // The address is stored as well as written, so the next commit compares with what is really on
    // screen. Only the head of this slot is written, even if another slot shows the same source.
    v.pScanout->uiAddress = uiAddress;
    f->pfnScanout(ctx, v.pTiming, v.pScanout, v.pViewport, v.pRouting->ucHead & 3);
    return LL_GetStatus(ctx);
}

MUINT32 LL_SetOutputEnable(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn) {
    LL_ClearStatus(ctx);
    LL_SetOutputEnableBit(ctx, uiSlot, bOn);
    return LL_GetStatus(ctx);
}

MUINT32 LL_LoadGamma(DispContext* ctx, const void* pvGamma, MUINT32 uiHead) {
    LL_ClearStatus(ctx);
    const DispCrtcRecord* r = Current(ctx);
    if (r == nullptr) return LL_GetStatus(ctx);
    for (MUINT32 s = 0; s < 4; ++s) {
        const DispRouting* rt = LL_GetRouting(ctx, r, s);
        // The first slot that shows a source on this head supplies the pixel format for the ramp.
        // If no slot does, the call ends with an argument error.
        if (rt == nullptr || rt->ucHead != uiHead || !HasSource(rt)) continue;
        const DispScanout* so = LL_GetScanout(ctx, r, rt->ucSource);
        // For other families nothing is loaded and the call still succeeds.
        if (so != nullptr && LL_IsPrimaryFamily(ctx))
            LL_LoadGammaRamp(ctx, pvGamma, uiHead, LL_GetPixelFormatCode(so->uiFormat));
        return LL_GetStatus(ctx);
    }
    LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return LL_GetStatus(ctx);
}

MUINT32 LL_ReturnToVga(DispContext* ctx) {
    LL_ClearStatus(ctx);
    // A board that is not the VGA device has no VGA state to go back to, so the call succeeds
    // without touching the outputs.
    if (ctx->poShared->oBoardInfo.uiVgaDevice == 0) return LL_GetStatus(ctx);
    if (Current(ctx) == nullptr) {
        LL_Fail(ctx, DISP_ERR_CRTC_STATE);
        return LL_GetStatus(ctx);
    }
    for (MUINT32 s = 0; s < 4; ++s) {
        // All outputs go dark before the mode switch, and the first failure ends the call with the
        // device still in native mode.
        const MUINT32 st = LL_DisableOutput(ctx, s);
        if (st != 0) return st;
    }
    if (const DispFamilyOps* f = LL_GetFamilyOps(ctx)) f->pfnReturnToVga(ctx);
    return LL_GetStatus(ctx);
}

MUINT32 LL_PrepareDisplay(DispContext* ctx) {
    LL_ClearStatus(ctx);
    // The flag set by LL_MarkHardwareInitialised chooses the short path; any other value leads to
    // full initialisation.
    if (LL_GetInitFlag(ctx) == 1) {
        if (const DispFamilyOps* f = LL_GetFamilyOps(ctx)) f->pfnNativeMode(ctx);
    } else {
        LL_InitHardware(ctx);
    }
    return LL_GetStatus(ctx);
}

MUINT32 LL_ReapplyHead(DispContext* ctx, MUINT32 uiHead) {
    LL_ClearStatus(ctx);
    const DispCrtcRecord* r = Current(ctx);
    for (MUINT32 s = 0; r != nullptr && s < 4; ++s) {
        DispRouting* rt = LL_GetRouting(ctx, r, s);
        // This only marks routes in the current record. The hardware follows once the record is
        // copied into a reserved one and that is committed, because the commit reads the mark from
        // the new record.
        if (rt != nullptr && rt->ucHead == uiHead) rt->ucState = DISP_ROUTE_REPROGRAM;
    }
    return LL_GetStatus(ctx);
}

const DispFamilyOps* LL_GetFamilyOps(DispContext* ctx) {
    // The rest of this code reaches family-specific hardware steps through this table. An unknown
    // family sets a code and gives null, which callers take as a reason to skip the hardware work.
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: return &g_oPrimaryFamilyOps;
    case DISP_FAMILY_SECONDARY: return &g_oSecondaryFamilyOps;
    default: LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT); return nullptr;
    }
}
