#include "core/settings/TwkIconServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using twk::TwkIconServer;
using twk::TwkSysImageList;
using twk::TwkTypeNameServer;

// The real MIME lookup, counted.
struct CountingLookup {
    std::atomic<int> calls{0};
    TwkIconServer::MimeLookup Get()
    {
        return [this](const std::string& name) {
            ++calls;
            return platform::shell::MimeInfoForName(name);
        };
    }
};

TEST(TwkIconServer, CachesPerExtensionKeyAndNeverOverwrites)
{
    CountingLookup lookup;
    TwkTypeNameServer names;
    ASSERT_TRUE(names.Init());
    TwkIconServer icons(&names, lookup.Get());

    EXPECT_EQ(TwkIconServer::MakeKey(u"txt"), u".txt.large");
    EXPECT_EQ(TwkIconServer::MakeKey(u".txt"), u".txt.large");
    EXPECT_EQ(TwkIconServer::MakeKey(u""), u"");

    EXPECT_EQ(names.Find(u"/d/a.txt"), u"");  // nothing asked yet
    const int32_t txt = icons.GetSysIconIndex(u"/d/a.txt");
    ASSERT_GE(txt, 0);
    EXPECT_EQ(lookup.calls, 1);
    EXPECT_EQ(icons.GetSysIconIndex(u"/other/b.txt"), txt);
    EXPECT_EQ(lookup.calls, 1);  // the second path with the extension asks nothing
    EXPECT_EQ(icons.FindSysIconIndex(u"txt"), txt);
    EXPECT_FALSE(names.Find(u"x.txt").empty());
    EXPECT_EQ(TwkSysImageList::Instance().NameAt(txt), platform::shell::MimeInfoForName("a.txt").iconName);

    // Letter case makes another key and another lookup.
    EXPECT_EQ(icons.FindSysIconIndex(u".TXT"), -1);
    icons.GetSysIconIndex(u"/d/A.TXT");
    EXPECT_EQ(lookup.calls, 2);

    EXPECT_EQ(icons.AddSysIconIndex(u".txt", 999), txt);
    EXPECT_EQ(icons.AddSysIconIndex(u".new", 7), 7);
    EXPECT_EQ(icons.AddSysIconIndex(u"new", 8), 7);

    // No extension: -1 and no type name, without a lookup.
    EXPECT_EQ(icons.GetSysIconIndex(u"/d.x/Makefile"), -1);
    EXPECT_EQ(names.Find(u"/d.x/Makefile"), u"");
    EXPECT_EQ(lookup.calls, 2);
    // A folder name with a point counts like a file's extension.
    EXPECT_GE(icons.GetSysIconIndex(u"/etc/apt.d"), 0);
}

TEST(TwkIconServer, ManyThreadsAgreeOnOneIndexPerIcon)
{
    TwkTypeNameServer names;
    TwkIconServer icons(&names);
    const std::vector<std::u16string> paths = {u"/t/readme.txt", u"/t/photo.png", u"/t/photo.jpg",
                                               u"/t/run.sh", u"/t/blob.qqzzunknown", u"/t/dir.d"};
    constexpr int kThreads = 16;
    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(paths.size(), -2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts at another path, so first asks collide on different extensions.
            for (size_t i = 0; i < paths.size(); ++i) {
                const size_t k = (i + static_cast<size_t>(t)) % paths.size();
                seen[t][k] = icons.GetSysIconIndex(paths[k]);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    for (int32_t index : seen[0]) EXPECT_GE(index, 0);

    // One index per icon name: equal names give equal indexes, different names different ones.
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = 0; j < paths.size(); ++j) {
            const std::u16string a = TwkSysImageList::Instance().NameAt(seen[0][i]);
            const std::u16string b = TwkSysImageList::Instance().NameAt(seen[0][j]);
            EXPECT_EQ(a == b, seen[0][i] == seen[0][j]);
        }
    }
    EXPECT_NE(seen[0][0], seen[0][1]);  // text and image icons differ
    EXPECT_FALSE(names.Find(u"x.png").empty());
    EXPECT_FALSE(names.Find(u"x.qqzzunknown").empty());  // the generic type still has a name
}

}  // namespace
