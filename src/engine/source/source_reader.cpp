#include "engine/source/source_reader.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "engine/memory_room.h"
#include "engine/source/line_breaks.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), what + " \"" + path + "\"");
}

// Lines cut from plain steps are gathered this many at a time (see CutPlainSteps).
constexpr size_t kCutBatch = 1024;

// A block buffer into which the source will read at least kHugeFromBytes is
// put on a huge page (a block of at least half one): fresh memory is then
// faulted in a huge page at a time instead of 4 KiB at a time, and on a
// virtual machine every fault is an exit to the hypervisor. For a shorter
// source, clearing a whole huge page costs more than it saves.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr int64_t kHugeFromBytes = int64_t{256} << 10;

#if defined(__x86_64__)
const bool kCutPlainSteps =
    __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
    __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("popcnt") != 0;
#endif

}  // namespace

SourceReader::SourceReader(const std::string& path, size_t blockSize)
    : path_(path), blockSize_(blockSize < 1 ? 1 : blockSize), capacity_(blockSize_) {
  // Standard input is read through a copy of its descriptor, which shares its
  // position: opening /dev/stdin would start a file over from its beginning
  // and fails for sockets and for files that only the caller could open.
  fd_ = path == kStandardInputSource ? ::fcntl(0, F_DUPFD_CLOEXEC, 0)
                                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) ThrowFileError(errno, "Cannot open file", path);
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    if (S_ISREG(info.st_mode)) {
      // What lies before the position was read by someone else.
      const off_t position = ::lseek(fd_, 0, SEEK_CUR);
      sizeAtOpen_ = position > 0 ? std::max<int64_t>(0, info.st_size - position) : info.st_size;
    }
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  try {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) ThrowFileError(errno, "Cannot read file", path);
    source_ = OpenByteSource(fd_, path, wakeFd_);
    // Neither buffer is filled beforehand: the pages of a block the source
    // never reaches (all of them for a short file) are never touched.
    buffer_ = BlockBuffer(capacity_, HugeAfter(static_cast<int64_t>(blockSize_)));
#if defined(__x86_64__)
    if (kCutPlainSteps)
      cutBatch_ = std::make_unique_for_overwrite<std::string_view[]>(kCutBatch + 64);
#endif
  } catch (const std::bad_alloc&) {
    CloseDescriptors();  // the destructor does not run for a constructor that throws
    throw NotEnoughMemory("reading the source");
  } catch (...) {
    CloseDescriptors();
    throw;
  }
}

SourceReader::~SourceReader() {
  StopReadingAhead();
  CloseDescriptors();
}

void SourceReader::CloseDescriptors() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
}

void SourceReader::StopReadingAhead() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  // The reading thread may wait for input from a pipe that sends nothing.
  const uint64_t one = 1;
  static_cast<void>(!::write(wakeFd_, &one, sizeof one));
  reader_.join();
}

void SourceReader::Close() {
  StopReadingAhead();
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) ThrowFileError(errno, "Cannot close file", path_);
}

std::optional<SourceShrink> SourceReader::Shrink() const {
  // Compressed or not, it is the file's own size that is compared.
  const int64_t fileBytes = source_->FileBytesRead();
  if (!eof_ || sizeAtOpen_ < 0 || fileBytes >= sizeAtOpen_) return std::nullopt;
  return SourceShrink{path_, sizeAtOpen_, fileBytes};
}

// A buffer of `size` bytes for a line of more than `lineSoFar` bytes. The
// line will be copied once more into the buffer of its target, so the memory
// the system can give must hold it twice; a line too long for that ends the
// pass with a message rather than bringing the system to end a process.
SourceReader::Bytes SourceReader::LineBuffer(size_t size, size_t lineSoFar) const {
  const std::optional<uint64_t> room = MemoryRoom();
  if (!room || *room / 2 >= size) {
    try {
      return BlockBuffer(size, false);
    } catch (const std::bad_alloc&) {
    }
  }
  throw CommandError("The source file \"" + path_ + "\" holds a line of more than " +
                     std::to_string(lineSoFar >> 20) + " MiB, too long to be held in memory.");
}

SourceReader::Bytes SourceReader::BlockBuffer(size_t size, bool huge) {
  const size_t bytes = size + kLinePadding;
  if (huge) {
    const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    if (void* memory = std::aligned_alloc(kHugePage, whole)) {
      ::madvise(memory, whole, MADV_HUGEPAGE);  // where refused: small pages, as before
      return Bytes(static_cast<char*>(memory));
    }
  }
  void* memory = std::malloc(bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return Bytes(static_cast<char*>(memory));
}

int64_t SourceReader::TextToCome() const {
  if (sizeAtOpen_ < 0) return 0;
  const int64_t taken = source_->Compressed() ? source_->FileBytesRead() : bytesRead_;
  return std::max<int64_t>(0, sizeAtOpen_ - taken);
}

bool SourceReader::HugeAfter(int64_t skipped) const {
  return blockSize_ + kLinePadding >= kHugePage / 2 && TextToCome() - skipped >= kHugeFromBytes;
}

// A first write to each 4 KiB page of fresh memory costs a fault, and on a
// virtual machine an exit to the hypervisor: one call that faults in the
// pages a read is about to fill costs a fraction of that. A source without a
// size (a pipe) faults the pages in as they fill.
void SourceReader::FaultInForRead() {
  const int64_t left = TextToCome();
  if (left <= 0) return;
  const size_t upTo = std::min(capacity_ - end_, static_cast<size_t>(left)) + end_ + kLinePadding;
  if (upTo <= faulted_) return;
  constexpr uintptr_t kPage = 4096;
  const auto from = reinterpret_cast<uintptr_t>(buffer_.get() + faulted_) & ~(kPage - 1);
  const auto to = reinterpret_cast<uintptr_t>(buffer_.get() + upTo);
  // When it fails the read faults the pages in itself, as without it.
  static_cast<void>(::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE));
  faulted_ = upTo;
}

bool SourceReader::Refill() {
  const size_t kept = end_ - begin_;
  if (!swappedThisChunk_) {
    // The lines handed out last stay where they are: the unfinished line moves
    // to the front of the other buffer, which takes the next block.
    swappedThisChunk_ = true;
    // The other buffer takes the size of a block again once a long line is
    // past, rather than keeping the size that line needed.
    const size_t wanted = std::max(blockSize_, 2 * kept);
    if (spareCapacity_ < wanted || spareCapacity_ > 2 * wanted) {
      spare_.reset();
      spare_ = wanted > blockSize_ ? LineBuffer(wanted, kept) : BlockBuffer(wanted, HugeAfter(0));
      spareCapacity_ = wanted;
      spareFaulted_ = 0;
    }
    std::memcpy(spare_.get(), buffer_.get() + begin_, kept);
    std::swap(buffer_, spare_);
    std::swap(capacity_, spareCapacity_);
    std::swap(faulted_, spareFaulted_);
    begin_ = 0;
    end_ = kept;
  } else if (begin_ > 0) {
    // Keep the unfinished line, at the front; grow only when it fills the block.
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
  }
  if (end_ == capacity_) {
    const size_t grown = capacity_ * 2;
    Bytes bigger = LineBuffer(grown, capacity_);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
    faulted_ = 0;
  }
  FaultInForRead();
  const size_t got = source_->Read(buffer_.get() + end_, capacity_ - end_);
  end_ += got;
  bytesRead_ += static_cast<int64_t>(got);
  // The bytes a scanner may read past the last line hold zeros, not whatever
  // the memory held before (the buffers are not cleared when made).
  std::memset(buffer_.get() + end_, 0, kLinePadding);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

namespace {

#if defined(__x86_64__)
// Cuts the lines of whole 64-byte steps from scan on for as long as a step
// holds no CR and no byte 26, so that every line break in it is an LF that
// ends a line; p is the start of the line being cut, at or before scan.
// Returns where it stopped: the first step it did not cut, or end.
//
// A step of web addresses holds one or two line ends, seldom more: the first
// two lines are written without asking how many there are (an entry past the
// real ones is written over by the next step, or left out), so the usual step
// has no branch on its count. They are gathered in `batch`, which has room for
// kCutBatch + 64 entries, and join `lines` a batch at a time. Measured on the
// 1 GiB sample (61 bytes a line), `many` with 30 masks, by sampling the whole
// command: the cutting took 0.17 s of CPU with a call per line, 0.13 s so.
__attribute__((target("avx512bw,bmi,popcnt"))) const char* CutPlainSteps(
    const char* scan, const char* end, const char*& p, std::vector<std::string_view>& lines,
    std::string_view* batch) {
  size_t count = 0;
  const char* start = p;
  for (; end - scan >= 64; scan += 64) {
    const LineBreaks64 breaks = FindLineBreaks64(_mm512_loadu_si512(scan));
    if (breaks.other != 0) break;
    uint64_t bits = breaks.lf;
    if (bits == 0) continue;
    if (count > kCutBatch) {
      lines.insert(lines.end(), batch, batch + count);
      count = 0;
    }
    std::string_view* const out = batch + count;
    count += static_cast<size_t>(std::popcount(bits));
    // With one line end, the second entry ends at the step's end.
    const char* first = scan + std::countr_zero(bits);
    out[0] = std::string_view(start, static_cast<size_t>(first - start));
    bits &= bits - 1;
    const char* second = scan + std::countr_zero(bits);
    out[1] = std::string_view(first + 1, static_cast<size_t>(second - (first + 1)));
    bits &= bits - 1;
    if (bits != 0) {
      const char* at = second + 1;
      for (size_t i = 2; bits != 0; ++i, bits &= bits - 1) {
        const char* q = scan + std::countr_zero(bits);
        out[i] = std::string_view(at, static_cast<size_t>(q - at));
        at = q + 1;
      }
    }
    start = scan + (64 - std::countl_zero(breaks.lf));
  }
  lines.insert(lines.end(), batch, batch + count);
  p = start;
  return scan;
}

#endif

}  // namespace

void SourceReader::CutLines(std::vector<std::string_view>& lines) {
  const char* const base = buffer_.get();
  const char* p = base + begin_;  // start of the line being cut
  const char* const end = base + end_;

  // Line breaks are found 64 bytes at a time as a bit mask, from where the
  // last call stopped.
  for (const char* scan = p + scanned_; scan < end; scan += 64) {
#if defined(__x86_64__)
    if (kCutPlainSteps && p <= scan) {
      scan = CutPlainSteps(scan, end, p, lines, cutBatch_.get());
      if (scan == end) break;
    }
#endif
    const size_t count = std::min<size_t>(64, static_cast<size_t>(end - scan));
    for (uint64_t bits = LineBreakMask(scan, count); bits != 0; bits &= bits - 1) {
      const char* q = scan + __builtin_ctzll(bits);
      if (q < p) continue;  // the LF of a CR LF pair, taken with its CR
      if (*q == kEndOfInput) {
        if (q > p) lines.emplace_back(p, q - p);
        stopped_ = true;
        endedByByte26_ = true;
        begin_ = end_;
        scanned_ = 0;
        return;
      }
      if (*q == '\r') {
        if (q + 1 == end && !eof_) {  // the next block decides whether an LF follows
          begin_ = static_cast<size_t>(p - base);
          scanned_ = static_cast<size_t>(q - p);
          return;
        }
        lines.emplace_back(p, q - p);
        p = (q + 1 < end && q[1] == '\n') ? q + 2 : q + 1;
      } else {
        lines.emplace_back(p, q - p);
        p = q + 1;
      }
    }
  }
  begin_ = static_cast<size_t>(p - base);
  scanned_ = end_ - begin_;
}

bool SourceReader::Next(std::vector<std::string_view>& lines, const WaitWatch& watch) {
  lines.clear();
  std::unique_lock lock(mutex_);
  if (finished_) return false;
  if (!reader_.joinable()) {
    aheadWanted_ = true;
    reader_ = std::thread([this] { ReadAhead(); });
  }
  if (watch) {
    // Input that comes slowly, or never (a pipe whose writer waits), must not
    // keep the caller from its stop request or its window.
    const auto waitStart = std::chrono::steady_clock::now();
    while (!aheadReady_) {
      lock.unlock();
      const bool giveUp = watch(std::chrono::steady_clock::now() - waitStart);
      lock.lock();
      if (giveUp && !aheadReady_) {
        interrupted_ = true;
        finished_ = true;
        return false;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return aheadReady_; });
    }
  }
  changed_.wait(lock, [this] { return aheadReady_; });
  aheadReady_ = false;
  if (aheadError_ || !aheadMore_) {
    finished_ = true;
    if (aheadError_) std::rethrow_exception(aheadError_);
    return false;
  }
  // The caller is done with its previous lines: their vector and their buffer
  // go back to the reading thread for the chunk after this one.
  lines.swap(ahead_);
  handedStart_ = aheadStart_;
  handedBase_ = lines.empty() ? nullptr : lines.front().data();
  handedFileBytes_ = aheadFileBytes_;
  aheadWanted_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void SourceReader::ReadAhead() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return aheadWanted_ || quitting_; });
    if (quitting_) return;
    aheadWanted_ = false;
    lock.unlock();
    bool more = false;
    std::exception_ptr error;
    // The bytes before the first unread one have all been handed out; refills
    // move that byte and the file's end alike, so this is where the chunk starts.
    const int64_t start = bytesRead_ - static_cast<int64_t>(end_ - begin_);
    try {
      more = NextChunk(ahead_);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    aheadMore_ = more;
    aheadStart_ = start;
    aheadFileBytes_ = source_->Compressed() ? source_->FileBytesRead() : -1;
    aheadError_ = error;
    aheadReady_ = true;
    changed_.notify_all();
    if (!more || error) return;
  }
}

bool SourceReader::EndAtByte26() {
  // Once, after the lines before byte 26 were handed out: damage found here
  // comes after them, as any other.
  if (!restChecked_) {
    restChecked_ = true;
    source_->CheckRestOfMember();
  }
  return false;
}

bool SourceReader::NextChunk(std::vector<std::string_view>& lines) {
  lines.clear();
  swappedThisChunk_ = false;
  for (;;) {
    if (stopped_) return EndAtByte26();
    CutLines(lines);
    if (!lines.empty()) return true;
    if (stopped_) return EndAtByte26();
    if (eof_) {
      if (begin_ == end_) return false;
      lines.emplace_back(buffer_.get() + begin_, end_ - begin_);
      begin_ = end_;
      stopped_ = true;
      return true;
    }
    Refill();
  }
}

}  // namespace quillon
