// A file rewritten whole through a temporary file beside it (see CFileReplace.h).
#include "util/CFileReplace.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdarg>
#include <vector>

#include "util/utrace.h"

// Writes collect in a temporary file beside the target, and Commit moves that file over the target
// as its last step, so a failure before the move leaves the old content in place. The constructor
// opens the stream, Write and Printf append to it, and Fail latches the first reason, which the
// later calls test before they touch the stream. A Commit that gets past its first test, or the
// destructor, ends the writing; m_done then turns further calls away.
UTIL_TRACE_MODULE("CFileReplace.cpp", "Lib.UtilCpp")

namespace {

constexpr size_t NO_LIMIT = static_cast<size_t>(-1);
std::atomic<size_t> g_failNextAfter{NO_LIMIT};

}  // namespace

void CFileReplace::FailNextAfter(size_t bytes)
{
    g_failNextAfter = bytes;
}

// The exchange takes the pending limit and clears it in one atomic step, so one armed failure
// reaches one object. m_temporary is built from m_path, so m_path must stay declared before it.
CFileReplace::CFileReplace(const char* path, bool textMode)
    : m_path(path ? path : ""), m_temporary(m_path + ".tmp"), m_limit(g_failNextAfter.exchange(NO_LIMIT))
{
    if (m_path.empty()) {
        Fail("no file name");
        return;
    }
    m_file = std::fopen(m_temporary.c_str(), textMode ? "w" : "wb");
    m_created = m_file != nullptr;
    if (!m_file)
        Fail("the temporary file cannot be created");
}

CFileReplace::~CFileReplace()
{
    if (!m_done)
        Discard();
}

void CFileReplace::Fail(const char* reason)
{
    if (!m_failed)
        m_reason = reason;
    m_failed = true;
}

bool CFileReplace::PastLimit()
{
    if (m_limit == NO_LIMIT || !m_file)
        return false;
    // The buffered bytes must reach the file before it is cut. With a limit of 10, a position of
    // 10 passes and a position of 16 cuts the file back to 10.
    std::fflush(m_file);
    long at = std::ftell(m_file);
    if (at < 0 || static_cast<size_t>(at) <= m_limit)
        return false;
    // the bytes before the limit stay on the disk, as with a disk that filled up
    _chsize(_fileno(m_file), static_cast<long>(m_limit));
    Fail("a write failed");
    return true;
}

bool CFileReplace::Write(const char* data, size_t size)
{
    // A stream that did not open has already set m_failed, so m_file is usable past this test.
    if (m_failed || m_done)
        return false;
    if (std::fwrite(data, 1, size, m_file) != size)
        Fail("a write failed");
    PastLimit();
    return !m_failed;
}

bool CFileReplace::Printf(const char* format, ...)
{
    if (m_failed || m_done)
        return false;
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the formatting pass needs its own copy.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length >= 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        Write(text.data(), static_cast<size_t>(length));
    } else {
        Fail("a text could not be formatted");
    }
    va_end(again);
    return !m_failed;
}

bool CFileReplace::Commit()
{
    if (m_done)
        return false;
    if (!m_failed && !PastLimit()) {
        bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
        // The close comes first in the expression so that it runs even after a failed flush, and
        // it must precede the move.
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        DWORD attributes = GetFileAttributesA(m_path.c_str());
        if (!ok)
            Fail("a write, the flush or the close failed");
        else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            // a read-only file is never replaced, whoever runs the program
            Fail("the file is read-only");
        else if (!MoveFileExA(m_temporary.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail("the move over the old file failed");
    }
    if (m_failed) {
        // Read before Discard, whose own calls can overwrite the error code.
        DWORD error = GetLastError();
        Discard();
        XTRACE("Commit", "Writing '%s' failed (%s, %lu): the last one stays", m_path.c_str(), m_reason, error);
        return false;
    }
    m_done = true;
    return true;
}

void CFileReplace::Discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    // a temporary file that would not open may be another writer's
    if (m_created)
        DeleteFileA(m_temporary.c_str());
    m_done = true;
}
