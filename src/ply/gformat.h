// Fast "%g" text (six significant digits) for the values an ascii PLY file
// carries most: numbers that a 32-bit float holds exactly. The text is the one
// the C library's "%g" gives, digit for digit, for every such number (the
// tests compare the two over millions of values); other numbers are left to
// the caller's general path.
#ifndef ZORVIK_PLY_GFORMAT_H
#define ZORVIK_PLY_GFORMAT_H

#include <cmath>
#include <cstdint>

namespace plyformat {

// Writes d as "%g" would into out (at least 16 bytes) and returns the end, or
// returns nullptr when d is outside the fast path (not a float's value, not
// finite, or its magnitude outside [1e-10, 1e15)); zero is inside.
inline char *shortG(char *out, double d) {
    if (d == 0) {
        if (std::signbit(d)) *out++ = '-';
        *out++ = '0';
        return out;
    }
    if (!(std::fabs(d) >= 1e-10 && std::fabs(d) < 1e15)) return nullptr;
    if (static_cast<double>(static_cast<float>(d)) != d) return nullptr;
    char *p = out;
    if (d < 0) {
        *p++ = '-';
        d = -d;
    }
    // d = m * 2^e exactly, with m below 2^24.
    int e2 = 0;
    const double frac = std::frexp(d, &e2);
    const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 24));
    e2 -= 24;

    using u128 = unsigned __int128;
    static const std::uint64_t pow10[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull};
    // The decimal exponent X of d: 10^X <= d < 10^(X+1). The estimate from the
    // binary exponent (d lies in [2^(e2+23), 2^(e2+24))) is at most one too
    // small; the exact test below corrects it.
    int x = static_cast<int>(std::floor((e2 + 23) * 0.30102999566398120));
    std::uint64_t q = 0;
    bool above = false, tie = false;  // the dropped part: more than half, exactly half
    for (int attempt = 0; attempt < 3; ++attempt) {
        // q = floor(d * 10^(5 - x)), with the dropped part compared with 1/2.
        const int k = 5 - x;
        if (k > 15 || k < -15) return nullptr;
        u128 quo, rem, den;
        if (k >= 0 && e2 < 0) {
            // d * 10^k = m * 10^k / 2^-e2: a shift, no division.
            const u128 num = static_cast<u128>(m) * pow10[k];
            const int s = -e2;
            quo = num >> s;
            rem = num & ((static_cast<u128>(1) << s) - 1);
            den = static_cast<u128>(1) << s;
        } else {
            u128 num = m;
            den = 1;
            if (k >= 0)
                num *= pow10[k];
            else
                den *= pow10[-k];
            if (e2 >= 0)
                num <<= e2;
            else
                den <<= -e2;
            quo = num / den;
            rem = num % den;
        }
        if (quo < 100000) {
            --x;
            continue;
        }
        if (quo >= 1000000) {
            ++x;
            continue;
        }
        q = static_cast<std::uint64_t>(quo);
        above = 2 * rem > den;
        tie = 2 * rem == den;
        break;
    }
    if (q == 0) return nullptr;  // cannot happen for the range above
    // Round half to even, as the C library does in its default rounding.
    if (above || (tie && (q & 1))) ++q;
    if (q == 1000000) {
        q = 100000;
        ++x;
    }
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    int last = 5;  // the last significant digit once trailing zeros go
    while (last > 0 && digits[last] == '0') --last;
    if (x >= -4 && x < 6) {
        if (x >= 0) {
            for (int i = 0; i <= x; ++i) *p++ = digits[i];
            if (last > x) {
                *p++ = '.';
                for (int i = x + 1; i <= last; ++i) *p++ = digits[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -x - 1; ++i) *p++ = '0';
            for (int i = 0; i <= last; ++i) *p++ = digits[i];
        }
    } else {
        *p++ = digits[0];
        if (last > 0) {
            *p++ = '.';
            for (int i = 1; i <= last; ++i) *p++ = digits[i];
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const int ax = x < 0 ? -x : x;
        if (ax >= 100) *p++ = static_cast<char>('0' + ax / 100);
        *p++ = static_cast<char>('0' + ax / 10 % 10);
        *p++ = static_cast<char>('0' + ax % 10);
    }
    return p;
}

}  // namespace plyformat

#endif
