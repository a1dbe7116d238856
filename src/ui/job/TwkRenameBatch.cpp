#include "ui/job/TwkRenameBatch.h"

#include <atomic>
#include <unordered_map>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"
#include "platform/text/utf.h"

namespace twk {

namespace {

constexpr size_t kNameMaxBytes = 255;
// How many temporary names are tried before a ring gives up.
constexpr int kTemporaryTries = 16;

std::atomic<uint32_t> g_temporaryCounter{0};

std::u16string Hex(uint32_t value)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value);
    return text;
}

class Batch {
public:
    Batch(TwkXFolder* folder, const std::vector<TwkRenameRequest>& requests)
        : folder_(folder), requests_(requests), out_(requests.size()), next_(requests.size(), kNone),
          duplicate_(requests.size(), false), done_(requests.size(), false)
    {
        for (size_t i = 0; i < requests.size(); ++i) out_[i].name = requests[i].from;
    }

    std::vector<TwkRenameOutcome> Run()
    {
        Link();
        for (size_t i = 0; i < requests_.size(); ++i)
            if (!done_[i] && !duplicate_[i]) RunFrom(i);
        // A second request for a name goes last: it succeeds only when the first one failed.
        for (size_t i = 0; i < requests_.size(); ++i)
            if (duplicate_[i]) Move(i, requests_[i].to);
        return std::move(out_);
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // next_[i]: the request whose item holds i's new name now and moves away in this batch.
    void Link()
    {
        std::unordered_map<std::u16string_view, size_t> holder, claimed;
        for (size_t i = 0; i < requests_.size(); ++i) holder.emplace(requests_[i].from, i);
        for (size_t i = 0; i < requests_.size(); ++i) {
            if (!claimed.emplace(requests_[i].to, i).second) {
                duplicate_[i] = true;
                continue;
            }
            const auto h = holder.find(requests_[i].to);
            if (h != holder.end() && h->second != i) next_[i] = h->second;
        }
    }

    // Renames i and everything its new name waits for: a chain from its far end, a ring through a
    // temporary name.
    void RunFrom(size_t first)
    {
        std::vector<size_t> path{first};
        bool ring = false;
        for (size_t j = next_[first]; j != kNone && !done_[j] && !duplicate_[j]; j = next_[j]) {
            if (j == first) {
                ring = true;
                break;
            }
            if (path.size() > requests_.size()) break;  // cannot happen: each name is claimed once
            path.push_back(j);
        }
        if (!ring) {
            for (size_t k = path.size(); k-- > 0;) Move(path[k], requests_[path[k]].to);
            return;
        }
        const std::u16string parked = Park(first);
        if (parked.empty()) {
            // Nothing moved out of the way: every name of the ring is still taken.
            for (size_t k = path.size(); k-- > 0;) Move(path[k], requests_[path[k]].to);
            return;
        }
        size_t failed = 0;  // the member whose rename failed; 0: none
        for (size_t k = path.size(); k-- > 1;) {
            Move(path[k], requests_[path[k]].to);
            if (out_[path[k]].status != TwkRenameOutcome::kRenamed) {
                failed = k;
                break;
            }
        }
        int32_t firstStatus = TwkRenameOutcome::kExists;
        if (!failed) {
            HRESULT result = S_OK;
            folder_->RenameItem(result, requests_[first].itemId, requests_[first].to);
            if (SUCCEEDED(result)) {
                Finish(first, TwkRenameOutcome::kRenamed, requests_[first].to);
                return;
            }
            firstStatus = result == TWK_E_EXISTS ? TwkRenameOutcome::kExists : TwkRenameOutcome::kFailed;
        }
        // The ring cannot close: the members that moved go back, nearest the break first (each one's
        // old name was left free by the next), so every name is where it was.
        for (size_t k = 1; k < failed; ++k) Finish(path[k], TwkRenameOutcome::kExists, requests_[path[k]].from);
        bool back = true;
        for (size_t k = failed + 1; k < path.size() && back; ++k) {
            HRESULT result = S_OK;
            folder_->RenameItem(result, requests_[path[k]].itemId, requests_[path[k]].from);
            back = SUCCEEDED(result);
            if (back) Finish(path[k], TwkRenameOutcome::kExists, requests_[path[k]].from);
        }
        for (const std::u16string* name : {&requests_[first].from, &requests_[first].to}) {
            HRESULT result = S_OK;
            folder_->RenameItem(result, requests_[first].itemId, *name);
            if (SUCCEEDED(result)) {
                Finish(first, *name == requests_[first].to ? TwkRenameOutcome::kRenamed : firstStatus, *name);
                return;
            }
        }
        LogMsg(u"error:TwkRenameBatch.RunFrom: [%s] stays as [%s]", requests_[first].from, parked);
        Finish(first, TwkRenameOutcome::kFailed, parked);
    }

    // Moves the item to a free temporary name; that name, or empty when none could be taken.
    std::u16string Park(size_t i)
    {
        for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
            const std::u16string name = u".twk-rename-" + Hex(requests_[i].itemId) + u"-" + Hex(++g_temporaryCounter);
            HRESULT result = S_OK;
            folder_->RenameItem(result, requests_[i].itemId, name);
            if (SUCCEEDED(result)) return name;
            if (result != TWK_E_EXISTS) break;
        }
        return {};
    }

    void Move(size_t i, const std::u16string& to)
    {
        HRESULT result = S_OK;
        folder_->RenameItem(result, requests_[i].itemId, to);
        if (SUCCEEDED(result)) Finish(i, TwkRenameOutcome::kRenamed, to);
        else Finish(i, result == TWK_E_EXISTS ? TwkRenameOutcome::kExists : TwkRenameOutcome::kFailed, requests_[i].from);
    }

    void Finish(size_t i, int32_t status, const std::u16string& name)
    {
        out_[i].status = status;
        out_[i].name = name;
        done_[i] = true;
    }

    TwkXFolder* folder_;
    const std::vector<TwkRenameRequest>& requests_;
    std::vector<TwkRenameOutcome> out_;
    std::vector<size_t> next_;
    std::vector<bool> duplicate_;
    std::vector<bool> done_;
};

}  // namespace

bool IsSafeNewName(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..") return false;
    if (name.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) return false;
    const std::string bytes = platform::Utf16ToUtf8(name);
    if (bytes.size() > kNameMaxBytes) return false;
    return platform::Utf8ToUtf16(bytes) == name;
}

std::vector<TwkRenameOutcome> RenameBatch(TwkXFolder* folder, const std::vector<TwkRenameRequest>& requests)
{
    if (!folder) {
        std::vector<TwkRenameOutcome> out(requests.size());
        for (size_t i = 0; i < requests.size(); ++i) out[i] = {TwkRenameOutcome::kFailed, requests[i].from};
        return out;
    }
    return Batch(folder, requests).Run();
}

}  // namespace twk
