/*
 * Serves a private list of strings through a COM-style enumerator with its own reference count.
 * Add fills the list, Reset goes to the first string, and Next and Skip advance from there.
 */
#include "libqz_ui/qzEnumString.h"

#include <cstdlib>
#include <new>

namespace libqz {

qzEnumString* qzEnumString::Create(platform::IUnknown* parent) { return new (std::nothrow) qzEnumString(parent); }

qzEnumString::qzEnumString(platform::IUnknown* parent) : parent_(parent)
{
    if (parent_) parent_->AddRef();
}

qzEnumString::~qzEnumString()
{
    Clear();
    if (parent_) parent_->Release();
}

size_t qzEnumString::Add(std::u16string_view text)
{
    if (!text.empty()) strings_.emplace_back(text);
    return strings_.size();
}

void qzEnumString::Clear()
{
    strings_.clear();
    pos_ = kNoPosition;
}

HRESULT qzEnumString::QueryInterface(const platform::GUID& iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == platform::IID_IUnknown || iid == platform::IID_IEnumString) {
        *out = static_cast<platform::IEnumString*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Each reference to this object is matched by one on the parent. The constructor takes the first
// and the destructor gives it back, so Release passes on only those above one: from 2 to 1 it
// releases the parent itself, from 1 to 0 the delete does.
uint32_t qzEnumString::AddRef()
{
    if (parent_) parent_->AddRef();
    return ++refs_;
}

uint32_t qzEnumString::Release()
{
    if (parent_ && refs_ > 1) parent_->Release();
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT qzEnumString::Next(uint32_t count, char16_t** strings, uint32_t* fetched)
{
    if (!strings || strings_.empty() || pos_ == kNoPosition || pos_ >= strings_.size()) {
        if (fetched) *fetched = 0;
        return S_FALSE;
    }
    // Without fetched the caller could not learn of a partial result, so only requests for a
    // single string may omit it.
    if (!fetched && count != 1) return E_POINTER;
    uint32_t handed = 0;
    while (handed < count && pos_ < strings_.size()) {
        const std::u16string& s = strings_[pos_++];
        auto* copy = static_cast<char16_t*>(std::malloc((s.size() + 1) * sizeof(char16_t)));
        if (copy) {
            std::copy(s.begin(), s.end(), copy);
            copy[s.size()] = 0;
        }
        strings[handed++] = copy;  // a failed copy still counts, as a null entry
    }
    if (fetched) *fetched = handed;
    // With 3 strings left, a count of 5 hands out 3 and returns S_FALSE.
    return handed == count ? S_OK : S_FALSE;
}

HRESULT qzEnumString::Skip(uint32_t count)
{
    uint32_t skipped = 0;
    while (skipped < count && pos_ != kNoPosition && pos_ < strings_.size()) {
        ++pos_;
        ++skipped;
    }
    return skipped == count ? S_OK : S_FALSE;
}

HRESULT qzEnumString::Reset()
{
    pos_ = 0;
    return S_OK;
}

// The copy has its own strings and the same position, shares the parent, and starts with one
// reference that belongs to the caller.
HRESULT qzEnumString::Clone(platform::IEnumString** out)
{
    if (!out) return E_POINTER;
    qzEnumString* copy = Create(parent_);
    if (!copy) return E_OUTOFMEMORY;
    copy->strings_ = strings_;
    copy->pos_ = pos_;
    *out = copy;
    return S_OK;
}

}  // namespace libqz
