// Encoding detection of the text loader against a corpus of our own, written out by the system's
// iconv program in every encoding the loader knows, with and without byte-order marks.

#include "core/base/TwkTextLoader.h"

#include "charset/Charset.h"
#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using twk::TwkTextLoader;

struct Text {
    const char* name;
    std::string utf8;
};

// Prose, code, a CSV of addresses and a text of three kanji (little signal, no ASCII at all).
const Text kTexts[] = {
    {"prose",
     "今日は朝から雨が降っていたので、駅前の本屋で新しい小説を三冊買いました。\n"
     "帰りの電車は思ったより空いていて、座って最初の章を読み始めることができた。\n"
     "主人公は古い港町で小さな喫茶店を営む老人で、毎朝同じ時刻に海を眺めている。\n"},
    {"code",
     "// 設定ファイルを読み込む\n"
     "int LoadSettings(const char* path)\n"
     "{\n"
     "    if (!path) return -1;  // 名前がない\n"
     "    printf(\"読み込み中: %s\\n\", path);\n"
     "    return 0;\n"
     "}\n"},
    {"addresses",
     "氏名,郵便番号,住所,電話番号\r\n"
     "山田太郎,100-0005,東京都千代田区丸の内一丁目,03-1234-5678\r\n"
     "佐藤花子,530-0001,大阪府大阪市北区梅田三丁目,06-2345-6789\r\n"
     "鈴木一郎,060-0001,北海道札幌市中央区北一条西二丁目,011-345-6789\r\n"},
    {"three kanji", "日本語"},
};

// What the file carries for a detector: enough to be certain, or (UTF-7, UTF-16 of kanji alone
// without a mark) nothing that tells it from an ASCII-compatible text.
enum Signal { kCertain,
              kNone };

struct Form {
    const char* iconvName;
    const char* mark;  // bytes put before the converted text
    int encoding;
};

const Form kForms[] = {
    {"ISO-2022-JP", "", 1},
    {"CP932", "", 2},
    {"EUC-JP", "", 3},
    {"UTF-16LE", "", 4},
    {"UTF-16LE", "\xFF\xFE", 4},
    {"UTF-16BE", "", 5},
    {"UTF-16BE", "\xFE\xFF", 5},
    {"UTF-8", "", 6},
    {"UTF-8", "\xEF\xBB\xBF", 6},
    {"UTF-7", "", 7},
};

bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

Signal SignalOf(const Form& form, const Text& text)
{
    if (form.encoding == 7) return kNone;  // UTF-7 is never detected: it reads as ASCII
    const bool utf16 = form.encoding == 4 || form.encoding == 5;
    // UTF-16 without a mark shows its byte order only through the zero bytes of ASCII characters.
    if (utf16 && *form.mark == 0 && !IsAscii(text.utf8) && text.utf8.find_first_of("\n ,") == std::string::npos)
        return kNone;
    return kCertain;
}

std::vector<std::u16string> TruthLines(const std::string& utf8)
{
    const std::u16string text = platform::Utf8ToUtf16(utf8);
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') lines.emplace_back();
        else if (text[i] != u'\r') lines.back() += text[i];
    }
    return lines;
}

std::vector<std::u16string> Lines(const twk::TwkTextLines& list)
{
    std::vector<std::u16string> out;
    for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return out;
}

// Without the empty line after a final line end, which some encodings' readers keep and others do
// not: this test is about the characters.
std::vector<std::u16string> WithoutFinalEmptyLine(std::vector<std::u16string> lines)
{
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

class TwkTextLoaderDetection : public twk_test::TempDirTest {
protected:
    std::string Iconv(const std::string& utf8, const char* to)
    {
        const auto in = WriteFile("in.txt", utf8);
        const auto out = dir() / "out.bin";
        const std::string cmd = std::string("iconv -f UTF-8 -t ") + to + " '" + in.string() + "' > '" + out.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return twk_test::ReadFile(out);
    }
};

TEST_F(TwkTextLoaderDetection, CorpusInEveryEncodingIsDetectedAndReadAsWritten)
{
    for (const Form& form : kForms) {
        for (const Text& text : kTexts) {
            const std::string what = std::string(text.name) + " in " + form.iconvName + (*form.mark ? " with mark" : "");
            SCOPED_TRACE(what);
            const std::string bytes = form.mark + Iconv(text.utf8, form.iconvName);
            ASSERT_FALSE(bytes.empty());
            const auto path = WriteFile("corpus.txt", bytes);
            TwkTextLoader loader;
            const auto lines = loader.Load(platform::Utf8ToUtf16(path.string()), 0);
            ASSERT_TRUE(lines);
            if (SignalOf(form, text) == kNone) {
                // Nothing to go by: the answer is an ASCII-compatible Japanese encoding, never UTF-7.
                EXPECT_NE(loader.encoding, 7);
                continue;
            }
            EXPECT_EQ(loader.encoding, form.encoding);
            EXPECT_EQ(WithoutFinalEmptyLine(Lines(*lines)), WithoutFinalEmptyLine(TruthLines(text.utf8)));
        }
    }
}

}  // namespace
