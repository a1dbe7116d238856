#pragma once
// The pattern every settings file follows: one store object, one XML file, records loaded at
// start-up and saved at shut-down when they changed.
//
// File: UTF-8, the declaration, root element "tarnwick", one row element per record, one child
// element per field holding its text (TwkXmlWriter). Loading looks in the data folder first and,
// where the store allows it, falls back to the program folder; saving always writes the data
// folder, whole or not at all.
//
// A file that is not well-formed, or whose root is not "tarnwick", still gives the rows read
// before the damage, and the store remembers it as damaged. The next save first keeps a copy of
// the damaged file (".bad", never replacing an earlier copy) and then writes the full current
// state, so a damaged file never costs the user the rest of their settings. Until something is
// changed (the dirty flag), the damaged file stays as it is.
//
// To make a store, derive from TwkXmlListStore<Record> (a vector of records in file order) and
// convert one row in each direction; or derive from TwkXmlStore directly when the records live in
// another container:
//
//     class TwkFavoriteServer : public TwkXmlListStore<std::shared_ptr<TwkFavoriteItem>> {
//     public:
//         explicit TwkFavoriteServer(const TwkAppFolders& folders)
//             : TwkXmlListStore({u"tarnwick.favorite.xml", u"item", TwkStoreSource::DataThenProgram,
//                                TwkStoreTexts::Standard(u"お気に入り", u"TwkFavoriteServer")}, folders) {}
//     protected:
//         bool ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkFavoriteItem>& out) override;
//         void WriteRecord(TwkXmlWriter& w, const std::shared_ptr<TwkFavoriteItem>& r) const override;
//     };
//
// Stores are used on the UI thread; they take no lock of their own.

#include "core/base/TwkAppFolders.h"
#include "core/settings/TwkXmlWriter.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace libtwk_xml {
class XmlTag;
}

namespace twk {

enum class TwkStoreSource {
    DataThenProgram,  // a copy in the program folder is read while the data folder has none
    DataOnly,
    ProgramOnly,  // read-only: never saved
};

// The log texts of one store. Each is a format with the arguments noted; an empty one is not logged.
struct TwkStoreTexts {
    std::u16string notFound;      // (none)
    std::u16string loadFailure;   // path
    std::u16string invalid;       // path
    std::u16string damaged;       // path
    std::u16string loaded;        // path (the designed store texts do not show it)
    std::u16string keptCopy;      // copy's path
    std::u16string saveFailure;   // path
    std::u16string writeFailure;  // path, errno
    std::u16string saved;         // path (not shown by the designed texts)

    // The designed texts: word names the kind of store in Japanese ("お気に入り"), className the
    // store class ("TwkFavoriteServer").
    static TwkStoreTexts Standard(std::u16string_view word, std::u16string_view className);
};

struct TwkStoreInfo {
    std::u16string fileName;    // "tarnwick.favorite.xml"
    std::u16string rowElement;  // "item", "columnset", "command"
    TwkStoreSource source = TwkStoreSource::DataThenProgram;
    TwkStoreTexts texts;
};

enum class TwkStoreLoad {
    Loaded,      // rows read (also from a damaged file, which is then marked for keeping aside)
    NotFound,    // no file in any folder the store reads
    Unreadable,  // the file exists but cannot be opened
    Invalid,     // no "tarnwick" root: nothing read
};

class TwkXmlStore {
public:
    TwkXmlStore(TwkStoreInfo info, const TwkAppFolders& folders);
    virtual ~TwkXmlStore();
    TwkXmlStore(const TwkXmlStore&) = delete;
    TwkXmlStore& operator=(const TwkXmlStore&) = delete;

    // Reads the file and appends its rows to the records already held.
    TwkStoreLoad Load();
    // Writes every record to the data folder's file; on success the dirty flag is cleared. False
    // (logged) when the file could not be written; the file on disk and the flag then stay as they
    // were. A program-folder-only store is never saved (false).
    bool Save();
    // At shut-down: Save when dirty. False only when a needed save failed.
    bool Term();

    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty = true) { dirty_ = dirty; }
    const TwkStoreInfo& Info() const { return info_; }
    // The file the last Load read, empty when none.
    const std::u16string& LoadedPath() const { return loadedPath_; }

protected:
    // Converts one row element and appends its record.
    virtual void ReadRow(const libtwk_xml::XmlTag& row) = 0;
    // Writes every record in container order, each as BeginRow, its fields, EndTag.
    virtual void WriteRows(TwkXmlWriter& writer) const = 0;

    void BeginRow(TwkXmlWriter& writer) const { writer.BeginTag(info_.rowElement); }
    // The text of the row's first child called name, as it was written; empty when there is none.
    static std::u16string ReadField(const libtwk_xml::XmlTag& row, std::u16string_view name);
    // The texts of every child called name, in file order (repeated fields such as addresses).
    static std::vector<std::u16string> ReadFields(const libtwk_xml::XmlTag& row, std::u16string_view name);

private:
    std::u16string LoadPath() const;

    TwkStoreInfo info_;
    const TwkAppFolders& folders_;
    bool dirty_ = false;
    std::u16string loadedPath_;
    std::u16string damagedPath_;  // a data-folder file to keep a copy of before the next save
};

// A store whose records are a vector in file order.
template <class Record>
class TwkXmlListStore : public TwkXmlStore {
public:
    using TwkXmlStore::TwkXmlStore;

    const std::vector<Record>& Records() const { return records_; }
    std::vector<Record>& Records() { return records_; }
    // What the manage dialogs use to replace the records (they set the dirty flag themselves).
    void Clear() { records_.clear(); }
    void Append(Record record) { records_.push_back(std::move(record)); }

protected:
    // Converts one row into a record; false drops the row.
    virtual bool ReadRecord(const libtwk_xml::XmlTag& row, Record& record) = 0;
    // Writes the record's fields, one WriteTextElement each, in the store's field order.
    virtual void WriteRecord(TwkXmlWriter& writer, const Record& record) const = 0;

private:
    void ReadRow(const libtwk_xml::XmlTag& row) override
    {
        Record record{};
        if (ReadRecord(row, record)) records_.push_back(std::move(record));
    }
    void WriteRows(TwkXmlWriter& writer) const override
    {
        for (const Record& record : records_) {
            BeginRow(writer);
            WriteRecord(writer, record);
            writer.EndTag();
        }
    }

    std::vector<Record> records_;
};

}  // namespace twk
