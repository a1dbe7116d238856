/*
 * Joins file names to the two settings folders, giving an empty path while the folder is empty.
 */
#include "core/base/TwkAppFolders.h"

#include "platform/fs/app_folders.h"

namespace twk {

std::u16string TwkAppFolders::DataPath(const std::u16string& fileName) const
{
    return data.empty() ? std::u16string() : platform::JoinPath(data, fileName);
}

std::u16string TwkAppFolders::ProgramPath(const std::u16string& fileName) const
{
    return program.empty() ? std::u16string() : platform::JoinPath(program, fileName);
}

TwkAppFolders TwkAppFolders::Resolve()
{
    // Filled in declaration order: data first, then program.
    return {platform::DataFolder(true), platform::ProgramFolder()};
}

}  // namespace twk
