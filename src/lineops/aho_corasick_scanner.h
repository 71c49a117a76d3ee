#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/literal_list.h"

namespace quillon {

// Finds many byte strings at once with an Aho-Corasick automaton: one table
// step per byte of text, whatever the literals and however often they begin
// alike, in plain code that any x86-64 processor runs.
//
// Bytes that occur in no literal share one class, so that a state's row of
// next states is short. States are numbered breadth first; the shallowest
// ones, as many as fit kDenseEntries, keep a full row (transitions through
// failure links included), the deeper ones only their children and a failure
// link, which bounds memory for long lists; those lie depth first, so that
// the states along one literal share cache lines. A block of text is cut into four
// lanes scanned side by side, so that the table loads of one lane overlap
// those of the others; the positions where a literal ends are noted first and
// reported in order afterwards.
//
// Every occurrence of every literal is reported, in order of its end; each
// literal id is reported, also where several ids hold the same text. Empty
// literals are left out: they never match.
class AhoCorasickScanner {
 public:
  // Entries of the full rows (4 bytes each): 2 MiB, which holds 1,000 host
  // names whole. Scanning web addresses for 20,000 host names (157,038
  // states) with rows for the first 2^18, 2^20, 2^22 entries and for all
  // states: 0.23, 0.18, 0.13, 0.09 GB/s; the rows of deep states are seldom
  // in the cache when they are needed.
  static constexpr size_t kDenseEntries = size_t{1} << 19;
  // denseEntries bounds the full rows (the root always has one); tests set it
  // low to check the states without.
  explicit AhoCorasickScanner(const LiteralList& literals, size_t denseEntries = kDenseEntries);
  AhoCorasickScanner(const AhoCorasickScanner&) = delete;
  AhoCorasickScanner& operator=(const AhoCorasickScanner&) = delete;

  // Calls onMatch(id, end) for every occurrence of every literal in bytes,
  // where id is the literal's index and end the offset just past it.
  template <typename OnMatch>
  void Scan(std::string_view bytes, OnMatch&& onMatch) {
    if (outputs_.empty()) return;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    uint32_t state = kRoot;
    for (size_t block = 0; block < bytes.size(); block += kBlock) {
      const size_t length = std::min(kBlock, bytes.size() - block);
      const Lanes lanes = ScanBlock(data, block, length, state);
      for (size_t k = 0; k < lanes.count; ++k) {
        const Mark* const marks = marks_.data() + lanes.marks[k];
        for (uint32_t m = 0; m < lanes.marked[k]; ++m) {
          Report(marks[m].state, lanes.start[k] + marks[m].at + 1, onMatch);
        }
      }
    }
  }

  // States of the automaton, and those of them with a full row.
  size_t states() const { return states_; }
  size_t denseStates() const { return denseStates_; }
  // Bytes held by its tables.
  size_t bytesHeld() const;

 private:
  static constexpr size_t kLanes = 4;
  // Lanes of 1, 4 and 16 KiB (64 MiB of web addresses, GB/s): 100 words
  // 0.75, 0.77, 0.75; 1,000 host names 0.50, 0.57, 0.54; 30 endings 0.73,
  // 0.76, 0.73. Shorter lanes spend more on starting up, longer ones keep
  // more marks.
  static constexpr size_t kLaneBytes = size_t{4} << 10;
  static constexpr size_t kBlock = kLanes * kLaneBytes;
  static constexpr uint32_t kRoot = 0;  // the root has no output: its code is 0
  static constexpr uint32_t kNone = UINT32_MAX;

  // A position where some literal may end: the state reached there, and the
  // offset of its byte from the start of its lane.
  struct Mark {
    uint32_t state;
    uint32_t at;
  };
  struct Lanes {
    size_t count = 0;
    size_t start[kLanes] = {};  // offset of each lane in the text
    size_t marks[kLanes] = {};  // where each lane's marks begin in marks_
    uint32_t marked[kLanes] = {};
  };
  // The literals ending in a state: ids_[first, first + count), then those of
  // output `next` (the next state on the failure chain with literals of its own).
  struct Output {
    uint32_t first;
    uint32_t count;
    uint32_t next;
  };
  static constexpr uint16_t kNoClass = UINT16_MAX;
  // A state without a full row. Its first child is kept inline: most such
  // states are deep in the trie and have one child.
  struct SparseState {
    uint32_t fail;        // a state code
    uint32_t child;       // the code of its first child
    uint16_t childClass;  // kNoClass when it has none
    uint16_t more;        // 1: it has more children, all in the edges from `edges` on
    uint32_t edges;
    uint32_t output;  // its slot in outputs_, or kNone
  };

  // A state's code is the offset of its row in table_ for the states with a
  // full row, and sparseBase_ + 2 * its index in sparse_ for the others, plus
  // 1 when some literal ends there. The full rows of states without output
  // come first, so every state from outputsFrom_ on may have output:
  //   [0, outputsFrom_)             full rows, no output
  //   [outputsFrom_, sparseBase_)   full rows with output
  //   [sparseBase_, ...)            states without a full row
  uint32_t Next(uint32_t state, uint32_t byteClass) const {
    if (state < sparseBase_) return table_[state + byteClass];
    return SparseNext(state, byteClass);
  }
  uint32_t SparseNext(uint32_t state, uint32_t byteClass) const;

  Lanes ScanBlock(const unsigned char* data, size_t block, size_t length, uint32_t& state);
  template <bool kSparse, size_t kCount>
  void StepLanes(const unsigned char* const* lanes, size_t from, size_t to, uint32_t* states,
                 Mark* const* marks, uint32_t* marked) const;
  template <bool kSparse>
  uint32_t Walk(const unsigned char* from, const unsigned char* to, uint32_t state) const;

  template <typename OnMatch>
  void Report(uint32_t state, size_t end, OnMatch& onMatch) const {
    uint32_t slot;
    if (state < sparseBase_) {
      slot = table_[state + classes_];
    } else {
      if ((state & 1) == 0) return;
      slot = sparse_[(state - sparseBase_) >> 1].output;
    }
    do {
      const Output& output = outputs_[slot];
      for (uint32_t i = output.first; i < output.first + output.count; ++i) {
        onMatch(ids_[i], end);
      }
      slot = output.next;
    } while (slot != kNone);
  }

  uint32_t classOf_[256] = {};
  uint32_t classes_ = 1;  // byte classes; a full row has one entry more: its output slot
  size_t longest_ = 0;
  size_t states_ = 0;
  size_t denseStates_ = 0;
  std::vector<uint32_t> table_;  // full rows
  uint32_t sparseBase_ = 0;
  std::vector<SparseState> sparse_;
  std::vector<uint16_t> edgeClass_;  // ascending within a state
  std::vector<uint32_t> edgeState_;
  uint32_t outputsFrom_ = 0;
  std::vector<Output> outputs_;
  std::vector<uint32_t> ids_;  // literal ids, grouped by the state where they end
  std::vector<Mark> marks_;
};

}  // namespace quillon
