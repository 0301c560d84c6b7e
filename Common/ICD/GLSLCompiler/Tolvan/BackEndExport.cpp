// The varying and uniform lists a compiled shader hands the GL link.
//
// Varyings come from the translation's list, a vertex shader's sorted by name
// for the link's binary search. Uniforms are expanded into leaves (arrays
// into elements, structures into fields) with the register the leaf takes:
// the top-level uniform's location (its place among the uniform registers,
// or the sampler counter) plus the leaf's offset inside it.
#include <stdlib.h>
#include <string.h>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace {

// A NUL-terminated copy from the global allocator; null when it fails.
char* CopyString(const char* psz, size_t cch) {
    char* pszCopy = static_cast<char*>(g_poAllocator->Alloc(static_cast<MUINT32>(cch + 1)));
    if (pszCopy == nullptr) return nullptr;
    if (cch != 0) memcpy(pszCopy, psz, cch);
    pszCopy[cch] = 0;
    return pszCopy;
}
// A null text becomes an owned empty string, so a null result means that the allocation failed.
// Callers for whom a missing text is an error must test the source pointer itself, as
// appendUniformRecord does with pKey.
char* CopyString(const TString* pText) {
    return pText != nullptr ? CopyString(pText->data(), pText->size()) : CopyString("", 0);
}

// Room for n records in a list kept in the global allocator: the storage is
// replaced by one of exactly n records holding the old ones.
template <class R>
bool Resize(R*& pRecords, TRecordList<R>& list, MUINT32 n) {
    // n must not be below list.count unless it is 0, since list.count records are copied into the
    // new storage. With n of 0 the storage is freed and the list points at null. When the
    // allocation fails, the old storage and list stay as they were. The count is left to the
    // caller.
    R* pNew = n != 0 ? static_cast<R*>(g_poAllocator->Alloc(n * static_cast<MUINT32>(sizeof(R)))) : nullptr;
    if (n != 0 && pNew == nullptr) return false;
    if (list.count != 0 && pNew != nullptr) memcpy(pNew, pRecords, list.count * sizeof(R));
    if (pRecords != nullptr) g_poAllocator->Free(pRecords);
    pRecords = pNew;
    list.records = pNew;
    return true;
}

// Appends a record, doubling the storage when it is full.
template <class R>
bool Append(R*& pRecords, TRecordList<R>& list, MUINT32& uiCapacity, const R& record) {
    // Room grows from 0 to 4, 8 and 16; a list started with room for 5 goes to 10. uiCapacity
    // changes after the new storage exists, so it stays true on failure. A refused record remains
    // the caller's, strings included.
    if (list.count == uiCapacity) {
        const MUINT32 n = uiCapacity == 0 ? 4 : 2 * uiCapacity;
        if (!Resize(pRecords, list, n)) return false;
        uiCapacity = n;
    }
    pRecords[list.count++] = record;
    list.records = pRecords;
    return true;
}

}  // namespace

// Frees both strings of the first varyingList.count records, so the count must cover just the
// records whose strings are set. The reset at the end leaves a second call nothing to free.
void BackEndCompiler::releaseVaryings() {
    if (varyings != nullptr && g_poAllocator != nullptr) {
        for (MUINT32 i = 0; i < varyingList.count; ++i) {
            g_poAllocator->Free(varyings[i].name);
            g_poAllocator->Free(varyings[i].typeKey);
        }
        g_poAllocator->Free(varyings);
    }
    varyings = nullptr;
    varyingList = {0, nullptr};
}

void BackEndCompiler::releaseUniforms() {
    if (uniforms != nullptr && g_poAllocator != nullptr) {
        for (MUINT32 i = 0; i < uniformList.count; ++i) {
            g_poAllocator->Free(uniforms[i].name);
            g_poAllocator->Free(uniforms[i].arrayBaseName);
            g_poAllocator->Free(uniforms[i].typeKey);
        }
        g_poAllocator->Free(uniforms);
    }
    uniforms = nullptr;
    uniformList = {0, nullptr};
    uniformCapacity = 0;
}

MBOOL BackEndCompiler::exportVaryings() {
    releaseVaryings();
    const IrPoolVector<XlateVaryingRecord>& source = program->varyingList;
    if (source.empty()) return 1;
    if (!Resize(varyings, varyingList, source.size())) return 0;
    for (const XlateVaryingRecord& r : source) {
        char* pszName = CopyString(r.name);
        char* pszKey = pszName != nullptr ? CopyString(r.typeKey) : nullptr;
        if (pszKey == nullptr) {
            // The half-built record is not counted yet, so its name is freed here; releaseVaryings
            // then frees the complete records before it.
            g_poAllocator->Free(pszName);
            releaseVaryings();
            return 0;
        }
        varyings[varyingList.count++] = VaryingExportRecord{r.firstSlot, r.slotCount, pszName, pszKey};
    }
    if (state & CompilerStateVertexShader) {
        // strcmp orders names by byte value, so "Z" comes before "a". Records move whole, each
        // keeping its own name and key. Without the vertex bit the list keeps the translation's
        // order.
        qsort(varyings, varyingList.count, sizeof(VaryingExportRecord), [](const void* pvA, const void* pvB) {
            return strcmp(static_cast<const VaryingExportRecord*>(pvA)->name,
                          static_cast<const VaryingExportRecord*>(pvB)->name);
        });
    }
    return 1;
}

const TString* BackEndCompiler::typeKeyOf(const TType& type) {
    // Types are matched by address, not by content. An array of 100 floats asks for the key of one
    // TType 100 times and has it made once. When the 64 entries are full, the keys of further
    // types are made anew on each call.
    for (MUINT32 i = 0; i < typeKeys.count; ++i) {
        if (typeKeys.types[i] == &type) return typeKeys.keys[i];
    }
    const TString* pKey = type.makeTypeKey();
    if (pKey != nullptr && typeKeys.count < TypeKeyCache::kEntries) {
        typeKeys.types[typeKeys.count] = &type;
        typeKeys.keys[typeKeys.count++] = pKey;
    }
    return pKey;
}

MBOOL BackEndCompiler::appendUniformRecord(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset, const TType& type,
                                           MUINT32 uiElementIndex, const TString& baseName, MINT32 iSamplerOrdinal) {
    const TString* pKey = typeKeyOf(type);
    // Element 0 alone carries the array's name: a[3] gives "a[0]" with base "a", then "a[1]" and
    // "a[2]" with empty bases.
    const bool bBase = type.isArrayType() && uiElementIndex == 0;
    UniformExportRecord r{};
    r.name = CopyString(&name);
    r.arrayBaseName = CopyString(bBase ? &baseName : nullptr);
    r.typeKey = CopyString(pKey);
    // pKey needs its own test because a null key has been copied as an empty string. All three
    // copies are tried before this point, so all three are released.
    if (pKey == nullptr || r.name == nullptr || r.arrayBaseName == nullptr || r.typeKey == nullptr) {
        g_poAllocator->Free(r.name);
        g_poAllocator->Free(r.arrayBaseName);
        g_poAllocator->Free(r.typeKey);
        return 0;
    }
    r.samplerWord = static_cast<MUINT32>(iSamplerOrdinal);
    r.location = uiLocation;
    r.offset = uiOffset;
    r.isVector = type.isVectorType();
    r.isMatrix = type.isMatrixType();
    r.isArray = type.isArrayType();
    r.elementIndex = uiElementIndex;
    r.arraySize = static_cast<MUINT32>(type.getArrayLength());
    r.nominalSize = static_cast<MUINT32>(type.getVectorSize());
    r.basicType = type.getBasic();
    if (Append(uniforms, uniformList, uniformCapacity, r)) return 1;
    g_poAllocator->Free(r.name);
    g_poAllocator->Free(r.arrayBaseName);
    g_poAllocator->Free(r.typeKey);
    return 0;
}

MBOOL BackEndCompiler::exportUniformStruct(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset,
                                           const TType& type) {
    // type may be an array of structures; its array part is ignored here because
    // exportUniformArray calls this once for each element. A type without a field list adds no
    // records and succeeds.
    const TStructFieldList* pFields = type.getStruct();
    if (pFields == nullptr) return 1;
    for (MUINT32 i = 0; i < pFields->size(); ++i) {
        MUINT32 uiFieldOffset = 0;
        const TType* pField = TreeToIrTranslator::findStructField(pFields, i, &uiFieldOffset);
        if (pField == nullptr || !pField->hasFieldName()) return 0;
        // A sampler field has a sampler register of its own, reported with
        // the samplers.
        if (IsSamplerCode(pField->getBasic())) continue;
        const TString fieldName = name + "." + pField->getFieldName();
        // Offsets add up through nested structures while uiLocation stays that of the top-level
        // uniform: a field at 2 inside a structure at 3 gets offset 5.
        if (!exportUniform(fieldName, uiLocation, uiOffset + uiFieldOffset, *pField, -1, 0, TString())) return 0;
    }
    return 1;
}

MBOOL BackEndCompiler::exportUniformArray(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset,
                                          const TType& type) {
    const bool bStruct = type.getBasic() == BasicStruct;
    // Registers from one element to the next. For a matrix this is getVectorSize: with a size of 3
    // and a start offset of 4, "m[0]" lies at 4 and "m[1]" at 7.
    const MUINT32 uiStride = bStruct               ? TreeToIrTranslator::structRegisterCount(type)
                             : type.isMatrixType() ? static_cast<MUINT32>(type.getVectorSize())
                                                   : 1;
    const MINT32 iCount = type.getArrayLength() != 0 ? type.getArrayLength() : type.getMaxArrayLength();
    for (MINT32 i = 0; i < iCount; ++i) {
        char szIndex[16];
        snprintf(szIndex, sizeof szIndex, "[%d]", static_cast<int>(i));
        const TString elementName = name + szIndex;
        const MBOOL bExported =
            bStruct ? exportUniformStruct(elementName, uiLocation, uiOffset, type)
                    : appendUniformRecord(elementName, uiLocation, uiOffset, type, static_cast<MUINT32>(i), name, -1);
        if (!bExported) return 0;
        uiOffset += uiStride;
    }
    return 1;
}

MBOOL BackEndCompiler::exportUniform(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset, const TType& type,
                                     MINT32 iSamplerOrdinal, MUINT32 uiElementIndex, const TString& baseName) {
    // The array test has to come first: an array of structures also has BasicStruct as its basic
    // type, and would otherwise be exported as one structure without indices.
    if (type.isArrayType()) return exportUniformArray(name, uiLocation, uiOffset, type);
    if (type.getBasic() == BasicStruct) return exportUniformStruct(name, uiLocation, uiOffset, type);
    return appendUniformRecord(name, uiLocation, uiOffset, type, uiElementIndex, baseName, iSamplerOrdinal);
}

MBOOL BackEndCompiler::exportUniforms() {
    releaseUniforms();
    uniformCapacity = 0;
    typeKeys.count = 0;
    // A first estimate from the sizes of the two maps. Arrays and structures can expand to more
    // records, and Append then grows the storage.
    const MUINT32 uiRoom = program->samplerMap.size() + program->variableNameMap.size();
    bool bOk = uiRoom == 0 || Resize(uniforms, uniformList, uiRoom);
    if (bOk) uniformCapacity = uiRoom;
    MUINT32 uiLocation = 0;
    for (const auto& e : program->uniformMap) {
        if (!bOk) break;
        const XlateVariableName* pName = program->variableNameMap.find(e.key);
        if (!e.value.noSymbol && pName != nullptr && pName->name != nullptr && pName->type != nullptr) {
            bOk = exportUniform(*pName->name, uiLocation, 0, *pName->type, pName->samplerNumber, 0, TString());
        }
        // Advances past uniforms that were not exported too, so later ones keep their registers.
        // Low halves of 4, 1 and 2 place three uniforms at 0, 4 and 5.
        uiLocation += e.value.registerCount & 0xFFFFu;
    }
    // Samplers are numbered on their own, a vertex shader's from 257; an
    // array takes a number per element, as the code generator counts them.
    MUINT32 uiSampler = (state & CompilerStateVertexShader) ? 0x101u : 0u;
    for (const auto& e : program->samplerMap) {
        if (!bOk) break;
        const XlateVariableName* pName = program->variableNameMap.find(e.key);
        if (pName != nullptr && pName->name != nullptr && pName->type != nullptr) {
            bOk = exportUniform(*pName->name, uiSampler, 0, *pName->type, pName->samplerNumber, 0, TString());
        }
        // A sampler without a name still uses up its numbers. Starting from 0, counts of 3 and 1
        // place two samplers at 0 and 3.
        uiSampler += e.value.registerCount & 0xFFFFu;
    }
    typeKeys.count = 0;  // the keys live in the compile's pool
    // Trims the storage to the records in use; with none, it is freed and the list points at null.
    // A failure here or earlier drops the whole list, so a partial one is not handed out.
    if (!bOk || !Resize(uniforms, uniformList, uniformList.count)) {
        releaseUniforms();
        return 0;
    }
    uniformCapacity = uniformList.count;
    return 1;
}
