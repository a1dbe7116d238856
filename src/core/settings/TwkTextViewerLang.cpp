/*
 * Builds the list of viewer languages from the grammar files of a folder. LoadSyntaxes collects
 * and sorts the file names, then keeps a record for each file whose LoadHeader succeeds.
 * LoadGrammar later fills the patterns of a single record from the path stored there, so that path
 * must be set before either loader runs.
 */
#include "core/settings/TwkTextViewerLang.h"

#include "platform/text/utf.h"
#include "xml/XmlReader.h"
#include "xml/qzPList.h"

#include <algorithm>
#include <filesystem>

namespace twk {

bool TwkTextViewerLang::LoadHeader()
{
    const auto document = libtwk_xml::LoadXmlFile(path);
    if (!document) return false;
    const libtwk_xml::XmlTag* dict = document->FindChild(u"plist dict");
    if (!dict) return false;
    std::u16string key, foundName, types;
    bool haveName = false, haveTypes = false;
    // A property-list dict is a flat run of keys and values, so key remembers the latest key until
    // its value arrives. With "fileTypes" followed by an array of "cpp" and "h", types becomes
    // "cpp,h".
    for (const auto& child : dict->children) {
        if (child->name == u"key") {
            key = child->text;
        } else if (child->name == u"string") {
            if (key == u"name") {
                foundName = child->text;
                haveName = true;
            }
            // A used key is forgotten, so a stray string after it is not taken for a second value.
            key.clear();
        } else if (child->name == u"array") {
            if (key == u"fileTypes") {
                for (const auto& entry : child->children) {
                    if (entry->name != u"string") continue;
                    if (!types.empty()) types += u',';
                    types += entry->text;
                }
                haveTypes = true;
            }
            key.clear();
        }
        // The rest of the dict, often the long pattern list, need not be walked once both are
        // known.
        if (haveName && haveTypes) break;
    }
    if (!haveName || !haveTypes) return false;
    // The record's fields change only from here on, so a header that fails leaves them as they
    // were.
    name = std::move(foundName);
    fileTypes = std::move(types);
    tabWidth = 4;
    wrapWidth = 0;
    lineSpacing = 0;
    grammarRead = false;
    return true;
}

bool TwkTextViewerLang::LoadGrammar()
{
    if (grammarRead) return grammarOk_;
    // Marked before the load, so that later calls answer from grammarOk_ without opening the file
    // again, even after a failure.
    grammarRead = true;
    libqz::qzPListLoader loader;
    const auto root = libqz::qzPListLoader::GetRootItem(loader.Load(path));
    if (!root) return false;
    // Leaves the target unchanged when the value is missing or is not a string.
    const auto stringOf = [](const libqz::qzPListItemPtr& item, std::u16string& out) {
        if (item && item->GetType() == libqz::qzPListItem::kString) out = static_cast<libqz::qzPListString&>(*item).text;
    };
    for (const auto& pair : root->pairs) {
        if (pair->key != u"patterns" || !pair->value || pair->value->GetType() != libqz::qzPListItem::kArray) continue;
        for (const auto& element : static_cast<libqz::qzPListArray&>(*pair->value).elements) {
            if (!element || element->GetType() != libqz::qzPListItem::kDict) continue;
            TwkTextViewerPattern pattern;
            for (const auto& field : static_cast<libqz::qzPListDict&>(*element).pairs) {
                if (field->key == u"name") stringOf(field->value, pattern.name);
                else if (field->key == u"match") stringOf(field->value, pattern.match);
            }
            // A dict without "match" is still added, with an empty expression, so code that uses
            // the patterns must expect one.
            patterns.push_back(std::move(pattern));
        }
    }
    grammarOk_ = true;
    return true;
}

TwkTextViewerLangPtr TwkTextViewerLangList::Find(std::u16string_view wanted) const
{
    for (const auto& lang : languages_)
        if (lang->name == wanted) return lang;
    return nullptr;
}

bool TwkTextViewerLangList::LoadSyntaxes(const std::u16string& folder)
{
    languages_.clear();
    // The list is already empty here, and the prefix.back() call below needs a folder that is not
    // empty.
    if (folder.empty()) return true;
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: a missing folder ends the loop at once and gives an empty
    // list.
    for (std::filesystem::directory_iterator it(platform::Utf16ToUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fileName = it->path().filename().string();
        if (fileName.ends_with(".plist") && it->is_regular_file(ec)) names.push_back(fileName);
    }
    // Directory order is arbitrary here, and the first matching language wins: sort by bytes.
    std::sort(names.begin(), names.end());
    std::u16string prefix = folder;
    if (prefix.back() != u'/') prefix += u'/';
    for (const std::string& fileName : names) {
        auto lang = std::make_shared<TwkTextViewerLang>();
        lang->path = prefix + platform::Utf8ToUtf16(fileName);
        if (lang->LoadHeader()) languages_.push_back(std::move(lang));
    }
    return true;
}

}  // namespace twk
