#pragma once
// The column providers that follow the standard one: digests, audio tags, EXIF, EXIF GPS, feed and
// SmileVideo columns, and last the default provider, which covers every typed key of the property
// schema.
//
// Every number is written without the locale ("35.000000 (35/1)" everywhere). Values that come
// from files (EXIF blocks, rationals) are checked for their size before any byte is read: a value
// too short for its column shows an empty cell. Every Compare is a strict weak order: values that
// cannot be compared go by TwkXColumnProvider::CompareUnlike, the rest by three-way comparisons
// that never subtract. Stateless.

#include <cstdint>
#include <span>
#include <string>

#include "libqz/qzObject.h"
#include "core/items/TwkXColumnProvider.h"

namespace twk {

// A provider whose columns are one static table. Unless a provider says otherwise, every cell shows
// the value's text whatever the column, and cells sort by that text.
class TwkTableColumnProvider : public TwkXColumnProvider {
public:
    static constexpr libqz::qzGuid kId{0x6F0B8E52, 0x3D1A, 0x4C77, {0x9B, 0x21, 0x58, 0xE4, 0x0C, 0x7A, 0x93, 0x16}};

    int32_t GetColumnCount() override { return static_cast<int32_t>(Columns().size()); }
    bool GetColumn(int32_t index, TwkColumnInfo* info) override;
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;

    QZ_INTERFACE_QUERY(TwkTableColumnProvider, TwkXColumnProvider)

protected:
    virtual std::span<const TwkColumnInfo> Columns() const = 0;
    // Text order: both values' cell texts compared code unit by code unit (case-sensitive).
    int CompareTexts(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b);
};

class TwkHashColumnProvider : public libqz::qzObjectRoot<TwkHashColumnProvider, TwkTableColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0x9D8C8497, 0xE066, 0x4216, {0xBC, 0x1C, 0xF9, 0x78, 0x80, 0x28, 0x4C, 0xAB}};
    std::u16string GetName() override { return u"Hash"; }

protected:
    std::span<const TwkColumnInfo> Columns() const override;
};

class TwkID3ColumnProvider : public libqz::qzObjectRoot<TwkID3ColumnProvider, TwkTableColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0xF3EDA9AB, 0xA387, 0x4D63, {0x88, 0x0E, 0x90, 0x47, 0x0D, 0x3B, 0xB3, 0xE8}};
    std::u16string GetName() override { return u"ID3"; }
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;
    // Seconds as "m:ss" below an hour, else "h:mm:ss".
    static std::u16string PlayTimeText(uint32_t seconds);

protected:
    std::span<const TwkColumnInfo> Columns() const override;
};

class TwkExifColumnProvider : public libqz::qzObjectRoot<TwkExifColumnProvider, TwkTableColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0x531A04EC, 0xDE2C, 0x4945, {0xAA, 0x90, 0xB8, 0x14, 0x50, 0x42, 0x62, 0x49}};
    std::u16string GetName() override { return u"Exif"; }
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;
    // A rational block as "quotient (numerator/denominator)", signed or unsigned by its flag; empty
    // for a value that is no rational block.
    static std::u16string RationalText(const libqz::qzValue& value);

protected:
    std::span<const TwkColumnInfo> Columns() const override;
};

class TwkExifGPSColumnProvider : public libqz::qzObjectRoot<TwkExifGPSColumnProvider, TwkTableColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0xF60DBC33, 0xF2C4, 0x4C42, {0xB0, 0x36, 0x36, 0xBF, 0xBB, 0x11, 0x95, 0x71}};
    std::u16string GetName() override { return u"Exif.GPS"; }
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;

protected:
    std::span<const TwkColumnInfo> Columns() const override;
};

class TwkFeedColumnProvider : public libqz::qzObjectRoot<TwkFeedColumnProvider, TwkTableColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0x1DF5BBF4, 0x5366, 0x44AD, {0xA4, 0xF2, 0xD2, 0x67, 0x48, 0xA6, 0xE1, 0x1A}};
    std::u16string GetName() override { return u"Feed"; }

protected:
    std::span<const TwkColumnInfo> Columns() const override;
};

class TwkSmileVideoColumnProvider : public libqz::qzObjectRoot<TwkSmileVideoColumnProvider, TwkTableColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0x52D73E0C, 0x5579, 0x41EF, {0xB4, 0x2E, 0x1F, 0x2C, 0xEE, 0x30, 0x27, 0x27}};
    std::u16string GetName() override { return u"Feed"; }
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;

protected:
    std::span<const TwkColumnInfo> Columns() const override;
};

// Lists no columns but answers GetColumn for the schema's rows 0-100 and takes every key that is a
// typed schema key or continues one with a point ("File.Size.kbyte"): the server's fallback.
class TwkDefaultColumnProvider : public libqz::qzObjectRoot<TwkDefaultColumnProvider, TwkXColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0x986EFB3E, 0x84A3, 0x43E8, {0x84, 0x95, 0x18, 0xAF, 0x9E, 0x7C, 0x9C, 0xE3}};
    std::u16string GetName() override { return u"Default"; }
    int32_t GetColumnCount() override { return 0; }
    bool GetColumn(int32_t index, TwkColumnInfo* info) override;
    // By the value's kind whatever the column: integers in decimal, texts as they are, booleans as
    // "true" or "false"; anything else (floats, narrow texts, blobs, empty) the empty text.
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    // Texts without regard to case, other values by value.
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;
    // The id of the schema row describing the key, or -1.
    int32_t FindColumn(const std::u16string& key) override;
};

}  // namespace twk
