/*
 * Describes the item properties the program knows: key, title, type, group and column layout. A
 * constant table is turned once, on first use, into definitions with derived short names and
 * groups, and the look-ups answer with pointers into that shared table. Each schema object can
 * also build its own tree over the definitions, from which BuildMenu makes nested menu entries.
 * BuildTree must run before the tree has anything to offer, and the tree's nodes live only until
 * the next Clear or BuildTree.
 */
#include "core/base/TwkPropertySchema.h"

#include <array>

namespace twk {

namespace {

// A row as written in the source. A null type marks a row that is no plain value: row 0 and the
// groups 3 to 10.
struct Row {
    int32_t id;
    const char16_t* key;
    const char16_t* title;
    const char16_t* type;
    int alignment;
    int width;
};

// Each row stands at the index equal to its id. GetAt, the group range below, the two short-name
// exceptions and the id lists in BuildTree all rely on this, so a row put in the middle shifts
// every one of them. A key must not be null, as the table's constructor makes a view of it
// unchecked.
constexpr Row kRows[TwkPropertySchema::cCount] = {
    {0, u"null", nullptr, nullptr, 0, -1},
    {1, u"Name", u"名前", u"string", 0, -1},
    {2, u"Date", u"日付", u"date", 0, -1},
    {3, u"File", u"ファイル", nullptr, 0, -1},
    {4, u"File.Hash", u"ハッシュ", nullptr, 0, -1},
    {5, u"File.Thumb", u"サムネイル", nullptr, 0, -1},
    {6, u"File.Exif", u"Exif", nullptr, 0, -1},
    {7, u"File.Exif.GPS", u"Exif GPS", nullptr, 0, -1},
    {8, u"File.ID3", u"ID3", nullptr, 0, -1},
    {9, u"Feed", u"Feed", nullptr, 0, -1},
    {10, u"SmileVideo", u"ニコニコ動画", nullptr, 0, -1},
    {11, u"File.Name", u"ファイル名", u"string", 0, -1},
    {12, u"File.ParseName", u"パス", u"string", 0, -1},
    {13, u"File.DisplayName", u"ファイル名", u"string", 0, -1},
    {14, u"File.Size", u"ファイルサイズ", u"uint", 1, -1},
    {15, u"File.TypeName", u"ファイルの種類", u"string", 0, -1},
    {16, u"File.Attribute", u"ファイルの属性", u"uint", 0, 50},
    {17, u"File.CreationTime", u"作成時間", u"date", 0, 150},
    {18, u"File.LastAccessTime", u"最終アクセス時間", u"date", 0, 150},
    {19, u"File.LastWriteTime", u"更新時間", u"date", 0, 150},
    {20, u"File.NameExt", u"拡張子", u"string", 0, 100},
    {21, u"File.Tag", u"タグ", u"string", 0, -1},
    {22, u"File.Permission", u"パーミッション", u"string", 0, 150},
    {23, u"File.Line", u"行番号", u"sint", 0, 50},
    {24, u"File.LineContent", u"行データ", u"string", 0, -1},
    {25, u"File.Hash.Crc32", u"CRC32", u"string", 0, -1},
    {26, u"File.Hash.Md5", u"MD5", u"string", 0, -1},
    {27, u"File.Hash.Sha1", u"SHA1", u"string", 0, -1},
    {28, u"File.Hash.Sha256", u"SHA256", u"string", 0, -1},
    {29, u"File.Hash.Sha512", u"SHA512", u"string", 0, -1},
    {30, u"File.Thumb.Count", u"サムネイル数", u"uint", 0, 20},
    {31, u"File.Exif.Version", u"バージョン", u"string", 0, 100},
    {32, u"File.Exif.CameraMake", u"カメラメーカー", u"string", 0, -1},
    {33, u"File.Exif.CameraModel", u"カメラ機種名", u"string", 0, -1},
    {34, u"File.Exif.DateTime", u"撮影日時", u"date", 0, -1},
    {35, u"File.Exif.Comment", u"コメント", u"string", 0, -1},
    {36, u"File.Exif.Software", u"ソフトウェア", u"string", 0, -1},
    {37, u"File.Exif.Copyright", u"著作権", u"string", 0, -1},
    {38, u"File.Exif.XResolution", u"X解像度", u"float", 0, -1},
    {39, u"File.Exif.YResolution", u"Y解像度", u"float", 0, -1},
    {40, u"File.Exif.Flash", u"フラッシュ", u"sint", 0, -1},
    {41, u"File.Exif.FocalLength", u"レンズ焦点距離", u"float", 0, -1},
    {42, u"File.Exif.ExposureTime", u"露出時間", u"float", 0, -1},
    {43, u"File.Exif.FNumber", u"Ｆ値", u"float", 0, -1},
    {44, u"File.Exif.Aperture", u"絞り", u"float", 0, -1},
    {45, u"File.Exif.ShutterSpeed", u"シャッター速度", u"float", 0, -1},
    {46, u"File.Exif.Distance", u"距離", u"float", 0, -1},
    {47, u"File.Exif.ExposureBias", u"露出バイアス", u"float", 0, -1},
    {48, u"File.Exif.Brightness", u"明るさ", u"float", 0, -1},
    {49, u"File.Exif.ResolutionUnit", u"解像度単位", u"sint", 0, -1},
    {50, u"File.Exif.Width", u"幅(JPEG)", u"sint", 0, -1},
    {51, u"File.Exif.Height", u"高さ(JPEG)", u"sint", 0, -1},
    {52, u"File.Exif.ImageWidth", u"幅", u"sint", 0, -1},
    {53, u"File.Exif.ImageHeight", u"高さ", u"sint", 0, -1},
    {54, u"File.Exif.Orientation", u"画像の向き", u"sint", 0, -1},
    {55, u"File.Exif.Whitebalance", u"ホワイトバランス", u"sint", 0, -1},
    {56, u"File.Exif.MeteringMode", u"測光モード", u"sint", 0, -1},
    {57, u"File.Exif.ExposureProgram", u"露出", u"sint", 0, -1},
    {58, u"File.Exif.ISOEquivalent", u"ISO感度", u"sint", 0, -1},
    {59, u"File.Exif.CompressionLevel", u"圧縮レベル", u"sint", 0, -1},
    {60, u"File.Exif.GPS.Version", u"GPS バージョン", u"string", 0, -1},
    {61, u"File.Exif.GPS.Latitude.String", u"GPS 緯度", u"string", 0, -1},
    {62, u"File.Exif.GPS.Longitude.String", u"GPS 経度", u"string", 0, -1},
    {63, u"File.Exif.GPS.Altitude", u"GPS 高度", u"float", 0, -1},
    {64, u"File.Exif.GPS.TimeStamp.String", u"GPS 日時", u"string", 0, -1},
    {65, u"File.Exif.GPS.ImageDirection.String", u"GPS 画像の向き", u"string", 0, -1},
    {66, u"File.Exif.GPS.MapDatum", u"GPS 測地系", u"string", 0, -1},
    {67, u"File.ID3.Channels", u"チャンネル数", u"sint", 0, -1},
    {68, u"File.ID3.BitRate", u"ビットレート", u"sint", 0, -1},
    {69, u"File.ID3.SampleRate", u"サンプリングレート", u"sint", 0, -1},
    {70, u"File.ID3.Year", u"年", u"sint", 0, -1},
    {71, u"File.ID3.Track", u"トラック", u"sint", 0, -1},
    {72, u"File.ID3.Length", u"再生時間", u"sint", 0, -1},
    {73, u"File.ID3.Title", u"タイトル", u"string", 0, -1},
    {74, u"File.ID3.Album", u"アルバム", u"string", 0, -1},
    {75, u"File.ID3.Artist", u"アーティスト", u"string", 0, -1},
    {76, u"File.ID3.Comment", u"コメント", u"string", 0, -1},
    {77, u"File.ID3.Genre", u"ジャンル", u"string", 0, -1},
    {78, u"Feed.Title", u"タイトル", u"string", 0, -1},
    {79, u"Feed.Link", u"リンク", u"string", 0, -1},
    {80, u"Feed.Description", u"説明", u"string", 0, -1},
    {81, u"SmileVideo.VideoId", u"動画ID", u"string", 0, -1},
    {82, u"SmileVideo.Title", u"動画タイトル", u"string", 0, -1},
    {83, u"SmileVideo.Link", u"URL", u"string", 0, -1},
    {84, u"SmileVideo.Description", u"動画説明", u"string", 0, -1},
    {85, u"SmileVideo.Rank", u"ランク", u"sint", 0, -1},
    {86, u"SmileVideo.Thumb.title", u"動画タイトル", u"string", 0, -1},
    {87, u"SmileVideo.Thumb.description", u"動画説明", u"string", 0, -1},
    {88, u"SmileVideo.Thumb.thumbnail_url", u"サムネイルURL", u"string", 0, -1},
    {89, u"SmileVideo.Thumb.first_retrieve", u"投稿日時", u"date", 0, -1},
    {90, u"SmileVideo.Thumb.length", u"動画の長さ", u"string", 0, -1},
    {91, u"SmileVideo.Thumb.movie_type", u"動画タイプ", u"string", 0, -1},
    {92, u"SmileVideo.Thumb.view_counter", u"再生数", u"uint", 0, -1},
    {93, u"SmileVideo.Thumb.comment_num", u"コメント数", u"uint", 0, -1},
    {94, u"SmileVideo.Thumb.mylist_counter", u"マイリスト数", u"uint", 0, -1},
    {95, u"SmileVideo.Thumb.last_res_body", u"最新コメント", u"string", 0, -1},
    {96, u"SmileVideo.Thumb.watch_url", u"視聴URL", u"string", 0, -1},
    {97, u"SmileVideo.Thumb.thumb_type", u"タイプ", u"string", 0, -1},
    {98, u"SmileVideo.Thumb.embeddable", u"埋め込み", u"string", 0, -1},
    {99, u"SmileVideo.Thumb.tag", u"タグ", u"string", 0, -1},
    {100, u"SmileVideo.Thumb.user_id", u"ユーザーID", u"string", 0, -1},
};

// The group rows lie together, so the search for a row's group tries only these ids.
constexpr int32_t kFirstGroup = 3;
constexpr int32_t kLastGroup = 10;

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// The point is checked as well as the text: "File.Thumb.Count" continues "File.Thumb", but
// "File.NameExt" does not continue "File.Name", because an E follows there. Equal names answer
// false.
bool ContinuesWithPoint(std::u16string_view name, std::u16string_view key)
{
    return name.size() > key.size() && name.substr(0, key.size()) == key && name[key.size()] == u'.';
}

struct Table {
    // Filled row by row, each just before the definition that is made from it.
    std::array<std::u16string, TwkPropertySchema::cCount> shortNames;
    std::array<TwkPropertyDefinition, TwkPropertySchema::cCount> rows{};

    Table()
    {
        for (int32_t i = 0; i < TwkPropertySchema::cCount; ++i) {
            const Row& r = kRows[i];
            const std::u16string_view key = r.key;
            // Stays empty for rows without a type and for typed rows outside every group, such as
            // "Name".
            std::u16string_view group;
            if (r.type) {
                // The longest group key that, followed by a point, begins the row's key.
                for (int32_t g = kFirstGroup; g <= kLastGroup; ++g) {
                    // "File.Exif.GPS.Altitude" matches File, File.Exif and File.Exif.GPS; the
                    // longest wins whatever the order of the group rows.
                    const std::u16string_view gk = kRows[g].key;
                    if (ContinuesWithPoint(key, gk) && gk.size() > group.size()) group = gk;
                }
            }
            // SmileVideo.Thumb is no group, so the general rule would name these two "Thumb.title"
            // and "Thumb.description".
            if (i == 86) {
                shortNames[i] = u"Thumb.Title";
            } else if (i == 87) {
                shortNames[i] = u"Thumb.Description";
            } else if (!group.empty()) {
                // The group and its point are cut off, and later points stay:
                // "File.Exif.GPS.Latitude.String" becomes "Latitude.String".
                shortNames[i] = std::u16string(key.substr(group.size() + 1));
            } else {
                // Without a group the last part of the key is taken: the group row "File.Exif.GPS"
                // becomes "GPS", and "Name", having no point, stays whole.
                const size_t point = key.rfind(u'.');
                shortNames[i] = std::u16string(point == std::u16string_view::npos ? key : key.substr(point + 1));
            }
            rows[i] = TwkPropertyDefinition{r.id, key, shortNames[i], View(r.title), View(r.type), group,
                                            r.alignment, r.width};
        }
    }
};

const Table& GetTable()
{
    // Built by the first caller, while other threads arriving then wait for it. It is not changed
    // afterwards, so pointers to its rows stay good until the program ends.
    static const Table table;
    return table;
}

// Children of every group, in menu order. Row 0 is never offered.
struct GroupChildren {
    int32_t group;  // 0 = the root
    std::vector<int32_t> children;
};

// Both ends are included: 25 to 29 gives five ids.
std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> ids;
    for (int32_t i = first; i <= last; ++i) ids.push_back(i);
    return ids;
}

std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TwkPropertySchema::TwkPropertySchema() = default;
TwkPropertySchema::~TwkPropertySchema() = default;

const TwkPropertyDefinition* TwkPropertySchema::GetAt(int32_t index)
{
    if (index < 0 || index >= cCount) return nullptr;
    return &GetTable().rows[static_cast<size_t>(index)];
}

const TwkPropertyDefinition* TwkPropertySchema::Find(std::u16string_view key)
{
    // An exact, case-sensitive comparison over all rows, so group keys and "null" are found too.
    for (const auto& row : GetTable().rows)
        if (row.key == key) return &row;
    return nullptr;
}

// Finds the typed row for a name that may carry further parts. An exact key wins at once;
// otherwise the longest key followed by a point is taken, so "File.Hash.Md5.x" gives row 26.
// Groups are passed over: "File.Hash.x" gives null, since neither File nor File.Hash has a type.
const TwkPropertyDefinition* TwkPropertySchema::FindByPrefix(std::u16string_view name)
{
    const TwkPropertyDefinition* best = nullptr;
    for (const auto& row : GetTable().rows) {
        if (!row.HasType()) continue;
        if (row.key == name) return &row;
        if (ContinuesWithPoint(name, row.key) && (!best || row.key.size() > best->key.size())) best = &row;
    }
    return best;
}

TwkPropertyTreeNode* TwkPropertySchema::NewNode(TwkPropertyTreeNode* parent, int32_t id)
{
    auto node = std::make_unique<TwkPropertyTreeNode>();
    node->definition = GetAt(id);
    // The schema owns the node through nodes_; the tree links are plain pointers, which stay good
    // as nodes_ grows because each node has its own allocation.
    TwkPropertyTreeNode* raw = node.get();
    nodes_.push_back(std::move(node));
    // Walks to the empty link at the end of the chain, which for a first child is the parent's own
    // firstChild. Appending there keeps the children in layout order, which becomes the menu
    // order.
    TwkPropertyTreeNode** link = &parent->firstChild;
    while (*link) link = &(*link)->nextSibling;
    *link = raw;
    return raw;
}

bool TwkPropertySchema::BuildTree()
{
    // Without this a second call would append every child to the root again.
    Clear();
    // File.LastWriteTime (19) and File.Exif.Flash (40) are offered like their neighbours: the
    // modification time is the most used date column.
    const std::vector<GroupChildren> layout = {
        {0, {1, 2, 3, 9, 10}},
        {3, Join(Range(11, 24), {4, 5, 6, 8})},
        {4, Range(25, 29)},
        {5, {30}},
        {6, Join(Range(31, 59), {7})},
        {7, Range(60, 66)},
        {8, Range(67, 77)},
        {9, Range(78, 80)},
        {10, Join({82, 83, 84, 81}, Range(85, 100))},
    };
    // Finds the node of a group by its id. A group must appear as a child before its own line in
    // the layout: 6 is made under 3, then 7 under 6. Listed earlier, its entry here would still be
    // null and NewNode would go through a null parent.
    std::array<TwkPropertyTreeNode*, cCount> nodeOf{};
    nodeOf[0] = &root_;
    for (const auto& g : layout) {
        for (int32_t id : g.children) nodeOf[static_cast<size_t>(id)] = NewNode(nodeOf[static_cast<size_t>(g.group)], id);
    }
    return true;
}

void TwkPropertySchema::Clear()
{
    // The root is a member and outlives the nodes, so its link is cut before they are freed. Node
    // pointers taken earlier are no longer valid after this.
    root_.firstChild = nullptr;
    nodes_.clear();
}

// Appends one entry per child and leaves entries already in the menu alone. The node passed in
// gives only its children; its definition is not read, so the root, which BuildTree gives none,
// can be passed.
void TwkPropertySchema::BuildMenu(const TwkPropertyTreeNode* node, TwkMenuEntry& menu)
{
    if (!node) return;
    for (const TwkPropertyTreeNode* child = node->firstChild; child; child = child->nextSibling) {
        const TwkPropertyDefinition& def = *child->definition;
        TwkMenuEntry entry;
        // A node with children becomes a submenu named by its short name, such as "Hash" for row
        // 4, and gets no command id here.
        if (child->firstChild) {
            entry.popup = true;
            entry.text = std::u16string(def.shortName);
            BuildMenu(child, entry);
        } else {
            // Row 25 reads "CRC32", a tab, then "Crc32 : string". Its command id is 25, the row's
            // own id, so GetAt leads from a chosen command back to the property.
            entry.text = std::u16string(def.title) + u"\t" + std::u16string(def.shortName) + u" : " +
                         std::u16string(def.type);
            entry.commandId = def.id;
        }
        menu.entries.push_back(std::move(entry));
    }
}

}  // namespace twk
