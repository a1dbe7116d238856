#pragma once
// Property lists (the XML "plist" format of dict, key, array and scalar elements) read into a tree
// of items. The text viewer reads its TextMate-layout grammar files with it.
//
// The loader sits on the XML reader of this library rather than in libqz itself, which lies below
// the XML reader.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlReader.h"

namespace libqz {

class qzPListString;
class qzPListPair;
class qzPListArray;
class qzPListDict;

// Walks items; a result other than 0 stops the walk of the visited item and is passed back, and 2
// also stops an array or dict from visiting its remaining children.
class qzPListVisitor {
public:
    virtual ~qzPListVisitor() = default;
    virtual int VisitString(qzPListString&) { return 0; }
    virtual int VisitPair(qzPListPair&) { return 0; }
    virtual int VisitArray(qzPListArray&) { return 0; }
    virtual int VisitDict(qzPListDict&) { return 0; }
};

class qzPListItem {
public:
    enum Type { kString = 0,
                kPair = 1,
                kArray = 2,
                kDict = 3 };
    virtual ~qzPListItem() = default;
    virtual int GetType() const = 0;
    virtual int Accept(qzPListVisitor& visitor) = 0;
};

using qzPListItemPtr = std::shared_ptr<qzPListItem>;

// Every scalar element (string, integer, real, true, false, date, data, ...) becomes a string.
class qzPListString : public qzPListItem {
public:
    int GetType() const override { return kString; }
    int Accept(qzPListVisitor& visitor) override;
    std::u16string text;
};

class qzPListPair : public qzPListItem {
public:
    int GetType() const override { return kPair; }
    int Accept(qzPListVisitor& visitor) override;
    const qzPListItemPtr& GetValue() const { return value; }
    std::u16string key;
    qzPListItemPtr value;
};

class qzPListArray : public qzPListItem {
public:
    int GetType() const override { return kArray; }
    int Accept(qzPListVisitor& visitor) override;
    // Element index, or empty when index is not below the count.
    qzPListItemPtr GetAt(int index) const;
    std::vector<qzPListItemPtr> elements;
};

// Pairs in document order; duplicate keys stay separate pairs.
class qzPListDict : public qzPListItem {
public:
    int GetType() const override { return kDict; }
    int Accept(qzPListVisitor& visitor) override;
    std::shared_ptr<qzPListPair> GetAt(int index) const;
    std::vector<std::shared_ptr<qzPListPair>> pairs;
};

// The top-level items of a load (the elements directly inside plist).
using qzPListContainer = std::vector<qzPListItemPtr>;

// The first item of the type, depth first: the item itself, else for an array its elements in order,
// for a dict its pairs in order (a pair's value is never entered). Empty when there is none.
qzPListItemPtr FindByType(const qzPListItemPtr& item, int type);

// One element of the parse tree the loader gathers before converting it.
struct qzPListTreeItem {
    std::u16string name;
    std::u16string text;
    std::vector<std::shared_ptr<qzPListTreeItem>> children;
};

class qzPListLoader : public libtwk_xml::SimpleXmlReader {
public:
    // The items below plist; empty when the file cannot be opened (a missing file is not created) or
    // nothing was found inside plist. A broken file keeps the elements closed before the damage.
    std::shared_ptr<qzPListContainer> Load(std::u16string_view path);
    // The same over bytes that stay valid during the call.
    std::shared_ptr<qzPListContainer> LoadMemory(const void* bytes, size_t size);

    // The first dict among the top-level items, searched with FindByType; null when there is none.
    static std::shared_ptr<qzPListDict> GetRootItem(const std::shared_ptr<qzPListContainer>& container);

    int StartElement(const char* uri, const char* local_name, const char* qname, const libtwk_xml::XmlAttributeList* attributes) override;
    int EndElement(const char* uri, const char* local_name, const char* qname) override;
    int Characters(const char* chars, int length) override;

private:
    std::shared_ptr<qzPListContainer> Run();

    std::vector<std::shared_ptr<qzPListTreeItem>> top_;
    std::vector<std::shared_ptr<qzPListTreeItem>> stack_;
    bool inside_plist_ = false;
};

}  // namespace libqz
