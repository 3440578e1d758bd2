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
// the kept_long_window_energy() of one stretch keeps the totals it finds,
// per chunk of kLongWindowChunk terms from a multiple of kLongWindowChunk
// and per binade of the kChunkLevels binades up to that of 4 T, which the
// running sums of windows near the threshold spend nearly all their terms
// in, as the running sums of groups of them below: the terms before the
// first whole chunk are added one at a time, as are those after the last.
// Sixteen binades hold all but about 2^-15 of a window's terms where its
// sum is near T; they cost 16 doubles per chunk, 1/16 of a double per
// term, beside the compensations.
//
// Runs of kept totals. Within one binade every addition of a chunk's total
// is exact (the argument above), so a run of chunks that keeps s in the
// binade adds up to s + (their totals' exact sum), found at once from
// running sums of the totals, in units of q, kept for groups of
// kChunkGroup chunks: where the run's sum stays below the room 2^(e+1) - s
// left in the binade, every partial sum of the in-order additions does
// too (the totals are >= 0), so each of them is exact and the last one is
// s + the run's sum. A chunk that fails (i) or (ii), or whose total is
// 2^53 q or more (s + it cannot stay in the binade), counts 2^53 q, more
// than any room (at most 2^52 q): a run through it always leaves the
// binade. Where a run does, the first chunk at which its running sum
// reaches the room (found by bisection: the running sums never decrease)
// is the first that the in-order additions cannot add in the binade,
// either for (iii) or for (i) or (ii), so it is added in parts
// (add_chunk_in_parts()), as the chunks before it are added at once. The
// totals are at most 2^59 q
// each (256 terms below 2^(e-1) = 2^51 q), and a group's running sums at
// most 64 times 2^53 q = 2^59 q: exact in 64-bit integers. The
// differences of the running sums and the room are integers below 2^53,
// so their products with q are exact doubles, and s + the run's sum is a
// multiple of q below 2^(e+1): exact as well. A fresh sum of m terms near
// T so takes about m / (256 kChunkGroup) steps and one chunk in parts per
// binade, against m / 256 dependent additions of totals (vdp2w at n = 1e7
// on noise and walk: see the router's table).
//
// A run is taken where kChunkRunFrom chunks like the binade's first one
// would stay in it; shorter visits of a binade, as the running sum
// climbs through the low ones, add their chunks' totals found afresh,
// one after another, so that no group is summed for a chunk or two
// (vdp2w at n = 1e7, noise and walk, from 16 against from 64: 1.1-1.2x
// faster at M = 3e6 and 1e7, 1.0x at 1e6; against from 8: 1.0-1.4x at
// 1e6; bench/wide_windows.R).
constexpr int kChunkLevels = 16;
constexpr int kChunkGroup = 64;
constexpr int kChunkRunFrom = 16;
// A group's running sums before they are computed; above any sum.
constexpr std::uint64_t kNotComputed = ~std::uint64_t(0);
// A chunk's total where it fails (i) or (ii) or reaches 2^53 q, in units
// of q.
constexpr std::uint64_t kLeavesBinade = std::uint64_t(1) << 53;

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
template <typename Lanes, int kTerms = kLongWindowChunk>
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
  static_assert(kTerms % kStep == 0, "whole steps to a chunk");
  Lanes rounded_sum[kAccumulators];
  Bits failed = Bits{};
  VDAR_UNROLL
  for (int a = 0; a < kAccumulators; ++a) rounded_sum[a] = Lanes{};
  for (int j = 0; j < kTerms; j += kStep) {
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

// The running sums of a level's totals live in the double buffer as the
// bits of 64-bit integers.
std::uint64_t running_sum_at(const double* row, int j) {
  std::uint64_t value;
  std::memcpy(&value, row + j, sizeof value);
  return value;
}

void set_running_sum(double* row, int j, std::uint64_t value) {
  std::memcpy(row + j, &value, sizeof value);
}

// The running sums of the group of chunks from `first` (relative to
// kept->first_chunk) for the binade b, whose level's row is `row`, if not
// yet computed. A chunk that does not lie inside the stretch's terms
// counts as leaving the binade: no window of the stretch holds it.
template <typename Lanes>
void compute_group(const double* x, const ChunkTotals* kept, double* row,
                   int first, const Binade& b) {
  if (running_sum_at(row, first) != kNotComputed) return;
  const int last = min_int(first + kChunkGroup, kept->chunks);
  const double units_per_total = 1.0 / (2.0 * b.half_unit);  // 1 / q
  std::uint64_t sum = 0;
  for (int j = first; j < last; ++j) {
    const wide k = (static_cast<wide>(kept->first_chunk) + j) * kLongWindowChunk;
    std::uint64_t units = kLeavesBinade;
    if (k >= kept->begin && k + kLongWindowChunk < kept->end) {
      const double total = chunk_total<Lanes>(x, static_cast<int>(k), b);
      // total / q is exact: a multiple of q, below 2^60 q.
      const double in_units = total * units_per_total;
      if (total >= 0.0 && in_units < 0x1p53) {
        units = static_cast<std::uint64_t>(in_units);
      }
    }
    sum += units;
    set_running_sum(row, j, sum);
  }
}

// s (in the binade b, at level `level`) plus the kept totals of the chunks
// j, j + 1, ... before `end` (relative to kept->first_chunk) while it stays
// in that binade, as the in-order additions of those totals give it (see
// above); returns the first chunk not added: end, or the one that the
// caller adds one term at a time.
template <typename Lanes>
int add_kept_run(const double* x, ChunkTotals* kept, int level, int j,
                 int end, const Binade& b, double* s) {
  double* row = kept->totals + static_cast<wide>(level) * kept->chunks;
  const double unit = 2.0 * b.half_unit;  // q
  while (j < end) {
    const int group = j / kChunkGroup * kChunkGroup;
    compute_group<Lanes>(x, kept, row, group, b);
    const int group_end = min_int(group + kChunkGroup, end);
    const std::uint64_t before = j == group ? 0 : running_sum_at(row, j - 1);
    // next - s is exact (s >= next / 2), a multiple of q up to 2^52 q.
    const std::uint64_t room =
        static_cast<std::uint64_t>((b.next - *s) / unit);
    const std::uint64_t run = running_sum_at(row, group_end - 1) - before;
    if (run < room) {
      *s += static_cast<double>(run) * unit;
      j = group_end;
      continue;
    }
    // The first chunk whose running sum reaches the room.
    int low = j;
    int high = group_end - 1;
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (running_sum_at(row, middle) - before >= room) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    if (low > j) {
      *s += static_cast<double>(running_sum_at(row, low - 1) - before) * unit;
    }
    return low;
  }
  return end;
}

// The chunk of terms k .. k + kLongWindowChunk - 1 added to s where a run
// of kept totals stops at it: in parts of kChunkPart terms, each by the
// lanes where (i)-(iii) hold for it in s's binade at its start, else one
// term at a time (the argument above holds for any number of terms), so
// that only the part in which s leaves its binade is added term by term.
constexpr int kChunkPart = 32;
static_assert(kLongWindowChunk % kChunkPart == 0, "whole parts to a chunk");
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void add_chunk_in_parts(const double* x, int k,
                                                  double* s) {
  for (int part = k; part < k + kLongWindowChunk; part += kChunkPart) {
    if (*s >= 0x1p-960 && *s < 0x1p1000) {
      const Binade b = binade_of(*s);
      if (add_chunk_total(chunk_total<Lanes, kChunkPart>(x, part, b), b, s)) {
        continue;
      }
    }
    for (int j = part; j < part + kChunkPart; ++j) {
      *s += squared_difference(x, j);
    }
  }
}

// The sum of long_window_energy_in() with the chunks' totals kept: the
// same additions, runs of them at once where totals are kept for s's
// binade (see above), the lanes' own otherwise.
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
      const double total = chunk_total<Lanes>(x, k, b);
      if (total >= 0.0 && total * kChunkRunFrom < b.next - s && level >= 0 &&
          level < kept->levels && j >= 0 && j + 1 < kept->chunks) {
        // kChunkRunFrom chunks like this one would stay in the binade: a
        // run long enough for its group's running sums to pay. This one
        // is added (s + total < 2^(e+1): it stays), then the window's
        // whole chunks after it, within the kept ones.
        s += total;
        k += kLongWindowChunk;
        const int end =
            min_int(j + 1 + (hi - k) / kLongWindowChunk, kept->chunks);
        const int stop =
            add_kept_run<Lanes>(x, kept, level, j + 1, end, b, &s);
        k += (stop - j - 1) * kLongWindowChunk;
        if (stop == end) continue;
      } else {
        added = add_chunk_total(total, b, &s);
      }
    }
    if (!added) {
      add_chunk_in_parts<Lanes>(x, k, &s);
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
// buffer (chunk_totals_size(end - begin) doubles), every group marked as
// not yet computed. The binades kept are those up to that of 4 T,
// T >= 2^-958 (a smaller T keeps none: the lanes take no sum below 2^-960
// either).
ChunkTotals chunk_totals_for(double* buffer, int begin, int end,
                             double threshold) {
  ChunkTotals kept = {nullptr, 0, 0, 0, 0, 0, 0};
  if (!(threshold >= 0x1p-958 && threshold < 0x1p997) || end <= begin) {
    return kept;
  }
  kept.totals = buffer;
  kept.first_chunk = begin / kLongWindowChunk;
  kept.chunks = (end - 1) / kLongWindowChunk - kept.first_chunk + 1;
  kept.top_exponent = biased_exponent(4.0 * threshold);
  kept.levels = kChunkLevels;
  kept.begin = begin;
  kept.end = end;
  for (int level = 0; level < kept.levels; ++level) {
    double* row = buffer + static_cast<wide>(level) * kept.chunks;
    for (int j = 0; j < kept.chunks; j += kChunkGroup) {
      set_running_sum(row, j, kNotComputed);
    }
  }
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
