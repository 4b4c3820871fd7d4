/*
 * Turns the names of test inputs into paths and reads whole files. The public folder is looked up
 * afresh on each call, and an empty string means absent from TestRoms_Dir through TestRoms_Path,
 * while Fixture_Path only builds the name and does not check the file.
 */
#include "support/testroms.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

static bool TestRoms_IsDir(const std::string &path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string TestRoms_Dir(void)
{
    const char *env = std::getenv("TOLV_TESTROMS");
    // A variable set to nothing counts as unset.
    std::string dir = env && *env ? env : TOLV_TESTROMS_DIR;
    return TestRoms_IsDir(dir) ? dir : std::string();
}

std::string TestRoms_Path(const std::string &relative)
{
    std::string dir = TestRoms_Dir();
    if (dir.empty())
        return {};
    std::string path = dir + "/" + relative;
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? path : std::string();
}

std::string Fixture_Path(const std::string &name)
{
    return std::string(TOLV_FIXTURE_DIR) + "/" + name + ".nes";
}

bool Test_ReadFile(const std::string &path, std::string *contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *contents = buffer.str();
    return true;
}
