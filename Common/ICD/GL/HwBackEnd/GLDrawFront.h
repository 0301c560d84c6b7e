// GLDrawFront: the front table of the software vertex path (and, until the
// generic path has its own, of the generic path): the framebuffer check of
// every front, the primitive mode of the mode-carrying commands, then its
// own prepare: hand over to another path when the render-mode bits now call
// for one, else flush the path, send the line width and the changed state,
// reset the attribute sink to storing only after a path switch and make the
// path the live table.
#pragma once

#include "Common/ICD/GL/API/GLCheckingFront.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

class GLDrawFront final : public GLCheckingFront<GLDrawFront> {
public:
    using GLCheckingFront::GLCheckingFront;
    ~GLDrawFront() override;

    void EmitRenderTargets() override { emitter->EmitRenderTargets(); }
    void Prepare();

    // glBegin, the evaluator meshes and the array draws carry the primitive
    // mode the validation reads; glEvalMesh2 skips the framebuffer check.
    template <auto Member, class... A>
    void Handle(A... args) {
        constexpr bool bMesh2 = kSameMember<Member, &GLDrawEntries::EvalMesh2>;
        if constexpr (bMesh2 || CarriesMode<Member>()) {
            if (!bMesh2 && !CheckFramebuffer()) return;
            modeWord = FirstArgument(args...);
            Prepare();
            CallDrawEntry<Member>(record->drawTable, args...);
        } else {
            GLCheckingFront::Handle<Member>(args...);
        }
    }

private:
    template <auto Member>
    static constexpr bool CarriesMode() {
        return kSameMember<Member, &GLDrawEntries::Begin> || kSameMember<Member, &GLDrawEntries::EvalMesh1> ||
               kSameMember<Member, &GLDrawEntries::DrawElements> ||
               kSameMember<Member, &GLDrawEntries::DrawRangeElements> ||
               kSameMember<Member, &GLDrawEntries::DrawArrays> ||
               kSameMember<Member, &GLDrawEntries::DrawElementArray> ||
               kSameMember<Member, &GLDrawEntries::DrawRangeElementArray> ||
               kSameMember<Member, &GLDrawEntries::MultiDrawArrays> ||
               kSameMember<Member, &GLDrawEntries::MultiDrawElements>;
    }
    template <class First, class... Rest>
    static MUINT32 FirstArgument(First first, Rest...) {
        return static_cast<MUINT32>(first);
    }
};
