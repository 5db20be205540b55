/*
 * Checks how source files are opened, read and converted to UTF-8 in memory. A source_file record
 * starts closed, is opened, has its contents read into a buffer and is closed again;
 * read_converted_source does this in one call and returns the text with its allocation. In both
 * forms the text may begin a few bytes into the allocation, so the allocation pointer is the one
 * to free. Converted text is followed by a line end and zero bytes that are not part of its
 * length. Failures must leave null pointers and no open descriptor, except standard input, which
 * stays open.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libprep/files.h"
#include "testlib/test-files.h"

namespace {

// Uses the stored length instead of looking for a terminator, so zero bytes inside the text would
// show up in a comparison.
std::string text_of(const decoded_source_text &t) {
  return std::string(reinterpret_cast<const char *>(t.text), t.length);
}

// Reads 16 bytes beyond the text, which is valid only because a successful result has that much
// padding. Don't call it on a failed result, whose text is null.
std::string after_text(const decoded_source_text &t) {
  return std::string(reinterpret_cast<const char *>(t.text) + t.length, 16);
}

const std::string newline_sentinel = "\n" + std::string(15, '\0');

// A closed file record for PATH, which must outlive it.
source_file file_at(const char *path) {
  source_file file = {};
  // Zeroing alone would leave descriptor 0, which is standard input, so -1 has to be set to mark
  // the record as closed.
  file.fd = -1;
  file.path = path;
  return file;
}

TEST(ReadConvertedSource, Utf16FileWithByteOrderMark) {
  TempDir dir;
  // The length 6 is given because the literal contains zero bytes, at which a plain string
  // constructor would stop. It holds a two-byte mark and two UTF-16 units, which become the two
  // bytes "a\n".
  std::string path = dir.write("u16.c", std::string("\xff\xfe" "a\0\n\0", 6));
  decoded_source_text t = read_converted_source(path.c_str(), "UTF-16LE");
  ASSERT_NE(t.allocation, nullptr);
  EXPECT_EQ(text_of(t), "a\n");
  EXPECT_EQ(after_text(t), newline_sentinel);
  free(t.allocation);
}

TEST(ReadConvertedSource, Utf8FileReadsExactly) {
  TempDir dir;
  std::string contents;
  for (int i = 0; contents.size() < 100000; ++i) contents += "line " + std::to_string(i) + "\n";
  std::string path = dir.write("big.c", contents);
  decoded_source_text t = read_converted_source(path.c_str(), "utf-8");
  EXPECT_EQ(text_of(t), contents);
  // Without a byte order mark the text starts right at the allocation.
  EXPECT_EQ(t.text, t.allocation);
  EXPECT_EQ(after_text(t), newline_sentinel);
  free(t.allocation);

  path = dir.write("bom.c", "\xef\xbb\xbfx\r");
  t = read_converted_source(path.c_str(), "UTF-8");
  // The three bytes of the UTF-8 mark stay in the allocation and are stepped over, so freeing
  // t.text here would be an error.
  EXPECT_EQ(t.text, t.allocation + 3);
  EXPECT_EQ(text_of(t), "x\r");
  // Text ending in a carriage return is closed with a second one. A newline there would join with
  // it to form a single \r\n line end.
  EXPECT_EQ(after_text(t), "\r" + std::string(15, '\0'));
  free(t.allocation);

  path = dir.write("empty.c", "");
  t = read_converted_source(path.c_str(), "UTF-8");
  // An empty file is a success: the length is 0 but the allocation is not null, which tells it
  // apart from a failure.
  ASSERT_NE(t.allocation, nullptr);
  EXPECT_EQ(t.length, 0u);
  EXPECT_EQ(after_text(t), newline_sentinel);
  free(t.allocation);
}

TEST(ReadConvertedSource, FailuresGiveNothingAndCloseTheFile) {
  TempDir dir;
  std::string odd = dir.write("odd.c", "abc");  // not whole UTF-16 units
  std::string missing = dir.path() + "/missing.c";
  // Counting descriptors before and after catches a leak on any of the three paths: failed
  // conversion, missing file and directory.
  int before = open_descriptor_count();
  for (const std::string &path : {odd, missing, dir.path()}) {
    decoded_source_text t = read_converted_source(path.c_str(), "UTF-16LE");
    EXPECT_EQ(t.allocation, nullptr) << path;
    EXPECT_EQ(t.text, nullptr);
    EXPECT_EQ(t.length, 0u);
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(OpenSourceFile, RecordsErrors) {
  TempDir dir;
  std::string regular = dir.write("f.c", "x");
  struct row {
    std::string path;
    int open_errno;
  } rows[] = {
      {regular, 0},
      {dir.path() + "/missing.c", ENOENT},
      {regular + "/x.c", ENOENT},  // ENOTDIR counts as ENOENT
      {dir.path(), ENOENT},        // so does a directory
  };
  for (const row &r : rows) {
    source_file file = file_at(r.path.c_str());
    // A value that no row expects, so success has to store 0 and not merely leave the field alone.
    file.open_errno = -1;
    bool opened = open_source_file(&file);
    EXPECT_EQ(opened, r.open_errno == 0) << r.path;
    EXPECT_EQ(file.open_errno, r.open_errno) << r.path;
    EXPECT_EQ(file.fd == -1, !opened) << r.path;
    if (opened) {
      EXPECT_TRUE(S_ISREG(file.file_status.st_mode));
      EXPECT_EQ(file.file_status.st_size, 1);
    }
    // Also runs after a failed open, so closing a record whose fd is already -1 has to work.
    close_source_file(&file);
    EXPECT_EQ(file.fd, -1);
  }
}

TEST(ReadFileContents, SetsBufferSizeAndFlag) {
  TempDir dir;
  std::string path = dir.write("u16.c", std::string("\xff\xfe" "a\0\n\0", 6));
  source_file file = file_at(path.c_str());
  ASSERT_TRUE(open_source_file(&file));
  ASSERT_TRUE(read_file_contents(nullptr, &file, 0, "UTF-16LE"));
  // The size changes meaning here: it was the 6 raw bytes on disk and is now the 2 bytes of
  // converted text.
  EXPECT_EQ(file.file_status.st_size, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.buffer), 2), "a\n");
  // The UTF-16 mark becomes a three-byte UTF-8 mark during conversion, and the buffer starts after
  // it.
  EXPECT_EQ(file.buffer, file.buffer_base + 3);
  EXPECT_TRUE(file.flags & SOURCE_FILE_BUFFER_VALID);
  close_source_file(&file);
  free(file.buffer_base);

  // A failed conversion clears the flag.
  std::string odd = dir.write("odd.c", "abc");
  file = file_at(odd.c_str());
  // Set beforehand, as otherwise a clear flag after the failure would prove nothing.
  file.flags = SOURCE_FILE_BUFFER_VALID;
  ASSERT_TRUE(open_source_file(&file));
  EXPECT_FALSE(read_file_contents(nullptr, &file, 0, "UTF-16LE"));
  EXPECT_EQ(file.buffer, nullptr);
  EXPECT_FALSE(file.flags & SOURCE_FILE_BUFFER_VALID);
  close_source_file(&file);
}

// A regular file is read up to the size its status gave, no further.
TEST(ReadFileContents, RegularFileReadsItsRecordedSize) {
  TempDir dir;
  std::string path = dir.write("f.c", "hello world");
  source_file file = file_at(path.c_str());
  ASSERT_TRUE(open_source_file(&file));
  // Changing the recorded size after the open imitates a file that changed in between: only 5 of
  // the 11 bytes are read, and the line end follows "hello" directly.
  file.file_status.st_size = 5;  // the file grew since
  ASSERT_TRUE(read_file_contents(nullptr, &file, 0, "UTF-8"));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.buffer), 6), std::string("hello\n"));
  close_source_file(&file);
  free(file.buffer_base);

  file = file_at(path.c_str());
  ASSERT_TRUE(open_source_file(&file));
  file.file_status.st_size = 100;  // the file shrank since
  ASSERT_TRUE(read_file_contents(nullptr, &file, 0, "UTF-8"));
  // End of file came before the 100 bytes expected, so the size is corrected to the 11 bytes
  // really read.
  EXPECT_EQ(file.file_status.st_size, 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.buffer), 12), "hello world\n");
  close_source_file(&file);
  free(file.buffer_base);
}

TEST(ReadFileContents, PipeGrowsUntilEndOfFile) {
  // Larger than 8192 doubled twice, smaller than a pipe's capacity.
  std::string contents;
  for (int i = 0; contents.size() < 50000; ++i) contents += std::to_string(i) + ",";
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The whole text is written before anyone reads, so it must fit in the pipe or this write would
  // block forever.
  ASSERT_EQ(write(ends[1], contents.data(), contents.size()), ssize_t(contents.size()));
  // With the write end still open the reader would wait for more data and never see end of file.
  close(ends[1]);
  source_file file = file_at("pipe");
  file.fd = ends[0];
  // The descriptor is filled in by hand, so the status has to be as well. It says this is no
  // regular file, so its size can't be relied on and the buffer has to grow.
  ASSERT_EQ(fstat(file.fd, &file.file_status), 0);
  ASSERT_TRUE(read_file_contents(nullptr, &file, 0, "UTF-8"));
  EXPECT_EQ(size_t(file.file_status.st_size), contents.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.buffer), contents.size() + 1),
            contents + "\n");
  close_source_file(&file);
  free(file.buffer_base);
}

TEST(ReadFileContents, BlockDeviceAndReadErrorsFail) {
  TempDir dir;
  std::string path = dir.write("f.c", "x");
  source_file file = file_at(path.c_str());
  ASSERT_TRUE(open_source_file(&file));
  // Only the recorded mode is altered; the descriptor still refers to a regular file. The refusal
  // therefore comes from the status, not from a failed read.
  file.file_status.st_mode = S_IFBLK | 0600;
  EXPECT_FALSE(read_file_contents(nullptr, &file, 0, "UTF-8"));
  EXPECT_EQ(file.buffer, nullptr);
  close_source_file(&file);

  // Reading a directory descriptor fails with EISDIR.
  file = file_at(dir.path().c_str());
  // Opened directly because open_source_file refuses directories. The made-up regular mode and
  // size of 10 let the code get as far as the read, which then fails.
  file.fd = open(dir.path().c_str(), O_RDONLY);
  ASSERT_NE(file.fd, -1);
  file.file_status.st_mode = S_IFREG | 0600;
  file.file_status.st_size = 10;
  EXPECT_FALSE(read_file_contents(nullptr, &file, 0, "UTF-8"));
  EXPECT_EQ(file.buffer, nullptr);
  close_source_file(&file);
}

// An empty path reads standard input, which stays open afterwards.
TEST(ReadConvertedSource, EmptyPathReadsStandardInputAndKeepsItOpen) {
  // Descriptor 0 is shared by the whole process, so a copy is kept and put back at the end for
  // later tests.
  int saved = dup(STDIN_FILENO);
  ASSERT_NE(saved, -1);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "from stdin", 10), 10);
  close(ends[1]);
  ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  // Descriptor 0 now refers to the same pipe end, so this copy is no longer needed.
  close(ends[0]);

  decoded_source_text t = read_converted_source("", "UTF-8");
  EXPECT_EQ(text_of(t), "from stdin");
  free(t.allocation);
  // F_GETFD gives -1 only if the descriptor is not open, so it tests for that without reading
  // anything.
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";

  ASSERT_EQ(dup2(saved, STDIN_FILENO), STDIN_FILENO);
  close(saved);
}

TEST(ReadConvertedSource, StandardInputThatIsADirectoryStaysOpen) {
  TempDir dir;
  int saved = dup(STDIN_FILENO);
  ASSERT_NE(saved, -1);
  int d = open(dir.path().c_str(), O_RDONLY);
  ASSERT_EQ(dup2(d, STDIN_FILENO), STDIN_FILENO);
  close(d);

  source_file file = file_at("");
  EXPECT_FALSE(open_source_file(&file));
  EXPECT_EQ(file.open_errno, ENOENT);
  // The record lets go of standard input and reads as closed, while descriptor 0 itself stays
  // open.
  EXPECT_EQ(file.fd, -1);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";

  ASSERT_EQ(dup2(saved, STDIN_FILENO), STDIN_FILENO);
  close(saved);
}

}  // namespace
