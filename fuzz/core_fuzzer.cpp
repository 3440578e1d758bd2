// libFuzzer harness for the numeric core: decodes a series (or a matrix), a
// tolerance and a max_half_width from the fuzzer's bytes, runs the
// package's methods over buffers of exactly the sizes their callers
// provide, and compares every output bit for bit with the straightforward
// methods of tests/reference/literal_windows.cpp, compiled as a translation
// unit of their own. Any difference traps; AddressSanitizer and
// UndefinedBehaviorSanitizer catch the rest. Built and run by
// fuzz/run-core-fuzzer.sh.
//
// The inputs reach every path of the router: max_half_width on both sides
// of each of its edges (the compensated prefixes from compensated_from on),
// and long series, of long_window to four times as many values, whose
// fresh sums of long_window terms and more take the vector lanes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "../src/adaptive_windows.h"
#include "../src/window_steps.h"
#include "../tests/reference/literal_windows.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool empty() const { return at >= size; }
};

// Small quarter-integers (exact sums, many ties), special values, or raw
// doubles taken from the next eight bytes.
double next_value(Bytes& in) {
  static const double specials[16] = {
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      -0.0,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(),
      1e308,
      -1e308,
      std::numeric_limits<double>::max(),
      1e-160,
      1e154,
      0.1,
      1.0 / 3.0,
      1e-300,
      -0.5,
      2.5e-8};
  const uint8_t code = in.next();
  if (code < 0xa0) return (static_cast<int>(code) - 80) / 4.0;
  if (code < 0xb0) return specials[code & 0x0f];
  double raw = 0.0;
  uint8_t bytes[8];
  for (uint8_t& b : bytes) b = in.next();
  std::memcpy(&raw, bytes, sizeof raw);
  return raw;
}

double literal_energy(const double* x, int lo, int hi) {
  return literal::difference_energy(x, lo, hi);
}

// A tolerance from a table, or one that puts the threshold exactly on the
// energy of a window of the first column.
double next_tolerance(Bytes& in, const std::vector<double>& x, int nr, int nc) {
  static const double table[12] = {
      -1.0, 0.0, 1e-4, 0.01, 0.05, 0.1, 0.3, 1.0, 2.0,
      std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), 0.5};
  const uint8_t code = in.next();
  if (code < 0xc0 || nr < 2) return table[code % 12];
  double total = 0.0;
  for (int c = 0; c < nc; ++c) {
    for (int k = 0; k + 1 < nr; ++k) {
      const double d = x[c * nr + k + 1] - x[c * nr + k];
      const double square = d * d;
      total += square;
    }
  }
  const int centre = in.next() % nr;
  const int width = 2 + in.next() % nr;
  const literal::WindowBounds b = literal::window_bounds(centre, width, nr);
  const double energy = literal_energy(x.data(), b.lo, b.hi);
  return total > 0.0 ? energy / total : 0.5;
}

int next_max_half_width(Bytes& in, int n) {
  const vdar::RouterEdges edges = vdar::router_edges();
  const uint8_t code = in.next();
  switch (code % 12) {
    case 0: return static_cast<int>(code / 12) - 2;  // -2 .. 19
    case 1: return n - 1;
    case 2: return n;
    case 3: return n + 1;
    case 4: return n + 2;
    case 5: return n + 3 + code / 12;
    case 6:  // both sides of the compensated prefixes and the clipped chains
      return (code / 36 % 2 ? edges.clipped_chains_from
                            : edges.compensated_from) -
             1 + code / 12 % 3;
    case 7: return edges.compensated_from + code;
    case 8:
      return (code / 24 % 2 ? edges.widest_direct_avx512 : edges.widest_direct) +
             code / 12 % 2;
    case 9: {  // the independent search's end, and the start chains'
      const int ends[3] = {edges.widest_independent,
                           edges.widest_start_chains_avx2,
                           edges.widest_start_chains_portable};
      return ends[code / 24 % 3] + code / 12 % 2;
    }
    case 10: return n / 2 + code / 12;
    default: return 2 + code / 12;
  }
}

[[noreturn]] void mismatch() { __builtin_trap(); }

// A heap block of exactly count doubles holding values.
double* heap_copy(const std::vector<double>& values) {
  double* block = new double[values.size()];
  if (!values.empty()) {
    std::memcpy(block, values.data(), values.size() * sizeof(double));
  }
  return block;
}

template <typename T>
void require_same(const T* a, const T* b, size_t count) {
  if (count > 0 && std::memcmp(a, b, count * sizeof(T)) != 0) mismatch();
}

// The package's smoother over heap blocks of exactly n elements (x, h and
// out), as vdpg allocates them, so that AddressSanitizer sees any access
// past their ends.
struct Smoothed {
  std::vector<int> h;
  std::vector<double> out;
};

// The compensation buffer too is a block of exactly the doubles the entry
// points give it.
Smoothed smooth_exact(const std::vector<double>& values, double tolerance,
                      int m) {
  const int n = static_cast<int>(values.size());
  double* x = heap_copy(values);
  int* h = new int[n];
  double* out = new double[n];
  double* compensations = new double[vdar::compensation_scratch_size(n, m)];
  vdar::smooth_series(x, n, tolerance, m, h, out, compensations, nullptr);
  Smoothed result = {std::vector<int>(h, h + n), std::vector<double>(out, out + n)};
  delete[] x;
  delete[] h;
  delete[] out;
  delete[] compensations;
  return result;
}

std::vector<int> map_exact(const std::vector<double>& values, int nr, int nc,
                           double tolerance, int m) {
  const size_t count = values.size();
  double* x = heap_copy(values);
  int* widths = new int[count];
  double* prefix = new double[nr];
  double* compensations = new double[vdar::compensation_scratch_size(nr, m)];
  vdar::column_half_widths(x, nr, nc, tolerance, m, widths, prefix,
                           compensations, nullptr);
  std::vector<int> result(widths, widths + count);
  delete[] x;
  delete[] widths;
  delete[] prefix;
  delete[] compensations;
  return result;
}

std::vector<double> read_series(Bytes& in) {
  std::vector<double> values(in.next() % 97);
  for (double& v : values) v = next_value(in);
  return values;
}

void fuzz_smoother(Bytes& in) {
  const std::vector<double> values = read_series(in);
  const int n = static_cast<int>(values.size());
  const double tolerance = next_tolerance(in, values, n, 1);
  const int m = next_max_half_width(in, n);
  const Smoothed fast = smooth_exact(values, tolerance, m);

  std::vector<int> grown_ref(n), h_ref(n);
  std::vector<double> out_ref(n);
  literal::smooth_series(values.data(), n, tolerance, m, grown_ref.data(),
                         h_ref.data(), out_ref.data());
  require_same(fast.h.data(), h_ref.data(), n);
  require_same(fast.out.data(), out_ref.data(), n);
}

void fuzz_map(Bytes& in) {
  const int nr = in.next() % 49;
  const int nc = 1 + in.next() % 4;
  std::vector<double> values(static_cast<size_t>(nr) * nc);
  for (double& v : values) v = next_value(in);
  const double tolerance = next_tolerance(in, values, nr, nc);
  const int m = next_max_half_width(in, nr);

  const std::vector<int> widths = map_exact(values, nr, nc, tolerance, m);

  std::vector<int> widths_ref(values.size());
  literal::column_half_widths(values.data(), nr, nc, tolerance, m,
                              widths_ref.data());
  require_same(widths.data(), widths_ref.data(), values.size());
}

// Half-widths far beyond the series: no reference (it would try every one),
// but the sanitizers still watch every index.
void fuzz_huge_width(Bytes& in) {
  const std::vector<double> values = read_series(in);
  const int n = static_cast<int>(values.size());
  const double tolerance = next_tolerance(in, values, n, 1);
  const int m = std::numeric_limits<int>::max() - 2 - in.next();
  // Beyond n + 2 every max_half_width smooths alike.
  const Smoothed huge = smooth_exact(values, tolerance, m);
  const Smoothed capped = smooth_exact(values, tolerance, n + 2);
  require_same(huge.out.data(), capped.out.data(), n);

  const std::vector<int> widths = map_exact(values, n, 1, tolerance, m);
  for (int i = 0; i < n; ++i) {
    if (widths[i] < 1 || widths[i] > m) mismatch();
  }
}

// A long series: a pattern of up to 64 values from the bytes, repeated,
// plus a ramp of a quarter-integer step (exact sums and ties where the
// pattern is of quarter-integers), long_window to 4 long_window values.
std::vector<double> read_long_series(Bytes& in) {
  const int long_window = vdar::router_edges().long_window;
  const int n = long_window + (in.next() * 256 + in.next()) % (3 * long_window + 1);
  std::vector<double> pattern(1 + in.next() % 64);
  for (double& v : pattern) v = next_value(in);
  const double step = (static_cast<int>(in.next()) - 128) / 4.0;
  std::vector<double> values(n);
  for (int k = 0; k < n; ++k) {
    values[k] = pattern[k % pattern.size()] + step * k;
  }
  return values;
}

// The passing half-widths of a centre are 2 .. its half-width (energies
// never decrease with the half-width: a wider window sums more
// nonnegative terms in the same order), and beyond the first half-width
// whose window covers the series, `covering`, the window stays the same:
// the largest passing half-width <= M, or 1, found by bisecting 2 ..
// min(M, covering) with the literal window sums. It is what both the
// literal search upwards and the map's downwards find, at n log n window
// sums instead of up to n M.
std::vector<int> bisected_half_widths(const std::vector<double>& x,
                                      double threshold, int m) {
  const int n = static_cast<int>(x.size());
  std::vector<int> widths(n, 1);
  const auto passes = [&](int c, int w) {
    const literal::WindowBounds b = literal::window_bounds(c, w, n);
    return literal::difference_energy(x.data(), b.lo, b.hi) <= threshold;
  };
  for (int c = 0; c < n; ++c) {
    const int covering = c + 1 > n - c ? c + 1 : n - c;
    const int top = m < covering ? m : covering;
    if (top < 2 || !passes(c, 2)) continue;
    if (passes(c, top)) {
      widths[c] = top == covering ? m : top;
      continue;
    }
    int passing = 2, failing = top;  // passes(passing), !passes(failing)
    while (failing - passing > 1) {
      const int mid = passing + (failing - passing) / 2;
      (passes(c, mid) ? passing : failing) = mid;
    }
    widths[c] = passing;
  }
  return widths;
}

void fuzz_long(Bytes& in) {
  const std::vector<double> values = read_long_series(in);
  const int n = static_cast<int>(values.size());
  const double tolerance = next_tolerance(in, values, n, 1);
  const int m = next_max_half_width(in, n);
  const double threshold =
      literal::difference_energy(values.data(), 0, n - 1) * tolerance;
  const std::vector<int> grown_ref = bisected_half_widths(values, threshold, m);

  require_same(map_exact(values, n, 1, tolerance, m).data(), grown_ref.data(), n);
  const Smoothed fast = smooth_exact(values, tolerance, m);
  std::vector<int> h_ref(n);
  std::vector<double> out_ref(n);
  literal::smooth_grown(values.data(), n, m, grown_ref.data(), h_ref.data(),
                        out_ref.data());
  require_same(fast.h.data(), h_ref.data(), n);
  require_same(fast.out.data(), out_ref.data(), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in = {data, size, 0};
  switch (in.next() % 4) {
    case 0: fuzz_smoother(in); break;
    case 1: fuzz_map(in); break;
    case 2: fuzz_huge_width(in); break;
    default: fuzz_long(in); break;
  }
  return 0;
}
