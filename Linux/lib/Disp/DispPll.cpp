/*
 * Turns a wanted frequency into divider values for a two-stage PLL and writes them to its control
 * register. PllCompute scans M2, P2 and M1, derives P1, filters the sets through PllCheckStage and
 * hands each improving set to PllVerifyAndProgram, which can try it on the hardware through
 * PllProgram before the winner is written. Hardware access, limits and messages come from the
 * caller's PllRequest, which also receives the last good register value and the count of unlocked
 * samples. PllCompute may lower the second stage's VCO minimum in that request during a search and
 * restores it before returning, so one request must not serve two searches at once.
 */
#include "Linux/lib/Disp/DispPll.h"

namespace {

template <class... A>
void Info(const PllRequest* req, const char* pszFormat, A... args) {
    if (req->pfnInfo != nullptr) req->pfnInfo(pszFormat, args...);
}
template <class... A>
void Error(const PllRequest* req, const char* pszFormat, A... args) {
    if (req->pfnError != nullptr) req->pfnError(pszFormat, args...);
}

// The update read falls back to the plain read function; with neither set the register counts as
// 0, so PllProgram then builds its value from the dividers alone.
MUINT32 ReadForUpdate(DispContext* ctx, const PllRequest* req, MUINT32 reg) {
    if (req->pfnReadForUpdate != nullptr) return req->pfnReadForUpdate(ctx, reg);
    return req->pfnRead != nullptr ? req->pfnRead(ctx, reg) : 0;
}

MUINT32 Read(DispContext* ctx, const PllRequest* req, MUINT32 reg) {
    return req->pfnRead != nullptr ? req->pfnRead(ctx, reg) : 0;
}

// Calls f(v) for v = start, start + step, ... up to end inclusive; a step of
// 0 or one pointing away from the end visits nothing. f answers false to stop.
template <class F>
void ForRange(MINT32 iStart, MINT32 iEnd, MINT32 iStep, F f) {
    // These tests also keep the loop below finite: a step of 0 would never reach the end.
    if (iStep == 0 || (iStep > 0 && iStart > iEnd) || (iStep < 0 && iStart < iEnd)) return;
    // The counter has 64 bits so that stepping past an end near the 32-bit limit cannot overflow
    // before the comparison stops the loop.
    for (MINT64 v = iStart; iStep > 0 ? v <= iEnd : v >= iEnd; v += iStep)
        if (!f(MINT32(v))) return;
}

// Takes a 64-bit value so that products such as Fin * M can be compared before anything narrows
// them.
bool Within(MINT64 v, MINT32 lo, MINT32 hi) { return v >= lo && v <= hi; }

MINT64 Abs(MINT64 v) { return v < 0 ? -v : v; }

// Error in percent with 9 fraction bits, in 64 bits; 0 for a target of 0.
MINT64 Percent512(MINT64 error, MINT64 target) { return target != 0 ? error * 100 * 512 / target : 0; }

// Integer part and thousandths of a percentage with 9 fraction bits.
MINT32 Whole(MINT64 p) { return MINT32(p >> 9); }
// The low 9 bits are the fraction: p = 768 prints as 1.500, with 768 >> 9 = 1 and 256 * 1000 >> 9
// = 500.
MINT32 Thousandths(MINT64 p) { return MINT32(((p & 511) * 1000) >> 9); }

// Runs the lock test of one stage: programs every M within span of iM that
// the limits allow. *pbTried tells whether any value was tried, *pbExact
// whether the last one programmed was iM itself.
template <class Program, class Usable>
MUINT32 LockTest(const PllRequest* req, const PllStageLimits& s, MINT32 iM, const char* pszFormat, Program program,
                 Usable usable, bool* pbTried, bool* pbExact) {
    *pbTried = false;
    // A span of 3 around M = 20 tries 18, 19, 20, 21 and 22 in that order. The last value
    // programmed is therefore M itself only when the span is 1 or the higher neighbours are
    // skipped.
    for (MINT64 l = MINT64(iM) - (s.iLockSpan - 1); l <= MINT64(iM) + (s.iLockSpan - 1); ++l) {
        // Neighbours outside the limits are skipped, not failed; the caller learns from pbTried
        // when nothing was left to test.
        if (!Within(l, s.iMMin, s.iMMax) || !usable(MINT32(l))) continue;
        *pbTried = true;
        Info(req, pszFormat, MINT32(l));
        const MUINT32 r = program(MINT32(l));
        // One neighbour that fails to lock fails the whole test, so a set passes only with the
        // margin the span asks for.
        if (r != PLL_OK) {
            Info(req, "\nTest PLL lock FAILED...\n");
            return r;
        }
        Info(req, "\nTest PLL lock PASSED...\n");
        *pbExact = l == iM;
    }
    return PLL_OK;
}

}  // namespace

// Undoes the field packing of PllProgram for output selection 0. Fields 19, 4, 9 and 3 stand for
// M1 = 20, P1 = 5, M2 = 10 and P2 = 4: 540000 / 5 = 108000, * 10 / 4 = 270000, / 2 = 135000 kHz.
MUINT32 PllRegisterToFrequency(MUINT32 v) {
    if (v == 0) return 0;
    const MUINT32 m1 = (v & PLL_M1_MASK) + 1, m2 = ((v >> PLL_M2_SHIFT) & 31) + 1;
    const MUINT32 p1 = ((v >> PLL_P1_SHIFT) & 31) + 1, p2 = ((v >> PLL_P2_SHIFT) & 15) + 1;
    // Dividing by P1 before multiplying by M2 truncates early, as the search does with FOUT1. The
    // largest product, 64 * 27000 * 32, still fits in 32 bits.
    return m1 * PLL_REFERENCE_KHZ / p1 * m2 / p2 / 2;
}

// Tests M, P, VCO and output frequency against the caller's limits, then M and P against what the
// register fields can hold. The first failure decides, and messages appear only with iDetail set.
MUINT32 PllCheckStage(MINT32 iInFreq, MINT32 iM, MINT32 iP, const PllStageLimits* s, const PllRequest* req) {
    const bool bFirst = s->iStage == 0;
    auto reject = [&](const char* pszWhat, MINT64 v, MINT32 lo, MINT32 hi) {
        if (req->iDetail) Info(req, "\nReject %s is out of limit (%d : %d-%d)", pszWhat, MINT32(v), lo, hi);
        return 1u;
    };
    if (!Within(iM, s->iMMin, s->iMMax)) return reject(bFirst ? "M1" : "M2", iM, s->iMMin, s->iMMax);
    if (!Within(iP, s->iPMin, s->iPMax)) return reject(bFirst ? "P1" : "P2", iP, s->iPMin, s->iPMax);
    const MINT64 vco = MINT64(iInFreq) * iM;
    if (!Within(vco, s->iVcoMin, s->iVcoMax)) return reject(bFirst ? "VCO1" : "VCO2", vco, s->iVcoMin, s->iVcoMax);
    // A divider of 0 is possible here when the limits admit it; it gives 0 instead of a division
    // fault and is refused by the field check below at the latest.
    const MINT64 fout = iP != 0 ? vco / iP : 0;
    if (!Within(fout, s->iFoutMin, s->iFoutMax))
        return reject(bFirst ? "FOUT1" : "FOUT2", fout, s->iFoutMin, s->iFoutMax);
    // The fields hold value - 1: 6 bits for M1 and 5 for P1 give 64 and 32, 5 bits for M2 and 4
    // for P2 give 32 and 16.
    const MINT32 iMaxM = bFirst ? 64 : 32, iMaxP = bFirst ? 32 : 16;
    if (!Within(iM, 1, iMaxM) || !Within(iP, 1, iMaxP)) {
        if (req->iDetail)
            Info(req, "\nReject %s is invalid (%d)", Within(iM, 1, iMaxM) ? "P" : "M", Within(iM, 1, iMaxM) ? iP : iM);
        return 1;
    }
    if (req->iDetail)
        Info(req, "\nVCO%d parameters accected M:%d, P:%d, inFreq: %d Khz", s->iStage + 1, iM, iP, iInFreq);
    return 0;
}

// Samples the register back to back and leaves the raw count in the request, because the
// percentage truncates: 3 unlocked reads of 200 answer 1. Zero samples answer 0.
MUINT32 PllUnlockRatio(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiSamples, PllRequest* req) {
    MUINT32 uiUnlocked = 0;
    for (MUINT32 i = 0; i < uiSamples; ++i)
        if (!(Read(ctx, req, uiRegister) & PLL_LOCKED)) ++uiUnlocked;
    req->iUnlockedSamples = MINT32(uiUnlocked);
    const MUINT32 uiRatio = uiSamples != 0 ? MUINT32(MUINT64(uiUnlocked) * 100 / uiSamples) : 0;
    Info(req, "\nUnlock ratio of %3d %% (loop %d times)\n", uiRatio, uiSamples);
    return uiRatio;
}

// Builds the register value, writes it twice, then waits for the lock and measures its stability.
// The dividers are masked to their fields without a range check, except P2 on selection 0, so
// callers must check them first.
MUINT32 PllProgram(DispContext* ctx, MUINT32 uiSelection, MINT32 iM1, MINT32 iP1, MINT32 iM2, MINT32 iP2,
                   PllRequest* req) {
    Info(req, "\nProgram PLL with M1=%d,P1=%d,M2=%d,P2=%d\n", iM1, iP1, iM2, iP2);
    if (uiSelection == 0 && !Within(iP2, 1, 16)) {
        Error(req, "\nERROR FS%d : invalid P2 divider %d\n", req->iSynth + 1, iP2);
        return PLL_BAD_P2;
    }
    const MUINT32 uiReg = req->uiRegister;
    // Only these four bits survive from the old value. Divider fields and the option bit are
    // rebuilt from the arguments and the request, so an option bit set earlier is lost unless
    // iOption bit 0 asks for it.
    MUINT32 v = ReadForUpdate(ctx, req, uiReg) & (PLL_LOCKED | PLL_TAP_VCO1 | PLL_TAP_VCO2 | PLL_UPDATE);
    v |= MUINT32(iM1 - 1) & PLL_M1_MASK;
    v |= (MUINT32(iM2 - 1) & 31) << PLL_M2_SHIFT;
    v |= (MUINT32(iP1 - 1) & 31) << PLL_P1_SHIFT;
    v |= (MUINT32(iP2 - 1) & 15) << PLL_P2_SHIFT;
    v |= PLL_LOAD | PLL_UPDATE;
    if (req->iOption & 1) v |= PLL_OPTION;
    // Both taps are cleared before one is chosen, since the old value may carry the tap of another
    // selection; selection 0 leaves both clear.
    v &= ~(PLL_TAP_VCO1 | PLL_TAP_VCO2);
    if (uiSelection == 1) v |= PLL_TAP_VCO1;
    if (uiSelection == 2) v |= PLL_TAP_VCO2;
    Info(req, "\nM1 reg value %02Xh, P1 reg value %02Xh\n", MUINT32(iM1 - 1) & PLL_M1_MASK, MUINT32(iP1 - 1) & 31);
    Info(req, "\nM2 reg value %02Xh, P2 reg value %02Xh\n", MUINT32(iM2 - 1) & 31, MUINT32(iP2 - 1) & 15);
    const MUINT32 v2 = v & ~(PLL_LOAD | PLL_UPDATE);
    if (req->pfnWrite != nullptr) {
        // The order matters: the first write carries the load and update bits along with the new
        // dividers, the second drops both bits and keeps the dividers.
        req->pfnWrite(ctx, v, uiReg);
        req->pfnWrite(ctx, v2, uiReg);
    }
    if (req->pfnDelay != nullptr && req->iSettleDelay > 0) req->pfnDelay(ctx, MUINT32(req->iSettleDelay));
    Info(req, "\nWait for VCO to lock\n");
    const MUINT32 uiWait = req->iLockWaitCount > 0 ? MUINT32(req->iLockWaitCount) : 0;
    MUINT32 uiRatio = uiWait;
    // Polls until the first locked read, then takes the same number of samples again. With a count
    // of 100, four unlocked samples give 4 %, which passes a limit of 5.
    for (MUINT32 i = 0; i < uiWait; ++i) {
        if (Read(ctx, req, uiReg) & PLL_LOCKED) {
            uiRatio = PllUnlockRatio(ctx, uiReg, uiWait, req);
            break;
        }
    }
    if (MINT64(uiRatio) <= req->iMaxUnlockPercent) {
        // Stored only on success, so the request keeps the previous good value after a failed
        // lock.
        req->uiLastValue = v2;
        return PLL_OK;
    }
    Error(req, "\nERROR FS%d : Do not lock\n", req->iSynth + 1);
    return PLL_NO_LOCK;
}

// Runs from cheap to costly: error limit, divider and VCO ranges, lock tests, final write. Even
// with bProgram 0 the register is written whenever a lock test runs, so a call that only verifies
// can still change the clock.
MUINT32 PllVerifyAndProgram(DispContext* ctx, MUINT32 bProgram, MUINT32 uiSelection, MINT32 iTarget, MINT32 iActual,
                            MINT32 iM1, MINT32 iP1, MINT32 iM2, MINT32 iP2, PllRequest* req) {
    const PllStageLimits& s1 = req->oStage1;
    const PllStageLimits& s2 = req->oStage2;
    const MINT64 error = Abs(MINT64(iActual) - iTarget);
    const MINT64 p = Percent512(error, iTarget);
    // With the bypass, stage 1 is neither checked nor tested and stage 2 is taken to be fed with
    // Fin directly.
    const bool bFirst = !((uiSelection == 0 || uiSelection == 2) && s2.iBypassFirst != 0);
    const MINT32 fs = req->iSynth + 1;
    if (bFirst && s1.iLockSpan != 0 && uiSelection == 0) {
        // A limit in kHz takes precedence and the percent limit is then ignored. For a target of
        // 100000 and an error of 500, p is 256, or 0.500 %.
        if (req->iMaxErrorKhz != 0) {
            if (error > req->iMaxErrorKhz) {
                Error(req, "\nERROR FS%d : out frequency error out of limit %d KHz > %d KHz\n", fs, MINT32(error),
                      req->iMaxErrorKhz);
                return PLL_NO_DIVIDERS;
            }
        } else if (req->iMaxErrorPercent != 0 && p > req->iMaxErrorPercent) {
            Error(req, "\nERROR FS%d : out frequency error out of limit %d.%03d %% > %d.%03d %%\n", fs, Whole(p),
                  Thousandths(p), Whole(req->iMaxErrorPercent), Thousandths(req->iMaxErrorPercent));
            return PLL_NO_DIVIDERS;
        }
    }
    const MINT64 fin = req->iInFreq;
    if (bFirst) {
        if (!Within(iM1, s1.iMMin, s1.iMMax)) return PLL_NO_DIVIDERS;
        // Selection 1 taps VCO1 ahead of the P1 divider, so the range of P1 does not matter there.
        if (uiSelection != 1 && !Within(iP1, s1.iPMin, s1.iPMax)) return PLL_NO_DIVIDERS;
        if (!Within(fin * iM1, s1.iVcoMin, s1.iVcoMax)) return PLL_NO_DIVIDERS;
        // Limits that admit 0 would otherwise lead to a division by zero in the next step.
        if (iP1 == 0) return PLL_NO_DIVIDERS;
    }
    const MINT64 fout1 = bFirst ? fin * iM1 / iP1 : fin;
    if (uiSelection != 1) {
        if (!Within(iM2, s2.iMMin, s2.iMMax)) return PLL_NO_DIVIDERS;
        if (uiSelection != 2 && !Within(iP2, s2.iPMin, s2.iPMax)) return PLL_NO_DIVIDERS;
        if (!Within(fout1 * iM2, s2.iVcoMin, s2.iVcoMax)) return PLL_NO_DIVIDERS;
    }
    bool bExact = false, bTried = false;
    const bool bTestFirst = bFirst && s1.iLockSpan != 0;
    if (bTestFirst) {
        const MUINT32 r = LockTest(
            req, s1, iM1, "\nTest PLL lock with lM1: %d\n",
            [&](MINT32 l) { return PllProgram(ctx, uiSelection, l, iP1, iM2, iP2, req); },
            [&](MINT32 l) { return Within(l, 1, 64) && Within(fin * l, s1.iVcoMin, s1.iVcoMax); }, &bTried, &bExact);
        if (r != PLL_OK) return r;
        if (!bTried) return PLL_NO_DIVIDERS;
    }
    // A second-stage span of 1 would try only M2 itself, which the first-stage test has already
    // programmed with each of its M1 values, so that test is left out.
    if ((uiSelection == 0 || uiSelection == 2) && s2.iLockSpan != 0 && !(bTestFirst && s2.iLockSpan == 1)) {
        const MUINT32 r = LockTest(
            req, s2, iM2, "\nTest PLL lock with lM2: %d\n",
            [&](MINT32 l) { return PllProgram(ctx, uiSelection, iM1, iP1, l, iP2, req); },
            [&](MINT32 l) { return Within(fout1 * l, s2.iVcoMin, s2.iVcoMax); }, &bTried, &bExact);
        if (r != PLL_OK) return r;
        if (!bTried) return PLL_NO_DIVIDERS;
    }
    // The lock tests leave the register programmed with the last value they
    // tried; the final set is written unless that was it.
    if (bProgram && !bExact) {
        const MUINT32 r = PllProgram(ctx, uiSelection, iM1, iP1, iM2, iP2, req);
        if (r != PLL_OK) {
            Info(req, "\nHardware init FAILED...\n");
            return r;
        }
        Info(req, "\nHardware init PASSED...\n");
    }
    return PLL_OK;
}

// Clamps the wanted frequency into the range of the selected output, searches, verifies candidates
// and programs the winner. An out-of-range request is thus served at the nearest limit with a
// warning, not refused.
MUINT32 PllCompute(DispContext* ctx, MUINT32 uiSelection, MUINT32 uiOutFreq, PllRequest* req) {
    const MINT32 fs = req->iSynth + 1;
    if (uiSelection > 2) {
        Error(req, "\nERROR FS%d : invalid parameter output selection %d\n", fs, uiSelection);
        return PLL_BAD_SELECTION;
    }
    PllStageLimits& s1 = req->oStage1;
    PllStageLimits& s2 = req->oStage2;
    const MINT64 fin = req->iInFreq;
    MINT32 lo = s2.iFoutMin, hi = s2.iFoutMax;
    if (uiSelection == 1) lo = s1.iVcoMin, hi = s1.iVcoMax;
    if (uiSelection == 2) lo = s2.iVcoMin, hi = s2.iVcoMax;
    MINT64 f = uiOutFreq;
    const MINT32 iSavedVco2Min = s2.iVcoMin;
    if (f < lo || f > hi) {
        const MINT64 clamped = f < lo ? lo : hi;
        Error(req, "\nWARNING in pll init : out freq %d KHz is out of range\nSetting out freq to %d Khz\n", MINT32(f),
              MINT32(clamped));
        f = clamped;
    } else if (uiSelection == 0 && s2.iPMax > 0 && MINT64(s2.iVcoMin) / (2 * MINT64(s2.iPMax)) > f) {
        // Even the largest P2 cannot bring the lowest VCO2 down to this frequency, so the VCO
        // minimum is lowered for the search. With a minimum of 200000, a largest P2 of 10 and f =
        // 8000: 200000 / 20 = 10000 > 8000, low = 6000 and the new minimum is 120000.
        const MINT64 low = f - 2000 > 5000 ? f - 2000 : 5000;
        s2.iVcoMin = MINT32(2 * MINT64(s2.iPMax) * low);
    }

    MUINT32 uiResult = PLL_OK;
    if (uiSelection == 1) {
        MINT32 iBestM1 = 0;
        MINT64 best = -1, bestVco = 0;
        ForRange(s1.iMStart, s1.iMEnd, s1.iMStep, [&](MINT32 m1) {
            const MINT64 vco = fin * m1;
            if (Within(vco, s1.iVcoMin, s1.iVcoMax) && (best < 0 || Abs(f - vco) < best)) {
                best = Abs(f - vco);
                iBestM1 = m1;
                bestVco = vco;
            }
            return true;
        });
        if (best < 0) {
            Error(req, "\nERROR FS%d, cannot find any divider for desired VCO frequency %d Khz.\n", fs, MINT32(f));
        } else {
            // P1 goes in as 1 because the verification refuses 0; M2 and P2 may be 0 since
            // selection 1 skips the stage 2 checks.
            uiResult = PllVerifyAndProgram(ctx, 0, 1, MINT32(f), MINT32(bestVco), iBestM1, 1, 0, 0, req);
            Info(req, "\nBest Err %d KHz, M1=%d,P1=%d,M2=%d,P2=%d\n", MINT32(best), iBestM1, 1, 0, 0);
        }
        s2.iVcoMin = iSavedVco2Min;
        return uiResult;
    }

    Info(req, "\nAlgorithm 2: Compute PLL outFreq %d KHz from inFreq %d KHz\n", MINT32(f), MINT32(fin));
    const bool bFirstOnly = req->iSearchMode == 2;
    MINT64 bestErr = 2147483647;
    bool bFound = false, bDone = false;
    MINT32 bm1 = 0, bp1 = 0, bm2 = 0, bp2 = 0;
    MINT64 bestOut = 0;
    // Selection 2 taps VCO2 ahead of P2, so P2 is pinned to 1 and the inner range visits one
    // value.
    const MINT32 iP2Start = uiSelection == 2 ? 1 : s2.iPStart, iP2End = uiSelection == 2 ? 1 : s2.iPEnd;
    const MINT32 iP2Step = uiSelection == 2 ? 1 : s2.iPStep;
    ForRange(s2.iMStart, s2.iMEnd, s2.iMStep, [&](MINT32 m2) {
        ForRange(iP2Start, iP2End, iP2Step, [&](MINT32 p2) {
            if (m2 == 0) return true;  // a zero divisor from the limits is no candidate
            // The FOUT1 this M2 and P2 would need. For f = 135000, P2 = 4 and M2 = 10 it is 108000
            // kHz.
            const MINT64 t = 2 * f * p2 / m2;
            MINT64 allowance = 0;
            if (bFirstOnly) {
                const MINT64 a = req->iMaxErrorKhz != 0 ? req->iMaxErrorKhz : f * req->iMaxErrorPercent / 100 / 512;
                // Scales the permitted output error to FOUT1 by the same factor: 100 kHz at the
                // output with P2 = 4 and M2 = 10 allows 80 kHz here.
                allowance = 2 * MINT64(p2) * a / m2;
            }
            if (!Within(t, s1.iFoutMin, s1.iFoutMax) || t == 0) return true;
            MINT64 best1 = 10000000, fout1 = 0;
            MINT32 m1k = 0, p1k = 0;
            bool bKept = false;
            ForRange(s1.iMStart, s1.iMEnd, s1.iMStep, [&](MINT32 m1) {
                if (s1.iStage == 0 && !Within(m1, 1, 64)) return true;
                const MINT64 num = fin * m1;
                MINT64 p1 = num / t;
                // Rounds P1 to the nearest integer. With Fin = 27000 and t = 108000, M1 = 21
                // leaves 27000 over and keeps P1 = 5, while M1 = 23 leaves 81000 over and moves to
                // 6.
                if (num % t > t / 2) ++p1;
                if (p1 == 0 || p1 > 0x7FFFFFFF || PllCheckStage(MINT32(fin), m1, MINT32(p1), &s1, req) != 0)
                    return true;
                const MINT64 e = Abs(t - num / p1);
                if (e < best1) {
                    best1 = e;
                    m1k = m1;
                    p1k = MINT32(p1);
                    fout1 = num / p1;
                    bKept = true;
                    // In first-solution mode an M1 within the allowance ends the scan; otherwise
                    // every M1 in the range competes.
                    if (bFirstOnly && e < allowance) return false;
                }
                return true;
            });
            if (!bKept) return true;
            const MINT64 out = fout1 * m2 / (2 * MINT64(p2));
            if (out == 0) return true;
            if (req->iDetail)
                Info(req, "\nGoing ahead with M2:%d, P2:%d, In:%d Khz Out:%d Khz", m2, p2, MINT32(fout1), MINT32(out));
            if (PllCheckStage(MINT32(2 * p2 * out / m2), m2, p2, &s2, req) != 0) return true;
            Info(req, "\nCurrent M1=%d,P1=%d,M2=%d,P2=%d\n", m1k, p1k, m2, p2);
            if (Abs(f - out) < bestErr || bFirstOnly) {
                // A candidate counts only if it verifies, lock tests included; a failure just
                // moves the search to the next pair.
                if (PllVerifyAndProgram(ctx, 0, uiSelection, MINT32(f), MINT32(out), m1k, p1k, m2, p2, req) == PLL_OK) {
                    bestErr = Abs(f - out);
                    Info(req, "\nBest Err %d KHz, M1=%d,P1=%d,M2=%d,P2=%d\n", MINT32(bestErr), m1k, p1k, m2, p2);
                    bm1 = m1k, bp1 = p1k, bm2 = m2, bp2 = p2, bestOut = out;
                    bFound = true;
                    if (bFirstOnly) bDone = true;
                }
            }
            return !bDone;
        });
        return !bDone;
    });
    if (!bFound) {
        Error(req, "\nERROR FS%d : didn't found any divider value\n", fs);
        uiResult = PLL_NO_DIVIDERS;
    } else {
        // The winner is verified again and written, because lock tests of later candidates may
        // have left other dividers in the register.
        uiResult = PllVerifyAndProgram(ctx, 1, uiSelection, MINT32(f), MINT32(bestOut), bm1, bp1, bm2, bp2, req);
        if (uiResult == PLL_OK) {
            const MINT64 p = Percent512(bestErr, f);
            Info(req, "\nAlgorithm 2: outFreq: %d KHz ulErr: %d KHz/%3d.%03d percent\n", MINT32(bestOut),
                 MINT32(bestErr), Whole(p), Thousandths(p));
        }
    }
    // Undoes the lowered minimum, which would otherwise loosen the caller's limits for later
    // searches.
    s2.iVcoMin = iSavedVco2Min;
    return uiResult;
}

// The output number is ignored: the register and limits in the request decide which synthesiser is
// programmed.
MUINT32 LL_ProgramPll(DispContext* ctx, MUINT32, MUINT32 uiFrequency, PllRequest* req) {
    return req != nullptr ? PllCompute(ctx, 0, uiFrequency, req) : PLL_NO_DIVIDERS;
}

void LL_OscillatorOn(DispContext* ctx, const PllRequest* req) {
    constexpr MUINT32 kMux = 0xE24, kStopped = 1u << 31, kRunning = 1u << 30;
    Info(req, "\nSet oscillator ON.\n");
    const MUINT32 v = Read(ctx, req, kMux);
    // An oscillator that already runs is left alone, without a write or a delay.
    if (!(v & kStopped) && (v & kRunning)) return;
    auto delay = [&](MUINT32 us) {
        if (req->pfnDelay != nullptr) req->pfnDelay(ctx, us);
    };
    if (req->pfnWrite == nullptr) return;
    // Bit 31 is cleared first and bit 30 set in a second write, with 1000 microseconds after each;
    // both values derive from the single read above.
    req->pfnWrite(ctx, v & ~kStopped, kMux);
    delay(1000);
    req->pfnWrite(ctx, (v & ~kStopped) | kRunning, kMux);
    delay(1000);
}
