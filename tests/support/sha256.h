#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonecast {

// SHA-256 (FIPS 180-4), for comparing whole output files with recorded
// digests without keeping the files themselves.
class Sha256 {
public:
    Sha256();

    void update(const uint8_t* data, std::size_t size);
    void update(const std::string& text) { update(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

    // The digest as 64 lower-case hex digits. Ends the message: the object
    // takes no more data after it.
    std::string hex_digest();

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_;
    std::size_t buffered_ = 0;
    uint64_t total_bytes_ = 0;
};

std::string sha256_hex(const std::vector<uint8_t>& bytes);
std::string sha256_hex(const std::string& text);

}  // namespace tonecast
