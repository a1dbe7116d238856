/*
 * Pins down the fixed property table and what is built from it. The first tests read rows by
 * index, by exact key and by key prefix through static calls, without needing an object. The menu
 * test then goes from table to tree to menu: BuildTree has to run on a schema before BuildMenu can
 * turn its root into nested entries, whose command ids are row ids again. Texts and Popup help to
 * read those entries.
 */
#include "core/base/TwkPropertySchema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using twk::TwkMenuEntry;
using twk::TwkPropertyDefinition;
using twk::TwkPropertySchema;

struct ExpectedRow {
    int32_t id;
    std::u16string key, shortName, title, type, group;
    int alignment, width;
};

TEST(TwkPropertySchema, SampleRowsAreExact)
{
    const ExpectedRow rows[] = {
        {0, u"null", u"null", u"", u"", u"", 0, -1},
        {1, u"Name", u"Name", u"名前", u"string", u"", 0, -1},
        {2, u"Date", u"Date", u"日付", u"date", u"", 0, -1},
        {3, u"File", u"File", u"ファイル", u"", u"", 0, -1},
        {7, u"File.Exif.GPS", u"GPS", u"Exif GPS", u"", u"", 0, -1},
        {10, u"SmileVideo", u"SmileVideo", u"ニコニコ動画", u"", u"", 0, -1},
        {14, u"File.Size", u"Size", u"ファイルサイズ", u"uint", u"File", 1, -1},
        {16, u"File.Attribute", u"Attribute", u"ファイルの属性", u"uint", u"File", 0, 50},
        {19, u"File.LastWriteTime", u"LastWriteTime", u"更新時間", u"date", u"File", 0, 150},
        {20, u"File.NameExt", u"NameExt", u"拡張子", u"string", u"File", 0, 100},
        {23, u"File.Line", u"Line", u"行番号", u"sint", u"File", 0, 50},
        {30, u"File.Thumb.Count", u"Count", u"サムネイル数", u"uint", u"File.Thumb", 0, 20},
        {43, u"File.Exif.FNumber", u"FNumber", u"Ｆ値", u"float", u"File.Exif", 0, -1},
        {61, u"File.Exif.GPS.Latitude.String", u"Latitude.String", u"GPS 緯度", u"string", u"File.Exif.GPS", 0, -1},
        {62, u"File.Exif.GPS.Longitude.String", u"Longitude.String", u"GPS 経度", u"string", u"File.Exif.GPS", 0, -1},
        {63, u"File.Exif.GPS.Altitude", u"Altitude", u"GPS 高度", u"float", u"File.Exif.GPS", 0, -1},
        {77, u"File.ID3.Genre", u"Genre", u"ジャンル", u"string", u"File.ID3", 0, -1},
        {80, u"Feed.Description", u"Description", u"説明", u"string", u"Feed", 0, -1},
        {86, u"SmileVideo.Thumb.title", u"Thumb.Title", u"動画タイトル", u"string", u"SmileVideo", 0, -1},
        {87, u"SmileVideo.Thumb.description", u"Thumb.Description", u"動画説明", u"string", u"SmileVideo", 0, -1},
        {88, u"SmileVideo.Thumb.thumbnail_url", u"Thumb.thumbnail_url", u"サムネイルURL", u"string", u"SmileVideo", 0, -1},
        {92, u"SmileVideo.Thumb.view_counter", u"Thumb.view_counter", u"再生数", u"uint", u"SmileVideo", 0, -1},
        {100, u"SmileVideo.Thumb.user_id", u"Thumb.user_id", u"ユーザーID", u"string", u"SmileVideo", 0, -1},
    };
    for (const auto& e : rows) {
        SCOPED_TRACE(e.id);
        // The id doubles as the row index, so a row moved in the table fails here even when its
        // contents are right.
        const TwkPropertyDefinition* d = TwkPropertySchema::GetAt(e.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, e.id);
        EXPECT_EQ(d->key, e.key);
        EXPECT_EQ(d->shortName, e.shortName);
        EXPECT_EQ(d->title, e.title);
        EXPECT_EQ(d->type, e.type);
        EXPECT_EQ(d->group, e.group);
        EXPECT_EQ(d->alignment, e.alignment);
        EXPECT_EQ(d->width, e.width);
    }
}

TEST(TwkPropertySchema, TableShapeHolds)
{
    // Valid rows are 0 to 100, so 101 and -1 are the nearest indexes outside each end, and both
    // must give null.
    ASSERT_EQ(TwkPropertySchema::GetCount(), 101);
    EXPECT_EQ(TwkPropertySchema::GetAt(101), nullptr);
    EXPECT_EQ(TwkPropertySchema::GetAt(-1), nullptr);
    std::set<std::u16string_view> keys;
    int rightAligned = 0;
    for (int32_t i = 0; i < TwkPropertySchema::GetCount(); ++i) {
        const TwkPropertyDefinition* d = TwkPropertySchema::GetAt(i);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, i);
        EXPECT_TRUE(keys.insert(d->key).second) << "duplicate key at row " << i;
        // Compares addresses, not contents: a key must lead to the very row that GetAt returns.
        EXPECT_EQ(TwkPropertySchema::Find(d->key), d) << "row " << i;
        // Groups are rows 3-10 exactly; every typed row above 10 has a group that is a group row.
        EXPECT_EQ(d->HasType(), i == 1 || i == 2 || i > 10) << "row " << i;
        if (i > 10) {
            const TwkPropertyDefinition* g = TwkPropertySchema::Find(d->group);
            ASSERT_NE(g, nullptr) << "row " << i;
            EXPECT_TRUE(g->id >= 3 && g->id <= 10) << "row " << i;
        }
        if (d->alignment == 1) ++rightAligned;
    }
    // SampleRowsAreExact already expects alignment 1 on row 14, so a count of one means that no
    // other row has it.
    EXPECT_EQ(rightAligned, 1);
}

TEST(TwkPropertySchema, LookupsByKeyAndVariant)
{
    EXPECT_EQ(TwkPropertySchema::Find(u"File.Size")->id, 14);
    EXPECT_EQ(TwkPropertySchema::Find(u"file.size"), nullptr);
    EXPECT_EQ(TwkPropertySchema::Find(u"File.Size.kbyte"), nullptr);
    EXPECT_EQ(TwkPropertySchema::Find(u"null")->id, 0);

    // The prefix has to end at a dot or at the end of the name: File.Size.kbyte gives row 14, but
    // File.NameExtra does not give row 20 for File.NameExt. Rows without a type are no answer
    // either, so File.Exif and null give -1 although Find knows them.
    const std::pair<std::u16string, int32_t> prefix[] = {
        {u"File.Size.kbyte", 14},
        {u"File.Size", 14},
        {u"File.Exif", -1},
        {u"File.Exif.FNumber.Text", 43},
        {u"File.Exif.GPS.Altitude", 63},
        {u"File.NameExt", 20},
        {u"File.NameExtra", -1},
        {u"File.Name.Upper", 11},
        {u"null", -1},
        {u"Private.Address", -1},
        {u"", -1},
    };
    for (const auto& [name, id] : prefix) {
        const TwkPropertyDefinition* d = TwkPropertySchema::FindByPrefix(name);
        EXPECT_EQ(d ? d->id : -1, id) << std::string(name.begin(), name.end());
    }
}

std::u16string Texts(const TwkMenuEntry& menu)
{
    std::u16string out;
    // Cuts a command's text at the tab, so "名前\tName : string" becomes "名前;", and puts a popup in
    // brackets. A text without a tab stays whole because find then gives npos. Nested menus are
    // not entered.
    for (const auto& e : menu.entries) out += (e.popup ? u"[" + e.text + u"]" : e.text.substr(0, e.text.find(u'\t'))) + u";";
    return out;
}

const TwkMenuEntry& Popup(const TwkMenuEntry& menu, std::u16string_view text)
{
    for (const auto& e : menu.entries)
        if (e.popup && e.text == text) return e;
    // The function returns a reference, so the fallback needs static storage; ADD_FAILURE records
    // the error but does not leave the function. A popup that is found lives inside menu, which
    // must outlive the reference.
    static const TwkMenuEntry none;
    ADD_FAILURE() << "no popup";
    return none;
}

TEST(TwkPropertySchema, MenusFollowTheTree)
{
    TwkPropertySchema schema;
    ASSERT_TRUE(schema.BuildTree());
    TwkMenuEntry root;
    TwkPropertySchema::BuildMenu(schema.GetRoot(), root);
    ASSERT_EQ(root.entries.size(), 5u);
    EXPECT_EQ(root.entries[0].text, u"名前\tName : string");
    EXPECT_EQ(root.entries[0].commandId, 1);
    EXPECT_EQ(root.entries[1].commandId, 2);
    EXPECT_EQ(Texts(root), u"名前;日付;[File];[Feed];[SmileVideo];");

    const TwkMenuEntry& file = Popup(root, u"File");
    ASSERT_EQ(file.entries.size(), 18u);
    EXPECT_EQ(file.entries[3].text, u"ファイルサイズ\tSize : uint");
    EXPECT_EQ(file.entries[8].commandId, 19);  // the modification time is offered
    // Everything from the first bracket on must be popups, so the four groups come after the 14
    // commands: 14 + 4 = 18 entries.
    EXPECT_EQ(Texts(file).substr(Texts(file).find(u"[")), u"[Hash];[Thumb];[Exif];[ID3];");

    const TwkMenuEntry& exif = Popup(file, u"Exif");
    EXPECT_EQ(exif.entries.size(), 30u);
    EXPECT_TRUE(exif.entries.back().popup);
    EXPECT_EQ(exif.entries.back().text, u"GPS");
    EXPECT_EQ(Popup(exif, u"GPS").entries.size(), 7u);

    const TwkMenuEntry& smile = Popup(root, u"SmileVideo");
    ASSERT_EQ(smile.entries.size(), 20u);
    // Row 81 comes after row 84 here, so the menu order cannot be derived by sorting row ids.
    const int32_t order[] = {82, 83, 84, 81, 85, 86};
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(smile.entries[i].commandId, order[i]);
    EXPECT_EQ(smile.entries[5].text, u"動画タイトル\tThumb.Title : string");

    // Every command id leads back to its row.
    std::set<int32_t> ids;
    // The lambda gets itself as self because it has no name to call inside its own body; the void
    // cast gives both branches of the conditional the same type.
    auto collect = [&](auto&& self, const TwkMenuEntry& m) -> void {
        for (const auto& e : m.entries) e.popup ? self(self, e) : void(ids.insert(e.commandId));
    };
    collect(collect, root);
    // A set drops repeats, so 92 counts the distinct rows that the menu reaches.
    EXPECT_EQ(ids.size(), 92u);  // 101 rows less row 0 and the eight groups
    EXPECT_EQ(ids.count(0), 0u);

    schema.Clear();
    EXPECT_EQ(schema.GetRoot()->firstChild, nullptr);
    ASSERT_TRUE(schema.BuildTree());  // may be built again after a clear
    TwkMenuEntry again;
    TwkPropertySchema::BuildMenu(schema.GetRoot(), again);
    // Five again and not ten: the second build does not add to nodes left from the first.
    EXPECT_EQ(again.entries.size(), 5u);
}

}  // namespace
