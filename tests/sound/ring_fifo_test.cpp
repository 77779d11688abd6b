/*
 * Checks RingFifo through its spans: a caller asks for a contiguous write or read span, uses some
 * of it, then commits the number of samples written or read. A span stops at the end of the
 * storage, so filling or emptying the fifo can take two rounds. Fixed cases pin down lengths and
 * pointers, and random traffic is compared with a std::deque.
 */
#include "sound/ring_fifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>

namespace tonecast {

namespace {

TEST(RingFifoTest, SetCapacityResizesZeroFillsAndEmpties)
{
    RingFifo<int16_t> fifo;
    int length = -1;
    fifo.get_write_span(length);
    EXPECT_EQ(length, 0);
    fifo.get_read_span(length);
    EXPECT_EQ(length, 0);

    fifo.set_capacity(4);
    int16_t* span = fifo.get_write_span(length);
    ASSERT_EQ(length, 4);
    for (int i = 0; i < 4; ++i)
        span[i] = static_cast<int16_t>(i + 1);
    // The fourth value is stored but not committed. It is not counted in the fill, yet resizing
    // keeps it, which is why grown[3] is 4.
    fifo.commit_write(3);
    EXPECT_EQ(fifo.get_fill(), 3);

    fifo.set_capacity(6); // kept samples stay, added ones are 0
    EXPECT_EQ(fifo.get_capacity(), 6);
    EXPECT_EQ(fifo.get_fill(), 0);
    span = fifo.get_write_span(length);
    ASSERT_EQ(length, 6);
    const int16_t grown[6] = {1, 2, 3, 4, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(span[i], grown[i]);

    fifo.set_capacity(2);
    span = fifo.get_write_span(length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(span[0], 1);
    EXPECT_EQ(span[1], 2);
}

TEST(RingFifoTest, ClearEmptiesButKeepsCapacity)
{
    RingFifo<int16_t> fifo;
    fifo.set_capacity(8);
    int length = 0;
    fifo.get_write_span(length);
    fifo.commit_write(5);
    fifo.commit_read(2);
    fifo.clear();
    EXPECT_EQ(fifo.get_capacity(), 8);
    EXPECT_EQ(fifo.get_fill(), 0);
    // Writing had reached index 5, where a span could hold only 3 samples. A length of 8 shows
    // that clear also moves the position back to the start.
    fifo.get_write_span(length);
    EXPECT_EQ(length, 8);
}

TEST(RingFifoTest, SpansStopAtTheEndAndAtTheFill)
{
    RingFifo<int16_t> fifo;
    fifo.set_capacity(10);
    int length = 0;
    fifo.get_write_span(length);
    fifo.commit_write(7);
    fifo.get_read_span(length);
    fifo.commit_read(5);
    // Two samples remain, at indices 5 and 6, and writing goes on at index 7.
    int16_t* w = fifo.get_write_span(length);
    EXPECT_EQ(length, 3); // up to the end of the storage
    fifo.commit_write(3);
    int16_t* w2 = fifo.get_write_span(length);
    EXPECT_EQ(w2, w - 7); // wrapped to the start
    EXPECT_EQ(length, 5); // up to the oldest stored sample
    fifo.commit_write(5);
    fifo.get_write_span(length);
    EXPECT_EQ(length, 0); // full
    // Reading resumes at index 5, two before w, and gets indices 5 to 9. The five samples written
    // after the wrap need another span.
    int16_t* r = fifo.get_read_span(length);
    EXPECT_EQ(r, w - 2);
    EXPECT_EQ(length, 5);
}

// Planes move together: plane p of sample n holds n * planes + p.
TEST(RingFifoTest, RandomTrafficKeepsOrderAndCountsInEveryPlane)
{
    for (int planes : {1, 3}) {
        SCOPED_TRACE(planes);
        RingFifo<int16_t> fifo;
        fifo.set_capacity(37, planes);
        ASSERT_EQ(fifo.get_capacity(), 37);
        // Planes lie stride samples apart, not capacity apart: 37 samples take 74 bytes, so the
        // next multiple of 64 bytes is 128, or 64 samples.
        const int stride = fifo.get_plane_stride();
        ASSERT_GE(stride, 37);
        ASSERT_EQ(stride * sizeof(int16_t) % 64, 0u) << "planes start on the same alignment";
        // One entry stands for a sample in all planes: with three planes, entry 5 means the values
        // 15, 16 and 17.
        std::deque<int16_t> model;
        std::mt19937 rng(7);
        int16_t next = 0;
        for (int round = 0; round < 20000; ++round) {
            int length = 0;
            if (rng() % 2) {
                int16_t* span = fifo.get_write_span(length);
                // The span may be shorter than the free space, but a longer one would let the
                // writer overwrite unread samples.
                ASSERT_LE(length, 37 - static_cast<int>(model.size()));
                const int n = length ? static_cast<int>(rng() % static_cast<unsigned>(length + 1)) : 0;
                for (int i = 0; i < n; ++i) {
                    for (int p = 0; p < planes; ++p)
                        span[p * stride + i] = static_cast<int16_t>(next * planes + p);
                    model.push_back(next++);
                }
                fifo.commit_write(n);
            } else {
                const int16_t* span = fifo.get_read_span(length);
                ASSERT_LE(length, static_cast<int>(model.size()));
                // An empty span is allowed only when nothing is stored. Without this check, a fifo
                // that stopped handing out its samples would still pass.
                ASSERT_TRUE(length > 0 || model.empty());
                const int n = length ? static_cast<int>(rng() % static_cast<unsigned>(length + 1)) : 0;
                for (int i = 0; i < n; ++i) {
                    for (int p = 0; p < planes; ++p)
                        ASSERT_EQ(span[p * stride + i], static_cast<int16_t>(model.front() * planes + p));
                    model.pop_front();
                }
                fifo.commit_read(n);
            }
            ASSERT_EQ(fifo.get_fill(), static_cast<int>(model.size()));
        }
    }
}

} // namespace

}  // namespace tonecast
