#pragma once
// The jobs behind an item's tags: the manual tags a user gave it, read from the file-information
// store, and the smart tags whose query it matches, listed in the smart-tag store's order.

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

namespace twk {

class TwkFileInfoServer;
class TwkSmartTagServer;

class TwkQueryInfoManualTagJob : public libqz::qzObjectRoot<TwkQueryInfoManualTagJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::ManualTag).id;

    // The store is not held; it outlives every job (it belongs to the core services).
    explicit TwkQueryInfoManualTagJob(TwkFileInfoServer* store) : store_(store) {}
    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::ManualTag).name); }

protected:
    // "File.ManualTag": the item's stored tag text, "" when it has none; an empty value when the
    // item has no address.
    void OnMain() override;

private:
    TwkFileInfoServer* store_;
};

class TwkQueryInfoSmartTagJob : public libqz::qzObjectRoot<TwkQueryInfoSmartTagJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::SmartTag).id;

    explicit TwkQueryInfoSmartTagJob(const TwkSmartTagServer* store) : store_(store) {}
    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::SmartTag).name); }

protected:
    // "File.SmartTag": the names of the matching tags, each followed by a blank. A tag whose query
    // waits for a value parks the job until that value is known; the job then starts over.
    void OnMain() override;

private:
    const TwkSmartTagServer* store_;
};

}  // namespace twk
