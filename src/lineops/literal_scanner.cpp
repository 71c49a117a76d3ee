#include "lineops/literal_scanner.h"

#include <hs/hs.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace quillon {

namespace {

struct ScanContext {
  void (*callback)(void*, unsigned, unsigned long long);
  void* context;
  unsigned long long offset;  // where this piece starts in the whole run
  unsigned long long reportFrom;  // ends at or before this were reported by the previous piece
};

int OnHsMatch(unsigned int id, unsigned long long /*from*/, unsigned long long to,
              unsigned int /*flags*/, void* context) {
  auto* scan = static_cast<ScanContext*>(context);
  const unsigned long long end = scan->offset + to;
  if (end > scan->reportFrom) scan->callback(scan->context, id, end);
  return 0;
}

}  // namespace

LiteralScanner::LiteralScanner(const std::vector<std::string>& literals) {
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> ids;
  std::vector<unsigned> flags;
  for (size_t i = 0; i < literals.size(); ++i) {
    if (literals[i].empty()) continue;
    expressions.push_back(literals[i].data());
    lengths.push_back(literals[i].size());
    ids.push_back(static_cast<unsigned>(i));
    flags.push_back(0);
    longest_ = std::max(longest_, literals[i].size());
  }
  if (expressions.empty()) return;

  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK, nullptr,
                           &database_, &error) != HS_SUCCESS) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    hs_free_compile_error(error);
    throw std::runtime_error("Cannot prepare the masks: " + message);
  }
  if (hs_alloc_scratch(database_, &scratch_) != HS_SUCCESS) {
    hs_free_database(database_);
    database_ = nullptr;
    throw std::runtime_error("Cannot prepare the masks: out of memory");
  }
}

LiteralScanner::~LiteralScanner() {
  if (scratch_ != nullptr) hs_free_scratch(scratch_);
  if (database_ != nullptr) hs_free_database(database_);
}

void LiteralScanner::ScanRaw(std::string_view bytes, RawCallback callback, void* context) {
  // The scanner takes at most UINT_MAX bytes at a time; longer runs are scanned
  // in overlapping pieces so that no occurrence across a seam is missed.
  constexpr size_t kPiece = size_t{1} << 30;
  ScanContext scan{callback, context, 0, 0};
  size_t start = 0;
  for (;;) {
    const size_t length = std::min(bytes.size() - start, kPiece);
    scan.offset = start;
    hs_scan(database_, bytes.data() + start, static_cast<unsigned>(length), 0, scratch_,
            &OnHsMatch, &scan);
    if (start + length >= bytes.size()) break;
    scan.reportFrom = start + length;
    start = start + length - (longest_ - 1);
  }
}

}  // namespace quillon
