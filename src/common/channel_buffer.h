#pragma once

#include <cstddef>
#include <memory>

namespace tonecast {

// One output channel's float samples (16-bit scale, 32768 = full scale).
// Resizing allocates fresh storage and drops the old contents.
class ChannelBuffer {
public:
    void resize(int new_size)
    {
        data_.reset(new_size > 0 ? new float[static_cast<std::size_t>(new_size)] : nullptr);
        size_ = new_size > 0 ? new_size : 0;
    }
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    int size() const { return size_; }

private:
    std::unique_ptr<float[]> data_;
    int size_ = 0;
};

}  // namespace tonecast
