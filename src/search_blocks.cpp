// The blocks of the filtered search (half_width_search.cpp): the centres
// each one holds, and the indices its prefix covers. The layout decides
// only where prefixes restart, never a result: every window of a block's
// centres lies inside the block's prefix, which is all that the search's
// argument asks of it.
#include "search_prefixes.h"

namespace vdar {

namespace {

// The series is cut into blocks of centres. Each block gets a prefix of its
// own, over its centres and the M - 1 indices on either side, so that every
// window of its centres lies inside that prefix. Blocks hold at least
// kShortestBlock centres and at least kBlockPerHalfWidth * M, so that the
// 2M - 2 indices a prefix repeats from its neighbours cost little; with
// compensations, kCompensatedBlockPerHalfWidth * M, so that a stretch's
// prefixes and compensations stay nearer the cache and touch fewer new
// pages (vdp2w at n = 1e7 on noise, 64 M against 16 M: 1.5x at M = 16384,
// 1.2x at 262144; 16 M against 4 M: see the router's table).
constexpr int kShortestBlock = 4096;
constexpr int kBlockPerHalfWidth = 64;
constexpr int kCompensatedBlockPerHalfWidth = 4;
// A stretch of compensated blocks holds this many of them, so that the
// prefix and compensation buffers that the search writes and reads are
// one slot each (6 M doubles), reused from stretch to stretch, instead of
// up to kChains slots, 2n doubles in all at M of n / 8 and more, each
// page of them touched afresh in every call (vdp2w at n = 1e7, one block
// against up to eight: 2.0x faster at M = 262144 and 1.2x at 65536 on
// noise, walk, wave and ramp; 1.0x at n = 1e6 from M = 8192 to 262144,
// two blocks a stretch no better: bench/wide_windows.R --n=1e7).
constexpr int kCompensatedBlocksPerStretch = 1;

}  // namespace

// With count >= 2, base >= 4 M, so a slot (at most base + 2M - 1 doubles)
// is shorter than 3/2 base, and n >= count * base doubles hold
// n / slot_size > 2 count / 3 >= 1 slots: a stretch takes at most that
// many blocks (with blocks of 64 M, as many as count - 1 up to kChains).
static_assert(kBlockPerHalfWidth >= 4 && kCompensatedBlockPerHalfWidth >= 4,
              "a slot must fit in n doubles");
BlockLayout make_block_layout(int n, int max_half_width, bool compensated) {
  const int per_half_width =
      compensated ? kCompensatedBlockPerHalfWidth : kBlockPerHalfWidth;
  const wide shortest = max_wide(
      kShortestBlock, static_cast<wide>(per_half_width) * max_half_width);
  BlockLayout layout;
  layout.count = static_cast<int>(max_wide(1, n / shortest));
  layout.base = n / layout.count;
  layout.longer = n % layout.count;
  if (layout.count == 1) {
    layout.blocks_per_stretch = 1;
    layout.slot_size = n;
  } else {
    layout.slot_size = layout.base + 2 * max_half_width - 1;
    layout.blocks_per_stretch = min_int(min_int(kChains, layout.count - 1),
                                        n / layout.slot_size);
    if (compensated) {
      layout.blocks_per_stretch =
          min_int(layout.blocks_per_stretch, kCompensatedBlocksPerStretch);
    }
  }
  return layout;
}

int block_start(const BlockLayout& layout, int k) {
  return k * layout.base + min_int(k, layout.longer);
}

PrefixRange prefix_range(const BlockLayout& layout, int k, int n,
                         int max_half_width) {
  PrefixRange range;
  range.begin = static_cast<int>(
      max_wide(0, static_cast<wide>(block_start(layout, k)) - max_half_width + 1));
  range.end = static_cast<int>(min_wide(
      n, static_cast<wide>(block_start(layout, k + 1)) + max_half_width - 1));
  return range;
}

}  // namespace vdar
