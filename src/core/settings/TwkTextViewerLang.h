#pragma once
// Text-viewer languages: one per grammar file (an XML property list in the TextMate layout) in the
// "syntaxes" folder beside the program.
//
// At start-up only the header of each file is read (name and file types); the viewer reads the
// patterns from the record's path when a file of that language is first shown, and chooses the
// first language of the list whose file types match. The list is in ordinal order of the file
// names, so the choice is the same on every file system.

#include "core/base/TwkAppFolders.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// One pattern of a grammar: a scope name (whose beginning may carry a block rule for the viewer's
// colouring) and an Oniguruma expression.
struct TwkTextViewerPattern {
    std::u16string name;
    std::u16string match;
};

class TwkTextViewerLang {
public:
    // Reads the name and the file types from the file's "plist dict". True only when both were
    // found; the numeric settings then get their defaults.
    bool LoadHeader();
    // Reads the top-level "patterns" (each dict's "name" and "match"; nested patterns and other
    // keys are not read) once: a file that fails is not tried again. True when the file was read.
    bool LoadGrammar();

    std::u16string path;
    std::u16string name;
    std::u16string fileTypes;  // extensions without dots, separated by ","
    int32_t tabWidth = 0;      // set by the header; no key of the file changes these three
    int32_t wrapWidth = 0;
    int32_t lineSpacing = 0;  // pixels added to the line height
    bool grammarRead = false;
    std::vector<TwkTextViewerPattern> patterns;

private:
    bool grammarOk_ = false;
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
    // The language of that name, or null.
    TwkTextViewerLangPtr Find(std::u16string_view name) const;
    const std::vector<TwkTextViewerLangPtr>& Languages() const { return languages_; }

private:
    std::vector<TwkTextViewerLangPtr> languages_;
};

}  // namespace twk
