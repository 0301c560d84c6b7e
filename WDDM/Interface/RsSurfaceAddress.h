// The address the render core passes around for everything the hardware
// reaches: a 29-bit address or offset with a 3-bit kind that says what it is
// relative to. The command-stream writers turn each kind into a command word
// and, where the services must fill in the final address, a patch entry.
#pragma once

#include "core/runtime/MTypes.h"

class DmaTagRecord;

// Kinds of SurfaceAddress (bits 29-31 of the first word).
enum : MUINT32 {
    kSurfAddrResource = 0,  // relative to the resource whose tag record the target is
    kSurfAddrSpace = 1,     // in a memory space: the target is the space number
    kSurfAddrMarker = 2,    // a command-stream marker: the target is a counter
    kSurfAddrIndirect = 3,  // the target points at a SurfaceAddressPair
    kSurfAddrMapped = 4,    // the target is an ISurfaceAddressMap that maps the field
};

// The memory space that stands for no address at all.
constexpr MUINT32 kNoMemorySpace = 8191;

// An offset within a resource, as a buffer view keeps it.
struct SurfaceAddressPair {
    MUINT32 m_uiOffset;
    DmaTagRecord* m_poRecord;
};

// An object that maps the address field of a kind-4 address to the resource
// and the offset within it. Its first operation after the destructors.
class ISurfaceAddressMap {
public:
    virtual ~ISurfaceAddressMap() = default;
    virtual SurfaceAddressPair Resolve(MINT32 iField) = 0;
};

struct SurfaceAddress {
    MUINT32 m_uiAddress;  // bits 0-28 address or offset, bits 29-31 kind
    uintptr_t m_uTarget;  // by kind: resource record, space number, counter, pair, map

    static constexpr MUINT32 kFieldMask = 0x1FFFFFFF;

    static constexpr SurfaceAddress Make(MUINT32 uiKind, MUINT32 uiField, uintptr_t uTarget) {
        return SurfaceAddress{(uiField & kFieldMask) | uiKind << 29, uTarget};
    }
    static SurfaceAddress OfResource(DmaTagRecord* poRecord, MUINT32 uiOffset) {
        return Make(kSurfAddrResource, uiOffset, reinterpret_cast<uintptr_t>(poRecord));
    }
    constexpr MUINT32 Field() const { return m_uiAddress & kFieldMask; }
    // The field sign-extended from 29 bits.
    constexpr MINT32 SignedField() const { return static_cast<MINT32>(m_uiAddress << 3) >> 3; }
    constexpr MUINT32 Kind() const { return m_uiAddress >> 29; }
    // Same address field, kind and target.
    constexpr bool SameAs(const SurfaceAddress& o) const {
        return m_uiAddress == o.m_uiAddress && m_uTarget == o.m_uTarget;
    }
    // This address with n added to its field (kind and target kept).
    constexpr SurfaceAddress Plus(MUINT32 n) const { return Make(Kind(), Field() + n, m_uTarget); }
    // This address with its field replaced by n.
    constexpr SurfaceAddress At(MUINT32 n) const { return Make(Kind(), n, m_uTarget); }
    DmaTagRecord* Record() const { return reinterpret_cast<DmaTagRecord*>(m_uTarget); }
    // Differs from the default (no address).
    constexpr bool IsSet() const;
};

// No address: address 0 in memory space 8191. Every SurfaceAddress field of
// the state records starts as this, and counts as set when it differs.
inline constexpr SurfaceAddress kDefaultSurfaceAddress = SurfaceAddress::Make(kSurfAddrSpace, 0, kNoMemorySpace);
// Address 0 of memory space 3.
inline constexpr SurfaceAddress kSpace3SurfaceAddress = SurfaceAddress::Make(kSurfAddrSpace, 0, 3);

constexpr bool SurfaceAddress::IsSet() const { return !SameAs(kDefaultSurfaceAddress); }

static_assert(kDefaultSurfaceAddress.m_uiAddress == 0x20000000u && !kDefaultSurfaceAddress.IsSet());
static_assert(SurfaceAddress::Make(kSurfAddrSpace, 0, 3).IsSet(), "a different second word counts as set");
static_assert(SurfaceAddress::Make(0, 0x1FFFFFFF, 0).SignedField() == -1);
