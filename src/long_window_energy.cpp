// The fresh energy of a long window, the in-order sum of its squared
// differences from +0.0, computed with the same result in vector lanes.
#include "window_steps.h"

#include <cstdint>

namespace vdar {

// Let s be the running sum, normal, in the binade [2^e, 2^(e+1)), so that
// the doubles there are the multiples of q = 2^(e-52), and let t_1 .. t_c
// be the next terms. Where
//   (i)   every t_k < 2^(e-1),
//   (ii)  no t_k lies halfway between two multiples of q, and
//   (iii) s + r_1 + ... + r_c < 2^(e+1), with r_k = t_k rounded to the
//         nearest multiple of q,
// the c in-order additions give exactly s + r_1 + ... + r_c. By induction:
// s_(k-1) = s + r_1 + ... + r_(k-1) is a multiple of q in [2^e, 2^(e+1)),
// at most 2^(e+1) - q, so s_(k-1) + t_k <= s_(k-1) + r_k + q/2 lies in
// [2^e, 2^(e+1) - q/2], where rounding to nearest is rounding to the
// nearest multiple of q, which by (ii) is not a tie: s_(k-1) + r_k.
//
// Each r_k is fl(fl(B + t_k) - B) with B = 1.5 * 2^e: by (i) B + t_k lies
// in [1.5 * 2^e, 2^(e+1)), where the doubles are again the multiples of q
// (and 2^(e+1)), so it rounds to B + r_k by (ii), and the subtraction is
// exact (Sterbenz). t_k - r_k is exact too (for t_k >= q, r_k lies within
// a factor 2 of t_k; below q, r_k is 0 or q with t_k >= q/2), so (ii) is
// the test t_k - r_k != +-q/2. The r_k are multiples of q, so their sum in
// any order is exact while it stays below 2^(e+1); if it does not, some
// rounded partial sum reaches 2^(e+1) and stays there, so the rounded
// s + sum still fails (iii): the test of (iii) on the computed sum is
// exact. The r_k are therefore summed in lanes, and each chunk of terms
// that fails a condition is added one term at a time instead, as the
// definition adds them. s is kept within [2^-960, 2^1000), where B, q/2
// and 2^(e+1) are normal doubles; below, the terms are added one by one.
// A NaN or infinite term fails (i).
//
// Terms per chunk: the lanes' sums of a chunk are added once at its end,
// and the next chunk's binade waits on that (vdp2w's fresh sums at n = 1e6,
// 2e6 terms each, ns per term with AVX2: 32 terms 0.52, 256 terms 0.25,
// one term at a time 0.47; a chunk that leaves its binade is added term by
// term).
constexpr int kLongWindowChunk = 256;

namespace {

double double_of_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The constants of the binade of s, for 2^-960 <= s < 2^1000.
struct Binade {
  double base;        // B = 1.5 * 2^e
  double half_unit;   // q / 2 = 2^(e-53)
  double next;        // 2^(e+1)
  double term_limit;  // 2^(e-1)
};

Binade binade_of(double s) {
  std::uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  const std::uint64_t biased = bits >> 52;  // s > 0: no sign bit
  Binade b;
  b.base = double_of_bits((biased << 52) | (std::uint64_t(1) << 51));
  b.half_unit = double_of_bits((biased - 53) << 52);
  b.next = double_of_bits((biased + 1) << 52);
  b.term_limit = double_of_bits((biased - 1) << 52);
  return b;
}

// Lane masks of comparisons of Lanes.
template <typename Lanes>
struct MaskOf {
  typedef long long type __attribute__((vector_size(sizeof(Lanes))));
};

// The terms k .. k + kLongWindowChunk - 1 added to s by the lanes where
// (i)-(iii) hold; returns false (and leaves s) where they do not.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline bool add_chunk_in_lanes(const double* x, int k,
                                                  double* s) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  typedef typename MaskOf<Lanes>::type Bits;
  const Binade b = binade_of(*s);
  const Lanes base = Lanes{} + b.base;
  const Lanes half_unit = Lanes{} + b.half_unit;
  const Lanes term_limit = Lanes{} + b.term_limit;
  const Bits all_but_sign = Bits{} + 0x7fffffffffffffffLL;
  // kAccumulators independent sums of vectors, so that the additions of a
  // chunk do not wait on one another.
  constexpr int kAccumulators = 4;
  constexpr int kStep = kAccumulators * kWidth;
  static_assert(kLongWindowChunk % kStep == 0, "whole steps to a chunk");
  Lanes rounded_sum[kAccumulators];
  Bits failed = Bits{};
  VDAR_UNROLL
  for (int a = 0; a < kAccumulators; ++a) rounded_sum[a] = Lanes{};
  for (int j = 0; j < kLongWindowChunk; j += kStep) {
    VDAR_UNROLL
    for (int a = 0; a < kAccumulators; ++a) {
      Lanes later;
      Lanes earlier;
      std::memcpy(&later, x + k + j + a * kWidth + 1, sizeof later);
      std::memcpy(&earlier, x + k + j + a * kWidth, sizeof earlier);
      const Lanes d = later - earlier;
      const Lanes t = d * d;
      const Lanes r = (t + base) - base;
      const Lanes off = t - r;
      // |off| == q/2, the sign bit cleared.
      const Bits magnitude = reinterpret_cast<Bits>(off) & all_but_sign;
      failed |= ~(t < term_limit) |
                (reinterpret_cast<Lanes>(magnitude) == half_unit);
      rounded_sum[a] += r;
    }
  }
  const Lanes lane_sums =
      (rounded_sum[0] + rounded_sum[1]) + (rounded_sum[2] + rounded_sum[3]);
  double total = 0.0;
  bool any_failed = false;
  VDAR_UNROLL
  for (int l = 0; l < kWidth; ++l) {
    total += lane_sums[l];
    any_failed = any_failed || failed[l] != 0;
  }
  if (any_failed) return false;
  const double sum = *s + total;
  if (!(sum < b.next)) return false;
  *s = sum;
  return true;
}

template <typename Lanes>
VDAR_ALWAYS_INLINE inline double long_window_energy_in(const double* x,
                                                       int lo, int hi) {
  double s = 0.0;
  int k = lo;
  while (k + kLongWindowChunk <= hi) {
    if (!(s >= 0x1p-960 && s < 0x1p1000) ||
        !add_chunk_in_lanes<Lanes>(x, k, &s)) {
      for (int j = k; j < k + kLongWindowChunk; ++j) {
        s += squared_difference(x, j);
      }
    }
    k += kLongWindowChunk;
  }
  for (; k < hi; ++k) s += squared_difference(x, k);
  return s;
}

#if VDAR_AVX2
__attribute__((target("avx2"))) double long_window_energy_avx2(
    const double* x, int lo, int hi) {
  return long_window_energy_in<Quad>(x, lo, hi);
}
#endif

}  // namespace

// AVX2's lanes or the plain chain (the router says which pays where).
double long_window_energy(const double* x, int lo, int hi, bool avx2) {
#if VDAR_AVX2
  if (avx2) return long_window_energy_avx2(x, lo, hi);
#endif
  (void)avx2;
  return difference_energy(x, lo, hi);
}

}  // namespace vdar
