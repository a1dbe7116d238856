// libFuzzer target: any bytes through the XML loader and the tree lookups. Run by scripts/fuzz.sh.

#include <cstddef>
#include <cstdint>

#include "xml/XmlReader.h"
#include "xml/XmlTag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = libtwk_xml::LoadXmlMemory(data, size);
    if (!doc) __builtin_trap();  // a memory load always gives the document node
    doc->GetChildText(u"tarnwick item key");
    for (const auto& child : doc->children) child->FindChild(u"a b");
    return 0;
}
