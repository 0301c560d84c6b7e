// The client index rewriters: one template over the source index width and
// the restart index makes the five. A batch repeats the vertices its
// primitive needs from the previous batch, copies (or widens) its indices,
// in remap mode lists each distinct source index once and the output
// vertex of every index, closes a line loop, remembers where the next
// batch resumes, and pads its output to a multiple of four indices.
#include <string.h>

#include "shader/setup/RsDrawSubmitter.h"

namespace {

template <class Source, class Out, bool kRestart>
class IndexRewriter {
public:
    static constexpr MUINT32 w = sizeof(Source);
    static constexpr Source kRestartIndex = static_cast<Source>(~Source{0});

    IndexRewriter(RsDrawSubmitter& s, MUINT32 r) : s_(s), remap_(r != 0) {}

    void Run() {
        RsDrawSubmitter& s = s_;
        if (!kRestart && (s.m_ucDrawFlags & 4) != 0) return;
        out_ = reinterpret_cast<Out*>(s.m_pOutIndices);
        beganAt_ = s.m_uiOutCount;
        const MUINT32 t = s.CurrentType();
        next_ = s.m_uiOutCount + s.m_uiPad;
        if (s.m_uiBatchIndices != 0 && !Prefix(t)) {
            Finish();
            return;
        }
        if (!remap_)
            Copy();
        else if (s.m_pRemap != nullptr && s.m_pHash != nullptr && s.m_uiHashSize != 0)
            Remap();
        CloseLoop(t);
        Resume(t);
        Finish();
    }

private:
    static Source Read(const MUINT8* p) {
        Source v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    void Emit(MUINT32 x) {
        const Out o = static_cast<Out>(x);
        memcpy(out_++, &o, sizeof o);
    }
    void Take() {
        ++s_.m_uiOutCount;
        --s_.m_uiBatchIndices;
        ++s_.m_uiConsumed;
        --s_.m_uiRemaining;
    }

    // The repeated vertices of a continued primitive; false when a restart
    // index ended the batch there.
    bool Prefix(MUINT32 t) {
        RsDrawSubmitter& s = s_;
        s.m_pCursor = s.m_pSource;
        s.m_uiFreshStart = 0;
        for (MUINT32 k = 0; k < 2 && s.m_uiBatchIndices != 0; ++k) {
            const MUINT8* at;
            if (k == 0 ? RsDrawSubmitter::IsListLike(t) : t <= 5 || t == 9 || t == 11 || t == 14)
                at = s.m_pCursor;
            else if (k == 0 ? RsDrawSubmitter::IsContinuing(t) : t == 6 || t == 7 || t == 8 || t == 10 || t == 13)
                at = k == 0 ? s.m_pFirstSaved : s.m_pSecondSaved;
            else
                continue;
            const Source x = Read(at);
            s.m_pCursor = at + w;
            if (kRestart && x == kRestartIndex) {
                // The restart index is skipped: nothing is written for it,
                // and the next batch starts a new primitive after it.
                --s.m_uiRemaining;
                s.m_uiFreshStart = 1;
                s.m_pFirstSaved = s.m_pSource = s.m_pCursor;
                s.m_pSecondSaved = s.m_pCursor + w;
                return false;
            }
            Emit(x);
            if (k == 0 && s.m_uiConsumed == 0) s.m_uiLoopFirst = x;
            Take();
        }
        return true;
    }

    // The batch's indices up to a restart index, in one block when they keep
    // their width.
    void Copy() {
        RsDrawSubmitter& s = s_;
        MUINT32 n = s.m_uiBatchIndices;
        if constexpr (kRestart) {
            for (MUINT32 i = 0; i < n; ++i)
                if (Read(s.m_pCursor + size_t{i} * w) == kRestartIndex) {
                    n = i;
                    break;
                }
        }
        if constexpr (sizeof(Source) == sizeof(Out)) {
            memcpy(out_, s.m_pCursor, size_t{n} * w);
            out_ += n;
        } else {
            for (MUINT32 i = 0; i < n; ++i) Emit(Read(s.m_pCursor + size_t{i} * w));
        }
        s.m_pCursor += size_t{n} * w;
        s.m_uiConsumed += n;
        s.m_uiOutCount += n;
        s.m_uiRemaining -= n;
        s.m_uiBatchIndices -= n;
    }

    void Remap() {
        RsDrawSubmitter& s = s_;
        const MUINT32 before = s.m_uiHashStamp++;
        if (before == 0 || s.m_uiHashStamp == 0) {
            for (MUINT32 i = 0; i < s.m_uiHashSize; ++i) s.m_pHash[i].uiStamp = 0;
            s.m_uiHashStamp = 1;
        }
        const MUINT32 base = s.m_uiOutCount + s.m_uiPad;
        *s.m_pRemap++ = static_cast<MUINT16>(base);
        *s.m_pRemap++ = static_cast<MUINT16>(base + 1);
        MUINT32 v = base + 2;
        // The batch's bound: its indices, the vertex budget and the vertex
        // numbers left, none of them below zero.
        const MINT64 budget = 2 * MINT64{s.m_uiVertexBudget} - s.m_uiConsumed;
        const MINT64 soft = budget < MINT64{s.m_uiBatchIndices} ? budget : MINT64{s.m_uiBatchIndices};
        const MINT64 room = MINT64{s.m_uiMaxVertices} - v;
        const MUINT32 limit = soft > 0 ? static_cast<MUINT32>(soft) : 0;
        MUINT32 n = room < MINT64{limit} ? (room > 0 ? static_cast<MUINT32>(room) : 0) : limit;
        MUINT32 read = 0;
        while (read < n) {
            const Source x = Read(s.m_pCursor);
            if (kRestart && x == kRestartIndex) {
                n = read;
                break;
            }
            s.m_pCursor += w;
            ++read;
            RsDrawSubmitter::HashEntry& e = s.m_pHash[x & (s.m_uiHashSize - 1)];
            if (e.uiStamp != s.m_uiHashStamp || e.uiSource != x) {
                e = {s.m_uiHashStamp, MUINT32{x}, v};
                Emit(x);
                *s.m_pRemap++ = static_cast<MUINT16>(v);
                ++v;
            } else {
                *s.m_pRemap++ = static_cast<MUINT16>(e.uiVertex);
                if (n < limit) ++n;  // a reused vertex does not count against the vertex bound
            }
        }
        s.m_uiRemaining -= n;
        s.m_uiBatchIndices -= n;
        s.m_uiConsumed += n;
        s.m_uiOutCount = s.m_uiOutCount - (base + 2) + v;
        next_ = v;
    }

    void CloseLoop(MUINT32 t) {
        RsDrawSubmitter& s = s_;
        if (t != 4 || s.m_uiRemaining != 0 || s.m_uiCloseLoop != 1) return;
        if (!kRestart && (s.m_ucDrawFlags & 4) != 0) return;
        Emit(s.m_uiLoopFirst);
        if (remap_ && s.m_pRemap != nullptr) *s.m_pRemap++ = static_cast<MUINT16>(next_);
        ++s.m_uiOutCount;
        ++s.m_uiConsumed;
    }

    void Resume(MUINT32 t) {
        RsDrawSubmitter& s = s_;
        if (s.m_uiRemaining == 0) return;
        if (kRestart && Read(s.m_pCursor) == kRestartIndex) {
            s.m_pCursor += w;
            --s.m_uiRemaining;
            s.m_uiFreshStart = 1;
        }
        const MUINT8* c = s.m_pCursor;
        if (s.m_uiFreshStart != 0 || RsDrawSubmitter::IsListLike(t)) {
            s.m_pFirstSaved = c;
            s.m_pSecondSaved = c + w;
        } else if (t == 3 || t == 4) {
            s.m_pFirstSaved = c - w;
        } else if (t == 6 || t == 10) {
            s.m_pFirstSaved = c - 2 * w;
            s.m_pSecondSaved = c - w;
        } else if (t == 7 || t == 8 || t == 13) {
            s.m_pSecondSaved = c - w;  // the fan's centre stays
        }
        s.m_pSource = c;
    }

    void Finish() {
        RsDrawSubmitter& s = s_;
        if (s.m_uiIndexed != 0) {
            const MUINT32 k = (beganAt_ - s.m_uiOutCount) & 3;
            for (MUINT32 i = 0; i < k; ++i) Emit(0);
            s.m_uiPad += k;
        }
        s.m_pOutIndices = reinterpret_cast<MUINT8*>(out_);
    }

    RsDrawSubmitter& s_;
    const bool remap_;
    Out* out_ = nullptr;
    MUINT32 beganAt_ = 0;
    MUINT32 next_ = 0;
};

}  // namespace

void RsDrawSubmitter::RewriteIndices8(MUINT32 r) { IndexRewriter<MUINT8, MUINT16, false>(*this, r).Run(); }
void RsDrawSubmitter::RewriteIndices16(MUINT32 r) { IndexRewriter<MUINT16, MUINT16, false>(*this, r).Run(); }
void RsDrawSubmitter::RewriteIndices32(MUINT32 r) { IndexRewriter<MUINT32, MUINT32, false>(*this, r).Run(); }
void RsDrawSubmitter::RewriteIndices16Restart(MUINT32 r) { IndexRewriter<MUINT16, MUINT16, true>(*this, r).Run(); }
void RsDrawSubmitter::RewriteIndices32Restart(MUINT32 r) { IndexRewriter<MUINT32, MUINT32, true>(*this, r).Run(); }
