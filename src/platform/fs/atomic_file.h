#pragma once
// Publishing a file whole or not at all.
//
// The new content goes to a temporary file created exclusively in the target's own folder; every
// write is checked, the data is synced, and only then is the temporary renamed over the target (and
// the folder synced). A crash, a full disk or any failed step leaves the previous file untouched; the
// temporary is removed on every failure path. Modelled on the "save file" contract: nothing under the
// final name is ever half written.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // discards an uncommitted temporary
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // What a symbolic link under the final name means: the file it points to is the one replaced
    // (a settings file kept elsewhere by its user), or the link itself is replaced and whatever it
    // points to is never opened (a folder others can write to, where a planted link must not
    // redirect the write).
    enum class Links { kFollow,
                       kReplace };
    // Creates the temporary beside path (bytes, as the file system names it); with kFollow and a
    // symbolic link at path, beside the file it points to. False with an errno in Error() when the
    // folder cannot take a new file.
    bool Open(const std::string& path, Links links = Links::kFollow);
    // Appends bytes; false (and every later step fails) when the system refuses them.
    bool Write(std::string_view bytes);
    // Gives the temporary these permission bits (a replaced file's bits are kept otherwise, a new
    // file gets the umask's); false when the system refuses.
    bool SetMode(unsigned mode);
    // How far Commit makes the new content safe: through a system crash (synced to the disk), or
    // only against the writer itself dying half-way (for files that are cheap to make again).
    enum class Durability { kSynced,
                            kRenameOnly };
    // Syncs (unless told otherwise), renames over the target and syncs the folder. False when any
    // step failed; the target is then as it was before Open, except when only the last step (the
    // folder sync) failed: the new content is then in place but may not survive a crash.
    bool Commit(Durability durability = Durability::kSynced);
    // Drops the temporary; the target stays as it was.
    void Abort();

    bool IsOpen() const { return fd_ >= 0; }
    int Error() const { return error_; }
    const std::string& TargetPath() const { return path_; }
    // The temporary's path while it is open (empty otherwise).
    const std::string& TempPath() const { return temp_; }

    // Test seam: called after the data is synced and before the rename, with the temporary's path.
    // Returning false makes Commit fail as a failed rename would. Process-wide; pass {} to remove.
    using BeforeRenameHook = std::function<bool(const std::string& tempPath)>;
    static void SetBeforeRenameHook(BeforeRenameHook hook);
    // Test seam: called before each folder sync; an errno fails the sync with it, 0 syncs.
    using FolderSyncHook = std::function<int(const std::string& folder)>;
    static void SetFolderSyncHook(FolderSyncHook hook);

private:
    bool Fail(int err);

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
};

// Keeps the current content of path under the first free name of the form path + suffix,
// path + suffix + ".1", ... (no earlier copy is replaced) while path itself stays in place: a hard
// link where the file system has them, else a synced copy. Returns the name used, empty on failure.
std::string KeepCopy(const std::string& path, std::string_view suffix);

}  // namespace platform
