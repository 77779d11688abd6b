#pragma once

#include <cstdint>
#include <memory>

#include "dsp/oscillator.h"

// Fast Fourier transform of real signals whose length is a power of two.
//
// Spectrum layout in an array f of N reals (N >= 2), X[k] = sum x[n] e^(-2 pi i k n / N):
//   f[k]       =  Re X[k]   for k = 0 ... N/2  (DC and Nyquist included),
//   f[N/2 + k] = -Im X[k]   for k = 1 ... N/2 - 1.
// Multiplying two such spectra as complex numbers gives the spectrum of the
// circular convolution in the same layout.
//
// Neither direction scales: inverse(forward(x)) is N * x. The input and
// output arrays must be distinct and hold N values; the input is not
// modified. Nothing is allocated during a transform. One instance serves one
// thread at a time (the work buffer and the oscillators change).
template <typename T>
class Radixel {
public:
    explicit Radixel(int fft_length);
    virtual ~Radixel();
    Radixel(const Radixel&) = delete;
    Radixel& operator=(const Radixel&) = delete;

    int get_length() const { return length; }
    void forward(T* f, const T* x);
    void inverse(const T* f, T* x);
    void normalize(T* x) const;

private:
    // Stages from this one on turn an oscillator instead of reading the table.
    static constexpr int first_oscillator_stage = 13;

    void forward_first_stages(T* dest, const T* x) const;
    void forward_stage2(T* dest, const T* src) const;
    void forward_stage(int stage, T* dest, const T* src);
    void inverse_stage(int stage, T* dest, const T* src);
    void inverse_stage2(T* dest, const T* src) const;
    void inverse_last_stages(T* x, const T* src) const;

    int length;
    int nbr_bits;
    std::unique_ptr<int32_t[]> bit_rev_table;
    std::unique_ptr<T[]> trig_table;
    std::unique_ptr<T[]> work_buffer;
    std::unique_ptr<Oscillator<T>[]> oscillators;
};
