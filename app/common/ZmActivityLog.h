// Device activity logging of the main edition: set up by the first main window, closed
// by the last. Until the log writer exists this keeps only where it would write.
#pragma once

// Remembers the standard-output switch, the program's ini file and the legacy list file.
void ActivityLogInit(bool logToStdout, const char* iniPath, const char* listPath);
void ActivityLogClose();
// The ini file given at set-up; empty before and after.
const char* ActivityLogIniPath();
