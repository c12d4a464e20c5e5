/*
 * Builds one small nested RIFF file in memory and runs the walker over it, first intact and then
 * with single spots damaged. The expected offsets and the damaged positions are fixed numbers that
 * follow from the layout in NestedFile, so a change there means working them out again.
 */
#include "tests/tools/avi/riff_walker.h"

#include <gtest/gtest.h>

#include "tools/avi/avi_byte_buffer.h"
#include "tools/avi/avi_stream_kinds.h"

namespace {

constexpr FOURCC FourCc(const char (&text)[5]) { return AviStreamKinds::FourCc(text); }

// RIFF 'TEST' { LIST 'abcd' { 'odd ' (3 bytes + pad) }, 'even' (2 bytes) }.
std::vector<BYTE> NestedFile() {
  // The RIFF header takes bytes 0 to 11 and the LIST header 12 to 23. The odd chunk starts at 24
  // with its size at 28, its data at 32 and its pad at 35; the even chunk starts at 36.
  AviByteBuffer file;
  const size_t riff = file.BeginList(FourCc("RIFF"), FourCc("TEST"));
  const size_t list = file.BeginList(FourCc("LIST"), FourCc("abcd"));
  const size_t odd = file.BeginChunk(FourCc("odd "));
  file.PutBytes("xyz", 3);
  file.EndChunk(odd);
  file.EndChunk(list);
  const size_t even = file.BeginChunk(FourCc("even"));
  file.Put16(7);
  file.EndChunk(even);
  file.EndChunk(riff);
  return file.Bytes();
}

TEST(RiffWalker, ReadsNestedChunksWithTheirPads) {
  const std::vector<BYTE> bytes = NestedFile();
  const RiffWalker walker(bytes);
  ASSERT_TRUE(walker.Ok()) << walker.Error();
  ASSERT_EQ(walker.Riffs().size(), 1u);
  const RiffChunk& riff = walker.Riffs()[0];
  EXPECT_EQ(riff.type, FourCc("TEST"));
  ASSERT_EQ(riff.children.size(), 2u);
  const RiffChunk* list = riff.Child(FourCc("LIST"), FourCc("abcd"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_EQ(list->children[0].size, 3u);
  EXPECT_EQ(list->children[0].offset, 24u);
  const RiffChunk* even = riff.Child(FourCc("even"));
  ASSERT_NE(even, nullptr);
  EXPECT_EQ(even->offset, 36u);  // after the pad byte
  EXPECT_EQ(walker.U16(even->Data()), 7u);
}

TEST(RiffWalker, RefusesBrokenStructure) {
  const std::vector<BYTE> good = NestedFile();
  const struct {
    const char* name;
    size_t at;     // byte to change
    BYTE value;    // its new value
    size_t extra;  // zero bytes appended
    const char* message;
  } cases[] = {
      {"a chunk longer than its list", 28, 9, 0, "runs past its parent"},
      {"a pad byte that is not zero", 35, 1, 0, "no zero pad byte"},
      {"bytes after the last RIFF", 0, 'R', 3, "stray bytes"},
      {"a top-level chunk that is not RIFF", 0, 'X', 0, "top-level chunk"},
  };
  // In the first case the size at byte 28 goes from 3 to 9, so the chunk would end at 41, past the
  // list's end at 36. The third case writes the 'R' that is already there, so its three extra
  // bytes, too few for a chunk header, are the sole change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bytes = good;
    bytes[c.at] = c.value;
    bytes.resize(bytes.size() + c.extra);
    const RiffWalker walker(bytes);
    EXPECT_FALSE(walker.Ok());
    EXPECT_NE(walker.Error().find(c.message), std::string::npos) << walker.Error();
  }
}

}  // namespace
