#pragma once
// The user's external programs: the external-program menu (program n gets command id 32873 + n)
// and programs run by a bound command name.
//
// The argument template is expanded by the view that runs a program; the runner passes the result
// as an argument vector, never through a shell, so item names cannot inject commands.

#include "libqz/qzSharedPtr.h"
#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <functional>
#include <string>

namespace twk {

struct TwkExternalProgram {
    TwkExternalProgram() : identity(reinterpret_cast<uintptr_t>(this)) {}
    uintptr_t identity;   // the record's own address
    std::u16string name;  // menu text
    std::u16string path;
    std::u16string args;  // argument template
    std::u16string workdir;
    std::u16string command;  // command name that runs the program
    int32_t iconIndex = -1;  // worked out at load, never saved
};

class TwkExternalProgramServer : public TwkXmlListStore<libqz::qzSharedPtr<TwkExternalProgram>> {
public:
    // Gives the small-icon index of an existing program file, -1 when there is none.
    using IconIndexLookup = std::function<int32_t(const std::u16string& path)>;

    explicit TwkExternalProgramServer(const TwkAppFolders& folders, IconIndexLookup iconIndex = {});

protected:
    bool ReadRecord(const libtwk_xml::XmlTag& row, libqz::qzSharedPtr<TwkExternalProgram>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const libqz::qzSharedPtr<TwkExternalProgram>& record) const override;

private:
    IconIndexLookup iconIndex_;
};

}  // namespace twk
