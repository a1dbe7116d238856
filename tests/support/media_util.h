#pragma once
// Real media files made by Debian's ffmpeg tool for the tests, kept in one folder of the build tree
// so that each recipe is made once however many test processes ask for it.

#include <filesystem>
#include <string>
#include <vector>

namespace twk_test {

// The file made by "ffmpeg <args> <file>", with name's extension choosing the container. Made on the
// first call (in a temporary name first, so parallel test processes never see half a file) and
// named after a digest of the recipe, so a changed recipe makes a new file. Empty when the tool is
// missing or fails; the tool's error output then goes to the test log.
std::filesystem::path MakeMedia(const std::string& name, const std::vector<std::string>& args);

// A brightness ramp of kRampSeconds at 25 frames a second, 160x120, in which every frame shows its
// own number: the left half's grey tells the time (16 + 4 levels a second), the right half's the frame
// within its second (16 + 9 levels a frame). Keyframes come every 12 s, so that a frame taken from
// the nearest keyframe instead of the asked position shows another number. The first is MPEG-4 in
// AVI; given a name and encoder arguments, the ramp is re-encoded (or cut, with "-c copy -t N") into
// that file.
inline constexpr int kRampSeconds = 50;
std::filesystem::path RampVideo();
std::filesystem::path RampVideo(const std::string& name, const std::vector<std::string>& encode);

// One second of 321x241 video (FFV1 in Matroska), white above the middle row and black below it:
// the odd width leaves padding in every bitmap row, and the halves tell top from bottom.
std::filesystem::path HalvesVideo();

// Five seconds of a sine tone (Vorbis in Ogg) and nothing else.
std::filesystem::path SineAudio();
// Three seconds of a sine tone as MP3 with a cover picture (a video stream marked as attached).
std::filesystem::path SineWithCover();

// The frame number a ramp frame shows, from the mean luma (16-235) of its left and right halves.
int RampFrameNumber(double leftLuma, double rightLuma);

}  // namespace twk_test
