#pragma once
// A loopback update server and a private install folder and temporary folder for the updater tests.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libqz/qzDigest.h"
#include "platform/crypto/digest.h"
#include "support/http_server.h"
#include "support/test_util.h"
#include "updater/UpdateDownloader.h"
#include "xml/XmlTag.h"

namespace updater_test {

namespace fs = std::filesystem;

inline std::string Md5Hex(const std::string& bytes)
{
    platform::crypto::Digest d(platform::crypto::DigestKind::Md5);
    d.Update(bytes.data(), bytes.size());
    const std::vector<uint8_t> out = d.Final();
    return libqz::qzBytesToHex(out.data(), out.size());
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline twk_test::HttpAnswer Answer(int status, std::string body)
{
    twk_test::HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class UpdaterFixture : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env_.Unset(name);
        install_ = dir() / "install";
        temp_ = dir() / "tmp";
        fs::create_directories(install_);
        fs::create_directories(temp_);
        env_.Set("TMPDIR", temp_.string());  // work folders are made here, so the tests see them go
        // Locks and sockets of the updater and the stand-in file manager stay private to the test.
        fs::create_directories(dir() / "run");
        ::chmod((dir() / "run").c_str(), 0700);
        env_.Set("XDG_RUNTIME_DIR", (dir() / "run").string());
        ASSERT_TRUE(server_.Started());
    }
    void TearDown() override
    {
        updater::SetDownloadLimits({});
        TempDirTest::TearDown();
    }

    // Publishes bytes at /files/<name>; returns the files entry of the update information.
    std::string Publish(const std::string& fileName, const std::string& path, const std::string& bytes, bool lowerMd5 = false)
    {
        twk_test::HttpAnswer a;
        a.body = bytes;
        server_.Set(path, a);
        std::string md5 = Md5Hex(bytes);
        if (!lowerMd5)
            for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "<entry><filename>" + fileName + "</filename><url>" + server_.Url(path) + "</url><md5>" + md5 +
               "</md5></entry>";
    }
    // Serves an update information document at /info.xml with these files entries.
    void ServeInfo(const std::string& version, const std::vector<std::string>& entries, const std::string& extra = {})
    {
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><updateInfo><version>" + version +
                          "</version><changelog><entry><version>" + version +
                          "</version><description>new things</description></entry></changelog><files>";
        for (const std::string& e : entries) doc += e;
        doc += "</files>" + extra + "</updateInfo>";
        twk_test::HttpAnswer a;
        a.body = doc;
        server_.Set("/info.xml", a);
    }
    std::u16string InfoUrl() const { return U16(server_.Url("/info.xml")); }
    std::u16string Install() const { return install_.u16string(); }

    void Put(const std::string& relative, const std::string& bytes, unsigned mode = 0644)
    {
        const fs::path p = install_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        ::chmod(p.c_str(), mode);
    }
    // Names left in the temporary folder and anything with ".part" in the install folder.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(temp_)) out.push_back(e.path().filename().string());
        for (const auto& e : fs::recursive_directory_iterator(install_))
            if (e.path().filename().string().find(".part") != std::string::npos) out.push_back(e.path().string());
        return out;
    }

    twk_test::ScopedEnv env_;
    twk_test::HttpTestServer server_;
    fs::path install_;
    fs::path temp_;
};

}  // namespace updater_test
