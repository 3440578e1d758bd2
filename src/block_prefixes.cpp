// The prefix sums of the filtered search's blocks, and their compensations.
#include "search_prefixes.h"

namespace vdar {

namespace {

// A prefix over [begin, end) holds prefix[0] = +0.0 and
// prefix[i + 1] = prefix[i] + t_{begin + i} for 0 <= i < end - begin - 1:
// the running sum of the squared differences from begin, each addition
// rounded. kChains prefixes are independent chains of additions and run
// side by side up to the shortest one's end; each finishes alone.
//
// Where the router asks for it (Paths::compensated), each prefix has a
// compensation: c_0 = +0.0 and c_{i + 1} = c_i + e_{i + 1}, where
// e_{i + 1} = prefix[i] + t - prefix[i + 1], the rounding error of the
// prefix's addition, is found exactly by add_compensated(). The prefix
// itself is the same chain of additions as without it. Only every
// kCompensationStride-th c_i is stored, c_i at checkpoints[i /
// kCompensationStride], in a buffer of compensation_slot_size(slot_size)
// doubles a slot; compensation_at() finds the others again from the
// checkpoint before them, by the same additions. The lowest and highest
// checkpoint of each prefix are kept as well (its CompensationSpan), for
// the block bound of compensated_prefix.cpp.
struct RunningSum {
  double sum;
  double compensation;
  double lowest;
  double highest;
};

// Knuth's TwoSum: sum = fl(a + b) and error = a + b - sum exactly, for any
// finite a, b whose sum does not overflow (subnormal results included:
// additions with subnormal results are exact).
inline VDAR_ALWAYS_INLINE void add_compensated(RunningSum& running,
                                               double term) {
  const double a = running.sum;
  const double sum = a + term;
  const double term_part = sum - a;
  const double sum_part = sum - term_part;
  const double error = (a - sum_part) + (term - term_part);
  running.sum = sum;
  running.compensation += error;
}

// Entry i of a prefix, with its compensation stored where i is a
// checkpoint.
template <bool kCompensated>
inline VDAR_ALWAYS_INLINE void add_term(RunningSum& running, double term,
                                        double* prefix, double* checkpoints,
                                        wide i) {
  if (kCompensated) {
    add_compensated(running, term);
    // i >= 0: unsigned, the remainder and quotient are a mask and a shift.
    const unsigned long long entry = static_cast<unsigned long long>(i);
    if (entry % kCompensationStride == 0) {
      const double c = running.compensation;
      checkpoints[entry / kCompensationStride] = c;
      // Compensations are finite where the block bound is used (its range
      // of scales), so the comparisons are plain ones there.
      running.lowest = c < running.lowest ? c : running.lowest;
      running.highest = c > running.highest ? c : running.highest;
    }
  } else {
    running.sum += term;
  }
  prefix[i] = running.sum;
}

template <bool kCompensated>
void build_prefix(const double* x, PrefixRange range, double* prefix,
                  double* compensation, CompensationSpan* span,
                  InterruptBudget* budget) {
  RunningSum running = {0.0, 0.0, 0.0, 0.0};
  prefix[0] = 0.0;
  if (kCompensated) compensation[0] = 0.0;
  for (int k = range.begin; k + 1 < range.end; ++k) {
    const int i = k - range.begin + 1;
    add_term<kCompensated>(running, squared_difference(x, k), prefix,
                           compensation, i);
  }
  if (kCompensated) *span = CompensationSpan{running.lowest, running.highest};
  spend(budget, range.end - range.begin);
}

template <bool kCompensated>
void build_prefixes_as(const double* x, const PrefixRange* ranges, int blocks,
                    double* buffer, double* compensations,
                    CompensationSpan* spans, int slot_size,
                    InterruptBudget* budget) {
  const wide compensation_slot = compensation_slot_size(slot_size);
  if (blocks != kChains) {
    for (int l = 0; l < blocks; ++l) {
      const wide slot = static_cast<wide>(l) * slot_size;
      build_prefix<kCompensated>(
          x, ranges[l], buffer + slot,
          kCompensated ? compensations + l * compensation_slot : nullptr,
          kCompensated ? spans + l : nullptr, budget);
    }
    return;
  }
  int shortest = ranges[0].end - ranges[0].begin;
  RunningSum running[kChains];
  for (int l = 0; l < kChains; ++l) {
    shortest = min_int(shortest, ranges[l].end - ranges[l].begin);
    running[l].sum = 0.0;
    running[l].compensation = 0.0;
    running[l].lowest = 0.0;
    running[l].highest = 0.0;
    buffer[static_cast<wide>(l) * slot_size] = 0.0;
    if (kCompensated) compensations[l * compensation_slot] = 0.0;
  }
  // Two squared differences of a lane at a time, in one Pair: the same
  // subtractions and products, then added to the lane's chain in order.
  int i = 0;
  for (; i + 2 < shortest; i += 2) {
    VDAR_UNROLL_CHAINS
    for (int l = 0; l < kChains; ++l) {
      const double* at = x + ranges[l].begin + i;
      const Pair difference = load_pair(at + 1) - load_pair(at);
      const Pair squares = difference * difference;
      double* prefix = buffer + static_cast<wide>(l) * slot_size;
      double* checkpoints =
          kCompensated ? compensations + l * compensation_slot : nullptr;
      add_term<kCompensated>(running[l], squares[0], prefix, checkpoints,
                             i + 1);
      add_term<kCompensated>(running[l], squares[1], prefix, checkpoints,
                             i + 2);
    }
    spend(budget, 2 * kChains);
  }
  for (; i + 1 < shortest; ++i) {
    VDAR_UNROLL_CHAINS
    for (int l = 0; l < kChains; ++l) {
      add_term<kCompensated>(
          running[l], squared_difference(x, ranges[l].begin + i),
          buffer + static_cast<wide>(l) * slot_size,
          kCompensated ? compensations + l * compensation_slot : nullptr,
          i + 1);
    }
    spend(budget, kChains);
  }
  for (int l = 0; l < kChains; ++l) {
    const wide slot = static_cast<wide>(l) * slot_size;
    for (int j = shortest - 1; ranges[l].begin + j + 1 < ranges[l].end; ++j) {
      add_term<kCompensated>(
          running[l], squared_difference(x, ranges[l].begin + j),
          buffer + slot,
          kCompensated ? compensations + l * compensation_slot : nullptr,
          j + 1);
    }
    spend(budget, ranges[l].end - ranges[l].begin - shortest + 1);
    if (kCompensated) {
      spans[l] = CompensationSpan{running[l].lowest, running[l].highest};
    }
  }
}

}  // namespace

wide compensation_slot_size(int slot_size) {
  return static_cast<wide>(slot_size) / kCompensationStride + 1;
}

// c_i from the checkpoint at or before it and the additions after it, as
// the build made them: the prefix's entries first .. i - 1 and the terms
// from `origin` (add_compensated() recomputes each entry after them
// exactly as the build's addition gave it).
double compensation_at(const double* x, const double* prefix,
                       const double* checkpoints, int origin, int i) {
  const int first = i - i % kCompensationStride;
  RunningSum running = {prefix[first], checkpoints[first / kCompensationStride],
                        0.0, 0.0};
  for (int k = first; k < i; ++k) {
    add_compensated(running, squared_difference(x, origin + k));
  }
  return running.compensation;
}

void build_prefixes(const double* x, const PrefixRange* ranges, int blocks,
                    double* buffer, double* compensations,
                    CompensationSpan* spans, int slot_size,
                    InterruptBudget* budget) {
  if (compensations != nullptr) {
    build_prefixes_as<true>(x, ranges, blocks, buffer, compensations, spans,
                            slot_size, budget);
  } else {
    build_prefixes_as<false>(x, ranges, blocks, buffer, nullptr, nullptr,
                             slot_size, budget);
  }
}

}  // namespace vdar
