/*
 * Marks the tokens that differ between two sequences and gathers the marks into runs. Histogram
 * takes a common run anchored on a rare token out of a region and goes on with what lies before
 * and after it; a region with only frequent common tokens, or one left when the step budget is
 * gone, goes to classic_diff. That drops tokens unlikely to match and lets Classic search the rest
 * from both ends. Both write 1 into the same flag vectors, and the tokens left at 0 pair up in
 * order, which changed_runs depends on.
 */
#include "diff/histogram.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

// The histogram diff and the classic fallback follow the long-standing behaviour of the usual
// command-line diff tools, so that changed lines land where a reader expects them: same
// anchor choice (least frequent common token, at most 64 occurrences), same split heuristics.

namespace drevik::diff {

namespace {

using Ids = std::span<const std::uint32_t>;

// best_count_ starts one above this, and a region whose best count stays above it goes to the
// fallback.
constexpr unsigned max_chain_length = 64;

// The histogram rescans a region for each common run it takes out, so inputs whose runs are all
// short and alike (dense edits, lines that repeat) make it quadratic. It may spend this many steps
// per token of the two sides (ordinary files need 10 to 20); the regions left when they run out
// are diffed with the classic algorithm, whose cost is bounded.
constexpr std::uint64_t histogram_steps_per_token = 48;
// The floor outweighs the share per token on small inputs: two sides of 1000 tokens get 1048576 +
// 48 * 2000 = 1144576 steps.
constexpr std::uint64_t histogram_steps_floor = std::uint64_t{1} << 20;

// ---------------------------------------------------------------- classic O(ND) fallback

constexpr long max_cost_min = 256;
// The long-diagonal shortcut needs a cost above this. While max_cost is at its own floor of 256
// the search ends first, so the shortcut matters only for large regions.
constexpr long heuristic_min_cost = 256;
constexpr long snake_count = 20;
constexpr long k_heuristic = 4;
constexpr long max_equal_limit = 1024;
constexpr long similar_scan_window = 100;
constexpr long keep_discard_run = 4;
// Marks a backward diagonal not yet reached; backward positions shrink, so the largest value loses
// each comparison. Forward diagonals use -1.
constexpr long line_max = LONG_MAX;

// A power of two above the square root and at most twice it, with no floating point: 100 shrinks
// to 25, 6, 1 and 0, four doublings, so the result is 16. Zero gives 1.
long bogo_sqrt(long n) {
  long i = 1;
  for (; n > 0; n >>= 2) {
    i <<= 1;
  }
  return i;
}

// Where a box is cut in two. min_lo and min_hi become need_min of the part before and the part
// after the cut.
struct Split {
  long i1 = 0;
  long i2 = 0;
  bool min_lo = false;
  bool min_hi = false;
};

struct ClassicSide {
  std::vector<std::uint32_t> ids;  // the tokens that take part, after discarding
  // With positions 1 and 3 of five discarded this holds 0, 2, 4, so a result for the third kept
  // token lands on flag 4.
  std::vector<long> index;         // their positions in the region
  char* changed = nullptr;         // the region's flags
};

// `forward` and `backward` point into `diagonals`, so a copy would still use the vector of the
// object it was copied from.
struct Classic {
  ClassicSide one;
  ClassicSide two;
  std::vector<long> diagonals;
  long* forward = nullptr;
  long* backward = nullptr;
  long max_cost = 0;

  // Finds the middle snake of the box, or a good-enough split when the cost grows too large.
  void split(long off1, long lim1, long off2, long lim2, bool need_min, Split& spl) const {
    const std::uint32_t* ha1 = one.ids.data();
    const std::uint32_t* ha2 = two.ids.data();
    // Diagonal d holds the points with i1 - i2 = d. The forward array keeps the furthest i1
    // reached on it from the start of the box, the backward array the smallest i1 reached from the
    // end.
    long* kvdf = forward;
    long* kvdb = backward;
    const long dmin = off1 - lim2;
    const long dmax = lim1 - off2;
    const long fmid = off1 - off2;
    const long bmid = lim1 - lim2;
    // An odd distance between the corner diagonals means an odd number of edits, so the two
    // searches can only meet in a forward step; with an even one they meet in a backward step.
    const bool odd = ((fmid - bmid) & 1) != 0;
    long fmin = fmid;
    long fmax = fmid;
    long bmin = bmid;
    long bmax = bmid;
    kvdf[fmid] = off1;
    kvdb[bmid] = lim1;
    for (long ec = 1;; ++ec) {
      bool got_snake = false;
      if (fmin > dmin) {
        // Widens the range by one diagonal and plants a losing value just outside, so the lookup
        // of d - 1 is defined. At the edge of the box the range shrinks instead, which keeps the
        // diagonals in step with the parity of the cost.
        kvdf[--fmin - 1] = -1;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        kvdf[++fmax + 1] = -1;
      } else {
        --fmax;
      }
      for (long d = fmax; d >= fmin; d -= 2) {
        // Coming from d - 1 uses up a token of the first side, coming from d + 1 one of the
        // second, where i1 stays. With 5 and 6 the start is 6; with 6 and 6 it is 7.
        long i1 = kvdf[d - 1] >= kvdf[d + 1] ? kvdf[d - 1] + 1 : kvdf[d + 1];
        const long prev1 = i1;
        long i2 = i1 - d;
        for (; i1 < lim1 && i2 < lim2 && ha1[i1] == ha2[i2]; i1++, i2++) {
        }
        if (i1 - prev1 > snake_count) {
          got_snake = true;
        }
        kvdf[d] = i1;
        // The forward path has reached or passed the backward one on this diagonal, so the cut
        // lies on a cheapest path and both parts must be searched exactly too.
        if (odd && bmin <= d && d <= bmax && kvdb[d] <= i1) {
          spl = {i1, i2, true, true};
          return;
        }
      }
      if (bmin > dmin) {
        kvdb[--bmin - 1] = line_max;
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        kvdb[++bmax + 1] = line_max;
      } else {
        --bmax;
      }
      for (long d = bmax; d >= bmin; d -= 2) {
        // The mirror image: from d - 1 a token of the second side is given back and i1 stays, from
        // d + 1 one of the first.
        long i1 = kvdb[d - 1] < kvdb[d + 1] ? kvdb[d - 1] : kvdb[d + 1] - 1;
        const long prev1 = i1;
        long i2 = i1 - d;
        for (; i1 > off1 && i2 > off2 && ha1[i1 - 1] == ha2[i2 - 1]; i1--, i2--) {
        }
        if (prev1 - i1 > snake_count) {
          got_snake = true;
        }
        kvdb[d] = i1;
        if (!odd && fmin <= d && d <= fmax && i1 <= kvdf[d]) {
          spl = {i1, i2, true, true};
          return;
        }
      }
      // An exact search goes on until the two paths meet, whatever it costs.
      if (need_min) {
        continue;
      }
      if (got_snake && ec > heuristic_min_cost) {
        long best = 0;
        for (long d = fmax; d >= fmin; d -= 2) {
          const long dd = d > fmid ? d - fmid : fmid - d;
          const long i1 = kvdf[d];
          const long i2 = i1 - d;
          // Progress from the corner less the drift from its diagonal. At cost 300 a point must
          // score above 1200 to be worth a cut.
          const long v = (i1 - off1) + (i2 - off2) - dd;
          if (v > k_heuristic * ec && v > best && off1 + snake_count <= i1 && i1 < lim1 &&
              off2 + snake_count <= i2 && i2 < lim2) {
            // The point must also end a run of 20 equal tokens. The bounds tested above keep these
            // lookups inside the box.
            for (long k = 1; ha1[i1 - k] == ha2[i2 - k]; k++) {
              if (k == snake_count) {
                best = v;
                spl.i1 = i1;
                spl.i2 = i2;
                break;
              }
            }
          }
        }
        if (best > 0) {
          // The part before the cut is then searched exactly, while the part after it may take
          // shortcuts again.
          spl.min_lo = true;
          spl.min_hi = false;
          return;
        }
        for (long d = bmax; d >= bmin; d -= 2) {
          const long dd = d > bmid ? d - bmid : bmid - d;
          const long i1 = kvdb[d];
          const long i2 = i1 - d;
          const long v = (lim1 - i1) + (lim2 - i2) - dd;
          if (v > k_heuristic * ec && v > best && off1 < i1 && i1 <= lim1 - snake_count &&
              off2 < i2 && i2 <= lim2 - snake_count) {
            for (long k = 0; ha1[i1 + k] == ha2[i2 + k]; k++) {
              if (k == snake_count - 1) {
                best = v;
                spl.i1 = i1;
                spl.i2 = i2;
                break;
              }
            }
          }
        }
        if (best > 0) {
          spl.min_lo = false;
          spl.min_hi = true;
          return;
        }
      }
      // The budget is spent, so the box is cut at the furthest point found. Stored positions may
      // lie past the edge of the box and are first pulled back along their diagonal.
      if (ec >= max_cost) {
        long fbest = -1;
        long fbest1 = -1;
        for (long d = fmax; d >= fmin; d -= 2) {
          long i1 = std::min(kvdf[d], lim1);
          long i2 = i1 - d;
          if (lim2 < i2) {
            i1 = lim2 + d;
            i2 = lim2;
          }
          if (fbest < i1 + i2) {
            fbest = i1 + i2;
            fbest1 = i1;
          }
        }
        long bbest = line_max;
        long bbest1 = line_max;
        for (long d = bmax; d >= bmin; d -= 2) {
          long i1 = std::max(off1, kvdb[d]);
          long i2 = i1 - d;
          if (i2 < off2) {
            i1 = off2 + d;
            i2 = off2;
          }
          if (i1 + i2 < bbest) {
            bbest = i1 + i2;
            bbest1 = i1;
          }
        }
        // Compares the tokens covered from the end with those covered from the start; the larger
        // stretch gives the cut, and a tie goes to the backward one.
        if ((lim1 + lim2) - bbest < fbest - (off1 + off2)) {
          spl = {fbest1, fbest - fbest1, true, false};
        } else {
          spl = {bbest1, bbest - bbest1, false, true};
        }
        return;
      }
    }
  }

  void compare(long off1, long lim1, long off2, long lim2, bool need_min) {
    struct Box {
      long off1, lim1, off2, lim2;
      bool need_min;
    };
    // A work list in place of recursion, so deeply split input does not use up the call stack.
    std::vector<Box> boxes{{off1, lim1, off2, lim2, need_min}};
    const std::uint32_t* ha1 = one.ids.data();
    const std::uint32_t* ha2 = two.ids.data();
    while (!boxes.empty()) {
      Box box = boxes.back();
      boxes.pop_back();
      // Equal tokens at both ends are matched for free. After that either one side is empty and
      // the rest of the other is changed, or split gets a box whose first and last tokens differ.
      for (; box.off1 < box.lim1 && box.off2 < box.lim2 && ha1[box.off1] == ha2[box.off2];
           box.off1++, box.off2++) {
      }
      for (; box.off1 < box.lim1 && box.off2 < box.lim2 && ha1[box.lim1 - 1] == ha2[box.lim2 - 1];
           box.lim1--, box.lim2--) {
      }
      if (box.off1 == box.lim1) {
        for (long k = box.off2; k < box.lim2; ++k) {
          two.changed[two.index[static_cast<std::size_t>(k)]] = 1;
        }
      } else if (box.off2 == box.lim2) {
        for (long k = box.off1; k < box.lim1; ++k) {
          one.changed[one.index[static_cast<std::size_t>(k)]] = 1;
        }
      } else {
        Split spl;
        split(box.off1, box.lim1, box.off2, box.lim2, box.need_min, spl);
        boxes.push_back({spl.i1, box.lim1, spl.i2, box.lim2, spl.min_hi});
        boxes.push_back({box.off1, spl.i1, box.off2, spl.i2, spl.min_lo});
      }
    }
  }
};

// Whether a token that matches too often, at `i`, sits inside a run of unmatched tokens and is
// better left out of the comparison.
bool discard_multimatch(const char* dis, long i, long s, long e) {
  // Looks at no more than 100 tokens each way, which bounds the work per token.
  if (i - s > similar_scan_window) {
    s = i - similar_scan_window;
  }
  if (e - i > similar_scan_window) {
    e = i + similar_scan_window;
  }
  long rdis0 = 0;
  // Starts at 1, as does its twin for the other direction, so the token itself weighs against
  // being dropped.
  long rpdis0 = 1;
  for (long r = 1; i - r >= s; r++) {
    if (dis[i - r] == 0) {
      rdis0++;
    } else if (dis[i - r] == 2) {
      rpdis0++;
    } else {
      // A token with an ordinary number of matches ends the run.
      break;
    }
  }
  if (rdis0 == 0) {
    return false;
  }
  long rdis1 = 0;
  long rpdis1 = 1;
  for (long r = 1; i + r <= e; r++) {
    if (dis[i + r] == 0) {
      rdis1++;
    } else if (dis[i + r] == 2) {
      rpdis1++;
    } else {
      break;
    }
  }
  if (rdis1 == 0) {
    return false;
  }
  rdis1 += rdis0;
  rpdis1 += rpdis0;
  // Drops the token when unmatched neighbours outnumber the frequent ones by more than three to
  // one. With no frequent neighbours the count is 2, so 9 unmatched drop it (8 < 11) and 6 keep it
  // (8 is not below 8).
  return rpdis1 * keep_discard_run < rpdis1 + rdis1;
}

// The classic diff of one region, written into the region's change flags.
void classic_diff(Ids ids_a, Ids ids_b, char* changed_a, char* changed_b,
                  std::vector<std::uint32_t>& count_a, std::vector<std::uint32_t>& count_b) {
  const long n1 = static_cast<long>(ids_a.size());
  const long n2 = static_cast<long>(ids_b.size());
  // Both count tables must be all zero on entry and have a slot for each id; they are zeroed again
  // further down by walking the same tokens.
  for (auto id : ids_a) count_a[id]++;
  for (auto id : ids_b) count_b[id]++;
  // Indexed by signed positions, as in the rest of the classic pass.
  const std::uint32_t* a = ids_a.data();
  const std::uint32_t* b = ids_b.data();

  long start = 0;
  const long lim = std::min(n1, n2);
  while (start < lim && a[start] == b[start]) {
    ++start;
  }
  long tail = 0;
  // The bound keeps the tail from overlapping the head: for "xx" against "x" the head takes the
  // one pair and the tail stays 0.
  while (tail < lim - start && a[n1 - 1 - tail] == b[n2 - 1 - tail]) {
    ++tail;
  }
  // The last positions, inclusive. For equal sides of 3 tokens `start` is 3 and this is 2, so the
  // loops below do nothing.
  const long end1 = n1 - tail - 1;
  const long end2 = n2 - tail - 1;

  std::vector<char> discard1(static_cast<std::size_t>(n1 + 1), 0);
  std::vector<char> discard2(static_cast<std::size_t>(n2 + 1), 0);
  char* dis1 = discard1.data();
  char* dis2 = discard2.data();
  const long limit1 = std::min(bogo_sqrt(n1), max_equal_limit);
  for (long i = start; i <= end1; ++i) {
    const long nm = count_b[a[i]];
    // 0 means no match on the other side, 1 an ordinary number, 2 too many. In a region of 100
    // tokens the limit is 16, so 5 matches give 1 and 16 give 2.
    dis1[i] = nm == 0 ? 0 : nm >= limit1 ? 2 : 1;
  }
  const long limit2 = std::min(bogo_sqrt(n2), max_equal_limit);
  for (long i = start; i <= end2; ++i) {
    const long nm = count_a[b[i]];
    dis2[i] = nm == 0 ? 0 : nm >= limit2 ? 2 : 1;
  }

  Classic classic;
  classic.one.changed = changed_a;
  classic.two.changed = changed_b;
  for (long i = start; i <= end1; ++i) {
    if (dis1[i] == 1 || (dis1[i] == 2 && !discard_multimatch(dis1, i, start, end1))) {
      classic.one.index.push_back(i);
      classic.one.ids.push_back(a[i]);
    } else {
      // A token left out of the search is settled here as changed, as the search will not see it.
      changed_a[i] = 1;
    }
  }
  for (long i = start; i <= end2; ++i) {
    if (dis2[i] == 1 || (dis2[i] == 2 && !discard_multimatch(dis2, i, start, end2))) {
      classic.two.index.push_back(i);
      classic.two.ids.push_back(b[i]);
    } else {
      changed_b[i] = 1;
    }
  }
  for (auto id : ids_a) count_a[id] = 0;
  for (auto id : ids_b) count_b[id] = 0;

  const long nreff1 = static_cast<long>(classic.one.ids.size());
  const long nreff2 = static_cast<long>(classic.two.ids.size());
  // One slot per diagonal from -nreff2 - 1 to nreff1 + 1, the outer two for the planted values.
  // With 2 and 3 tokens that is 8: forward is based at slot 4 and uses 0 to 7, backward is based
  // at 12 and uses 8 to 15.
  const long ndiags = nreff1 + nreff2 + 3;
  classic.diagonals.assign(static_cast<std::size_t>(2 * ndiags + 2), 0);
  classic.forward = classic.diagonals.data() + nreff2 + 1;
  classic.backward = classic.diagonals.data() + ndiags + nreff2 + 1;
  classic.max_cost = std::max(bogo_sqrt(ndiags), max_cost_min);
  classic.compare(0, nreff1, 0, nreff2, false);
}

// ---------------------------------------------------------------- histogram

struct Region {
  // Positions count from 1 and the ends are inclusive, so 0 can mean that nothing was found.
  unsigned begin1 = 0, end1 = 0, begin2 = 0, end2 = 0;
};

class Histogram {
 public:
  // The tables are indexed by token id and sized by the largest one, so ids should be small and
  // dense. `out` must already have a flag for each token and must outlive this object.
  Histogram(Ids a, Ids b, TokenChanges& out) : a_(a), b_(b), out_(out) {
    std::uint32_t ids = 0;
    for (auto id : a) ids = std::max(ids, id + 1);
    for (auto id : b) ids = std::max(ids, id + 1);
    first_.assign(ids, 0);
    count_.assign(ids, 0);
    next_.assign(a.size() + 1, 0);
    steps_left_ = histogram_steps_floor + histogram_steps_per_token * (a.size() + b.size());
  }

  void run() {
    struct Work {
      unsigned line1;
      int count1;
      unsigned line2;
      int count2;
    };
    std::vector<Work> work{{1, static_cast<int>(a_.size()), 1, static_cast<int>(b_.size())}};
    while (!work.empty()) {
      auto [line1, count1, line2, count2] = work.back();
      work.pop_back();
      for (;;) {
        if (count1 <= 0 && count2 <= 0) {
          break;
        }
        if (count1 == 0) {
          mark(out_.new_changed, line2, count2);
          break;
        }
        if (count2 == 0) {
          mark(out_.old_changed, line1, count1);
          break;
        }
        Region lcs;
        // The budget is tested first, so once it is spent the remaining regions go straight to the
        // fallback.
        if (steps_left_ == 0 || find_lcs(lcs, line1, count1, line2, count2)) {
          fall_back(line1, count1, line2, count2);
          break;
        }
        // No token is common to the two sides, so the whole region is changed.
        if (lcs.begin1 == 0 && lcs.begin2 == 0) {
          mark(out_.old_changed, line1, count1);
          mark(out_.new_changed, line2, count2);
          break;
        }
        // The part before the common run waits on the list while the loop goes on with the part
        // after it. For 10 tokens from 1 and a run at 4 to 6, tokens 1 to 3 are pushed and the
        // loop continues at 7 with 4.
        work.push_back({line1, static_cast<int>(lcs.begin1 - line1), line2,
                        static_cast<int>(lcs.begin2 - line2)});
        const unsigned end1 = line1 + static_cast<unsigned>(count1) - 1;
        const unsigned end2 = line2 + static_cast<unsigned>(count2) - 1;
        count1 = static_cast<int>(end1 - lcs.end1);
        line1 = lcs.end1 + 1;
        count2 = static_cast<int>(end2 - lcs.end2);
        line2 = lcs.end2 + 1;
      }
    }
  }

 private:
  // Tokens by 1-based position, as the algorithm counts them.
  [[nodiscard]] std::uint32_t A(unsigned line) const { return a_[line - 1]; }
  [[nodiscard]] std::uint32_t B(unsigned line) const { return b_[line - 1]; }

  static void mark(std::vector<char>& changed, unsigned line, int count) {
    std::fill_n(changed.begin() + (line - 1), count, 1);
  }

  // Takes `steps` from the budget; false once it has run out.
  bool spend(std::uint64_t steps) {
    // Taking the smaller amount stops the unsigned budget from wrapping below zero.
    steps_left_ -= std::min(steps, steps_left_);
    return steps_left_ != 0;
  }

  // Finds the longest common run anchored on the least frequent common token. Returns true when
  // there are common tokens but all occur too often, or the budget ran out, and the region needs
  // the fallback.
  bool find_lcs(Region& lcs, unsigned line1, int count1, unsigned line2, int count2) {
    const unsigned end1 = line1 + static_cast<unsigned>(count1) - 1;
    const unsigned end2 = line2 + static_cast<unsigned>(count2) - 1;
    spend(static_cast<std::uint64_t>(count1) + static_cast<std::uint64_t>(count2));
    shift_ = line1;
    // Walks backwards so that first_ ends on the earliest position and next_ leads to later ones:
    // for x y x, first_ of x is 1, then 3, then 0.
    for (unsigned ptr = end1; ptr >= line1; --ptr) {
      const std::uint32_t id = A(ptr);
      // first_ may still hold a position from an earlier region; a zero count tells that it is
      // stale.
      next_[ptr - shift_] = count_[id] != 0 ? first_[id] : 0;
      first_[id] = ptr;
      count_[id]++;
    }
    best_count_ = max_chain_length + 1;
    has_common_ = false;
    for (unsigned b_ptr = line2; b_ptr <= end2 && steps_left_ != 0;) {
      b_ptr = try_lcs(lcs, b_ptr, line1, end1, line2, end2);
    }
    // The next region and the fallback both expect these counts to be zero, so this runs even when
    // the budget is gone.
    for (unsigned ptr = line1; ptr <= end1; ++ptr) {
      count_[A(ptr)] = 0;
    }
    return steps_left_ == 0 || (has_common_ && max_chain_length < best_count_);
  }

  // Extends each old occurrence of the token at b_ptr in both directions and keeps the best run.
  // Returns the new-side position to try next, beyond the runs it saw.
  unsigned try_lcs(Region& lcs, unsigned b_ptr, unsigned line1, unsigned end1, unsigned line2,
                   unsigned end2) {
    unsigned b_next = b_ptr + 1;
    const std::uint32_t id = B(b_ptr);
    const unsigned occurrences = count_[id];
    if (occurrences == 0) {
      return b_next;
    }
    // Set before the frequency test, so that a region with only frequent common tokens can be told
    // from one with none.
    has_common_ = true;
    if (occurrences > best_count_) {
      return b_next;
    }
    unsigned as = first_[id];
    for (;;) {
      unsigned np = next_[as - shift_];
      unsigned bs = b_ptr;
      unsigned ae = as;
      unsigned be = bs;
      unsigned rc = occurrences;
      const unsigned from = as;
      while (line1 < as && line2 < bs && A(as - 1) == B(bs - 1)) {
        as--;
        bs--;
        // The rarest token of the run sets its count, whichever token it was found by.
        if (1 < rc) rc = std::min(rc, count_[A(as)]);
      }
      while (ae < end1 && be < end2 && A(ae + 1) == B(be + 1)) {
        ae++;
        be++;
        if (1 < rc) rc = std::min(rc, count_[A(ae)]);
      }
      if (b_next <= be) {
        b_next = be + 1;
      }
      if (!spend(1 + (ae - from) + (from - as))) {
        return b_next;
      }
      // A longer run or a rarer one replaces the best. A single token has length 0 here and gets
      // in by rarity alone: count 3 against the starting 65.
      if (lcs.end1 - lcs.begin1 < ae - as || rc < best_count_) {
        lcs = {as, ae, bs, be};
        best_count_ = rc;
      }
      if (np == 0) {
        break;
      }
      // Occurrences inside the run just extended are passed over.
      while (np <= ae) {
        np = next_[np - shift_];
        if (np == 0) {
          return b_next;
        }
      }
      as = np;
    }
    return b_next;
  }

  void fall_back(unsigned line1, int count1, unsigned line2, int count2) {
    // Allocated at the first fallback, so inputs that never need it do not pay for it.
    if (other_count_.empty()) {
      other_count_.assign(count_.size(), 0);
    }
    classic_diff(a_.subspan(line1 - 1, static_cast<std::size_t>(count1)),
                 b_.subspan(line2 - 1, static_cast<std::size_t>(count2)),
                 out_.old_changed.data() + (line1 - 1), out_.new_changed.data() + (line2 - 1),
                 count_, other_count_);
  }

  Ids a_;
  Ids b_;
  TokenChanges& out_;
  std::vector<unsigned> first_;        // per token: its first position in the region
  std::vector<unsigned> count_;        // per token: its occurrences in the region
  std::vector<unsigned> next_;         // per position: the next position of the same token
  std::vector<unsigned> other_count_;  // per token: scratch counts of the fallback
  std::uint64_t steps_left_ = 0;       // what the histogram may still spend before it falls back
  unsigned shift_ = 0;
  unsigned best_count_ = 0;
  bool has_common_ = false;
};

}  // namespace

TokenChanges histogram_diff(Ids old_tokens, Ids new_tokens) {
  TokenChanges changes;
  // The flags are sized before the search, which writes through positions and pointers and does
  // not grow them.
  changes.old_changed.assign(old_tokens.size(), 0);
  changes.new_changed.assign(new_tokens.size(), 0);
  Histogram(old_tokens, new_tokens, changes).run();
  return changes;
}

// Needs the same number of unchanged tokens on both sides, as the two positions move together over
// them.
std::vector<ChangedRun> changed_runs(const TokenChanges& changes) {
  std::vector<ChangedRun> runs;
  const auto& one = changes.old_changed;
  const auto& two = changes.new_changed;
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  const auto n = static_cast<std::uint32_t>(one.size());
  const auto m = static_cast<std::uint32_t>(two.size());
  while (i < n || j < m) {
    if ((i < n && one[i]) || (j < m && two[j])) {
      // Ranges are half open. Old flags 0 1 1 0 and new flags 0 1 0 give old 1 to 3 and new 1 to
      // 2; a pure insertion has an empty old range.
      ChangedRun run{i, i, j, j};
      while (i < n && one[i]) ++i;
      while (j < m && two[j]) ++j;
      run.old_end = i;
      run.new_end = j;
      runs.push_back(run);
    } else {
      ++i;
      ++j;
    }
  }
  return runs;
}

}  // namespace drevik::diff
