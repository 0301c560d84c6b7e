/*
 * Works out the current value of the GL state that assembly programs read and hands it to their
 * uniforms. Binding stores locations per list and raises a flag per group; UploadTrackedState
 * later walks the flagged groups, computes the items that have locations from the context's state
 * and passes four floats per item to the sink. Matrices take their own path, since one computed
 * matrix serves four row lists. No value is cached here, so whether a group is sent again rests on
 * the stamps and counters the caller supplies.
 */
#include "Common/ICD/GL/Program/ArbTrackedState.h"

#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "core/runtime/MathVector.h"

using namespace arbstate;

// False means no memory, with the list as it was. Capacity goes 4, 8, 16 and so on, so the fifth
// location is the first to move existing data.
bool ArbLocationList::Append(MINT32 iLocation) {
    if (m_uiCount == m_uiCapacity) {
        const MUINT32 uiCapacity = m_uiCapacity == 0 ? 4 : m_uiCapacity * 2;
        auto* pi = static_cast<MINT32*>(g_poAllocator->Alloc(uiCapacity * sizeof(MINT32)));
        if (pi == nullptr) return false;
        if (m_uiCount != 0) std::memcpy(pi, m_piData, m_uiCount * sizeof(MINT32));
        // The old block is released only once the new one holds the copy, which keeps the list
        // whole when the allocation fails.
        g_poAllocator->Free(m_piData);
        m_piData = pi;
        m_uiCapacity = uiCapacity;
    }
    m_piData[m_uiCount++] = iLocation;
    return true;
}

// Has to run before a program's uniforms are bound afresh: Bind only appends and only raises
// flags, so locations of the earlier link would otherwise keep receiving values.
void ArbTrackedBindings::Reset() {
    for (ArbLocationList& o : lists) o.Clear();
    for (MUINT32& ui : groupFlags) ui = 0;
    trackedFlag = 0;
}

bool ArbTrackedBindings::Bind(const StateUniformEntry& oEntry, MINT32 iLocation) {
    // The range tests come first because the same condition then indexes with the list. The flags
    // are raised only after the location is stored, so a failed bind marks no group.
    if (oEntry.list >= kItems || oEntry.group >= kGroups || !lists[oEntry.list].Append(iLocation)) return false;
    groupFlags[oEntry.group] = 1;
    trackedFlag = 1;
    return true;
}

namespace {

void Set(GLfloat (&v)[4], GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void Copy(GLfloat (&v)[4], const GLfloat* p) { Set(v, p[0], p[1], p[2], p[3]); }

// The colour of a material or light of a kind: 0 ambient, 1 diffuse, 2 specular, 3 emission.
const GLfloat* MaterialColour(const MaterialRecord& m, MUINT32 k) {
    switch (k) {
    case 0: return m.ambient;
    case 1: return m.diffuse;
    case 2: return m.specular;
    default: return m.emission;
    }
}
const GLfloat* LightColour(const LightRecord& l, MUINT32 k) {
    return k == 0 ? l.ambient : k == 1 ? l.diffuse : l.specular;
}

void LightItem(const LightRecord& l, MUINT32 j, GLfloat (&v)[4]) {
    switch (j) {
    case 0:
    case 1:
    case 2: Copy(v, LightColour(l, j)); break;
    case 3: Copy(v, l.position); break;
    case 4: Set(v, l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation, l.spotExponent); break;
    case 5: {
        // The cutoff is in degrees and w receives its cosine: 60 gives 0.5, and 180 gives -1.
        const GLfloat fAngle = (3.1415927f * l.spotCutoff) / 180.0f;
        Set(v, l.spotDirection[0], l.spotDirection[1], l.spotDirection[2], std::cos(fAngle));
        break;
    }
    default: {
        // The half vector of an infinite viewer: normalize(normalize(P) + (0, 0, 1)).
        Vec4f h(l.position[0], l.position[1], l.position[2], 0.0f);
        // The w of 0 keeps the position's own w out of the length. A position of (3, 0, 4) becomes
        // (0.6, 0, 0.8), then (0.6, 0, 1.8), and ends as about (0.316, 0, 0.949).
        h.Normalize();
        h.z = h.z + 1.0f;
        h.Normalize();
        Set(v, h.x, h.y, h.z, 1.0f);
        break;
    }
    }
}

// front ambient x model ambient + front emission, front diffuse alpha.
void SceneColour(const MaterialRecord& m, const GLfloat* pfModelAmbient, GLfloat (&v)[4]) {
    // The face is the caller's choice: ComputeStateItem passes the back material here as well.
    for (int i = 0; i < 3; ++i) {
        const GLfloat fProduct = m.ambient[i] * pfModelAmbient[i];
        v[i] = fProduct + m.emission[i];
    }
    v[3] = m.diffuse[3];
}

}  // namespace

// Finds the run by comparing with the run starts in ascending order, so the order of the tests
// matters. Matrix rows belong to ComputeStateMatrix: a list of 200 or more would end in the last
// branch and yield the depth range.
void ComputeStateItem(MUINT32 uiList, GLApiExec& e, GLfloat v[4]) {
    // Gives the pointer the array type that the helpers take by reference; v must have room for
    // four floats.
    GLfloat(&r)[4] = *reinterpret_cast<GLfloat(*)[4]>(v);
    const LightingState& oLighting = e.Lighting();
    if (uiList < kLightList) {
        const MaterialRecord& m = uiList < kBackMaterialList ? oLighting.front : oLighting.back;
        // Both material runs start at a multiple of 5, so list 8 is item 3, the emission, of the
        // back material.
        const MUINT32 j = uiList % 5;
        if (j == 4)
            Set(r, m.shininess, 0.0f, 0.0f, 1.0f);
        else
            Copy(r, MaterialColour(m, j));
    } else if (uiList < kLightModelList) {
        const MUINT32 i = uiList - kLightList;
        LightItem(oLighting.lights[i / kLightItems], i % kLightItems, r);
    } else if (uiList < kLightProductList) {
        const MUINT32 j = uiList - kLightModelList;
        if (j == 0)
            Copy(r, oLighting.modelAmbient);
        else
            SceneColour(j == 1 ? oLighting.front : oLighting.back, oLighting.modelAmbient, r);
    } else if (uiList < kTexGenList) {
        const MUINT32 i = uiList - kLightProductList;
        const MUINT32 j = i % kLightProductItems;
        // List 90 gives i = 21: light 3 and j = 3, hence the back material, with j % 3 = 0
        // selecting ambient.
        const MaterialRecord& m = j < 3 ? oLighting.front : oLighting.back;
        const GLfloat* pfMaterial = MaterialColour(m, j % 3);
        const GLfloat* pfLight = LightColour(oLighting.lights[i / kLightProductItems], j % 3);
        for (int c = 0; c < 3; ++c) r[c] = pfMaterial[c] * pfLight[c];
        // Only the colour is a product; alpha is the material's own.
        r[3] = pfMaterial[3];
    } else if (uiList < kTexEnvList) {
        const MUINT32 i = uiList - kTexGenList;
        const TextureEnvRecord& oEnv = e.Texture().units[i / kTexGenItems].env;
        const MUINT32 j = i % kTexGenItems;
        // List 138 gives i = 21: unit 2 and j = 5, the second object plane.
        Copy(r, j < 4 ? oEnv.eyePlanes[j] : oEnv.objectPlanes[j - 4]);
    } else if (uiList < kFogList) {
        Copy(r, e.Texture().units[uiList - kTexEnvList].env.color);
    } else if (uiList < kClipPlaneList) {
        // The parameter item carries the reciprocal of the fog range in w: start 10 and end 60
        // give 0.02.
        const FogState& f = e.Fog();
        if (uiList == kFogList)
            Copy(r, f.color);
        else
            Set(r, f.density, f.start, f.end, 1.0f / (f.end - f.start));
    } else if (uiList < kPointList) {
        Copy(r, e.Transform().clipPlanes[uiList - kClipPlaneList]);
    } else if (uiList < kDepthRangeList) {
        const PointParameterState& p = e.Point();
        if (uiList == kPointList)
            Set(r, p.size, p.minSize, p.maxSize, p.fadeThreshold);
        else
            Set(r, p.attenuation[0], p.attenuation[1], p.attenuation[2], 1.0f);
    } else {
        const ViewportState& vp = e.Viewport();
        Set(r, vp.depthNear, vp.depthFar, vp.depthFar - vp.depthNear, 1.0f);
    }
}

// Takes the base matrix from the top of its stack, then applies the form. The kind must be below
// kMatrixKinds, as the last branch turns it into an array index. Model-view-projection has no
// stack of its own and is multiplied out on each call.
GLMatrix4 ComputeStateMatrix(MUINT32 uiKind, GLApiExec& e) {
    TransformState& t = e.Transform();
    GLMatrix4 m;
    if (uiKind < 4)
        m = *t.m_oModelView.Top();
    else if (uiKind < 8)
        m = *t.m_oProjection.Top();
    else if (uiKind < kTextureMatrixKind)
        m = GLMatrix4::Multiply(*t.m_oModelView.Top(), *t.m_oProjection.Top());
    else if (uiKind < kProgramMatrixKind)
        m = *t.m_aoTexture[(uiKind - kTextureMatrixKind) / 4].Top();
    else
        m = *t.m_aoProgram[(uiKind - kProgramMatrixKind) / 4].Top();
    switch (uiKind % 4) {
    case 1: return GLMatrix4::Invert(m);
    case 2: return GLMatrix4::Transpose(m);
    case 3: return GLMatrix4::Transpose(GLMatrix4::Invert(m));
    default: return m;
    }
}

namespace {

// Every bound item of the groups [first, last) but the matrices.
void UploadItems(const ArbTrackedBindings& b, GLApiExec& e, MUINT32 uiGroup, MUINT32 uiFirstList, MUINT32 uiLists,
                 ArbUniformSink& oSink) {
    if (!b.groupFlags[uiGroup]) return;
    for (MUINT32 i = uiFirstList; i < uiFirstList + uiLists; ++i) {
        // A raised flag says only that some item of the group is read. For the texture colours,
        // whose units share one flag, this test is what leaves out the units the program does not
        // use.
        if (b.lists[i].Empty()) continue;
        GLfloat af[4];
        ComputeStateItem(i, e, af);
        oSink.SetBoundUniforms(b.lists[i], af);
    }
}

void UploadMatrix(const ArbTrackedBindings& b, GLApiExec& e, MUINT32 k, ArbUniformSink& oSink) {
    if (!b.groupFlags[kMatrixGroup + k]) return;
    bool bAny = false;
    for (MUINT32 R = 0; R < 4; ++R) bAny = bAny || !b.lists[MatrixRowList(k, R)].Empty();
    if (!bAny) return;
    // Computed once for all four rows, and only when a row is bound, so an unused inverse costs
    // nothing.
    const GLMatrix4 m = ComputeStateMatrix(k, e);
    for (MUINT32 R = 0; R < 4; ++R) {
        const ArbLocationList& o = b.lists[MatrixRowList(k, R)];
        if (o.Empty()) continue;
        // With columns stored one after another, row R lies four elements apart: row 2 is elements
        // 2, 6, 10 and 14.
        const GLfloat af[4] = {m[int(R)], m[int(4 + R)], m[int(8 + R)], m[int(12 + R)]};
        oSink.SetBoundUniforms(o, af);
    }
}

}  // namespace

// The stamps are only read here. The caller has to bring them up to the counters after the upload,
// or the same groups are sent again next time.
void UploadTrackedState(const ArbTrackedBindings& b, GLApiExec& e, const MUINT32 (&auiStamps)[kUploadGroupCount],
                        const MUINT32 (&auiCounters)[kUploadGroupCount], bool bForce, ArbUniformSink& oSink) {
    if (!b.trackedFlag) return;
    // Tests for a difference, not for a larger counter, so one that has wrapped round to zero
    // still counts as changed.
    auto visit = [&](ArbUploadGroup g) { return bForce || auiStamps[g] != auiCounters[g]; };
    // Materials, lights and the light model go together because the scene colours and light
    // products mix them: a new material ambient changes its products with every light.
    if (visit(kUploadLighting)) {
        UploadItems(b, e, kFrontMaterialGroup, kFrontMaterialList, 5, oSink);
        UploadItems(b, e, kBackMaterialGroup, kBackMaterialList, 5, oSink);
        for (MUINT32 L = 0; L < arbstate::kLights; ++L)
            UploadItems(b, e, kLightGroup + L, kLightList + kLightItems * L, kLightItems, oSink);
        UploadItems(b, e, kLightModelGroup, kLightModelList, 3, oSink);
        for (MUINT32 L = 0; L < arbstate::kLights; ++L)
            UploadItems(b, e, kLightProductGroup + L, kLightProductList + kLightProductItems * L, kLightProductItems,
                        oSink);
    }
    if (visit(kUploadTexture)) {
        for (MUINT32 U = 0; U < kUnits; ++U) {
            UploadItems(b, e, kTexGenGroup + U, kTexGenList + kTexGenItems * U, kTexGenItems, oSink);
            UploadItems(b, e, kTexEnvGroup, kTexEnvList + U, 1, oSink);
        }
    }
    if (visit(kUploadFog)) UploadItems(b, e, kFogGroup, kFogList, 2, oSink);
    if (visit(kUploadTransform))
        for (MUINT32 P = 0; P < arbstate::kClipPlanes; ++P)
            UploadItems(b, e, kClipPlaneGroup + P, kClipPlaneList + P, 1, oSink);
    if (visit(kUploadPoint)) UploadItems(b, e, kPointGroup, kPointList, 2, oSink);
    if (visit(kUploadViewport)) UploadItems(b, e, kDepthRangeGroup, kDepthRangeList, 1, oSink);
    // The matrices answer to the same counter as the clip planes, so a change to one matrix sends
    // every bound matrix row again.
    if (visit(kUploadTransform))
        for (MUINT32 k = 0; k < kMatrixKinds; ++k) UploadMatrix(b, e, k, oSink);
}
