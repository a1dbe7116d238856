#pragma once
// The hash job: one digest of an item's local file, stored as lower-case hexadecimal text under the
// name the job was made for ("File.Hash.Crc32", "File.Hash.Md5", "File.Hash.Sha1",
// "File.Hash.Sha256" or "File.Hash.Sha512"), and offered to the cache when twk.cache.hash is on.
//
// Only a regular file is read (a FIFO or a device gives no value at once), in large blocks, once.
// A file that cannot be read, a read error part way, a cancel or a name outside the table store no
// value and offer nothing to the cache: an empty or partial digest would make two different files
// look alike. The name is still marked done, so the item is not asked again.

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

#include <functional>
#include <string>

namespace twk {

class TwkQueryInfoHashJob : public libqz::qzObjectRoot<TwkQueryInfoHashJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::Hash).id;

    // The information name the job computes; set before the job is queued.
    void SetName(std::u16string name) { name_ = std::move(name); }
    std::u16string GetName() override { return name_; }

    // The digest text of a file for one of the five names; empty for another name or when the file
    // cannot be read to its end (or `stop` answered true).
    static std::string Digest(const std::u16string& name, const std::u16string& path,
                              const std::function<bool()>& stop = {});

protected:
    void OnMain() override;

private:
    std::u16string name_;
};

}  // namespace twk
