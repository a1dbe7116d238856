#pragma once
// The references of the digest benchmarks: `openssl dgst` for MD5 and the SHA family (the
// coreutils tools here use no processor extensions, so they would flatter us), and a plain read()
// loop over zlib's crc32 for CRC-32 (no common tool prints one; Debian's crc32 is a Perl script).
// Each gives the digest as lower-case hexadecimal, empty on failure.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The first word a program printed on its output (argument vector, no shell); empty when it failed.
inline std::string FirstWordOf(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    if (spawned != 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out.substr(0, out.find_first_of(" \t\n"));
}

// `openssl dgst -<algorithm> -r file` ("<hex> *file").
inline std::string OpensslDigest(const std::string& algorithm, const std::filesystem::path& file)
{
    return FirstWordOf({"openssl", "dgst", "-" + algorithm, "-r", file.string()});
}

// CRC-32 of the file with zlib, read in 1 MiB pieces, as the number's eight hex digits.
inline std::string ZlibCrc32(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<unsigned char> buf(1 << 20);
    uLong crc = ::crc32(0, nullptr, 0);
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) crc = ::crc32(crc, buf.data(), static_cast<uInt>(n));
    ::close(fd);
    if (n < 0) return {};
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

// Our CRC text is the value's bytes in little-endian order; the reference writes the number itself.
inline std::string CrcAsNumber(const std::string& ours)
{
    if (ours.size() != 8) return ours;
    return ours.substr(6, 2) + ours.substr(4, 2) + ours.substr(2, 2) + ours.substr(0, 2);
}

}  // namespace bench
