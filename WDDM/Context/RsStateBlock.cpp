/*
 * Saves a chosen part of a render context's state in ordered maps and writes it back later.
 * MarkKind or RecordState first decides which keys exist, Capture then fills the values of those
 * keys from the context, and Apply hands each stored value to a context setter. Neither Capture
 * nor Apply adds a key, so a state that was not marked beforehand is neither saved nor restored.
 * The maps share one arena owned by the block, sized by a counting pass before the first nodes of
 * a fixed kind go in. The guard at the end wraps this sequence in a nesting counter, so that just
 * the outermost Begin and End pair saves and restores.
 */
#include "WDDM/Context/RsStateBlock.h"

#include <string.h>

namespace {

// Both ends are inclusive: {7, 10} is four keys, and a single key repeats its number, as in {48,
// 48}.
struct KeyRange {
    MUINT16 uiFirst, uiLast;
};
// Serves the compile-time checks below as well as the arena sizing. For kTransforms it adds 6 + 8
// + 32 = 46.
template <size_t N>
constexpr MUINT32 CountKeys(const KeyRange (&r)[N]) {
    MUINT32 n = 0;
    for (const KeyRange& k : r) n += k.uiLast - k.uiFirst + 1;
    return n;
}

// Render-state numbers of the kinds.
constexpr KeyRange kAllStates[] = {{7, 10},    {14, 16},   {19, 20},   {22, 29},   {34, 38},   {48, 48},
                                   {52, 60},   {128, 137}, {139, 143}, {145, 148}, {151, 152}, {154, 164},
                                   {166, 168}, {170, 171}, {174, 176}, {185, 195}, {198, 209}};
constexpr KeyRange kVertexStates[] = {{9, 9},     {22, 22},   {28, 29},   {34, 38},   {48, 48},   {136, 137},
                                      {139, 143}, {145, 148}, {151, 152}, {154, 164}, {166, 167}, {170, 170}};
// Not a subset of kAllStates: 33, 40 and 47 appear only here, so a kPixel block covers render
// states that a kAll block does not.
constexpr KeyRange kPixelStates[] = {{7, 10},    {14, 16},   {19, 20},   {23, 27},   {33, 33},
                                     {36, 38},   {40, 40},   {47, 47},   {52, 60},   {128, 135},
                                     {168, 168}, {171, 171}, {174, 176}, {185, 194}, {206, 209}};
// The totals catch a mistyped range at compile time. Whoever changes a table on purpose has to
// change its number here too.
static_assert(CountKeys(kAllStates) == 95 && CountKeys(kVertexStates) == 37 && CountKeys(kPixelStates) == 56);

// Sampler-state numbers: all samplers of kind 0, pixel samplers of kind 2,
// vertex samplers of kind 1.
constexpr KeyRange kSamplerAll[] = {{1, 11}, {13, 30}};
// Number 12 is left out, as in kSamplerAll, and the table stops at 28, which gives 11 + 16 = 27
// keys.
constexpr KeyRange kSamplerPixel[] = {{1, 11}, {13, 28}};
constexpr KeyRange kSamplerVertex[] = {{11, 11}, {24, 24}};
static_assert(CountKeys(kSamplerAll) == 29 && CountKeys(kSamplerPixel) == 27);
constexpr KeyRange kTransforms[] = {{1, 6}, {16, 23}, {256, 287}};
static_assert(CountKeys(kTransforms) == 46);

// Node bytes for keys of a map (counting) or the keys themselves (marking).
template <class V, size_t N>
MUINT64 Mark(StateBlockMap<V>& m, const KeyRange (&r)[N], bool bCount) {
    // The counting pass touches no map. It returns the bytes the marking pass can need at most,
    // one node per key.
    if (bCount) return MUINT64(CountKeys(r)) * sizeof(typename StateBlockMap<V>::Node);
    for (const KeyRange& k : r)
        for (MUINT32 key = k.uiFirst; key <= k.uiLast; ++key) m.InsertKey(key);
    return 0;
}
// The same two passes for a contiguous run of keys. A state that exists once per context is marked
// as the run 0, 1 and so lives under key 0, where Capture looks for it.
template <class V>
MUINT64 MarkRange(StateBlockMap<V>& m, MUINT32 uiFirst, MUINT32 uiCount, bool bCount) {
    if (bCount) return MUINT64(uiCount) * sizeof(typename StateBlockMap<V>::Node);
    for (MUINT32 k = 0; k < uiCount; ++k) m.InsertKey(uiFirst + k);
    return 0;
}

// The value of the node of a key, or null when the key is not covered.
template <class V>
V* Covered(StateBlockMap<V>& m, MUINT32 uiKey) {
    // Lets Capture write "if covered, store" in one line, and lets the update methods ignore
    // states the block does not hold.
    auto* n = m.Find(uiKey);
    return n != nullptr ? &n->oValue : nullptr;
}

}  // namespace

// The context is borrowed: the block keeps the pointer and never releases it, so the context has
// to outlive any later marking, Capture or Apply.
RsStateBlock* RsStateBlock::Create(RsContext* poContext, MUINT32 uiLevel) {
    if (poContext == nullptr) return nullptr;
    return MNew<RsStateBlock>(poContext, uiLevel);
}

RsStateBlock::RsStateBlock(RsContext* poContext, MUINT32 uiLevel) : m_poContext(poContext), m_uiLevel(uiLevel) {
    // Each map gets the address of this object's own arena before any key is inserted. A block
    // copied bytewise would have maps that still draw from the source's arena.
    ForEachMap([this](auto& m) { m.poArena = &m_oArena; });
}

RsStateBlock::~RsStateBlock() {
    // The maps let go of their nodes first, because many of those nodes lie inside the arena block
    // that is freed next.
    ForEachMap([](auto& m) { m.Clear(); });
    if (m_oArena.pBegin != nullptr) g_poAllocator->Free(m_oArena.pBegin);
    m_oArena = StateMapArena{};
}

// The callable is generic because the maps differ in value type. A map added to the class must be
// listed here as well: the constructor, the destructor and CoveredKeys reach the maps only this
// way, so an unlisted one would get no arena, no Clear and no count.
template <class F>
void RsStateBlock::ForEachMap(F f) {
    f(renderStates);
    for (auto& m : samplerStates) f(m);
    for (auto& m : vertexSamplerStates) f(m);
    for (auto& m : samplerTextures) f(m);
    for (auto& m : vertexTextures) f(m);
    f(transforms);
    f(clipPlanes);
    f(material);
    f(lights);
    f(lightEnables);
    f(windowRect);
    f(scissorRect);
    f(depthRange);
    f(pixelShader);
    f(vertexShaderAndProgram);
    f(vertexShader);
    f(vertexProgram);
    f(pixelFloatConstants);
    f(pixelBoolConstants);
    f(pixelIntConstants);
    f(vertexFloatConstants);
    f(vertexBoolConstants);
    f(vertexIntConstants);
    f(streams);
    f(streamValues);
    f(drawSources);
    f(pixelModeBytes);
}

MUINT32 RsStateBlock::CoveredKeys() const {
    MUINT32 n = 0;
    // The cast is needed because ForEachMap is not const; the lambda only reads the sizes.
    const_cast<RsStateBlock*>(this)->ForEachMap([&n](auto& m) { n += m.Size(); });
    return n;
}

// Runs once to count and once to insert, with the same switch for both, so the arena size follows
// the key lists by itself. With c set the result is the byte total and no map changes; with c
// clear the keys go in and the result is 0.
MUINT64 RsStateBlock::MarkKeys(MUINT32 uiKind, bool c) {
    MUINT64 bytes = 0;
    // Above level 4 the kAll, kAllWithSources and kVertex kinds leave the shader bindings out.
    // kPixel does not look at the level and marks its pixel shader regardless.
    const bool shaders = m_uiLevel <= 4;
    auto lightsToo = [&]() {
        const PtrVector& table = m_poContext->LightTable();
        if (c) {
            // An upper bound: empty slots are counted too. A table of 8 slots with 3 usable lights
            // reserves 16 nodes, of which the marking pass uses 6.
            bytes += MUINT64(table.Size()) *
                     (sizeof(StateBlockMap<StateLight>::Node) + sizeof(StateBlockMap<MUINT32>::Node));
            return;
        }
        // Slots without a record or with type 0 get no key. Lights are chosen at marking time, so
        // one that is created later is not covered by this block.
        for (MUINT32 i = 0; i < table.Size(); ++i) {
            const RsLightRecord* l = m_poContext->Light(i);
            if (l == nullptr || l->uiType == 0) continue;
            lights.InsertKey(i);
            lightEnables.InsertKey(i);
        }
    };
    // The combined binding and the two separate ones are all marked; Apply relies on their order
    // to end with the right pair.
    auto shaderBindings = [&](bool bPixel) {
        bytes += MarkRange(vertexShaderAndProgram, 0, 1, c) + MarkRange(vertexShader, 0, 1, c) +
                 MarkRange(vertexProgram, 0, 1, c);
        if (bPixel) bytes += MarkRange(pixelShader, 0, 1, c);
    };
    switch (uiKind) {
    case kAll:
    case kAllWithSources:
        bytes += Mark(renderStates, kAllStates, c);
        for (auto& m : samplerStates) bytes += Mark(m, kSamplerAll, c);
        for (auto& m : samplerTextures) bytes += MarkRange(m, 0, 1, c);
        // The full kinds cover all 29 words of a vertex sampler, whereas kVertex below covers just
        // 11 and 24.
        for (auto& m : vertexSamplerStates) bytes += Mark(m, kSamplerAll, c);
        for (auto& m : vertexTextures) bytes += MarkRange(m, 0, 1, c);
        lightsToo();
        bytes += MarkRange(windowRect, 0, 1, c) + MarkRange(scissorRect, 0, 1, c) + MarkRange(depthRange, 0, 1, c);
        bytes += Mark(transforms, kTransforms, c);
        bytes += MarkRange(clipPlanes, 0, 6, c) + MarkRange(material, 0, 1, c);
        bytes += MarkRange(vertexFloatConstants, 0, 256, c) + MarkRange(vertexBoolConstants, 0, 16, c) +
                 MarkRange(vertexIntConstants, 0, 16, c);
        bytes += MarkRange(pixelFloatConstants, 0, 224, c) + MarkRange(pixelBoolConstants, 0, 16, c) +
                 MarkRange(pixelIntConstants, 0, 16, c);
        if (shaders) shaderBindings(true);
        // Only this kind covers the stream buffers and the draw sources. The per-stream values
        // belong to kVertex alone and the mode bytes to kPixel alone.
        if (uiKind == kAllWithSources) bytes += MarkRange(drawSources, 0, 1, c) + MarkRange(streams, 0, 16, c);
        break;
    case kVertex:
        bytes += Mark(renderStates, kVertexStates, c);
        for (auto& m : vertexSamplerStates) bytes += Mark(m, kSamplerVertex, c);
        lightsToo();
        bytes += MarkRange(vertexFloatConstants, 0, 256, c) + MarkRange(vertexBoolConstants, 0, 16, c) +
                 MarkRange(vertexIntConstants, 0, 16, c);
        bytes += MarkRange(streamValues, 0, 16, c);
        if (shaders) shaderBindings(false);
        break;
    case kPixel:
        bytes += Mark(renderStates, kPixelStates, c);
        for (auto& m : samplerStates) bytes += Mark(m, kSamplerPixel, c);
        bytes += MarkRange(pixelFloatConstants, 0, 224, c) + MarkRange(pixelBoolConstants, 0, 16, c) +
                 MarkRange(pixelIntConstants, 0, 16, c);
        bytes += MarkRange(pixelShader, 0, 1, c) + MarkRange(pixelModeBytes, 0, 1, c);
        break;
    // kRecorded ends here with no keys and 0 bytes; its keys arrive one by one through
    // RecordState.
    default: break;
    }
    return bytes;
}

MBOOL RsStateBlock::MarkKind(MUINT32 uiKind) {
    // kAllWithSources is the highest kind, so this one comparison rejects every unknown number
    // before anything is allocated.
    if (uiKind > kAllWithSources) return MFALSE;
    // The arena is sized once. Marking a second kind on the same block keeps the first arena, and
    // the extra nodes use what is left of it before falling back.
    if (uiKind != kRecorded && m_oArena.pBegin == nullptr) {
        // One block for every node of the kind; without it the nodes come
        // from the reserves and the global allocator.
        const MUINT64 bytes = MarkKeys(uiKind, true);
        // Alloc takes a 32-bit size, so a larger total is not truncated but skips the arena, as a
        // total of 0 does.
        void* p = bytes != 0 && bytes <= 0xFFFFFFFFull ? g_poAllocator->Alloc(static_cast<MUINT32>(bytes)) : nullptr;
        if (p != nullptr) {
            m_oArena.pBegin = m_oArena.pNext = static_cast<MUINT8*>(p);
            m_oArena.pEnd = m_oArena.pBegin + bytes;
        }
    }
    // Runs whether or not the arena was obtained, so a failed allocation changes where the nodes
    // live and not which states are covered.
    MarkKeys(uiKind, false);
    return MTRUE;
}

// The type numbers are not the Kind values: type 1 is kAll (0), type 2 is kPixel (2) and type 3 is
// kVertex (1). Passing a type straight to MarkKind would mark the wrong set.
MBOOL RsStateBlock::InitFromType(MUINT32 uiType) {
    switch (uiType) {
    case 1: return MarkKind(kAll);
    case 2: return MarkKind(kPixel);
    case 3: return MarkKind(kVertex);
    default: return MFALSE;
    }
}

// The group number picks the map, and index matters only for the two sampler groups, where it is
// checked against the array size. The result is MTRUE only if the key was newly added. Groups that
// hold a single value, such as the material or the rectangles, need key 0, since Capture looks
// them up under that key.
MBOOL RsStateBlock::RecordState(MUINT32 g, MUINT32 key, MUINT32 index) {
    bool added = false;
    auto add = [&](auto& m) {
        m.InsertKey(key, &added);
        return added ? MTRUE : MFALSE;
    };
    switch (g) {
    case 0: return add(renderStates);
    case 1: return index < RsContext::kPixelSamplers ? add(samplerStates[index]) : MFALSE;
    case 2: return index < RsContext::kVertexSamplers ? add(vertexSamplerStates[index]) : MFALSE;
    case 3: return add(transforms);
    case 4: return add(clipPlanes);
    case 5: return add(material);
    case 6: return add(lights);
    case 7: return add(lightEnables);
    case 8: return add(windowRect);
    case 9: return add(depthRange);
    case 10: return add(scissorRect);
    case 11: return add(pixelShader);
    case 12: return add(pixelFloatConstants);
    case 13: return add(pixelBoolConstants);
    case 14: return add(pixelIntConstants);
    case 15: return add(vertexShaderAndProgram);
    case 16: return add(vertexFloatConstants);
    case 17: return add(vertexBoolConstants);
    case 18: return add(vertexIntConstants);
    case 19: return add(vertexShader);
    case 20: return add(vertexProgram);
    case 21: return add(streams);
    case 22: return add(streamValues);
    case 23: return add(drawSources);
    case 24: return add(pixelModeBytes);
    default: return MFALSE;
    }
}

// ---------------------------------------------------------------------------
// Capture

MBOOL RsStateBlock::Capture() {
    // Only nodes that already exist are filled. A node whose key lies outside the range the
    // context offers mostly keeps the value it had, and the result is MTRUE either way.
    RsContext& c = *m_poContext;
    for (auto* n = renderStates.First(); n != nullptr; n = renderStates.Next(n))
        if (n->uiKey < RsContext::kRenderStates) n->oValue = c.RenderState(n->uiKey);
    // Each sampler's recorded words and texture, from its captured record.
    auto samplers = [&](MUINT32 count, auto* states, auto* textures, auto capture) {
        // The pointer to member lets one loop serve both sampler sorts, which differ only in
        // count, maps and capture function.
        for (MUINT32 i = 0; i < count; ++i) {
            // Cleared for each sampler, so a word the capture function leaves alone reads as 0 and
            // not as the previous sampler's value.
            MUINT32 rec[RsContext::kCaptureWords] = {};
            RsDrawResource* t = nullptr;
            (c.*capture)(i, rec, &t);
            for (auto* n = states[i].First(); n != nullptr; n = states[i].Next(n))
                n->oValue = n->uiKey < RsContext::kCaptureWords ? rec[n->uiKey] : 0;
            if (RsDrawResource** v = Covered(textures[i], 0)) *v = t;
        }
    };
    samplers(RsContext::kPixelSamplers, samplerStates, samplerTextures, &RsContext::CaptureStageState);
    samplers(RsContext::kVertexSamplers, vertexSamplerStates, vertexTextures, &RsContext::CaptureVertexSamplerState);
    const MainStateGroup& m = *c.Main();
    if (StateWindowRect* v = Covered(windowRect, 0))
        *v = StateWindowRect{m.aiWindow[0], m.aiWindow[1], m.aiWindow[2], m.aiWindow[3]};
    if (StateScissorRect* v = Covered(scissorRect, 0))
        *v = StateScissorRect{m.aiScissor[0], m.aiScissor[1], m.aiScissor[2], m.aiScissor[3]};
    if (StateFloatPair* v = Covered(depthRange, 0)) *v = StateFloatPair{m.afDepthRange[0], m.afDepthRange[1]};
    if (StateMaterial* v = Covered(material, 0)) c.Lighting()->oFront.Get(v->f);
    const VertexStageGroup& vs = *c.Vertex();
    for (auto* n = clipPlanes.First(); n != nullptr; n = clipPlanes.Next(n))
        if (n->uiKey < 6) memcpy(n->oValue.w, &vs.avClipPlane[n->uiKey], 16);
    for (auto* n = transforms.First(); n != nullptr; n = transforms.Next(n)) {
        // A recorded key may be any number, so only 1 to 6, 16 to 23 and 256 to 287, the numbers
        // of kTransforms, are asked of the context. The elements are stored in the context's own
        // order, which Apply has to turn round.
        const MUINT32 k = n->uiKey;
        if (k == 7 ||
            !(k == 1 || k == 2 || k == 3 || (k >= 4 && k <= 6) || (k >= 16 && k <= 23) || (k >= 256 && k <= 287)))
            continue;
        const Mat4f* t = c.Transform(k);
        if (t != nullptr) memcpy(n->oValue.w, t->m_aElements, 64);
    }
    // The combined entry takes the program handle, not the shader handle; the shader handle is
    // kept only in vertexShader.
    if (MUINT32* v = Covered(vertexShaderAndProgram, 0)) *v = vs.uiProgram;
    if (MUINT32* v = Covered(vertexProgram, 0)) *v = vs.uiProgram;
    if (MUINT32* v = Covered(vertexShader, 0)) *v = vs.uiShader;
    // Shared by the vertex and pixel constants. Float keys are checked against the array's current
    // count, so with a count of 32 the nodes from 32 up are not read past the end; bool and
    // integer keys are checked against their 16 registers.
    auto constants = [](auto& floats, auto& bools, auto& ints, const ConstantArray* a, const ShaderConstantBlock* b) {
        for (auto* n = floats.First(); n != nullptr; n = floats.Next(n))
            if (n->uiKey < a->uiCount) memcpy(n->oValue.w, const_cast<ConstantArray*>(a)->Vectors() + n->uiKey, 16);
        for (auto* n = bools.First(); n != nullptr; n = bools.Next(n))
            if (n->uiKey < 16) n->oValue = b->auiBool[n->uiKey];
        for (auto* n = ints.First(); n != nullptr; n = ints.Next(n))
            if (n->uiKey < 16) memcpy(n->oValue.v, b->aaiInt[n->uiKey], 16);
    };
    constants(vertexFloatConstants, vertexBoolConstants, vertexIntConstants, c.VertexConstants(), c.VertexBlock());
    for (auto* n = lights.First(); n != nullptr; n = lights.Next(n))
        if (const RsLightRecord* l = c.Light(n->uiKey)) l->Get(n->oValue.w, nullptr);
    const LightingGroup& lg = *c.Lighting();
    // The context lists only its active lights, so every covered enable is first set to 0 and the
    // listed ones then to 1. With lights 0, 1 and 2 covered and only 2 active, the result is 0, 0,
    // 1. Active lights that are not covered are passed over.
    for (auto* n = lightEnables.First(); n != nullptr; n = lightEnables.Next(n)) n->oValue = 0;
    const MUINT32 active = LightingBits::kCount.Get(lg.uiBits);
    // Bounded by both the count in the group's bits and the list's size, so the list is not read
    // past its end if the two differ.
    for (MUINT32 i = 0; i < active && i < lg.oActive.Size(); ++i)
        if (MUINT32* v = Covered(lightEnables, lg.oActive[i].uiIndex)) *v = 1;
    constants(pixelFloatConstants, pixelBoolConstants, pixelIntConstants, c.PixelConstants(), c.PixelBlock());
    const PixelStageGroup& p = *c.Pixel();
    if (MUINT32* v = Covered(pixelShader, 0)) *v = p.uiPixelShader;
    const DrawSetupRecord& d = *c.DrawSetup();
    // Plain pointers are stored here and no reference is taken, so the buffers must stay valid
    // until Apply or be replaced through the update methods.
    if (StateDrawSources* v = Covered(drawSources, 0))
        *v = StateDrawSources{0, d.oSource.poVertexSource, d.oSource.poIndexBuffer, 0};
    for (auto* n = streams.First(); n != nullptr; n = streams.Next(n)) {
        if (n->uiKey >= 16) continue;
        const DrawSetupRecord::Stream& s = d.aStreams[n->uiKey];
        n->oValue = StateStream{n->uiKey, s.poBuffer, s.uiStride, s.uiSecond};
    }
    // The first word repeats the stream number; the second is the value, and the only one Apply
    // passes on.
    for (auto* n = streamValues.First(); n != nullptr; n = streamValues.Next(n))
        if (n->uiKey < 16) n->oValue = StateStreamValue{{n->uiKey, d.aStreams[n->uiKey].uiValue}};
    if (StateBytePair* v = Covered(pixelModeBytes, 0)) *v = StateBytePair{{p.aucModeBytes[0], p.aucModeBytes[1]}};
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Apply, updates

MBOOL RsStateBlock::Apply() {
    // Each covered node is written back even if the context already has that value. Nothing checks
    // that Capture ran before, so the caller must keep that order. Some groups below overwrite
    // parts of others, so their sequence matters.
    RsContext& c = *m_poContext;
    for (auto* n = renderStates.First(); n != nullptr; n = renderStates.Next(n)) c.SetRenderState(n->uiKey, n->oValue);
    for (MUINT32 i = 0; i < RsContext::kPixelSamplers; ++i)
        for (auto* n = samplerStates[i].First(); n != nullptr; n = samplerStates[i].Next(n))
            c.SetSamplerState(i, n->uiKey, n->oValue);
    for (MUINT32 i = 0; i < RsContext::kVertexSamplers; ++i)
        for (auto* n = vertexSamplerStates[i].First(); n != nullptr; n = vertexSamplerStates[i].Next(n))
            c.WriteVertexSamplerState(i, n->uiKey, n->oValue);
    for (MUINT32 i = 0; i < RsContext::kPixelSamplers; ++i)
        for (auto* n = samplerTextures[i].First(); n != nullptr; n = samplerTextures[i].Next(n))
            c.SetSamplerTexture(i, n->oValue);
    for (MUINT32 i = 0; i < RsContext::kVertexSamplers; ++i)
        for (auto* n = vertexTextures[i].First(); n != nullptr; n = vertexTextures[i].Next(n))
            c.SetVertexTexture(i, n->oValue);
    for (auto* n = depthRange.First(); n != nullptr; n = depthRange.Next(n))
        c.SetDepthRangeTransform(n->oValue.a, n->oValue.b);
    // Restoring the window also sets the scissor to the same rectangle, so the captured scissor
    // must follow. With a window of 800 by 600 and a scissor of 100 by 100, the scissor is briefly
    // 800 by 600 and the next loop brings back 100 by 100. Swapping the loops would lose it.
    for (auto* n = windowRect.First(); n != nullptr; n = windowRect.Next(n)) {
        const StateWindowRect& r = n->oValue;
        c.SetScissorRect(r.x, r.y, r.w, r.h);
        c.SetWindowRect(r.x, r.y, r.w, r.h);
        c.SetWindowClipRect(r.x, r.y, r.w, r.h);
    }
    for (auto* n = scissorRect.First(); n != nullptr; n = scissorRect.Next(n))
        c.SetScissorRect(n->oValue.x, n->oValue.y, n->oValue.w, n->oValue.h);
    for (auto* n = material.First(); n != nullptr; n = material.Next(n)) c.SetMaterial(n->oValue.f);
    for (auto* n = lights.First(); n != nullptr; n = lights.Next(n)) c.SetLight(n->uiKey, n->oValue.w);
    // A covered light that was off at Capture is switched off explicitly, which undoes an enable
    // made since then.
    for (auto* n = lightEnables.First(); n != nullptr; n = lightEnables.Next(n)) {
        if (n->oValue != 0)
            c.EnableLight(n->uiKey);
        else
            c.DisableLight(n->uiKey);
    }
    for (auto* n = transforms.First(); n != nullptr; n = transforms.Next(n)) {
        // The context keeps the transpose of what SetTransform is given.
        float given[16];
        // Transposes before the call, so that the context's own transpose yields the captured
        // matrix again: given[1] takes w[4], and given[4] takes w[1].
        for (MUINT32 r = 0; r < 4; ++r)
            for (MUINT32 col = 0; col < 4; ++col) memcpy(&given[4 * r + col], &n->oValue.w[4 * col + r], 4);
        c.SetTransform(n->uiKey, given);
    }
    for (auto* n = clipPlanes.First(); n != nullptr; n = clipPlanes.Next(n)) {
        // The words are copied bit for bit into floats, so no value is converted or rounded.
        float plane[4];
        memcpy(plane, n->oValue.w, 16);
        c.SetClipPlane(n->uiKey, plane);
    }
    // One call per constant, because the keys of a recorded block may have gaps that a single
    // ranged call would overwrite.
    for (auto* n = vertexFloatConstants.First(); n != nullptr; n = vertexFloatConstants.Next(n))
        c.SetVertexShaderConstants(n->uiKey, 1, n->oValue.w, 0);
    for (auto* n = vertexBoolConstants.First(); n != nullptr; n = vertexBoolConstants.Next(n))
        c.SetVertexShaderBoolConstants(n->uiKey, 1, &n->oValue);
    for (auto* n = vertexIntConstants.First(); n != nullptr; n = vertexIntConstants.Next(n))
        c.SetVertexShaderIntConstants(n->uiKey, 1, n->oValue.v);
    // Must come before the two separate bindings, since it sets both slots to one handle. With
    // program 5 and shader 9 captured in a full block, this sets 5 and 5, and the vertexShader
    // loop then puts 9 in the shader slot.
    for (auto* n = vertexShaderAndProgram.First(); n != nullptr; n = vertexShaderAndProgram.Next(n)) {
        c.SetVertexShader(n->oValue);
        c.SetVertexProgram(n->oValue);
    }
    for (auto* n = vertexShader.First(); n != nullptr; n = vertexShader.Next(n)) c.SetVertexShader(n->oValue);
    for (auto* n = vertexProgram.First(); n != nullptr; n = vertexProgram.Next(n)) c.SetVertexProgram(n->oValue);
    for (auto* n = pixelFloatConstants.First(); n != nullptr; n = pixelFloatConstants.Next(n))
        c.SetPixelShaderConstants(n->uiKey, 1, n->oValue.w, 0);
    for (auto* n = pixelBoolConstants.First(); n != nullptr; n = pixelBoolConstants.Next(n))
        c.SetPixelShaderBoolConstants(n->uiKey, 1, &n->oValue);
    for (auto* n = pixelIntConstants.First(); n != nullptr; n = pixelIntConstants.Next(n))
        c.SetPixelShaderIntConstants(n->uiKey, 1, n->oValue.v);
    for (auto* n = pixelShader.First(); n != nullptr; n = pixelShader.Next(n)) c.SetPixelShader(n->oValue);
    for (auto* n = drawSources.First(); n != nullptr; n = drawSources.Next(n)) {
        c.SetIndexSource(n->oValue.poIndexSource);
        c.SetVertexSource(n->oValue.poVertexSource);
    }
    for (auto* n = streams.First(); n != nullptr; n = streams.Next(n)) {
        // The stream number is taken from the key; the copy of it inside the value is not read.
        c.SetStreamStride(n->uiKey, n->oValue.uiStride, n->oValue.uiSecond);
        c.SetStreamBuffer(n->uiKey, n->oValue.poBuffer);
    }
    for (auto* n = streamValues.First(); n != nullptr; n = streamValues.Next(n))
        c.SetStreamValue(n->uiKey, n->oValue.w[1]);
    for (auto* n = pixelModeBytes.First(); n != nullptr; n = pixelModeBytes.Next(n))
        c.SetPixelModeBytes(n->oValue.b[0], n->oValue.b[1]);
    return MTRUE;
}

void RsStateBlock::UpdateStreamBuffer(MUINT32 uiStream, RsDrawResource* b) {
    // Swaps only the buffer and leaves the captured stride and second word alone. A stream that is
    // not covered is ignored.
    for (auto* n = streams.First(); n != nullptr; n = streams.Next(n))
        if (n->uiKey == uiStream) n->oValue.poBuffer = b;
}

void RsStateBlock::UpdateVertexSource(RsDrawResource* v) {
    // The captured index source stays as it is.
    if (StateDrawSources* s = Covered(drawSources, 0)) s->poVertexSource = v;
}

void RsStateBlock::UpdateSamplerTexture(MUINT32 i, RsDrawResource* t) {
    if (i >= RsContext::kPixelSamplers) return;
    // The map is ordered, so key 0 can only be the first node and no search is needed.
    auto* n = samplerTextures[i].First();
    if (n != nullptr && n->uiKey == 0) n->oValue = t;
}

void RsStateBlock::UpdateVertexTexture(MUINT32 i, RsDrawResource* t) {
    // The bound protects the array of maps; an index beyond it is ignored without a report.
    if (i >= RsContext::kVertexSamplers) return;
    auto* n = vertexTextures[i].First();
    if (n != nullptr && n->uiKey == 0) n->oValue = t;
}

// ---------------------------------------------------------------------------
// Guard

MBOOL RsStateGuard::Begin(IRsGuardParticipant* poParticipant, MUINT32 uiLevel) {
    // Only the outermost Begin saves, so uiLevel has no effect on a nested call.
    if (m_uiCount == 0) {
        RsStateBlock* b = RsStateBlock::Create(m_poContext, uiLevel);
        // Leaves before the participant is told and before the count rises, so a Begin that
        // returned MFALSE must not be matched by an End.
        if (b == nullptr) return MFALSE;
        m_poBlock = b;
        b->MarkKind(RsStateBlock::kAllWithSources);
        b->Capture();
    }
    // Comes after Capture, so whatever the participant changes in GuardBegin is not part of the
    // saved state.
    if (poParticipant != nullptr) poParticipant->GuardBegin();
    ++m_uiCount;
    return MTRUE;
}

MBOOL RsStateGuard::End(IRsGuardParticipant* poParticipant) {
    // Comes before Apply, so context changes made in GuardEnd are still overwritten by the restore
    // wherever the block covers them.
    if (poParticipant != nullptr) poParticipant->GuardEnd();
    // A count of 1 marks the outermost End. For Begin, Begin, End, End the first End only lowers
    // the count from 2 to 1, and the second applies and deletes the block.
    if (m_uiCount == 1 && m_poBlock != nullptr) {
        m_poBlock->Apply();
        delete m_poBlock;
        m_poBlock = nullptr;
    }
    // An End without a Begin leaves the count at 0 instead of wrapping to the largest unsigned
    // value, which would keep the next Begin from saving.
    if (m_uiCount != 0) --m_uiCount;
    return MTRUE;
}
