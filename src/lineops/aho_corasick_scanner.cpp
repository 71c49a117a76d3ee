#include "lineops/aho_corasick_scanner.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace quillon {

namespace {

// A state of the trie while the automaton is built. The literals that pass
// through it are ids[lo, hi) of the sorted ids; the first `own` of them end
// in it.
struct Node {
  uint32_t lo;
  uint32_t hi;
  uint32_t depth;
  uint32_t byteClass;  // of the edge that leads into it
  uint32_t own = 0;
  uint32_t firstChild = 0;
  uint32_t children = 0;
  uint32_t fail = 0;
  uint32_t outputLink = UINT32_MAX;  // next state on the failure chain with literals of its own
  bool output = false;               // some literal ends here or on its failure chain
};

// The child of `node` on byteClass, or UINT32_MAX; children are ascending by class.
uint32_t ChildOf(const std::vector<Node>& nodes, const Node& node, uint32_t byteClass) {
  uint32_t lo = node.firstChild;
  uint32_t hi = node.firstChild + node.children;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (nodes[mid].byteClass < byteClass) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < node.firstChild + node.children && nodes[lo].byteClass == byteClass ? lo : UINT32_MAX;
}

}  // namespace

AhoCorasickScanner::AhoCorasickScanner(const LiteralList& literals, size_t denseEntries) {
  bool used[256] = {};
  for (const std::string_view literal : literals) {
    for (const char c : literal) used[static_cast<unsigned char>(c)] = true;
  }
  for (int value = 0; value < 256; ++value) {
    if (used[value]) classOf_[value] = classes_++;
  }

  // Literals in order of their text (the same text in order of id), so that
  // the literals through each trie state form one run.
  for (size_t i = 0; i < literals.size(); ++i) {
    if (literals[i].empty()) continue;
    if (literals[i].size() >= UINT32_MAX / 2) throw std::length_error("literal too long");
    ids_.push_back(static_cast<uint32_t>(i));
    longest_ = std::max(longest_, literals[i].size());
  }
  if (ids_.empty()) return;
  std::stable_sort(ids_.begin(), ids_.end(),
                   [&](uint32_t a, uint32_t b) { return literals[a] < literals[b]; });
  auto byteAt = [&](uint32_t sorted, uint32_t depth) {
    return static_cast<unsigned char>(literals[ids_[sorted]][depth]);
  };

  // The trie, breadth first: each state's children are consecutive states.
  // At most one state per literal byte, and the root: reserved at once, so
  // that growing does not hold two copies.
  size_t literalBytes = 0;
  for (const uint32_t id : ids_) literalBytes += literals[id].size();
  std::vector<Node> nodes;
  nodes.reserve(literalBytes + 1);
  nodes.push_back({0, static_cast<uint32_t>(ids_.size()), 0, 0});
  for (size_t n = 0; n < nodes.size(); ++n) {
    const uint32_t depth = nodes[n].depth;
    const uint32_t hi = nodes[n].hi;
    uint32_t i = nodes[n].lo;
    while (i < hi && literals[ids_[i]].size() == depth) ++i;
    nodes[n].own = i - nodes[n].lo;
    nodes[n].firstChild = static_cast<uint32_t>(nodes.size());
    while (i < hi) {
      const unsigned char value = byteAt(i, depth);
      uint32_t j = i + 1;
      while (j < hi && byteAt(j, depth) == value) ++j;
      nodes.push_back({i, j, depth + 1, classOf_[value]});
      i = j;
    }
    nodes[n].children = static_cast<uint32_t>(nodes.size() - nodes[n].firstChild);
    if (nodes.size() >= UINT32_MAX / 2) throw std::length_error("too many literal bytes");
  }
  states_ = nodes.size();

  // Failure links and outputs, breadth first: a state's failure link is
  // shallower, so it is complete when the state is reached.
  for (size_t n = 0; n < nodes.size(); ++n) {
    Node& node = nodes[n];
    if (n != 0) {
      const Node& fail = nodes[node.fail];
      node.output = node.own > 0 || fail.output;
      node.outputLink = fail.own > 0 ? node.fail : fail.outputLink;
    }
    for (uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
      if (n == 0) continue;  // children of the root fail to the root
      uint32_t state = node.fail;
      for (;;) {
        const uint32_t child = ChildOf(nodes, nodes[state], nodes[c].byteClass);
        if (child != UINT32_MAX) {
          nodes[c].fail = child;
          break;
        }
        if (state == 0) break;
        state = nodes[state].fail;
      }
    }
  }

  // Codes: the shallowest states get full rows; see the layout in the header.
  const size_t rowEntries = classes_ + 1;
  denseStates_ = std::max<size_t>(1, std::min(nodes.size(), denseEntries / rowEntries));
  std::vector<uint32_t> code(nodes.size());
  uint32_t rows = 0;
  for (int withOutput = 0; withOutput < 2; ++withOutput) {
    if (withOutput) outputsFrom_ = static_cast<uint32_t>(rows * rowEntries);
    for (size_t n = 0; n < denseStates_; ++n) {
      if (nodes[n].output == (withOutput != 0))
        code[n] = static_cast<uint32_t>(rows++ * rowEntries);
    }
  }
  sparseBase_ = static_cast<uint32_t>((denseStates_ * rowEntries + 1) & ~size_t{1});
  // The other states depth first, so that the states along one literal lie
  // side by side in memory.
  std::vector<uint32_t> sparseOrder;
  sparseOrder.reserve(nodes.size() - denseStates_);
  std::vector<uint32_t> stack;
  for (size_t n = 0; n < denseStates_; ++n) {
    for (uint32_t c = nodes[n].firstChild + nodes[n].children; c-- > nodes[n].firstChild;) {
      if (c >= denseStates_) stack.push_back(c);
    }
    while (!stack.empty()) {
      const uint32_t m = stack.back();
      stack.pop_back();
      code[m] =
          sparseBase_ + 2 * static_cast<uint32_t>(sparseOrder.size()) + (nodes[m].output ? 1 : 0);
      sparseOrder.push_back(m);
      for (uint32_t c = nodes[m].firstChild + nodes[m].children; c-- > nodes[m].firstChild;) {
        stack.push_back(c);
      }
    }
  }

  // Outputs: a slot per state with output, first those with full rows.
  std::vector<uint32_t> slot(nodes.size(), kNone);
  auto addOutput = [&](uint32_t n) {
    slot[n] = static_cast<uint32_t>(outputs_.size());
    outputs_.push_back({nodes[n].lo, nodes[n].own, kNone});
  };
  for (uint32_t n = 0; n < denseStates_; ++n) {
    if (nodes[n].output) addOutput(n);
  }
  for (const uint32_t n : sparseOrder) {
    if (nodes[n].output) addOutput(n);
  }
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!nodes[n].output) continue;
    outputs_[slot[n]].next = nodes[n].outputLink == UINT32_MAX ? kNone : slot[nodes[n].outputLink];
  }

  // Full rows: a state's row is its failure state's row (shallower, so
  // already filled) with its own children put in.
  table_.assign(denseStates_ * rowEntries, 0);
  for (size_t n = 0; n < denseStates_; ++n) {
    const Node& node = nodes[n];
    uint32_t* row = table_.data() + code[n];
    if (n != 0) std::copy_n(table_.data() + code[node.fail], classes_, row);
    for (uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
      row[nodes[c].byteClass] = code[c];
    }
    row[classes_] = node.output ? slot[n] : kNone;
  }

  // The other states: failure link, first child inline, every child in the
  // edge arrays when there are more.
  sparse_.reserve(sparseOrder.size());
  for (const uint32_t n : sparseOrder) {
    const Node& node = nodes[n];
    SparseState state{code[node.fail], 0, kNoClass, static_cast<uint16_t>(0), 0, slot[n]};
    if (node.children > 0) {
      state.child = code[node.firstChild];
      state.childClass = static_cast<uint16_t>(nodes[node.firstChild].byteClass);
    }
    if (node.children > 1) {
      state.edges = static_cast<uint32_t>(edgeClass_.size());
      state.more = 1;
      for (uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        edgeClass_.push_back(static_cast<uint16_t>(nodes[c].byteClass));
        edgeState_.push_back(code[c]);
      }
      edgeClass_.push_back(kNoClass);  // ends the state's run of edges
      edgeState_.push_back(0);
    }
    sparse_.push_back(state);
  }
  // The last of four lanes may be a few bytes longer than the others.
  marks_.resize(kBlock + kLanes);
}

size_t AhoCorasickScanner::bytesHeld() const {
  return table_.size() * sizeof(uint32_t) + sparse_.size() * sizeof(SparseState) +
         edgeClass_.size() * sizeof(uint16_t) + edgeState_.size() * sizeof(uint32_t) +
         outputs_.size() * sizeof(Output) + ids_.size() * sizeof(uint32_t) +
         marks_.size() * sizeof(Mark);
}

uint32_t AhoCorasickScanner::SparseNext(uint32_t state, uint32_t byteClass) const {
  for (;;) {
    const SparseState& sparse = sparse_[(state - sparseBase_) >> 1];
    if (sparse.childClass == byteClass) return sparse.child;
    if (sparse.more) {
      // Classes ascend; the run ends with kNoClass, above every class.
      const uint16_t* at = edgeClass_.data() + sparse.edges + 1;
      while (*at < byteClass) ++at;
      if (*at == byteClass) return edgeState_[at - edgeClass_.data()];
    }
    state = sparse.fail;
    if (state < sparseBase_) return table_[state + byteClass];
  }
}

template <bool kSparse>
uint32_t AhoCorasickScanner::Walk(const unsigned char* from, const unsigned char* to,
                                  uint32_t state) const {
  for (; from < to; ++from) {
    const uint32_t byteClass = classOf_[*from];
    state = kSparse ? Next(state, byteClass) : table_[state + byteClass];
  }
  return state;
}

template <bool kSparse, size_t kCount>
void AhoCorasickScanner::StepLanes(const unsigned char* const* lanes, size_t from, size_t to,
                                   uint32_t* states, Mark* const* marks, uint32_t* marked) const {
  static_assert(kCount == 1 || kCount == 4);
  // Everything the loop touches lives in locals: the marks it stores could
  // otherwise alias the members, and each step would load them again.
  const uint32_t* const table = table_.data();
  const uint32_t* const classOf = classOf_;
  const uint32_t outputsFrom = outputsFrom_;
  // A mark is written at every step and kept only where a literal ends: no
  // branch that the text could make hard to predict.
#define QUILLON_AC_STEP(k)                                                        \
  do {                                                                            \
    const uint32_t byteClass = classOf[at##k[i]];                                 \
    state##k = kSparse ? Next(state##k, byteClass) : table[state##k + byteClass]; \
    out##k[count##k] = {state##k, static_cast<uint32_t>(i)};                      \
    count##k += state##k >= outputsFrom ? 1 : 0;                                  \
  } while (false)
  const unsigned char* const at0 = lanes[0];
  Mark* const out0 = marks[0];
  uint32_t state0 = states[0];
  uint32_t count0 = marked[0];
  if constexpr (kCount == 1) {
    for (size_t i = from; i < to; ++i) QUILLON_AC_STEP(0);
  } else {
    const unsigned char* const at1 = lanes[1];
    const unsigned char* const at2 = lanes[2];
    const unsigned char* const at3 = lanes[3];
    Mark* const out1 = marks[1];
    Mark* const out2 = marks[2];
    Mark* const out3 = marks[3];
    uint32_t state1 = states[1], state2 = states[2], state3 = states[3];
    uint32_t count1 = marked[1], count2 = marked[2], count3 = marked[3];
    for (size_t i = from; i < to; ++i) {
      QUILLON_AC_STEP(0);
      QUILLON_AC_STEP(1);
      QUILLON_AC_STEP(2);
      QUILLON_AC_STEP(3);
    }
    states[1] = state1, states[2] = state2, states[3] = state3;
    marked[1] = count1, marked[2] = count2, marked[3] = count3;
  }
#undef QUILLON_AC_STEP
  states[0] = state0;
  marked[0] = count0;
}

AhoCorasickScanner::Lanes AhoCorasickScanner::ScanBlock(const unsigned char* data, size_t block,
                                                        size_t length, uint32_t& state) {
  const bool sparse = !sparse_.empty();
  Lanes lanes;
  // A lane that starts from the root needs the longest - 1 bytes before it to
  // reach the state that the text there leads to; lanes much longer than that
  // keep the extra work small.
  const size_t laneLength = length / kLanes;
  if (laneLength < 256 || (longest_ - 1) * 8 > laneLength) {
    lanes.count = 1;
    lanes.start[0] = block;
    const unsigned char* lane = data + block;
    Mark* marks = marks_.data();
    if (sparse) {
      StepLanes<true, 1>(&lane, 0, length, &state, &marks, lanes.marked);
    } else {
      StepLanes<false, 1>(&lane, 0, length, &state, &marks, lanes.marked);
    }
    return lanes;
  }

  lanes.count = kLanes;
  const unsigned char* starts[kLanes];
  Mark* marks[kLanes];
  uint32_t states[kLanes];
  for (size_t k = 0; k < kLanes; ++k) {
    lanes.start[k] = block + k * laneLength;
    lanes.marks[k] = k * kLaneBytes;
    starts[k] = data + lanes.start[k];
    marks[k] = marks_.data() + lanes.marks[k];
    if (k == 0) {
      states[k] = state;
    } else {
      const unsigned char* const warm = starts[k] - (longest_ - 1);
      states[k] = sparse ? Walk<true>(warm, starts[k], kRoot) : Walk<false>(warm, starts[k], kRoot);
    }
  }
  // The last lane also takes what is left over after equal lanes.
  const size_t lastLength = length - (kLanes - 1) * laneLength;
  if (sparse) {
    StepLanes<true, kLanes>(starts, 0, laneLength, states, marks, lanes.marked);
    StepLanes<true, 1>(starts + kLanes - 1, laneLength, lastLength, states + kLanes - 1,
                       marks + kLanes - 1, lanes.marked + kLanes - 1);
  } else {
    StepLanes<false, kLanes>(starts, 0, laneLength, states, marks, lanes.marked);
    StepLanes<false, 1>(starts + kLanes - 1, laneLength, lastLength, states + kLanes - 1,
                        marks + kLanes - 1, lanes.marked + kLanes - 1);
  }
  state = states[kLanes - 1];
  return lanes;
}

}  // namespace quillon
