// Whole-file operations and the environment through the UTF-16 API.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/wide_string_windows.h"
#include "platform/workdir.h"

namespace morva::platform {
namespace {

std::string tempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::string dir = Narrow(base) + "morva-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64());
  EXPECT_FALSE(MkdirAll(dir, 0700));
  return dir;
}

TEST(Files, NonAsciiNamesAndMixedSeparators) {
  // "配置" ("configuration"): a name outside every ANSI code page of the
  // West, which the narrow C runtime functions would garble.
  std::string dir = tempFolder() + "/\xE9\x85\x8D\xE7\xBD\xAE\\nested/";
  ASSERT_FALSE(MkdirAll(dir, 0700));
  ASSERT_FALSE(MkdirAll(dir, 0700)) << "an existing folder is no error";
  std::string file = dir + "f.txt";
  ASSERT_FALSE(WriteFile(file, "first", 0600));
  ASSERT_FALSE(WriteFileAtomic(file, std::string("second\0", 7), 0600));
  Result<std::string> data = ReadFile(file);
  ASSERT_FALSE(data.err) << data.err.Text();
  EXPECT_EQ(*data, std::string("second\0", 7));

  Error notDir = MkdirAll(file, 0700);
  EXPECT_TRUE(notDir);
  EXPECT_FALSE(IsNotExist(notDir));

  ASSERT_FALSE(RemoveFile(file));
  Error gone = RemoveFile(file);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(IsNotExist(gone));
  EXPECT_EQ(gone.Text().rfind("remove " + file + ": ", 0), 0u) << gone.Text();
  Result<std::string> missing = ReadFile(file);
  EXPECT_TRUE(IsNotExist(missing.err)) << missing.err.Text();
}

TEST(Files, WriteFileCutsAndKeepsTheExistingFile) {
  std::string file = tempFolder() + "\\zarn.yaml";
  ASSERT_FALSE(WriteFile(file, std::string(5000, 'x'), 0600));
  ASSERT_FALSE(SetHiddenFile(file));
  // A hidden file is written, as any other, and stays hidden.
  ASSERT_FALSE(WriteFile(file, "short\n", 0600));
  Result<std::string> data = ReadFile(file);
  ASSERT_FALSE(data.err) << data.err.Text();
  EXPECT_EQ(*data, "short\n");
  EXPECT_TRUE(GetFileAttributesW(Widen(file).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(Files, AtomicWriteLeavesNoTemporaryFile) {
  std::string dir = tempFolder();
  ASSERT_FALSE(WriteFileAtomic(dir + "\\.digestauth", "a", 0600));
  ASSERT_FALSE(WriteFileAtomic(dir + "\\.digestauth", "bb", 0600));
  int count = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(Widen(dir + "\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") ++count;
  } while (FindNextFileW(h, &found));
  FindClose(h);
  EXPECT_EQ(count, 1);
}

// A pipe, a device or a folder is refused at once, never read; a file is
// read up to its limit and refused past it.
TEST(Files, ReadRegularFileReadsFilesOfItsSizeOnly) {
  std::string dir = tempFolder();
  std::string file = dir + "\\hosts.json";
  ASSERT_FALSE(WriteFile(file, std::string(1024, 'x'), 0600));
  Result<std::string> whole = ReadRegularFile(file, 1024);
  ASSERT_FALSE(whole.err) << whole.err.Text();
  EXPECT_EQ(whole->size(), 1024u);
  EXPECT_EQ(ReadRegularFile(file, 1023).err.Text(),
            "read " + file + ": file too large, over 1023 bytes");

  // A pipe that never writes: reading it would wait for ever.
  std::string pipe = "\\\\.\\pipe\\morva-files-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(Widen(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadRegularFile(pipe, 1024).err.Text(), "open " + pipe + ": not a regular file");
  CloseHandle(server);
  EXPECT_EQ(ReadRegularFile("NUL", 1024).err.Text(), "open NUL: not a regular file");
  EXPECT_TRUE(ReadRegularFile(dir, 1024).err);
  EXPECT_TRUE(IsNotExist(ReadRegularFile(dir + "\\none", 1024).err));
}

TEST(Workdir, ChdirAndJoin) {
  std::string dir = tempFolder();
  Result<std::string> before = Getwd();
  ASSERT_FALSE(before.err);
  ASSERT_FALSE(Chdir(dir));
  Result<std::string> now = Getwd();
  ASSERT_FALSE(now.err);
  EXPECT_EQ(CompareStringOrdinal(Widen(*now).c_str(), -1, Widen(dir).c_str(), -1, TRUE), CSTR_EQUAL)
      << *now << " vs " << dir;
  EXPECT_TRUE(IsNotExist(Chdir(dir + "\\missing")));
  ASSERT_FALSE(Chdir(*before));
  EXPECT_EQ(JoinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST(Env, EmptyIsSetAndTextIsUtf8) {
  const std::string name = "MORVA_TEST_VARIABLE";
  ASSERT_FALSE(Unsetenv(name));
  std::string value = "x";
  EXPECT_FALSE(LookupEnv(name, &value));
  ASSERT_FALSE(Setenv(name, ""));
  EXPECT_TRUE(LookupEnv(name, &value));
  EXPECT_EQ(value, "");
  const std::string text = "\xE4\xB8\xAD\xE6\x96\x87 " + std::string(600, 'v');  // "中文", long
  ASSERT_FALSE(Setenv(name, text));
  EXPECT_EQ(Getenv(name), text);
  ASSERT_FALSE(Unsetenv(name));
  EXPECT_EQ(Getenv(name), "");
  EXPECT_FALSE(Unsetenv(name)) << "unsetting an unset variable is no error";
}

}  // namespace
}  // namespace morva::platform
