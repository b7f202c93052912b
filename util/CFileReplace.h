// A file rewritten whole: the new text goes to a temporary file beside the target and is
// moved over it only when every write, the flush and the close succeeded; otherwise the
// temporary file goes and the old file stays as it was.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

class CFileReplace {
public:
    // Creates "<path>.tmp" (text mode translates "\n" to CR LF, as fopen "w" does).
    explicit CFileReplace(const char* path, bool textMode = true);
    // Without a successful Commit the temporary file is removed.
    ~CFileReplace();
    CFileReplace(const CFileReplace&) = delete;
    CFileReplace& operator=(const CFileReplace&) = delete;

    // Errors are sticky: after the first failed write every further write does nothing and
    // returns false, and Commit fails. False when the temporary file did not open either.
    bool Write(const char* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(gnu_printf, 2, 3)))
#endif
        ;
    bool Failed() const { return m_failed; }
    // The temporary file for writers that take a FILE* (null when it did not open); Commit
    // sees their errors through the stream's error flag.
    FILE* File() const { return m_done ? nullptr : m_file; }

    // Flushes, closes and moves the temporary file over the target. False (one trace line,
    // the temporary file removed, the target untouched) when anything on the way failed or
    // the target is read-only.
    bool Commit();
    const std::string& Path() const { return m_path; }

    // Test seam: the next file opened takes this many bytes, then its write fails half way as
    // on a full disk (the bytes before the limit do reach the temporary file). Writes through
    // File() fail at the latest at Commit.
    static void FailNextAfter(size_t bytes);

private:
    void Fail(const char* reason);
    // True (and failed, the file cut at the limit) once the test seam's limit is passed.
    bool PastLimit();
    void Discard();

    std::string m_path;
    std::string m_temporary;
    FILE* m_file = nullptr;
    size_t m_limit;
    bool m_failed = false;
    bool m_done = false;
    bool m_created = false;
    const char* m_reason = nullptr;
};
