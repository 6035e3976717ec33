#pragma once

// Counts the allocations through the global operator new made on the calling thread while
// one lives. A program that uses it links support/AllocationCounter.cpp, which replaces
// the global allocation functions: they reach code loaded into the program too.
class CountedAllocations
{
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    int count() const { return counted; }

private:
    int counted = 0;
    int* outer;
};
