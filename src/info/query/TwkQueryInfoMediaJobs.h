#pragma once
// The jobs that ask the media libraries of the core services about a file: the audio-tag job reads
// the tags and stream figures of MP3 and Ogg files ("File.ID3.*"), the video-codec job a one-line
// description of a video's streams ("File.VideoCodec"). Both take the item's local file and decide
// by the item's name (not the local file's) whether to read it. Without the library they store no
// values and still finish.

#include <array>

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

namespace twk {

class TwkQueryInfoID3TagJob : public libqz::qzObjectRoot<TwkQueryInfoID3TagJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::ID3Tag).id;
    // The extensions read, compared without regard to case.
    static constexpr const char16_t* kExtensions = u"mp3;ogg";
    // The names every job that found a local file marks done, in marking order.
    static constexpr std::array<const char16_t*, 11> kNames{
        u"File.ID3.Channels", u"File.ID3.BitRate", u"File.ID3.SampleRate", u"File.ID3.Length",
        u"File.ID3.Title", u"File.ID3.Album", u"File.ID3.Artist", u"File.ID3.Comment",
        u"File.ID3.Genre", u"File.ID3.Year", u"File.ID3.Track"};

    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::ID3Tag).name); }

protected:
    void OnMain() override;

private:
    void ReadTags(const std::u16string& localPath);
};

class TwkQueryInfoVideoCodecJob : public libqz::qzObjectRoot<TwkQueryInfoVideoCodecJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::VideoCodec).id;
    static constexpr const char16_t* kExtensions = u"avi;mpg;mpeg;flv;mp4;ogm;divx;xvid;wmv;mov;";

    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::VideoCodec).name); }

protected:
    void OnMain() override;
};

}  // namespace twk
