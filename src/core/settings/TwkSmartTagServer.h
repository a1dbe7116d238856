#pragma once
// Smart tags: named search queries whose matching items get the tag's name.
//
// The smart-tag job reads the list on worker threads while the UI thread may replace it. The list
// is therefore published as a whole: readers take a snapshot (Tags()) that stays valid and
// unchanged for as long as they hold it, and every change on the UI thread builds a new list and
// swaps it in atomically. Published tags are const; to change one, copy it, change the copy and
// publish a new list.
//
// Every stored tag's query parses: a tag's compiled query is never null.

#include "core/settings/TwkXmlStore.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace twk {

class TwkSearchQueryExpressionGroup;  // a parsed search query

class TwkSmartTag {
public:
    using Compiled = std::shared_ptr<const TwkSearchQueryExpressionGroup>;

    // Parses the query; when that fails nothing changes and the result is false. Otherwise the
    // name, the query text and its compiled form are stored.
    bool Set(const std::u16string& name, const std::u16string& query);
    // Parses the stored query text again; on failure the record stays as it was.
    bool Compile();

    std::u16string GetName() const { return name_; }
    std::u16string GetQuery() const { return query_; }
    std::u16string GetTheme() const { return theme_; }
    void SetTheme(const std::u16string& theme) { theme_ = theme; }
    const Compiled& CompiledQuery() const { return compiled_; }

private:
    static bool Parse(const std::u16string& query, Compiled& compiled);

    Compiled compiled_;
    std::u16string query_;
    std::u16string name_;
    std::u16string theme_;  // theme entry that colours tagged items; empty for none
};

class TwkSmartTagServer : public TwkXmlStore {
public:
    using Tag = std::shared_ptr<const TwkSmartTag>;
    using List = std::vector<Tag>;
    using Snapshot = std::shared_ptr<const List>;

    explicit TwkSmartTagServer(const TwkAppFolders& folders);

    // Any thread: the current list, never null.
    Snapshot Tags() const { return tags_.load(); }

    // UI thread only (one writer). Each call publishes one complete list.
    // The manage dialog hands over all its tags at once, so readers never see a half-filled list.
    void Replace(List tags);
    void Append(Tag tag);
    void Clear();
    // Saves when dirty, then clears.
    bool Term();

protected:
    // A row whose query does not parse is left out.
    void ReadRow(const libtwk_xml::XmlTag& row) override;
    void WriteRows(TwkXmlWriter& writer) const override;

private:
    std::atomic<Snapshot> tags_{std::make_shared<const List>()};
};

}  // namespace twk
