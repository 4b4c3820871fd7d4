#pragma once
// Where the tests find their inputs: the fixtures assembled at build time, and the
// optional folder of public test programs and homebrew games.

#include <string>

#include <gtest/gtest.h>

// The public test folder (TOLV_TESTROMS in the environment, else the one configured at
// build time), or "" when it is absent.
std::string TestRoms_Dir(void);
// A path under the public test folder, or "" when the folder or the file is absent.
std::string TestRoms_Path(const std::string &relative);
// <build>/fixtures/<name>.nes
std::string Fixture_Path(const std::string &name);
// Reads a whole file; false when it cannot be read.
bool Test_ReadFile(const std::string &path, std::string *contents);

// Skips the current test, with the reason, when the public test folder is absent.
#define SKIP_WITHOUT_TESTROMS()                                                            \
    do {                                                                                   \
        if (TestRoms_Dir().empty())                                                        \
            GTEST_SKIP() << "public test folder absent (../shared/testroms or TOLV_TESTROMS)"; \
    } while (0)
