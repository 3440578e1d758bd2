// The fresh energy of a long window, the in-order sum of its squared
// differences from +0.0, computed with the same result in vector lanes.
#include "window_steps.h"

#include <cmath>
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
// Chunks are kLongWindowChunk terms (window_steps.h).
//
// Kept totals. A chunk's rounded terms r_k and the conditions (i) and (ii)
// depend on the running sum s only through its binade, so the lanes' total
// of a chunk (or its failure of (i) or (ii)) found for one fresh sum holds
// for every other whose running sum is in the same binade at the start of
// the same chunk: (iii) is then tested on s + total as above. The fresh
// sums that the wide-window search cannot avoid are long and overlap, so
// the kept_long_window_energy() of one stretch keeps each total it finds,
// per chunk of kLongWindowChunk terms from a multiple of kLongWindowChunk
// and per binade of the kChunkLevels binades up to that of 4 T, which the
// running sums of windows near the threshold spend nearly all their terms
// in: the terms before the first whole chunk are added one at a time, as
// are those after the last. Sixteen binades hold all but about 2^-15 of
// a window's terms where its sum is near T; they cost 16 doubles per
// chunk, 1/16 of a double per term, beside the compensations.
constexpr int kChunkLevels = 16;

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

// The lanes' total of the rounded terms k .. k + kLongWindowChunk - 1 for
// a running sum in the binade b, or -1 where (i) or (ii) fails.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline double chunk_total(const double* x, int k,
                                             const Binade& b) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  typedef typename MaskOf<Lanes>::type Bits;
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
  return any_failed ? -1.0 : total;
}

// s + total where it stays in s's binade, (iii); false (s left) otherwise
// or where the chunk failed (i) or (ii) (total -1).
VDAR_ALWAYS_INLINE inline bool add_chunk_total(double total, const Binade& b,
                                               double* s) {
  if (!(total >= 0.0)) return false;
  const double sum = *s + total;
  if (!(sum < b.next)) return false;
  *s = sum;
  return true;
}

// The terms k .. k + kLongWindowChunk - 1 added to s by the lanes where
// (i)-(iii) hold; returns false (and leaves s) where they do not.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline bool add_chunk_in_lanes(const double* x, int k,
                                                  double* s) {
  const Binade b = binade_of(*s);
  return add_chunk_total(chunk_total<Lanes>(x, k, b), b, s);
}

int biased_exponent(double s) {
  std::uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  return static_cast<int>(bits >> 52);  // s >= 0: no sign bit
}

// The sum of long_window_energy_in() with the chunks' totals kept: the
// same additions where a total is kept for the chunk and s's binade, the
// lanes' own otherwise.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline double kept_energy_in(const double* x, int lo,
                                                int hi, ChunkTotals* kept) {
  double s = 0.0;
  int k = lo;
  const int aligned = static_cast<int>(min_wide(
      hi, (static_cast<wide>(lo) + kLongWindowChunk - 1) / kLongWindowChunk *
              kLongWindowChunk));
  for (; k < aligned; ++k) s += squared_difference(x, k);
  while (k + kLongWindowChunk <= hi) {
    bool added = false;
    if (s >= 0x1p-960 && s < 0x1p1000) {
      const Binade b = binade_of(s);
      const int level = kept->top_exponent - biased_exponent(s);
      const int j = k / kLongWindowChunk - kept->first_chunk;
      if (level >= 0 && level < kept->levels && j >= 0 && j < kept->chunks) {
        double& total =
            kept->totals[static_cast<wide>(level) * kept->chunks + j];
        if (total != total) total = chunk_total<Lanes>(x, k, b);
        added = add_chunk_total(total, b, &s);
      } else {
        added = add_chunk_total(chunk_total<Lanes>(x, k, b), b, &s);
      }
    }
    if (!added) {
      for (int j = k; j < k + kLongWindowChunk; ++j) {
        s += squared_difference(x, j);
      }
    }
    k += kLongWindowChunk;
  }
  for (; k < hi; ++k) s += squared_difference(x, k);
  return s;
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

__attribute__((target("avx2"))) double kept_long_window_energy_avx2(
    const double* x, int lo, int hi, ChunkTotals* kept) {
  return kept_energy_in<Quad>(x, lo, hi, kept);
}
#endif

}  // namespace

// Room for the totals of the chunks that the terms [begin, end) of a
// stretch's prefix reach: one chunk more than whole ones, one for a
// partial chunk at each end.
int chunk_totals_size(int terms) {
  return kChunkLevels * (terms / kLongWindowChunk + 2);
}

// The kept totals of the fresh sums inside the indices [begin, end), in
// buffer (chunk_totals_size(end - begin) doubles), set to NaN: not yet
// computed. The binades kept are those up to that of 4 T, T >= 2^-958 (a
// smaller T keeps none: the lanes take no sum below 2^-960 either).
ChunkTotals chunk_totals_for(double* buffer, int begin, int end,
                             double threshold) {
  ChunkTotals kept = {nullptr, 0, 0, 0, 0};
  if (!(threshold >= 0x1p-958 && threshold < 0x1p997) || end <= begin) {
    return kept;
  }
  kept.totals = buffer;
  kept.first_chunk = begin / kLongWindowChunk;
  kept.chunks = (end - 1) / kLongWindowChunk - kept.first_chunk + 1;
  kept.top_exponent = biased_exponent(4.0 * threshold);
  kept.levels = kChunkLevels;
  const wide count = static_cast<wide>(kept.levels) * kept.chunks;
  for (wide i = 0; i < count; ++i) buffer[i] = NAN;
  return kept;
}

double kept_long_window_energy(const double* x, int lo, int hi,
                               ChunkTotals* kept) {
#if VDAR_AVX2
  if (kept->totals != nullptr) {
    return kept_long_window_energy_avx2(x, lo, hi, kept);
  }
  return long_window_energy_avx2(x, lo, hi);
#else
  (void)kept;
  return difference_energy(x, lo, hi);
#endif
}

// AVX2's lanes or the plain chain (the router says which pays where).
double long_window_energy(const double* x, int lo, int hi, bool avx2) {
#if VDAR_AVX2
  if (avx2) return long_window_energy_avx2(x, lo, hi);
#endif
  (void)avx2;
  return difference_energy(x, lo, hi);
}

}  // namespace vdar
