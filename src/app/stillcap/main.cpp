// The frame grabber program: see stillcap/Stillcap.h.

#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "platform/video/video_file.h"
#include "stillcap/Stillcap.h"

#include <string>
#include <vector>

// Turns the arguments into UTF-16, then builds, configures and runs the grabber, whose Run result
// becomes the exit code.
int main(int argc, char** argv)
{
    platform::video::SilenceLibraryLog();
    std::vector<std::u16string> args;
    // Starts at 1 because argv[0] is the program itself.
    for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToUtf16(argv[i]));

    const std::u16string program = platform::ProgramPath();
    // The log path is settled before the options are parsed.
    stillcap::Stillcap grabber(stillcap::Stillcap::LogPathFor(program, platform::LogFolder(platform::ProgramFolder())));
    grabber.ParseOptions(args);
    stillcap::Stillcap::LimitResources();
    return grabber.Run();
}
