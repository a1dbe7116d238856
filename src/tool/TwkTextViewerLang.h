#pragma once
// Text-viewer languages: one per grammar file (an XML property list in the TextMate layout) in the
// "syntaxes" folder beside the program.
//
// At start-up only the header of each file is read (name and file types); the viewer reads the
// patterns from the record's path when a file of that language is first shown, and chooses the
// first language of the list whose file types match. The list is in ordinal order of the file
// names, so the choice is the same on every file system.

#include "tool/TwkAppFolders.h"

#include <memory>
#include <string>
#include <vector>

namespace twk {

class TwkTextViewerLang {
public:
    // Reads the name and the file types from the file's "plist dict". True only when both were
    // found; the numeric settings then get their defaults.
    bool LoadHeader();

    std::u16string path;
    std::u16string name;
    std::u16string fileTypes;  // extensions without dots, separated by ","
    int32_t tabWidth = 0;      // the first numeric setting
    int32_t setting2 = 0;
    int32_t setting3 = 0;
};

using TwkTextViewerLangPtr = std::shared_ptr<TwkTextViewerLang>;

class TwkTextViewerLangList {
public:
    // Reads every "*.plist" in folder (normally the program folder's "syntaxes"), in name order;
    // files whose header does not read are skipped. Always true: no folder is an empty list.
    bool LoadSyntaxes(const std::u16string& folder);
    // The program folder's "syntaxes".
    bool LoadSyntaxes(const TwkAppFolders& folders) { return LoadSyntaxes(folders.ProgramPath(u"syntaxes")); }
    void Clear() { languages_.clear(); }
    const std::vector<TwkTextViewerLangPtr>& Languages() const { return languages_; }

private:
    std::vector<TwkTextViewerLangPtr> languages_;
};

}  // namespace twk
