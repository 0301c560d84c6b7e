/*
 * Owns the constant storage of a shader pair's link and the binders of its two stages. BindStages
 * copies the link's values into the caller's binder state, allocates one state part per program
 * and hands both to the stage binders; UpdateStages later refreshes what was bound. ReleaseStages
 * takes binders and parts down together and is also the way out of a failed bind.
 */
#include "shader/pipeline/ShaderLinkObject.h"

#include <string.h>

#include <new>

namespace {

// The parameter is a reference to the array itself, so sizeof covers the whole array; a pointer
// parameter would clear only a pointer's size.
template <class T>
void Zero(T& x) {
    memset(static_cast<void*>(&x), 0, sizeof x);
}

}  // namespace

void ShaderLinkObject::Clear() {
    Zero(auiLeading);
    Zero(aVectors);
    Zero(aauiPairs);
    Zero(aBlock6);
    Zero(aBlock4);
    Zero(aParameters);
    Zero(aExtra);
    Zero(aPixelBlock);
    Zero(aauiAfterPixel);
    Zero(aRecords);
    Zero(aMatricesA);
    Zero(aMatricesB);
    bFixedFunction = uiVertexShaderHandle = bExtraFetch = bPointSprites = bPointSize = bSpriteCoordinates = 0;
    auiExtraFetch[0] = auiExtraFetch[1] = 0;
    poDeclaration = nullptr;
}

// The areas receive pointers, not copies, so this object must outlive their readers, and later
// writes to its arrays show through. The record area counts 16 * 7 = 112 vectors.
void ShaderLinkObject::FillAreas(ConstantAreas* a) const {
    a->puiLeading = auiLeading;
    a->paPixelBlock = aPixelBlock;
    a->puiAfterPixel[0] = aauiAfterPixel[0];
    a->puiAfterPixel[1] = aauiAfterPixel[1];
    for (MUINT32 i = 0; i < kVectors; ++i) a->apVector[i] = aVectors[i];
    for (MUINT32 i = 0; i < kPairs; ++i) a->apPair[i] = aauiPairs[i];
    a->paBlock6 = aBlock6;
    a->paBlock4 = aBlock4;
    a->paParameters = aParameters;
    a->paExtra = aExtra;
    a->paRecords = aRecords;
    a->paMatricesA = aMatricesA;
    a->paMatricesB = aMatricesB;
    a->uiRecordVectors = kRecords * kRecordVectors;
    a->auiMatrixVectors[0] = a->auiMatrixVectors[1] = kMatrixRows;
}

void ShaderLinkObject::FillBinderState(BinderState* s) const {
    s->poLink = this;
    s->poDeclaration = poDeclaration;
    s->bLinkFixedFunction = bFixedFunction;
    s->uiVertexShaderHandle = uiVertexShaderHandle;
    s->auiExtraFetch[0] = auiExtraFetch[0];
    s->auiExtraFetch[1] = auiExtraFetch[1];
    s->bExtraFetch = bExtraFetch;
    s->bPointSprites = bPointSprites;
    s->bPointSize = bPointSize;
    s->bSpriteCoordinates = bSpriteCoordinates;
}

void ShaderLinkObject::ReleaseStages() {
    for (MUINT32 k = kStages; k-- > 0;) {
        // The binder goes before the parts because it holds a pointer to them.
        m_aoStages[k].Release();
        if (m_apParts[k] != nullptr) {
            for (MUINT32 i = m_auiPartCount[k]; i-- > 0;) m_apParts[k][i].~ProgramStatePart();
            g_poAllocator->Free(m_apParts[k]);
        }
        m_apParts[k] = nullptr;
        m_auiPartCount[k] = 0;
    }
}

MBOOL ShaderLinkObject::BindStages(BinderState* s, HwProgramSet* pixel, HwProgramSet* vertex) {
    ReleaseStages();
    if (s == nullptr || g_poAllocator == nullptr) return MFALSE;
    FillBinderState(s);
    HwProgramSet* sets[kStages] = {pixel, vertex};
    for (MUINT32 k = 0; k < kStages; ++k) {
        HwProgramSet* set = sets[k];
        if (set == nullptr) continue;
        const MUINT32 n = set->m_usCount;
        if (n != 0) {
            void* mem = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(ProgramStatePart) * n));
            if (mem == nullptr) {
                ReleaseStages();
                return MFALSE;
            }
            m_apParts[k] = static_cast<ProgramStatePart*>(mem);
            for (MUINT32 i = 0; i < n; ++i) ::new (&m_apParts[k][i]) ProgramStatePart();
            // Set only once all parts are constructed, since ReleaseStages runs this many
            // destructors.
            m_auiPartCount[k] = n;
        }
        // An empty set has no parts, so Init gets null and returns 0; the n != 0 test keeps that
        // from failing the bind, and the stage stays unbound.
        if (!m_aoStages[k].Init(s, set, m_apParts[k] != nullptr ? m_apParts[k] : nullptr) && n != 0) {
            ReleaseStages();
            return MFALSE;
        }
    }
    return MTRUE;
}

MBOOL ShaderLinkObject::UpdateStages(MUINT32 uiWatched) {
    for (StageBinder& b : m_aoStages)
        if (b.poSet != nullptr && b.uiCount != 0 && !b.Update(uiWatched)) return MFALSE;
    return MTRUE;
}
