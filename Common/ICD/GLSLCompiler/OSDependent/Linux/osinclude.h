// Thread-local slots of the GLSL compiler, over POSIX thread-specific data,
// and the address space its pools carve their pages from.
#pragma once

#include <stddef.h>

#include "core/runtime/MTypes.h"

typedef MUINT32 OS_TLSIndex;
#define OS_INVALID_TLS_INDEX (static_cast<OS_TLSIndex>(0xFFFFFFFFu))

// A new slot without a destructor function; OS_INVALID_TLS_INDEX (and an
// internal fault) when none can be made.
OS_TLSIndex OS_AllocTLSIndex();
// The calling thread's value of a slot (null when never set). An invalid
// index is an internal fault: setting and freeing answer false, getting null.
bool OS_SetTLSValue(OS_TLSIndex nIndex, void* pvValue);
bool OS_FreeTLSIndex(OS_TLSIndex nIndex);
void* OS_GetTLSValue(OS_TLSIndex nIndex);

// Runs DetachThread for the calling thread as a cancellation clean-up handler.
void OS_ThreadCleanup();
void OS_ThreadCleanupHandler(void* pvIgnored);

// cb bytes of private, zero-filled memory whose start is a multiple of
// alignment (a power of two, at least the system page), or null. The pages
// are made present at once, and a region aligned to a huge page asks for huge
// pages: a large compile then takes no fault per 4 KiB page.
void* OS_MapPoolMemory(size_t cb, size_t alignment);
// The same for storage that grows and may not fill its room: the pages come
// at their first touch, a huge page at a time when alignment is a multiple
// of one, so that room never written takes no memory.
void* OS_MapGrowableMemory(size_t cb, size_t alignment);
// A region of OS_MapGrowableMemory (cbOld bytes, aligned to alignment) grown
// to cbNew bytes: its pages move to a new region of the same alignment
// without a copy. The new start, or null when the address space is exhausted
// or cbNew is not larger (the old region is unchanged then).
void* OS_GrowMappedMemory(void* pv, size_t cbOld, size_t cbNew, size_t alignment);
// Moves the pages of [pvFrom, +cb) (present ones keep their contents) onto
// [pvTo, +cb), which they replace; [pvFrom, +cb) is no longer mapped then.
// Both are page-aligned, and a huge page moves whole when both are aligned to
// one. False (nothing changed) when the move cannot be made. A region of
// OS_MapGrowableMemory that took in pages this way still grows.
bool OS_MoveMappedPages(void* pvFrom, void* pvTo, size_t cb);
// Returns a region that one of the calls above gave, with its size.
void OS_UnmapPoolMemory(void* pv, size_t cb);
// Lets the kernel take back the pages of such a region when it needs memory;
// the region stays mapped, and its pages read as zero once taken.
void OS_ReleasePoolPagesLazily(void* pv, size_t cb);
