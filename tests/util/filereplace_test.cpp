// Files rewritten whole: a commit replaces the old file, every failure on the way (a write
// cut half way, a temporary file that cannot be made, a target that cannot be replaced)
// leaves the old file byte for byte and no temporary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/testsupport.h"
#include "util/CFileReplace.h"

namespace {

using skytest::ReadFile;
using skytest::TempDir;
using skytest::WriteFile;

const std::string OLD_TEXT = "old line 1\r\nold line 2\r\n";

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(FileReplace, CommitWritesNewAndReplacesOld)
{
    TempDir dir;
    struct Case {
        const char* name;
        bool existing;
        bool textMode;
        const char* expected;
    } cases[] = {
        {"new file in text mode", false, true, "a\r\nb\r\n"},
        {"old file replaced in text mode", true, true, "a\r\nb\r\n"},
        {"old file replaced in binary mode", true, false, "a\nb\n"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("target.txt");
        DeleteFileA(path.c_str());
        if (c.existing) {
            ASSERT_TRUE(WriteFile(path, OLD_TEXT));
        }
        CFileReplace file(path.c_str(), c.textMode);
        EXPECT_TRUE(file.Write("a\n"));
        EXPECT_TRUE(file.Printf("%s\n", "b"));
        EXPECT_NE(nullptr, file.File());
        EXPECT_TRUE(Exists(path + ".tmp")) << c.name;
        EXPECT_TRUE(file.Commit()) << c.name;
        EXPECT_EQ(c.expected, ReadFile(path)) << c.name;
        EXPECT_FALSE(Exists(path + ".tmp")) << c.name;
    }
}

TEST(FileReplace, LongFormattedTextWhole)
{
    TempDir dir;
    std::string path = dir.file("long.txt");
    std::string field(70000, 'x');
    {
        CFileReplace file(path.c_str(), false);
        EXPECT_TRUE(file.Printf("%s|%d", field.c_str(), 42));
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(field + "|42", ReadFile(path));
}

TEST(FileReplace, WriteFailingHalfWayKeepsOldFile)
{
    TempDir dir;
    std::string path = dir.file("target.txt");
    std::string text = "first row of the new file\nsecond row of the new file\n";
    for (size_t limit : {size_t(0), size_t(1), text.size() / 2, text.size() - 1}) {
        ASSERT_TRUE(WriteFile(path, OLD_TEXT));
        CFileReplace::FailNextAfter(limit);
        CFileReplace file(path.c_str(), false);
        EXPECT_FALSE(file.Write(text)) << limit;
        EXPECT_TRUE(file.Failed()) << limit;
        // nothing further goes out once a write failed
        EXPECT_FALSE(file.Write("more\n")) << limit;
        EXPECT_EQ(limit, ReadFile(path + ".tmp").size()) << "the bytes before the cut reach the disk";
        EXPECT_FALSE(file.Commit()) << limit;
        EXPECT_EQ(OLD_TEXT, ReadFile(path)) << limit;
        EXPECT_FALSE(Exists(path + ".tmp")) << limit;
    }
    // a writer that takes the stream: the cut shows at the latest when committing
    ASSERT_TRUE(WriteFile(path, OLD_TEXT));
    CFileReplace::FailNextAfter(text.size() / 2);
    {
        CFileReplace file(path.c_str(), false);
        ASSERT_NE(nullptr, file.File());
        std::fputs(text.c_str(), file.File());
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(OLD_TEXT, ReadFile(path));
    EXPECT_FALSE(Exists(path + ".tmp"));

    // the seam holds for one file only
    CFileReplace next(path.c_str());
    EXPECT_TRUE(next.Write(text));
    EXPECT_TRUE(next.Commit());
}

TEST(FileReplace, FailuresOutsideTheWritesKeepOldFile)
{
    TempDir dir;
    std::string path = dir.file("target.txt");

    // the target is read-only: it is not replaced
    ASSERT_TRUE(WriteFile(path, OLD_TEXT));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        CFileReplace file(path.c_str());
        EXPECT_TRUE(file.Write("new\n"));
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(OLD_TEXT, ReadFile(path));
    EXPECT_FALSE(Exists(path + ".tmp"));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // the temporary file cannot be created (its name is taken by a folder)
    ASSERT_TRUE(CreateDirectoryA((path + ".tmp").c_str(), nullptr));
    {
        CFileReplace file(path.c_str());
        EXPECT_FALSE(file.Write("new\n"));
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(OLD_TEXT, ReadFile(path));
    EXPECT_TRUE(RemoveDirectoryA((path + ".tmp").c_str())) << "the folder is not the writer's to remove";

    // a folder that does not exist, and no name at all
    for (std::string missing : {dir.file("no such folder\\target.txt"), std::string()}) {
        CFileReplace file(missing.c_str());
        EXPECT_FALSE(file.Write("new\n")) << missing;
        EXPECT_FALSE(file.Commit()) << missing;
        EXPECT_FALSE(!missing.empty() && Exists(missing)) << missing;
    }

    // given up without a commit: the temporary goes, the old file stays
    {
        CFileReplace file(path.c_str());
        EXPECT_TRUE(file.Write("new\n"));
    }
    EXPECT_EQ(OLD_TEXT, ReadFile(path));
    EXPECT_FALSE(Exists(path + ".tmp"));

    // a second commit does nothing
    CFileReplace file(path.c_str());
    EXPECT_TRUE(file.Write("new\n"));
    EXPECT_TRUE(file.Commit());
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Write("more\n"));
    EXPECT_EQ("new\r\n", ReadFile(path));
}

}  // namespace
