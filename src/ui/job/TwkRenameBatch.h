#pragma once
// Renaming many items of one folder at once without losing any: the folder's own rename never
// replaces an existing name, and names that the batch itself frees are taken in an order that
// frees them first.
//
// A request whose new name is the current name of another request's item waits for that item to
// move away (a chain a->b, b->c renames b first). A ring of such requests (a->b, b->a) moves one
// of its items to a temporary name first and gives it its new name last. Requests are otherwise
// taken in the order given; of several requests for one new name the first keeps it and the others
// find it taken. A rename that fails leaves its item where it is, so the requests waiting for its
// name find that name taken in turn.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

class TwkXFolder;

// A name the batch may hand to a folder: not empty, not "." or "..", no "/" and no NUL, at most 255
// bytes on the file system, and one the file system can hold as it is (no lone surrogate that
// stands for no byte).
bool IsSafeNewName(std::u16string_view name);

struct TwkRenameRequest {
    uint32_t itemId = 0;
    std::u16string from;  // the item's current name
    std::u16string to;    // its new name: safe, and not equal to `from`
};

struct TwkRenameOutcome {
    static constexpr int32_t kRenamed = 1;
    static constexpr int32_t kExists = 2;
    static constexpr int32_t kFailed = 3;

    int32_t status = 0;
    // The item's name afterwards: `to` when renamed, else `from`, or the temporary name when a ring
    // member could neither take its new name nor return to its old one (status kFailed).
    std::u16string name;
};

// Renames the requests' items through the folder; one outcome per request, in the same order.
std::vector<TwkRenameOutcome> RenameBatch(TwkXFolder* folder, const std::vector<TwkRenameRequest>& requests);

}  // namespace twk
