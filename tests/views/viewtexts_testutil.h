// Fixture of the tests of view rows and cells: the program's own strings, in English.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "app/common/ZmProcess.h"
#include "util/uresource.h"

class ViewTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_skyra.instance = GetModuleHandleA(nullptr);
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    }
};
