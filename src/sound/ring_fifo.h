#pragma once

#include <cstddef>
#include <vector>

namespace tonecast {

// Fixed-capacity ring of samples between the sound chip and the mixer.
// Writers and readers work on contiguous spans of the storage, so the chip
// renders straight into it; the read position is derived from the fill.
// The ring may hold several planes that are always written and read
// together (the chip's channels), so one position and one fill serve them
// all: plane p of a span lies p * get_plane_stride() samples after plane
// 0's. The stride is a whole number of 64-byte lines, so that the same
// position in every plane has the same alignment, as in separate buffers.
template <typename T>
class RingFifo {
public:
    RingFifo() = default;
    virtual ~RingFifo() = default;

    // Resizes to n samples in each plane (new ones 0) and empties the ring.
    void set_capacity(int n, int planes = 1)
    {
        capacity = n > 0 ? n : 0;
        stride = (capacity + line_samples - 1) / line_samples * line_samples;
        const int padded_planes = planes > 1 ? planes - 1 : 0;
        buffer.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(padded_planes) +
                      static_cast<std::size_t>(capacity));
        write_pos = 0;
        fill = 0;
    }

    void clear()
    {
        write_pos = 0;
        fill = 0;
    }

    int get_capacity() const { return capacity; }
    int get_plane_stride() const { return stride; }
    int get_fill() const { return fill; }

    // Where the next samples of plane 0 go and how many fit there without wrapping.
    T* get_write_span(int& length)
    {
        const int to_end = capacity - write_pos;
        const int free_space = capacity - fill;
        length = to_end < free_space ? to_end : free_space;
        return buffer.data() + write_pos;
    }

    void commit_write(int n)
    {
        if (capacity == 0)
            return;
        fill += n;
        write_pos = (write_pos + n) % capacity;
    }

    // The oldest stored samples of plane 0 and how many follow them contiguously.
    T* get_read_span(int& length)
    {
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
    static constexpr int line_samples = sizeof(T) < 64 ? static_cast<int>(64 / sizeof(T)) : 1;

    std::vector<T> buffer;
    int capacity = 0;
    int stride = 0;
    int write_pos = 0;
    int fill = 0;
};

}  // namespace tonecast
