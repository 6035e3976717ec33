/*
 * Replaces every global operator new and delete so that allocations made on a thread can be
 * counted. Each new goes through allocate, which bumps the thread's counter whenever a
 * CountedAllocations is alive on that thread, and each delete frees with std::free.
 * CountedAllocations makes its own count the thread's counter and puts back the previous one when
 * it goes, so instances nest and only the innermost counts.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The global allocation functions, replaced so that they can count. They pair malloc with
// free themselves, which GCC cannot see through once it inlines them into a new-expression.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace
{
// Null while no CountedAllocations lives on this thread; thread_local keeps allocations made by
// other threads out of every count.
thread_local int* counter = nullptr;

// Counts the request before trying it, so failed allocations count too. Size 0 becomes 1 so each
// new returns a distinct pointer; alignments above max_align_t go to aligned_alloc with the size
// rounded up to a multiple of the alignment, for example 100 bytes at 64 become 128.
void* allocate(std::size_t size, std::size_t alignment = 0) noexcept
{
    if (counter != nullptr)
        ++*counter;
    if (size == 0)
        size = 1;
    if (alignment > alignof(std::max_align_t))
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return std::malloc(size);
}

// The throwing forms turn a null result into std::bad_alloc, while the nothrow forms return the
// null.
void* allocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
// Every delete frees with std::free, which takes blocks from both malloc and aligned_alloc, so
// size and alignment arguments are ignored.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

// Keeps whatever counter this thread had, so that the destructor can put it back.
CountedAllocations::CountedAllocations()
    : outer(counter)
{
    counter = &counted;
}

// Instances must go in the reverse order they were made on the same thread, or the wrong counter
// is put back.
CountedAllocations::~CountedAllocations()
{
    counter = outer;
}
