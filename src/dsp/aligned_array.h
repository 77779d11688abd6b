#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace tonecast {

// Arrays of plain numbers starting on a cache line, so that the wide vector
// loads and stores of the transforms never straddle two lines.
constexpr std::size_t array_alignment = 64;

struct AlignedDelete {
    template <typename T>
    void operator()(T* p) const
    {
        ::operator delete[](p, std::align_val_t(array_alignment));
    }
};

template <typename T>
using AlignedArray = std::unique_ptr<T[], AlignedDelete>;

// Uninitialised, like new T[count] for a plain number type.
template <typename T>
AlignedArray<T> make_aligned_array(std::size_t count)
{
    return AlignedArray<T>(static_cast<T*>(::operator new[](count * sizeof(T), std::align_val_t(array_alignment))));
}

}  // namespace tonecast
