// libFuzzer target: any bytes through the property-list reader, then a full walk of the items.

#include <cstddef>
#include <cstdint>

#include "xml/qzPList.h"

namespace {

// Each visit adds one to seen and returns 0 through the comma operator; the methods do not read
// the item or descend into it themselves.
struct Walker : libqz::qzPListVisitor {
    size_t seen = 0;
    int VisitString(libqz::qzPListString&) override { return ++seen, 0; }
    int VisitPair(libqz::qzPListPair&) override { return ++seen, 0; }
    int VisitArray(libqz::qzPListArray&) override { return ++seen, 0; }
    int VisitDict(libqz::qzPListDict&) override { return ++seen, 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    libqz::qzPListLoader loader;
    const auto container = loader.LoadMemory(data, size);
    // Refused bytes give a null container, a normal end of the run.
    if (!container) return 0;
    Walker walker;
    for (const auto& item : *container) item->Accept(walker);
    // Index 0 is asked for without checking a count, so an empty root gets the lookup too.
    if (auto root = libqz::qzPListLoader::GetRootItem(container)) root->GetAt(0);
    return 0;
}
