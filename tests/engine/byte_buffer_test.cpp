#include "engine/output/byte_buffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/output/append_file.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr size_t kChunk = ChunkPool::kChunkBytes;

// Bytes that differ from position to position, so that a piece out of place
// or written twice shows.
std::string Pattern(size_t size, size_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return bytes;
}

std::vector<std::string_view> Pieces(const ByteBuffer& buffer) {
  std::vector<std::string_view> pieces;
  buffer.ForEachPiece([&](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

std::string Contents(const ByteBuffer& buffer) {
  std::string bytes;
  for (const std::string_view piece : Pieces(buffer)) bytes += piece;
  return bytes;
}

// Appends of every size around the chunk boundaries: the pieces read back
// the bytes in order, every piece but the last is a full chunk, and none is
// empty.
TEST(ByteBufferTest, PiecesHoldTheAppendedBytesInOrder) {
  const std::vector<std::vector<size_t>> cases = {
      {},
      {0},
      {1},
      {kChunk - 1, 1},
      {kChunk},
      {kChunk, 0, 1},
      {kChunk + 1},
      {kChunk - 2, 5, kChunk},
      {3 * kChunk + 5},
      std::vector<size_t>(100, 2047),  // the staging area's steps, across chunks
  };
  for (const std::vector<size_t>& sizes : cases) {
    ByteBuffer buffer;
    std::string expected;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string part = Pattern(sizes[i], i);
      buffer.Append(part);
      expected += part;
    }
    SCOPED_TRACE(::testing::PrintToString(sizes));
    EXPECT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(Contents(buffer), expected);
    const std::vector<std::string_view> pieces = Pieces(buffer);
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_FALSE(pieces[i].empty());
      if (i + 1 < pieces.size()) {
        EXPECT_EQ(pieces[i].size(), kChunk);
      }
    }
  }
}

// Cutting a buffer back, to a chunk boundary or inside a chunk, keeps what
// lies before and lets appends continue right there; a cleared buffer starts
// afresh, and one taken over by a move keeps its bytes.
TEST(ByteBufferTest, TruncateClearAndMoveKeepTheBytesBefore) {
  const std::string full = Pattern(2 * kChunk + 100, 3);
  for (const size_t keep :
       {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, full.size()}) {
    SCOPED_TRACE(keep);
    ByteBuffer buffer;
    buffer.Append(full);
    buffer.Truncate(keep);
    EXPECT_EQ(buffer.size(), keep);
    buffer.Append("tail");
    EXPECT_EQ(Contents(buffer), full.substr(0, keep) + "tail");
  }

  ByteBuffer buffer;
  buffer.Append(full);
  buffer.Clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(Pieces(buffer).empty());
  buffer.Append(full);
  ByteBuffer moved(std::move(buffer));
  EXPECT_EQ(Contents(moved), full);
  ByteBuffer assigned;
  assigned.Append("old");
  assigned = std::move(moved);
  EXPECT_EQ(Contents(assigned), full);
}

// The slabs go back to the system once the last buffer lets go of its
// chunks, and chunks given back serve the next buffer.
TEST(ByteBufferTest, ChunksReturnToThePoolAndSlabsToTheSystem) {
  ChunkPool& pool = ChunkPool::Shared();
  ASSERT_EQ(pool.SlabCount(), 0u) << "a buffer of another test still holds chunks";
  {
    std::optional<ByteBuffer> first(std::in_place);
    first->Append(Pattern(3 * kChunk, 1));
    const size_t slabs = pool.SlabCount();
    EXPECT_GE(slabs, 1u);
    first.reset();
    EXPECT_EQ(pool.SlabCount(), 0u);

    ByteBuffer kept;
    kept.Append("x");
    // 20 chunks and 20 more fit in one slab of 32 only when the second
    // buffer takes the chunks that the first gave back.
    static_assert(ChunkPool::kSlabBytes / kChunk < 40);
    ByteBuffer second;
    second.Append(Pattern(20 * kChunk, 2));
    second.Clear();
    ByteBuffer third;
    third.Append(Pattern(20 * kChunk, 3));
    EXPECT_EQ(pool.SlabCount(), 1u);
  }
  EXPECT_EQ(pool.SlabCount(), 0u);
}

// A block of more pieces than one system call takes lands whole, in order,
// after what the file held; empty pieces change nothing.
TEST(AppendPiecesTest, ManyPiecesAreAppendedInOrder) {
  TempDir dir;
  const std::string path = dir.File("target.txt");
  WriteFile(path, "before\r\n");
  std::vector<std::string> parts;
  for (size_t i = 0; i < 300; ++i) parts.push_back(Pattern(i % 3 == 0 ? 0 : 1000 + i, i));
  const std::vector<std::string_view> pieces(parts.begin(), parts.end());
  std::string expected = "before\r\n";
  for (const std::string& part : parts) expected += part;

  const AppendResult result = AppendPiecesToFile(path, pieces);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadFile(path), expected);
}

}  // namespace
}  // namespace quillon
