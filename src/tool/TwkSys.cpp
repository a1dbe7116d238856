/*
 * Keeps the program's properties in a map and moves them to and from an XML file. TwkPropertyFile,
 * made on first use, turns rows into tagged values and back, while its base TwkXmlStore does the
 * file work and the hooks here handle the rows. Load and save share the one map owned by TwkSys.
 * New values reach the cached fields only when the update methods run, so these have to follow a
 * load.
 */
#include "tool/TwkSys.h"

#include "tool/TwkAppLink.h"
#include "tool/TwkXmlStore.h"
#include "util/TwkUtil_Config.h"
#include "util/TwkUtil_Number.h"
#include "xml/XmlTag.h"

namespace twk {

// tarnwick.properties.xml on the settings-store pattern, with the property store's own texts.
class TwkPropertyFile : public TwkXmlStore {
public:
    TwkPropertyFile(const TwkAppFolders& folders, TwkPropertyMap& map)
        : TwkXmlStore({u"tarnwick.properties.xml", u"item", TwkStoreSource::DataThenProgram, Texts()}, folders), map_(map)
    {
    }

protected:
    void ReadRow(const libtwk_xml::XmlTag& row) override
    {
        const std::u16string key = ReadField(row, u"key");
        const std::u16string type = ReadField(row, u"valuetype");
        const std::u16string text = ReadField(row, u"value");
        libqz::qzValue value;
        if (type == u"string") {
            value.SetWideString(text);
            LogMsg(u"debug:TwkSys.LoadProperties: Item key[%s] type[string] value[%s]", key, text);
        } else if (type == u"sint") {
            value.SetInt32(util::ParseInt32(text));
            LogMsg(u"debug:TwkSys.LoadProperties: Item key[%s] type[sint] value[%d]", key, value.ToInt32());
        } else if (type == u"uint") {
            value.SetUInt32(util::ParseUInt32(text));
            LogMsg(u"debug:TwkSys.LoadProperties: Item key[%s] type[uint] value[%u]", key, value.ToUInt32());
        } else {
            return;  // unknown kinds, and the empty items written for them, are skipped silently
        }
        // When a key occurs in two rows, the later one replaces the earlier.
        TwkSys::StoreProperty(key, map_, value);
    }

    void WriteRows(TwkXmlWriter& writer) const override
    {
        for (const auto& [key, value] : map_.Snapshot()) {  // std::map: ascending code-unit order
            BeginRow(writer);
            // The type words written here have to match those ReadRow compares with, or the row is
            // dropped at the next load without a message. For example, an Int32 of -5 becomes
            // "sint" with the text "-5".
            switch (value.GetKind()) {
            case libqz::qzValue::kInt32:
                writer.WriteTextElement(u"key", key);
                writer.WriteTextElement(u"valuetype", u"sint");
                writer.WriteTextElement(u"value", libqz::qzFormat(u"%d", value.ToInt32()));
                break;
            case libqz::qzValue::kUInt32:
                writer.WriteTextElement(u"key", key);
                writer.WriteTextElement(u"valuetype", u"uint");
                writer.WriteTextElement(u"value", libqz::qzFormat(u"%u", value.ToUInt32()));
                break;
            case libqz::qzValue::kWideString:
                writer.WriteTextElement(u"key", key);
                writer.WriteTextElement(u"valuetype", u"string");
                writer.WriteTextElement(u"value", value.WideStringView());
                break;
            default:
                // Such a value lives only in memory: it does not survive a save followed by a load
                // in a new run.
                break;  // a kind the file cannot carry: an empty item
            }
            writer.EndTag();
        }
    }

private:
    static TwkStoreTexts Texts()
    {
        TwkStoreTexts t;
        t.notFound = u"error:log:TwkSys.LoadProperties: Not found xml file.";
        t.loadFailure = u"error:log:TwkSys.LoadProperties: Failed to load properties.";
        t.invalid = u"error:log:TwkSys.LoadProperties: Not found 'tarnwick' tag.";
        t.damaged = u"error:log:TwkSys.LoadProperties: Damaged file, only the items before the damage were read. file[%s]";
        t.loaded = u"debug:TwkSys.LoadProperties: Loaded. file[%s]";
        t.keptCopy = u"error:log:TwkSys.SaveProperties: Kept the damaged file as [%s].";
        t.saveFailure = u"error:log:TwkSys.SaveProperties:Could not save properties. file[%s]";
        t.writeFailure = u"error:log:TwkSys.SaveProperties:Could not save properties. file[%s] error[%d]";
        return t;
    }

    // Refers to the map inside TwkSys. That map is declared before the file object there, so it is
    // destroyed after it and the reference stays valid.
    TwkPropertyMap& map_;
};

// The constructors and the destructor are defined in this file, below the full TwkPropertyFile
// class, because the unique_ptr member needs the complete type to delete it.
TwkSys::TwkSys() = default;

TwkSys::TwkSys(TwkAppFolders folders) : folders_(std::move(folders)) {}

TwkSys::~TwkSys() = default;

libqz::qzValue TwkSys::LookupProperty(const std::u16string& key, const TwkPropertyMap& map)
{
    libqz::qzValue value;
    // Absence is thrown rather than returned as an empty value, so a caller unsure of the key asks
    // HasProperty first or catches the exception.
    if (!map.Find(key, value)) throw libqz::qz_dict_exception();
    return value;
}

bool TwkSys::HasProperty(const std::u16string& key, const TwkPropertyMap& map)
{
    return map.Has(key);
}

void TwkSys::StoreProperty(const std::u16string& key, TwkPropertyMap& map, const libqz::qzValue& value)
{
    map.Store(key, value);
}

bool TwkSys::RemoveProperty(const std::u16string& key, TwkPropertyMap& map)
{
    return map.Remove(key);
}

TwkPropertyFile& TwkSys::PropertyFile()
{
    // One object serves both load and save, because it carries what it learned about a damaged
    // file from the first to the second.
    if (!propertyFile_) propertyFile_ = std::make_unique<TwkPropertyFile>(folders_, properties_);
    return *propertyFile_;
}

bool TwkSys::LoadProperties()
{
    const TwkStoreLoad result = PropertyFile().Load();
    // A missing file counts as success: the update methods then work with the defaults they pass.
    // Every other result except Loaded gives false.
    return result == TwkStoreLoad::Loaded || result == TwkStoreLoad::NotFound;
}

bool TwkSys::SaveProperties()
{
    return PropertyFile().Save();
}

void TwkSys::UpdatePropertiesOneTime()
{
    // A plain integer, unlike the atomic flags, so it must not be rewritten while other threads
    // read it.
    viewerPosition = util::GetPropertyInt(properties_, u"twk.viewer.position", 0);
    LogMsg(u"debug:TwkSys.UpdatePropertiesOneTime");
}

void TwkSys::UpdateProperties()
{
    // Each flag is stored on its own, so a worker running meanwhile may see some new and some old
    // values. The defaults given here equal the initial values in the class: true for the caches,
    // false for sortMix.
    cacheEnable = util::GetPropertyBool(properties_, u"twk.cache.enable", true);
    cacheThumb = util::GetPropertyBool(properties_, u"twk.cache.thumb", true);
    cacheExif = util::GetPropertyBool(properties_, u"twk.cache.exif", true);
    cacheId3 = util::GetPropertyBool(properties_, u"twk.cache.id3", true);
    cacheHash = util::GetPropertyBool(properties_, u"twk.cache.hash", true);
    cacheVideoCodec = util::GetPropertyBool(properties_, u"twk.cache.videocodec", true);
    sortMix = util::GetPropertyBool(properties_, u"twk.sort_mix", false);
    LogMsg(u"debug:TwkSys.UpdateProperties");
}

}  // namespace twk
