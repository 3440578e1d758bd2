// libFuzzer harness for the numeric core: decodes a series (or a matrix), a
// tolerance and a max_half_width from the fuzzer's bytes, runs the
// package's methods over buffers of exactly the sizes their callers
// provide, and compares every output bit for bit with the straightforward
// methods of tests/reference/literal_windows.cpp, compiled as a translation
// unit of their own. Any difference traps; AddressSanitizer and
// UndefinedBehaviorSanitizer catch the rest. Built and run by
// fuzz/run-core-fuzzer.sh.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "../src/adaptive_windows.h"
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
  const uint8_t code = in.next();
  switch (code % 8) {
    case 0: return static_cast<int>(code / 8) - 2;  // -2 .. 29
    case 1: return n - 1;
    case 2: return n;
    case 3: return n + 1;
    case 4: return n + 2;
    case 5: return n + 3 + code / 8;
    default: return 2 + code % 12;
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

Smoothed smooth_exact(const std::vector<double>& values, double tolerance,
                      int m) {
  const int n = static_cast<int>(values.size());
  double* x = heap_copy(values);
  int* h = new int[n];
  double* out = new double[n];
  vdar::smooth_series(x, n, tolerance, m, h, out, nullptr);
  Smoothed result = {std::vector<int>(h, h + n), std::vector<double>(out, out + n)};
  delete[] x;
  delete[] h;
  delete[] out;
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

  const size_t count = values.size();
  double* x = heap_copy(values);
  int* widths = new int[count];
  double* prefix = new double[nr];
  vdar::column_half_widths(x, nr, nc, tolerance, m, widths, prefix, nullptr);

  std::vector<int> widths_ref(count);
  literal::column_half_widths(x, nr, nc, tolerance, m, widths_ref.data());
  require_same(widths, widths_ref.data(), count);
  delete[] x;
  delete[] widths;
  delete[] prefix;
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

  double* x = heap_copy(values);
  int* widths = new int[n];
  double* prefix = new double[n];
  vdar::column_half_widths(x, n, 1, tolerance, m, widths, prefix, nullptr);
  for (int i = 0; i < n; ++i) {
    if (widths[i] < 1 || widths[i] > m) mismatch();
  }
  delete[] x;
  delete[] widths;
  delete[] prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in = {data, size, 0};
  switch (in.next() % 3) {
    case 0: fuzz_smoother(in); break;
    case 1: fuzz_map(in); break;
    default: fuzz_huge_width(in); break;
  }
  return 0;
}
