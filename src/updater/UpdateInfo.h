#pragma once
// The updater's engine: the check that decides whether the installed program is out of date, and
// the installation, file by file (type 0) or through an installer (type 1).
//
// A file-by-file installation is one transaction: every changed file is downloaded into a private
// work folder and verified by its digest before anything in the install folder is touched; then
// each file is put in place through a temporary name and a rename. When any step fails, every
// replaced file gets its old bytes back, every added file and folder goes again, and the work
// folder is removed in every case. Every name from the server is checked before the first download.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/UpdateRecord.h"

namespace libtwk_xml {
class XmlTag;
}

namespace updater {

struct StagedFile {
    std::u16string fileName;  // as the update information writes it
    std::string relative;     // the checked path below the install folder
    std::string downloaded;   // the verified download in the work folder
    std::string backup;       // the replaced file's old bytes in the work folder; empty for a new file
    std::u16string url;
    std::u16string md5;
    int64_t size = -1;  // the largest download taken (-1: the limits' default)
    bool committed = false;
};

class UpdateTransaction {
public:
    UpdateTransaction(std::string installFolder, const std::atomic<bool>* cancel);
    ~UpdateTransaction();  // removes the work folder
    UpdateTransaction(const UpdateTransaction&) = delete;
    UpdateTransaction& operator=(const UpdateTransaction&) = delete;

    // False (nothing added) when the entry's name may not be installed.
    bool Add(const UpdateEntry& entry);
    const std::vector<StagedFile>& Files() const { return files_; }

    // Downloads and verifies every file and keeps a copy of each file it replaces.
    bool Stage();
    // Puts every staged file in place, in order; stops at the first failure.
    bool Commit();
    // Gives replaced files their old bytes and removes added files and folders.
    void RollBack();
    void DeleteWorkFolder();
    // Why the last step failed (empty when none did), for the user and the log.
    const std::string& Reason() const { return reason_; }

    // Test seam: asked before file number index (from 0) is put in place; false fails that step.
    using CommitHook = std::function<bool(size_t index, const std::string& target)>;
    static void SetCommitHook(CommitHook hook);

private:
    bool Fail(std::string why, bool logged = false);
    bool Cancelled() const { return cancel_ && cancel_->load(); }

    std::vector<StagedFile> files_;
    std::vector<std::string> madeFolders_;
    std::string installFolder_;
    std::string workFolder_;
    const std::atomic<bool>* cancel_;
    std::string reason_;
};

class UpdateInfo {
public:
    UpdateInfo();
    ~UpdateInfo();

    UpdateRecord remote;
    UpdateRecord local;
    bool loaded = false;

    // The transfers of this object end early when the flag becomes true (the dialog closing).
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // The update information at url as a tree, fetched once per object: later calls (the self-update
    // step, then the check) answer the same tree or the same failure without asking the server again.
    const libtwk_xml::XmlTag* RemoteTree(const std::u16string& url);
    // Why the last load or installation failed (empty when none did); each failure is also logged.
    const std::string& Failure() const { return failure_; }

    // Type 0: the local record from the local copy (when localXml names an existing file) or from
    // the files of the install folder, and the remote record from url.
    bool LoadForFiles(const std::u16string& localXml, const std::u16string& url, const std::u16string& installFolder);
    // Type 1 without an installed version: both records; answers whether the local one is lower.
    bool LoadForVersion(const std::u16string& localXml, const std::u16string& url);
    // Type 1 with an installed version: the remote record; answers whether installed is lower.
    bool LoadRemoteForVersion(const std::u16string& url, const UpdateVersion& installed);

    // True when a remote file is missing locally or has another digest. Names match ignoring case,
    // with "\" and "/" alike.
    static bool HasUpdate(const UpdateRecord& local, const UpdateRecord& remote);
    // The descriptions newer than the local version, each followed by two line feeds.
    std::u16string GetChangeLogText() const;

    // Type 0. After success, when writeLocal is set and localXml is not empty, the remote record is
    // saved as the local copy (localXml joined with the install folder, where it is read).
    bool Install(const std::u16string& url, const std::u16string& installFolder, const std::u16string& localXml,
                 bool writeLocal);
    bool RunUpdate(const UpdateRecord& localRecord, const UpdateRecord& remoteRecord, const std::u16string& installFolder);
    // Type 1: downloads and verifies the first listed file and hands it to start (called on this
    // thread); the work folder stays for the installer.
    bool RunInstaller(const std::function<bool(const std::string& path)>& start);

private:
    bool LoadRemote(const std::u16string& url);
    bool Fail(std::string why);

    const std::atomic<bool>* cancel_ = nullptr;
    std::string failure_;
    bool fetched_ = false;
    std::unique_ptr<libtwk_xml::XmlTag> remoteTree_;
    std::string fetchFailure_;
};

// The local copy's path: the install folder joined with the "LocalXml" setting ("\" read as "/");
// empty for an empty setting; nothing when the setting leads outside the install folder (it is
// judged as the entry names of the update information are).
std::optional<std::u16string> LocalXmlPath(const std::u16string& installFolder, const std::u16string& setting);
// A record of every regular file below folder (its digest in upper case); false when the folder
// cannot be read.
bool ScanInstallFolder(const std::u16string& folder, UpdateRecord& record);

}  // namespace updater
