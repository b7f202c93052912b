// A file rewritten whole through a temporary file beside it (see CFileReplace.h).
#include "util/CFileReplace.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "util/utrace.h"

UTIL_TRACE_MODULE("CFileReplace.cpp", "Lib.UtilCpp")

namespace {

constexpr size_t NO_LIMIT = static_cast<size_t>(-1);
std::atomic<size_t> g_failNextAfter{NO_LIMIT};

}  // namespace

void CFileReplace::FailNextAfter(size_t bytes)
{
    g_failNextAfter = bytes;
}

CFileReplace::CFileReplace(const char* path, bool textMode)
    : m_path(path ? path : ""), m_temporary(m_path + ".tmp"), m_limit(g_failNextAfter.exchange(NO_LIMIT))
{
    if (m_path.empty()) {
        m_failed = true;
        m_reason = "no file name";
        return;
    }
    m_file = std::fopen(m_temporary.c_str(), textMode ? "w" : "wb");
    m_created = m_file != nullptr;
    if (!m_file) {
        m_failed = true;
        m_reason = "the temporary file cannot be created";
    }
}

CFileReplace::~CFileReplace()
{
    if (!m_done)
        Discard();
}

bool CFileReplace::Write(const char* data, size_t size)
{
    if (m_failed || m_done)
        return false;
    size_t allowed = size;
    if (m_limit != NO_LIMIT && m_written + size > m_limit)
        allowed = m_limit > m_written ? m_limit - m_written : 0;
    size_t put = allowed ? std::fwrite(data, 1, allowed, m_file) : 0;
    m_written += put;
    if (put != size) {
        // what was taken reaches the disk, as with a disk that filled up
        std::fflush(m_file);
        m_failed = true;
        m_reason = "a write failed";
    }
    return !m_failed;
}

bool CFileReplace::Printf(const char* format, ...)
{
    if (m_failed || m_done)
        return false;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    bool ok = length >= 0;
    if (ok) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        ok = Write(text.data(), static_cast<size_t>(length));
    } else {
        m_failed = true;
        m_reason = "a text could not be formatted";
    }
    va_end(again);
    return ok;
}

bool CFileReplace::Commit()
{
    if (m_done)
        return false;
    if (!m_failed) {
        bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        DWORD attributes = GetFileAttributesA(m_path.c_str());
        if (!ok) {
            m_failed = true;
            m_reason = "the flush or close failed";
        } else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            // a read-only file is never replaced, whoever runs the program
            m_failed = true;
            m_reason = "the file is read-only";
        } else if (!MoveFileExA(m_temporary.c_str(), m_path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            m_failed = true;
            m_reason = "the move over the old file failed";
        }
    }
    if (m_failed) {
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
