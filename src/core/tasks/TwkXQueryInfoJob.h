#pragma once
// The face of the jobs that compute one value of one item (thumbnails, EXIF values, digests, icon
// indexes, local copies...), and the notification they hand to their item with the events 200
// (begun), 201 (finished) and 202 (queued).

#include <cstdint>
#include <string>

#include "core/tasks/TwkJobBase.h"

namespace twk {

class TwkXItem;

class TwkXQueryInfoJob : public TwkJobBase {
public:
    static constexpr libqz::qzGuid kId{0x6D02D98E, 0x03E3, 0x49C4, {0x9E, 0x07, 0xA0, 0x98, 0x82, 0x13, 0xA8, 0x81}};

    // The held item's id, 0 without item.
    virtual uint32_t GetItemId() = 0;
    // The information name the job computes ("File.Thumb", "File.Exif", ...).
    virtual std::u16string GetName() = 0;
    // Gives back the held item and holds the new one (null allowed).
    virtual HRESULT SetItem(TwkXItem* item) = 0;

    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override
    {
        if (out && id == kId) {
            *out = static_cast<TwkXQueryInfoJob*>(this);
            AddRef();
            return S_OK;
        }
        // The TwkJobBase identity is not answered by query-info jobs.
        return TwkXJob::QueryInterface(id, out);
    }
};

// The payload of the events 200-202; the job is held for the duration of the delivery.
struct TwkQueryInfoNotification {
    uint32_t code = 0;
    uint32_t itemId = 0;
    std::u16string name;
    TwkXQueryInfoJob* job = nullptr;
};

}  // namespace twk
