// The link of a program: the compiler's reports of each shader checked, the
// object code copied, varyings matched, uniforms and attributes laid out and
// the code handed to the device's shader store; and the validation that
// glValidateProgram and every draw apply.
#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/HwBackEnd/HwProgramSource.h"
#include "Common/ICD/GL/Program/GLSLLinker.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ProgramBinding.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

namespace {

struct ResourceLimit {
    bool vertex;
    MUINT32 TResourceCounts::*count;
    MUINT32 limit;
    const char* message;
};
// A stage's constant registers (its uniforms and literal constants) live in
// the program's constant image, which holds kImageRegisters: a register past
// it would reach the board as zero, so such a program does not link.
constexpr MUINT32 kConstantRegisters = std::min<MUINT32>(31744, GLSLProgramObject::kImageRegisters);
constexpr ResourceLimit kResourceLimits[] = {
    {true, &TResourceCounts::samplers, 4, "Not enough resources to allocate samplers for the vertex shader."},
    {true, &TResourceCounts::inputs, 15, "Not enough resources to allocate vertex attributes."},
    {true, &TResourceCounts::outputs, kVertexOutputRegisters,
     "Not enough resources to allocate output registers for the vertex shader."},
    {true, &TResourceCounts::constants, kConstantRegisters,
     "Not enough resources to allocate constant registers for the vertex shader."},
    {false, &TResourceCounts::samplers, 16, "Not enough resources to allocate samplers for the fragment shader."},
    {false, &TResourceCounts::inputs, kFragmentInputRegisters,
     "Not enough resources to allocate input registers for the fragment shader."},
    {false, &TResourceCounts::constants, kConstantRegisters,
     "Not enough resources to allocate constant registers for the fragment shader."},
};
static_assert(sizeof(kResourceLimits) / sizeof(kResourceLimits[0]) == 7);

bool StartsWithGl(const char* psz) { return std::strncmp(psz, "gl_", 3) == 0; }

// The generic output declarations of a vertex program's object code (the
// declarations lie after the version word and the literal constants,
// before the first instruction) renumbered into the fragment program's
// varying slots: the output that the fragment's slot f reads from vertex
// slot map[f] takes slot f, and one no fragment slot reads takes the
// lowest slots free of those. Each stage numbers its varyings in the order
// it meets them, and the hardware joins a vertex output to the pixel input
// of the same usage and index. Nothing is changed when the declarations do
// not take the slots the map names, or the free slots run out.
constexpr MUINT32 kUsageGeneric = 15, kDeclarationWords = 5, kLiteralConstantWords = 6, kSlotFieldLimit = 32;

// Walks the declarations at the head of object code, from the word after
// the version word past the literal constants between them up to the first
// instruction, and calls visit(tag, i) for each declaration at word i with
// its tag. False when a declaration runs past the end of the code or visit
// returns false; else *puiEnd is the index of the first instruction.
template <class Visit>
bool WalkDeclarations(const MUINT32* puiCode, MUINT32 uiWords, MUINT32* puiEnd, Visit&& visit) {
    MUINT32 i = 1;
    while (i < uiWords) {
        const MUINT32 uiTag = puiCode[i];
        if (uiTag == IrTokenLiteralConstant) {
            i += 1 + kLiteralConstantWords;
            continue;
        }
        if (uiTag != IrTokenInputDecl && uiTag != IrTokenOutputDecl && uiTag != IrTokenUniformDecl &&
            uiTag != IrTokenSamplerDecl)
            break;
        if (i + kDeclarationWords >= uiWords || !visit(uiTag, i)) return false;
        i += 1 + kDeclarationWords;
    }
    *puiEnd = i;
    return true;
}

// The texture coordinate sets (bit k: set k, sets 0 to 31) that the input
// declarations of object code read; a declaration of several registers
// reads the sets from its index on. A walk that fails reads every set.
constexpr MUINT32 kUsageTexCoord = 5;
MUINT32 TexCoordInputSets(const MUINT32* puiCode, MUINT32 uiWords) {
    MUINT32 uiSets = 0, uiEnd = 0;
    const bool bWalked = WalkDeclarations(puiCode, uiWords, &uiEnd, [&](MUINT32 uiTag, MUINT32 i) {
        const MUINT32 w = puiCode[i + 2];
        if (uiTag != IrTokenInputDecl || ((w >> 22) & 31) != kUsageTexCoord) return true;
        const MUINT64 ullFirst = w >> 27, ullEnd = std::min<MUINT64>(ullFirst + std::max(puiCode[i + 3], 1u), 32);
        for (MUINT64 k = ullFirst; k < ullEnd; ++k) uiSets |= 1u << k;
        return true;
    });
    return bWalked ? uiSets : ~0u;
}

bool RenumberVertexVaryings(MUINT32* puiCode, MUINT32 uiWords, const MINT32* piMap, MUINT32 uiMapSlots) {
    struct Output {
        MUINT32 uiWord, uiFirst, uiCount;
    };
    Output aoOutputs[kSlotFieldLimit];
    MUINT32 uiOutputs = 0, uiEnd = 0;
    const bool bWalked = WalkDeclarations(puiCode, uiWords, &uiEnd, [&](MUINT32 uiTag, MUINT32 i) {
        const MUINT32 w = puiCode[i + 2];
        if (uiTag == IrTokenOutputDecl && ((w >> 22) & 31) == kUsageGeneric) {
            const MUINT32 uiCount = puiCode[i + 3];
            if (uiOutputs == kSlotFieldLimit || uiCount == 0 || uiCount >= kSlotFieldLimit) return false;
            aoOutputs[uiOutputs++] = Output{i + 2, w >> 27, uiCount};
        }
        return true;
    });
    if (!bWalked) return false;
    // The fragment slots read, and the slot each output takes.
    MUINT32 uiTaken = 0;
    for (MUINT32 f = 0; f < uiMapSlots; ++f)
        if (piMap[f] >= 0) uiTaken |= 1u << f;
    MUINT32 auiSlot[kSlotFieldLimit];
    for (MUINT32 k = 0; k < uiOutputs; ++k) {
        const Output& o = aoOutputs[k];
        MUINT32 f = 0;
        while (f < uiMapSlots && piMap[f] != static_cast<MINT32>(o.uiFirst)) ++f;
        if (f < uiMapSlots) {
            // The fragment reads the whole of it, slot by slot.
            for (MUINT32 c = 0; c < o.uiCount; ++c)
                if (f + c >= uiMapSlots || piMap[f + c] != static_cast<MINT32>(o.uiFirst + c)) return false;
            auiSlot[k] = f;
        } else {
            auiSlot[k] = kSlotFieldLimit;
        }
    }
    for (MUINT32 k = 0; k < uiOutputs; ++k) {
        if (auiSlot[k] != kSlotFieldLimit) continue;
        const MUINT32 uiRun = (1u << aoOutputs[k].uiCount) - 1u;
        MUINT32 f = 0;
        while (f + aoOutputs[k].uiCount <= kSlotFieldLimit && (uiTaken & (uiRun << f)) != 0) ++f;
        if (f + aoOutputs[k].uiCount > kSlotFieldLimit) return false;
        uiTaken |= uiRun << f;
        auiSlot[k] = f;
    }
    for (MUINT32 k = 0; k < uiOutputs; ++k)
        puiCode[aoOutputs[k].uiWord] = (puiCode[aoOutputs[k].uiWord] & ~(31u << 27)) | auiSlot[k] << 27;
    return true;
}

// The fragment code of the pass that draws draw buffer k of several: the
// pass's one colour target takes the program's first colour output
// register, so the copy's instructions name gl_FragData's elements (one
// declaration of four registers, each element named by the array's register
// and its offset) rotated: element j becomes element (j - k) mod 4, and
// gl_FragData[k] the first. Null when out of memory, or when an element is
// chosen by an index register (the rotation cannot be had then).
constexpr MUINT32 kUsageColour = 10, kInstructionWords = 93, kOperandWords = 14, kOutputKind = 6;
constexpr MUINT32 kRelativeBit = 1u << 5, kIndexKindShift = 6, kNoIndexKind = 7, kOperandId = 2, kOperandOffset = 5;

MUINT32* FragDataPassCode(const MUINT32* puiCode, MUINT32 uiWords, MUINT32 k) {
    auto* puiNew = static_cast<MUINT32*>(g_poAllocator->Alloc(uiWords * 4));
    if (puiNew == nullptr) return nullptr;
    std::memcpy(puiNew, puiCode, uiWords * 4);
    bool bArray = false;
    MUINT32 uiArray = 0;
    MUINT32 i = 1;
    bool bFailed = !WalkDeclarations(puiCode, uiWords, &i, [&](MUINT32 uiTag, MUINT32 d) {
        if (uiTag != IrTokenOutputDecl || ((puiCode[d + 2] >> 22) & 31) != kUsageColour) return true;
        bArray = true;
        uiArray = puiCode[d + 1];
        return (puiCode[d + 2] >> 27) == 0 && puiCode[d + 3] <= kFragDataBuffers;
    });
    // The instructions, up to the end of the stream.
    for (; bArray && !bFailed && i + kInstructionWords <= uiWords && (puiCode[i] & 0xFFFF) != IrTokenEnd;
         i += kInstructionWords) {
        for (MUINT32 uiOperand = IrTokenRecord::kDestination; uiOperand < IrTokenRecord::kSourceModifiers;
             uiOperand += kOperandWords) {
            MUINT32* op = &puiNew[i + uiOperand];
            if (op[kOperandId] != uiArray || (op[0] & 31) != kOutputKind) continue;
            const bool bRelative = (op[0] & kRelativeBit) != 0;
            const MUINT32 uiElement = bRelative ? op[kOperandOffset] : 0;
            if ((bRelative && ((op[0] >> kIndexKindShift) & 31) != kNoIndexKind) || uiElement >= kFragDataBuffers) {
                bFailed = true;
                break;
            }
            op[0] = (op[0] & ~(31u << kIndexKindShift)) | kRelativeBit | kNoIndexKind << kIndexKindShift;
            op[kOperandOffset] = (uiElement + kFragDataBuffers - k) % kFragDataBuffers;
        }
    }
    if (bFailed) {
        g_poAllocator->Free(puiNew);
        return nullptr;
    }
    return puiNew;
}

}  // namespace

void* GLSLProgramObject::ShaderCompiler(const GLSLShaderObject* poShader) { return poShader->Compiler(); }

const char* GLSLProgramObject::ErrorText(MUINT32 uiResult) {
    switch (uiResult) {
    case 0: return "No error reported";
    case 1: return "Shader too complex";
    case 3: return "Internal compiler error";
    default: return "Unknown error";
    }
}

bool GLSLProgramObject::CheckOutputs() {
    if (m_ucHasVertex) {
        const auto* pu = m_poVertexShader != nullptr
                             ? static_cast<const MUINT32*>(ShGetOutputFlags(m_poVertexShader->Compiler()))
                             : nullptr;
        if (pu == nullptr) return false;
        m_uiOutputFlags |= pu[0] & 0x7u;
        if ((pu[0] & kProgramWritesPosition) == 0) LogMessage(1, "Vertex shader does not write to gl_Position.\n");
    }
    if (m_ucHasFragment) {
        const auto* pu = m_poFragmentShader != nullptr
                             ? static_cast<const MUINT32*>(ShGetOutputFlags(m_poFragmentShader->Compiler()))
                             : nullptr;
        if (pu == nullptr) return false;
        m_uiOutputFlags |= pu[0] & 0x78u;
        m_uiColorOutputs = pu[1];
        m_uiFragmentIndicator1 = pu[2];
        m_uiFragmentIndicator2 = pu[3];
    }
    // Read over the program's flags: a program without a fragment shader
    // has none of the fragment bits either.
    if ((m_uiOutputFlags & 0x58u) == 0)
        LogMessage(1, "Fragment shader should either discard fragment, or write to gl_FragColor or gl_FragData.\n");
    if ((m_uiOutputFlags & 0x18u) == 0x18u) {
        LogMessage(2, "Fragment shader may not statically assign values to both gl_FragColor and gl_FragData.\n");
        return false;
    }
    return true;
}

bool GLSLProgramObject::CheckResources() {
    const TResourceCounts* apo[2] = {nullptr, nullptr};  // vertex, fragment
    if (m_ucHasVertex) {
        if (m_poVertexShader == nullptr) return false;
        apo[0] = static_cast<const TResourceCounts*>(ShGetResourceCounts(m_poVertexShader->Compiler()));
        if (apo[0] == nullptr) return false;
    }
    if (m_ucHasFragment) {
        if (m_poFragmentShader == nullptr) return false;
        apo[1] = static_cast<const TResourceCounts*>(ShGetResourceCounts(m_poFragmentShader->Compiler()));
        if (apo[1] == nullptr) return false;
    }
    bool bOk = true;
    for (const ResourceLimit& o : kResourceLimits) {
        const TResourceCounts* po = apo[o.vertex ? 0 : 1];
        if (po == nullptr || po->*o.count <= o.limit) continue;
        LogMessage(2, "%s\n", o.message);
        bOk = false;
    }
    return bOk;
}

bool GLSLProgramObject::CopyObjectCode(bool bVertex, bool* pbNoMemory) {
    GLSLShaderObject* poShader = bVertex ? m_poVertexShader : m_poFragmentShader;
    if (poShader == nullptr) return false;
    MUINT32 uiSize = 0;
    const MUINT32* puiCode = ShGetObjectCodeEntry(poShader->Compiler(), &uiSize);
    if (puiCode == nullptr || uiSize == 0) return false;
    auto* puiCopy = static_cast<MUINT32*>(g_poAllocator->Alloc(uiSize));
    if (puiCopy == nullptr) {
        if (pbNoMemory != nullptr) *pbNoMemory = true;
        return false;
    }
    std::memcpy(puiCopy, puiCode, uiSize);
    (bVertex ? m_puiVertexCode : m_puiFragmentCode) = puiCopy;
    if (!bVertex) m_uiFragmentTexCoordReads = TexCoordInputSets(puiCopy, uiSize / 4);
    (bVertex ? m_uiVertexCodeSize : m_uiFragmentCodeSize) = uiSize;
    return true;
}

bool GLSLProgramObject::LinkVaryings() {
    for (MINT32& i : m_aiVaryingMap) i = -1;
    m_uiVaryingSlotCount = 0;
    if (!m_ucHasVertex || !m_ucHasFragment) return true;
    if (m_poVertexShader == nullptr || m_poFragmentShader == nullptr) return false;
    const auto* poVertex = static_cast<const TVaryingList*>(ShGetVaryingMap(m_poVertexShader->Compiler()));
    const auto* poFragment = static_cast<const TVaryingList*>(ShGetVaryingMap(m_poFragmentShader->Compiler()));
    if (poVertex == nullptr || poFragment == nullptr) return false;
    const VaryingExportRecord* pvBegin = poVertex->records;
    const VaryingExportRecord* pvEnd = pvBegin + poVertex->count;
    for (MUINT32 i = 0; i < poFragment->count; ++i) {
        const VaryingExportRecord& f = poFragment->records[i];
        const char* pszName = f.name != nullptr ? f.name : "";
        const VaryingExportRecord* pv =
            std::lower_bound(pvBegin, pvEnd, pszName, [](const VaryingExportRecord& r, const char* psz) {
                return std::strcmp(r.name != nullptr ? r.name : "", psz) < 0;
            });
        if (pv == pvEnd || std::strcmp(pv->name != nullptr ? pv->name : "", pszName) != 0) {
            // The clip z and w for gl_FragCoord.z and .w are missing only
            // when the vertex shader's outputs left no register for them.
            if (std::strcmp(pszName, kFragCoordDepthVarying) == 0)
                LogMessage(2, "Not enough resources to allocate output registers for the vertex shader.\n");
            else
                LogMessage(2, "Varying \"%s\" is used in fragment shader, but not written in vertex shader.\n",
                           pszName);
            return false;
        }
        if (std::strcmp(pv->typeKey != nullptr ? pv->typeKey : "", f.typeKey != nullptr ? f.typeKey : "") != 0) {
            LogMessage(2, "Varying \"%s\" is is defined with different types in the vertex and fragment shaders.\n",
                       pszName);
            return false;
        }
        if (pv->slotCount != f.slotCount) {
            LogMessage(2, "Varying \"%s\" is is defined with different size in the vertex and fragment shaders.\n",
                       pszName);
            return false;
        }
        // Checked without wrap: the map has 14 entries.
        if (f.firstSlot > kVaryingSlots || f.slotCount > kVaryingSlots - f.firstSlot) {
            LogMessage(2, "Not enough resources to allocate varyings.\n");
            return false;
        }
        for (MUINT32 k = 0; k < f.slotCount; ++k)
            m_aiVaryingMap[f.firstSlot + k] = static_cast<MINT32>(pv->firstSlot + k);
        m_uiVaryingSlotCount = std::max(m_uiVaryingSlotCount, f.firstSlot + f.slotCount);
    }
    // The program's own copy of the vertex code writes each varying where
    // the fragment code reads it.
    if (m_puiVertexCode != nullptr)
        RenumberVertexVaryings(m_puiVertexCode, m_uiVertexCodeSize / 4, m_aiVaryingMap, m_uiVaryingSlotCount);
    return true;
}

void GLSLProgramObject::CreateHardwareShader(ProgramBinding* poBinding, ProgramHardwareLink* poLink, GLenum eStage,
                                             MUINT32* puiResult) {
    const bool bVertex = eStage == GLSLShaderObject::kVertexShader;
    (bVertex ? poBinding->vertexShaderCreated : poBinding->pixelShaderCreated) = 1;
    poLink->CreateShader(Handle(), bVertex, bVertex ? m_puiVertexCode : m_puiFragmentCode,
                         bVertex ? m_uiVertexCodeSize : m_uiFragmentCodeSize, puiResult);
    if (!bVertex) CreateFragDataPassShaders(poBinding, poLink);
}

// The pixel shaders of the passes that draw draw buffers 1 to 3 of a program
// writing gl_FragData (FragDataPassHandle). One that cannot be made leaves
// no shader under its handle, not the last link's: the device refuses the
// draws that need it. A program that writes no gl_FragData keeps none.
void GLSLProgramObject::CreateFragDataPassShaders(ProgramBinding* poBinding, ProgramHardwareLink* poLink) {
    const bool bWanted = (m_uiOutputFlags & kProgramWritesFragData) != 0 && m_puiFragmentCode != nullptr;
    if (!bWanted && !poBinding->passShadersCreated) return;
    for (MUINT32 k = 1; k < kFragDataBuffers; ++k) {
        const MUINT32 uiHandle = FragDataPassHandle(Handle(), k);
        const MUINT32 uiWords = m_uiFragmentCodeSize / 4;
        MUINT32* puiCode = bWanted ? FragDataPassCode(m_puiFragmentCode, uiWords, k) : nullptr;
        if (puiCode == nullptr) {
            poLink->DestroyShader(uiHandle, false);
            continue;
        }
        MUINT32 uiResult = 0;
        poLink->CreateShader(uiHandle, false, puiCode, uiWords * 4, &uiResult);
        g_poAllocator->Free(puiCode);
    }
    poBinding->passShadersCreated = bWanted ? 1 : 0;
}

void GLSLProgramObject::CreateHardwareProgram(ProgramBinding* poBinding, ProgramHardwareLink* poLink) {
    poLink->CreateLinkedProgram(Handle(), m_aiVaryingMap, m_uiVaryingSlotCount);
    poBinding->programCreated = 1;
}

void GLSLProgramObject::ReleaseHardwareObjects(ProgramBinding* poBinding, ProgramHardwareLink* poLink) {
    if (poBinding->vertexShaderCreated) {
        poLink->DestroyShader(Handle(), true);
        poBinding->vertexShaderCreated = 0;
    }
    if (poBinding->pixelShaderCreated) {
        poLink->DestroyShader(Handle(), false);
        poBinding->pixelShaderCreated = 0;
    }
    if (poBinding->passShadersCreated) {
        for (MUINT32 k = 1; k < kFragDataBuffers; ++k) poLink->DestroyShader(FragDataPassHandle(Handle(), k), false);
        poBinding->passShadersCreated = 0;
    }
    if (poBinding->programCreated) {
        poLink->DestroyLinkedProgram(Handle());
        poBinding->programCreated = 0;
    }
}

void GLSLProgramObject::FindSamplerConflicts() {
    m_ucSamplerConflict = 0;
    MINT32 aiUnitType[GLSLSamplerSlot::kUnits];
    for (MINT32& i : aiUnitType) i = -1;
    for (const GLSLSamplerSlot& o : m_aoSamplers) {
        if (o.unit < 0 || o.unit >= GLSLSamplerSlot::kUnits) continue;
        MINT32& iType = aiUnitType[o.unit];
        if (o.samplerType != -1 && iType != -1 && iType != o.samplerType) {
            m_ucSamplerConflict = 1;
            return;
        }
        iType = o.samplerType;
    }
}

void GLSLProgramObject::Validate() {
    FindSamplerConflicts();
    m_ucValidateStatus = 1;
    if (FailsValidation()) {
        m_ucValidateStatus = 0;
        m_oInfoLog.info.erase();
        LogMessage(2, "Validation failed - samplers of different types are bound to the same texture image unit.\n");
    }
}

// ---- attributes

void GLSLProgramObject::BindAttribLocation(GLuint uiIndex, const GLchar* pszName, GLErrorRecord* poErrors) {
    if (pszName == nullptr) return;
    if (StartsWithGl(pszName)) {
        poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (uiIndex > 15) {
        poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (!m_oAttributeBindings.Set(pszName, static_cast<MINT32>(uiIndex) - 1) && poErrors != nullptr)
        poErrors->Record(glenum::OUT_OF_MEMORY);
}

bool GLSLProgramObject::ApplyAttribBindings(const void* pvRecords, MUINT8* pucUsed) {
    const auto* poList = static_cast<const TAttributeList*>(pvRecords);
    for (MUINT32 i = 0; i < poList->count && i < kAttributeEntries; ++i) {
        const AttributeRecord& r = poList->records[i];
        const MINT32* piBound = m_oAttributeBindings.Find(r.name != nullptr ? r.name : "");
        if (piBound == nullptr || *piBound < -1) continue;
        const MINT32 n = r.isMatrix ? r.nominalSize : 1;
        const MINT32 L = *piBound;
        // GL index 0 (L = -1) is the vertex and takes no generic slot; the
        // columns after it take slots 0 on. The last slot may be 14 (GL index 15).
        const MINT32 iFirst = L < 0 ? 0 : L;
        bool bFree = n >= 1 && L + n <= static_cast<MINT32>(kAttributeEntries);
        for (MINT32 k = iFirst; bFree && k < L + n; ++k) bFree = pucUsed[k] == 0;
        if (!bFree) {
            LogMessage(2, "Unable to reserve location %d for attribute %s\n", L, r.name);
            return false;
        }
        for (MINT32 k = iFirst; k < L + n; ++k) pucUsed[k] = 1;
        m_aoAttributes[i].internalLocation = L;
        m_aoAttributes[i].vertex = L < 0 ? 1 : 0;
    }
    return true;
}

bool GLSLProgramObject::ReserveAttribLocation(GLSLAttributeEntry& oEntry, MUINT8* pucUsed) {
    if (oEntry.internalLocation != -1 || oEntry.vertex != 0) return true;
    const MINT32 n = oEntry.matrix ? oEntry.size : 1;
    if (n > static_cast<MINT32>(kAttributeEntries)) return false;
    if (n < 1) {
        oEntry.internalLocation = 0;
        return true;
    }
    for (MINT32 s = 0; s + n <= static_cast<MINT32>(kAttributeEntries); ++s) {
        bool bFree = true;
        for (MINT32 k = 0; bFree && k < n; ++k) bFree = pucUsed[s + k] == 0;
        if (!bFree) continue;
        for (MINT32 k = 0; k < n; ++k) pucUsed[s + k] = 1;
        oEntry.internalLocation = s;
        return true;
    }
    return false;
}

namespace {
struct ConventionalAttribute {
    const char* name;  // after "gl_"
    MUINT8 usage;
    MUINT8 type;
    MUINT8 entry;
};
constexpr ConventionalAttribute kConventional[] = {
    {"Color", 10, 3, 2}, {"SecondaryColor", 10, 3, 3}, {"Normal", 3, 2, 1}, {"Vertex", 0, 3, 0}};
constexpr ConventionalAttribute kTexCoord = {"MultiTexCoord", 5, 3, 4};
constexpr ConventionalAttribute kFogCoord = {"FogCoord", 11, 0, 12};
}  // namespace

bool GLSLProgramObject::BindAttributes(bool* pbNoMemory) {
    if (m_poVertexShader == nullptr) return false;
    const auto* poList = static_cast<const TAttributeList*>(ShGetAttributeMap(m_poVertexShader->Compiler()));
    if (poList == nullptr) return false;
    m_iAttributeCount = static_cast<MINT32>(poList->count);
    if (poList->count > kAttributeEntries) return false;
    MUINT8 aucUsed[kAttributeEntries] = {};
    if (!ApplyAttribBindings(poList, aucUsed)) return false;
    // The vertex's four floats lead the vertex when gl_Vertex or an
    // attribute bound to GL index 0 reads them (both read the same ones).
    bool bPosition = false;
    for (MUINT32 i = 0; i < poList->count; ++i)
        if ((poList->records[i].name != nullptr && std::strcmp(poList->records[i].name, "gl_Vertex") == 0) ||
            m_aoAttributes[i].vertex != 0)
            bPosition = true;
    MUINT16 uiOffset = bPosition ? 16 : 0;

    for (MUINT32 i = 0; i < poList->count; ++i) {
        const AttributeRecord& r = poList->records[i];
        const char* pszName = r.name != nullptr ? r.name : "";
        GLSLAttributeEntry& oEntry = m_aoAttributes[i];
        oEntry.firstElement = static_cast<MINT32>(m_uiDeclarationSize);
        oEntry.matrix = r.isMatrix ? 1 : 0;
        oEntry.vector = r.isVector ? 1 : 0;
        oEntry.size = r.nominalSize;
        VertexInputElement e{0, uiOffset, 0, 0, 0, static_cast<MUINT8>(r.usageIndex)};
        // At most kAttributeEntries attributes of at most four columns each.
        const auto Append = [&](MUINT32 uiTableEntry) {
            if (m_uiDeclarationSize == kMaxDeclarationElements) return;
            if (uiTableEntry < kElementTableEntries)
                m_aucElementTable[uiTableEntry] = static_cast<MUINT8>(m_uiDeclarationSize);
            m_aoDeclaration[m_uiDeclarationSize++] = e;
        };
        if (!StartsWithGl(pszName)) {
            if (!ReserveAttribLocation(oEntry, aucUsed)) {
                LogMessage(2, "Unable to reserve location for attribute %s\n", pszName);
                return false;
            }
            e.usage = 15;
            const MINT32 iSize = std::clamp(r.nominalSize, 1, 4);
            if (oEntry.vertex != 0) {
                // The first column is the vertex's four floats at the start of
                // the vertex; the vertex paths feed a generic input of GL
                // index 0 from the vertex stream.
                e.offset = 0;
                e.type = 3;
                Append(13 + r.usageIndex);
                for (MINT32 k = 1; r.isMatrix && k < iSize; ++k) {
                    e.usageIndex = static_cast<MUINT8>(r.usageIndex + k);
                    e.offset = uiOffset;
                    e.type = static_cast<MUINT8>(iSize - 1);
                    uiOffset = static_cast<MUINT16>(uiOffset + 4 * iSize);
                    Append(13 + r.usageIndex + k);
                }
            } else if (r.isVector) {
                e.type = static_cast<MUINT8>(iSize - 1);
                uiOffset = static_cast<MUINT16>(uiOffset + 4 * iSize);
                Append(13 + r.usageIndex);
            } else if (r.isMatrix) {
                for (MINT32 k = 0; k < iSize; ++k) {
                    e.usageIndex = static_cast<MUINT8>(r.usageIndex + k);
                    e.offset = uiOffset;
                    e.type = static_cast<MUINT8>(iSize - 1);
                    uiOffset = static_cast<MUINT16>(uiOffset + 4 * iSize);
                    Append(13 + r.usageIndex + k);
                }
            } else {
                e.type = 0;
                Append(13 + r.usageIndex);
                uiOffset = static_cast<MUINT16>(uiOffset + 4);
            }
            oEntry.generic = 1;
        } else {
            const char* pszRest = pszName + 3;
            const ConventionalAttribute* po = nullptr;
            for (const ConventionalAttribute& o : kConventional)
                if (std::strcmp(pszRest, o.name) == 0) po = &o;
            MUINT32 uiEntry = 0;
            if (po != nullptr) {
                uiEntry = po->entry;
            } else if (std::strncmp(pszRest, kTexCoord.name, 13) == 0 && pszRest[13] >= '0' && pszRest[13] <= '7' &&
                       pszRest[14] == '\0') {
                // The input index, not the digit, chooses the table entry.
                if (r.usageIndex < 8) {
                    po = &kTexCoord;
                    uiEntry = 4 + r.usageIndex;
                }
            } else if (std::strcmp(pszRest, kFogCoord.name) == 0) {
                po = &kFogCoord;
                uiEntry = kFogCoord.entry;
            }
            if (po != nullptr) {
                e.usage = po->usage;
                e.type = po->type;
                if (po->entry == 0) {
                    e.offset = 0;
                    Append(uiEntry);
                } else {
                    Append(uiEntry);
                    uiOffset = static_cast<MUINT16>(uiOffset + 4 * (po->type + 1));
                }
            }
            oEntry.generic = 0;
        }
        const char* pszKept = m_oLinkText.Add(pszName);
        if (pszKept == nullptr) {
            if (pbNoMemory != nullptr) *pbNoMemory = true;
            return false;
        }
        oEntry.name = pszKept;
        m_iLongestAttributeName = std::max(m_iLongestAttributeName, static_cast<MINT32>(std::strlen(pszKept)));
    }
    // GL draws one vertex per glVertex or array element whatever the program
    // reads: a vertex of no element keeps the room of the four floats that
    // lead a vertex, which nothing reads, so that its vertices are counted.
    m_uiVertexStride = uiOffset != 0 ? uiOffset : kUnreadVertexBytes;
    return true;
}

void GLSLProgramObject::GetActiveAttrib(GLuint uiIndex, GLsizei iBufSize, GLsizei* piLength, GLint* piSize,
                                        GLenum* peType, GLchar* pszName, GLErrorRecord* poErrors) const {
    if (iBufSize < 0 || m_iAttributeCount < 0 || uiIndex >= static_cast<GLuint>(m_iAttributeCount) ||
        uiIndex >= kAttributeEntries) {
        poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (m_ucLinkStatus == 0) {
        if (piLength != nullptr) *piLength = 0;
        if (iBufSize > 0 && pszName != nullptr) pszName[0] = '\0';
        return;
    }
    const GLSLAttributeEntry& o = m_aoAttributes[uiIndex];
    GLsizei iLength = 0;
    if (iBufSize > 0) CopyGLText(o.name, std::strlen(o.name), iBufSize, &iLength, pszName, poErrors);
    if (piLength != nullptr) *piLength = iLength;
    if (piSize != nullptr) *piSize = 1;
    if (peType != nullptr) {
        const auto Pick = [&o](GLenum e2, GLenum e3, GLenum e4) { return o.size == 2 ? e2 : o.size == 3 ? e3 : e4; };
        *peType = o.vector ? Pick(0x8B50, 0x8B51, 0x8B52) : o.matrix ? Pick(0x8B5A, 0x8B5B, 0x8B5C) : 0x1406;
    }
}

GLint GLSLProgramObject::GetAttribLocation(const GLchar* pszName, GLErrorRecord* poErrors) const {
    if (m_ucLinkStatus == 0) poErrors->Record(glenum::INVALID_OPERATION);
    if (pszName == nullptr || m_iAttributeCount < 1) return -1;
    const MINT32 n = std::min(m_iAttributeCount, static_cast<MINT32>(kAttributeEntries));
    for (MINT32 i = 0; i < n; ++i)
        if (m_aoAttributes[i].generic == 1 && std::strcmp(m_aoAttributes[i].name, pszName) == 0)
            return m_aoAttributes[i].internalLocation + 1;
    return -1;
}

// ---- the link

void LinkProgram(GLSLProgramObject& oProgram, const GLSLLinkContext& oContext) {
    GLSLProgramObject& p = oProgram;
    if (oContext.link != nullptr) {
        oContext.link->FlushPending();
        oContext.link->FlushDevice();
    }
    ProgramBinding* poOld =
        oContext.findBinding != nullptr ? oContext.findBinding(oContext.state, p.Handle()) : nullptr;
    p.ResetLinkState(poOld, oContext.link);
    p.m_ucHasVertex = p.VertexShaders().IsEmpty() ? 0 : 1;
    p.m_ucHasFragment = p.FragmentShaders().IsEmpty() ? 0 : 1;
    if (p.VertexShaders().Size() > 1 || p.FragmentShaders().Size() > 1) {
        p.LogMessage(2, "Linker doesn't support multiple vertex or pixel shaders.\n");
        return;
    }
    if (p.m_ucHasVertex) {
        GLSLShaderObject* po = p.VertexShaders()[0];
        if (po == nullptr || po->CompileStatus() != 1) {
            p.LogMessage(2, "Could not link with invalid vertex shader.\n");
            return;
        }
        p.m_poVertexShader = po;
    }
    if (p.m_ucHasFragment) {
        GLSLShaderObject* po = p.FragmentShaders()[0];
        if (po == nullptr || po->CompileStatus() != 1) {
            p.LogMessage(2, "Could not link with invalid fragment shader.\n");
            return;
        }
        p.m_poFragmentShader = po;
    }
    if (!p.CheckOutputs() || !p.CheckResources()) return;
    // A link that finds no memory for its code or tables fails with a line in the
    // log and GL_OUT_OF_MEMORY.
    bool bNoMemory = false;
    const auto NoMemory = [&] {
        p.LogMessage(2, "Not enough memory to link the program.\n");
        if (oContext.errors != nullptr) oContext.errors->Record(glenum::OUT_OF_MEMORY);
    };
    if ((p.m_ucHasVertex && !p.CopyObjectCode(true, &bNoMemory)) ||
        (p.m_ucHasFragment && !p.CopyObjectCode(false, &bNoMemory))) {
        if (bNoMemory) NoMemory();
        return;
    }
    if (p.m_ucHasVertex && p.m_ucHasFragment && !p.LinkVaryings()) return;
    ProgramBinding* poBinding =
        oContext.createBinding != nullptr ? oContext.createBinding(oContext.state, &p) : nullptr;
    if (!p.LinkUniforms(oContext.context, &bNoMemory)) {
        if (bNoMemory) NoMemory();
        return;
    }
    MUINT32 uiVertexResult = 0, uiFragmentResult = 0;
    const bool bHardware = poBinding != nullptr && oContext.link != nullptr;
    if (bHardware && p.m_ucHasVertex)
        p.CreateHardwareShader(poBinding, oContext.link, GLSLShaderObject::kVertexShader, &uiVertexResult);
    if (bHardware && p.m_ucHasFragment)
        p.CreateHardwareShader(poBinding, oContext.link, GLSLShaderObject::kFragmentShader, &uiFragmentResult);
    if (bHardware && p.m_ucHasVertex && p.m_ucHasFragment) p.CreateHardwareProgram(poBinding, oContext.link);
    if (p.m_ucHasVertex) {
        if (!p.BindAttributes(&bNoMemory)) {
            if (bNoMemory) NoMemory();
            return;
        }
        if (oContext.buildInputLayout != nullptr) oContext.buildInputLayout(oContext.state, &p);
    }
    if (poBinding != nullptr && !poBinding->ResizeElements(static_cast<MUINT32>(p.Declaration().size()))) {
        NoMemory();
        return;
    }
    p.m_uiLinkSerial += 1;
    if (poBinding != nullptr) poBinding->linkSerial = p.m_uiLinkSerial;
    if (oContext.link != nullptr) oContext.link->FlushDevice();
    bool bFailed = false;
    if (p.m_ucHasVertex && uiVertexResult != 0) {
        p.LogMessage(2, "Failed linking Vertex Shaders: %s\n", GLSLProgramObject::ErrorText(uiVertexResult));
        bFailed = true;
    }
    if (p.m_ucHasFragment && uiFragmentResult != 0) {
        p.LogMessage(2, "Failed linking Pixel Shaders: %s\n", GLSLProgramObject::ErrorText(uiFragmentResult));
        return;
    }
    p.m_ucLinkStatus = bFailed ? 0 : 1;
}
