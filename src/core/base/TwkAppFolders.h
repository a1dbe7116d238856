#pragma once
// The two folders every settings file is looked for in: the per-user data folder (read first, the
// only one ever written) and the program folder (read-only defaults shipped beside the program).

#include <string>

namespace twk {

struct TwkAppFolders {
    std::u16string data;     // no trailing "/"
    std::u16string program;  // with a trailing "/"

    // folder + "/" + file name; empty while the folder is unknown, so nothing is ever read from or
    // written to the current folder by mistake.
    std::u16string DataPath(const std::u16string& fileName) const;
    std::u16string ProgramPath(const std::u16string& fileName) const;

    // The running program's folders; the data folder's levels are made when missing (empty when
    // one can neither be found nor made).
    static TwkAppFolders Resolve();
};

}  // namespace twk
