#pragma once

#include "dsp/aligned_array.h"

namespace tonecast {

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
// thread at a time (the work buffer changes).
//
// Inside, the N reals are taken as N/2 complex values z[n] = x[2n] + i x[2n+1],
// transformed by radix-4 passes (the first one radix 8 when log2(N/2) is
// odd) that sort their own output, and split into the spectrum of x by one last pass.
// Complex values are held as a real and an imaginary half, the layout of the
// spectrum itself, so every pass runs along contiguous arrays.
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
    // y = inverse(spectrum * forward(x)), the circular convolution of x with
    // the signal of that spectrum times N, as the three steps would give it
    // but in one pass fewer each way; y and x distinct. Only y[first] ...
    // y[N - 1] are certain to be written (with those bits); the values
    // before them may be left out.
    void convolve(const T* x, const T* spectrum, T* y, int first = 0);

private:
    // Passes over the N/2 complex values: the first one, radix 8 when
    // log2(N/2) is odd, and the radix-4 ones after it.
    int pass_count() const { return (nbr_bits - 1) / 2; }
    bool has_radix8_pass() const { return (nbr_bits & 1) == 0; }
    // The passes from x to Z, the N/2-point transform, alternating between
    // a (first) and b; returns the one holding Z.
    T* forward_passes(const T* x, T* a, T* b);
    // The passes from Z in z to x, alternating between z and other (z first
    // read); x must be the buffer the parity makes the last one written.
    // The complex values before from may be left out.
    void inverse_passes(T* z, T* other, T* x, int from);
    // The twiddles of the split between the N/2-point transform and the spectrum.
    const T* split_table() const { return &trig_table[static_cast<size_t>(split_offset)]; }

    int length;
    int nbr_bits;
    // One block per pass (2 (r - 1) n / r values for a pass of radix r over
    // sub-transforms of n points), then the split's cosines and sines.
    AlignedArray<T> trig_table;
    int split_offset = 0;
    AlignedArray<T> work_buffer;
};

}  // namespace tonecast
