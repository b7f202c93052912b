// Captures the trace output of a test into a temporary file.
#pragma once
#include <string>
#include "support/testsupport.h"
#include "util/utrace.h"

class TraceCapture {
public:
    TraceCapture() : m_path(m_dir.file("trace.txt")) { xUtilTraceAddTarget(m_path.c_str()); }
    ~TraceCapture() { xUtilTraceCloseTargets(); }
    // Everything traced so far, line ends as "\n"; stops the capture.
    std::string Text()
    {
        xUtilTraceCloseTargets();
        std::string t = skytest::ReadFile(m_path), out;
        for (char c : t) {
            if (c != '\r')
                out += c;
        }
        return out;
    }

private:
    skytest::TempDir m_dir;
    std::string m_path;
};
