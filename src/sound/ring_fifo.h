#pragma once

#include <cstddef>
#include <vector>

// Fixed-capacity ring of samples between the sound chip and the mixer.
// Writers and readers work on contiguous spans of the storage, so the chip
// renders straight into it; the read position is derived from the fill.
template <typename T>
class RingFifo {
public:
    RingFifo() = default;
    virtual ~RingFifo() = default;

    // Resizes to n samples (new ones 0) and empties the ring.
    void set_capacity(int n)
    {
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        write_pos = 0;
        fill = 0;
    }

    void clear()
    {
        write_pos = 0;
        fill = 0;
    }

    int get_capacity() const { return static_cast<int>(buffer.size()); }
    int get_fill() const { return fill; }

    // Where the next samples go and how many fit there without wrapping.
    T* get_write_span(int& length)
    {
        const int capacity = get_capacity();
        const int to_end = capacity - write_pos;
        const int free_space = capacity - fill;
        length = to_end < free_space ? to_end : free_space;
        return buffer.data() + write_pos;
    }

    void commit_write(int n)
    {
        const int capacity = get_capacity();
        if (capacity == 0)
            return;
        fill += n;
        write_pos = (write_pos + n) % capacity;
    }

    // The oldest stored samples and how many follow them contiguously.
    T* get_read_span(int& length)
    {
        const int capacity = get_capacity();
        if (capacity == 0) {
            length = 0;
            return buffer.data();
        }
        const int read_pos = (write_pos + capacity - fill) % capacity;
        const int to_end = capacity - read_pos;
        length = to_end < fill ? to_end : fill;
        return buffer.data() + read_pos;
    }

    void commit_read(int n) { fill -= n; }

private:
    std::vector<T> buffer;
    int write_pos = 0;
    int fill = 0;
};
