#pragma once
// The jobs that give an item its icon: its index in the system image lists (small and large) and
// its overlay code. They run on worker threads and only compute icon names and their indexes in
// the shared registry (TwkSysImageList); the pictures are made by the views on the UI thread.
//
// The index jobs try, in order: the item-id list, the parsing name (an existing file-system
// object), and the item's kind (the folder index for a folder, else the icon server's index of its
// name, else the default file index). The overlay job tries the item-id list, then the parsing
// name: 1 a link, 2 read-only, 3 unreadable, 0 none. Each job parks on an input still pending.

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

namespace twk {

// The index jobs' common work; Small and Large differ in name and in which defaults they use.
class TwkQueryInfoIconIndexJob : public TwkQueryInfoJobBase {
public:
    enum class Size { kSmall,
                      kLarge };
    explicit TwkQueryInfoIconIndexJob(Size size) : size_(size) {}
    std::u16string GetName() override;

protected:
    void OnMain() override;

private:
    TwkQueryInfoJobKind Kind() const;
    int32_t FileIndex() const;
    int32_t FolderIndex() const;
    void Store(int32_t index);

    Size size_;
};

class TwkQueryInfoSmallIconIndexJob
    : public libqz::qzObjectRoot<TwkQueryInfoSmallIconIndexJob, TwkQueryInfoIconIndexJob> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::SmallIconIndex).id;
    TwkQueryInfoSmallIconIndexJob() : qzObjectRoot(Size::kSmall) {}
};

class TwkQueryInfoLargeIconIndexJob
    : public libqz::qzObjectRoot<TwkQueryInfoLargeIconIndexJob, TwkQueryInfoIconIndexJob> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::LargeIconIndex).id;
    TwkQueryInfoLargeIconIndexJob() : qzObjectRoot(Size::kLarge) {}
};

class TwkQueryInfoIconOverlayJob : public libqz::qzObjectRoot<TwkQueryInfoIconOverlayJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::IconOverlay).id;
    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::IconOverlay).name); }

protected:
    void OnMain() override;

private:
    void Store(int32_t overlay);
};

}  // namespace twk
