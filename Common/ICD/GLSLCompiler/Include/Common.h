// Pooled strings and containers of the GLSL compiler.
#pragma once

#include <map>
#include <string>
#include <vector>
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"

// A string whose text lives in the pool its adapter records: a copy records
// the source's pool, an assignment copies the text into the target's pool.
typedef std::basic_string<char, std::char_traits<char>, TPoolAdapter<char>> TString;

template <class T>
using TVector = std::vector<T, TPoolAdapter<T>>;

// Ordered map whose nodes live in the pool.
template <class K, class V, class Less = std::less<K>>
using TMap = std::map<K, V, Less, TPoolAdapter<std::pair<const K, V>>>;

// A new pooled TString holding a copy of the given text.
inline TString* NewPoolString(const char* psz) {
    void* pv = PoolNew(sizeof(TString));
    if (pv == nullptr) PoolExhausted();
    return ::new (pv) TString(psz);
}
inline TString* NewPoolString(const TString& s) {
    void* pv = PoolNew(sizeof(TString));
    if (pv == nullptr) PoolExhausted();
    return ::new (pv) TString(s.data(), s.size(), TPoolAdapter<char>());
}
