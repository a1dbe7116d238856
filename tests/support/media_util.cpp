/*
 * Builds test media with ffmpeg and reuses it between runs. MakeMedia turns the argument list into
 * a file name, returns that file if it exists, and otherwise encodes to a temporary file and
 * renames it. The other makers are fixed recipes passed to it, and the ramp variants take the
 * plain ramp as their input. RampFrameNumber is the inverse of the ramp's brightness formula, so
 * the two must change together.
 */
#include "support/media_util.h"

#include "support/helper_process.h"
#include "support/tool_util.h"

#include <QCryptographicHash>

#include <cmath>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace twk_test {

std::filesystem::path MakeMedia(const std::string& name, const std::vector<std::string>& args)
{
    namespace fs = std::filesystem;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The line end keeps argument borders in the digest: "ab", "c" and "a", "bc" would otherwise
    // hash alike.
    for (const auto& a : args) hash.addData(QByteArray::fromStdString(a + '\n'));
    const std::string tag = hash.result().toHex().left(12).toStdString();
    const fs::path folder = BinFolder().parent_path() / "test-media";
    const fs::path target = folder / (tag + "-" + name);
    std::error_code ec;
    if (fs::exists(target, ec)) return target;
    fs::create_directories(folder, ec);
    // The temporary keeps the extension: ffmpeg picks the container by it.
    const fs::path temp = folder / (tag + "-" + std::to_string(::getpid()) + ".part-" + name);
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(temp.string());
    const ToolResult r = RunTool(argv, {}, 300000);
    if (r.exitCode != 0) {
        std::cerr << "ffmpeg failed for " << name << ": " << r.err << '\n';
        fs::remove(temp, ec);
        return {};
    }
    // Both paths lie in one folder, so the rename swaps in the finished file in one step. If two
    // processes make the same file, the later rename replaces the earlier result.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return {};
    }
    return target;
}

std::filesystem::path RampVideo()
{
    // Left luma stays below 216 and right luma peaks at 16 + 9 * 24 = 232, both within video
    // range. The huge scene-cut threshold keeps the drop from 232 to 16 each second from adding
    // keyframes.
    return MakeMedia("ramp.avi", {"-f", "lavfi", "-i",
                                  "nullsrc=s=160x120:r=25:d=" + std::to_string(kRampSeconds) +
                                      ",format=yuv420p,geq=lum='if(lt(X,W/2),16+4*T,16+9*mod(N,25))':cb=128:cr=128",
                                  "-c:v", "mpeg4", "-g", "300", "-sc_threshold", "1000000000", "-q:v", "2"});
}

std::filesystem::path RampVideo(const std::string& name, const std::vector<std::string>& encode)
{
    const std::filesystem::path source = RampVideo();
    if (source.empty()) return {};
    // The source path carries the ramp's own digest, so a changed ramp recipe also renames every
    // file derived from it.
    std::vector<std::string> args{"-i", source.string()};
    args.insert(args.end(), encode.begin(), encode.end());
    return MakeMedia(name, args);
}

std::filesystem::path HalvesVideo()
{
    // H/2 is 120.5, so rows 0 to 120 are white and 121 to 240 black. Lossless coding keeps that
    // edge sharp, and 4:4:4 avoids halving the odd sizes for chroma.
    return MakeMedia("halves-321x241.mkv",
                     {"-f", "lavfi", "-i",
                      "nullsrc=s=321x241:r=25:d=1,format=yuv444p,geq=lum='if(lt(Y,H/2),235,16)':cb=128:cr=128", "-c:v",
                      "ffv1", "-pix_fmt", "yuv444p"});
}

std::filesystem::path SineAudio()
{
    return MakeMedia("sine5.ogg", {"-f", "lavfi", "-i", "sine=d=5", "-c:a", "libvorbis"});
}

std::filesystem::path SineWithCover()
{
    // At the color source's default of 25 frames a second, 0.04 s is a single frame, the cover.
    return MakeMedia("sine-cover.mp3", {"-f", "lavfi", "-i", "sine=d=3", "-f", "lavfi", "-i", "color=c=red:s=64x64:d=0.04",
                                        "-map", "0:a", "-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic",
                                        "-c:a", "libmp3lame"});
}

// The left half gives a rough position and the right half the exact frame within the second. Frame
// 260 has luma near 58 and 106: the left reads as 262.5 and the right as 10, and (262.5 - 10) / 25
// rounds to 10, giving 10 * 25 + 10 = 260. The left reading may be off by nearly 2 levels (half a
// second) and the right by nearly 4.5 before the result changes.
int RampFrameNumber(double leftLuma, double rightLuma)
{
    const double frames = (leftLuma - 16) / 4 * 25;
    const long inSecond = std::lround((rightLuma - 16) / 9);
    // The whole second that, with the frame within it, comes nearest to the coarse reading.
    return static_cast<int>(std::lround((frames - inSecond) / 25.0) * 25 + inSecond);
}

}  // namespace twk_test
