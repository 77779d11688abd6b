#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/sha256.h"

namespace tonecast {

// The digest that the golden-output test compares files by: FIPS 180 test
// vectors, and the message lengths around a block's end where the padding
// takes one block or two.

namespace {

TEST(Sha256, StandardTestVectors)
{
    EXPECT_EQ(sha256_hex(std::string("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::string()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(std::string("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// One million 'a', fed in pieces of 997 bytes so that most updates start
// with a partly filled block.
TEST(Sha256, MillionTimesAInUnevenPieces)
{
    const std::string piece(997, 'a');
    Sha256 hash;
    for (std::size_t left = 1000000; left > 0;) {
        const std::size_t take = std::min(left, piece.size());
        hash.update(reinterpret_cast<const uint8_t*>(piece.data()), take);
        left -= take;
    }
    EXPECT_EQ(hash.hex_digest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// 55 bytes leave room for the length in the last block, 56 do not; 64 and
// 120 end on a block edge. Digests from another SHA-256 (Python hashlib).
TEST(Sha256, PaddingAroundTheBlockEnd)
{
    struct Case {
        std::size_t length;
        const char* digest;
    };
    const Case cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256_hex(std::string(c.length, 'a')), c.digest) << c.length;
        // The same message byte by byte.
        Sha256 hash;
        for (std::size_t i = 0; i < c.length; ++i)
            hash.update("a");
        EXPECT_EQ(hash.hex_digest(), c.digest) << c.length << " bytes one at a time";
    }
}

} // namespace

}  // namespace tonecast
