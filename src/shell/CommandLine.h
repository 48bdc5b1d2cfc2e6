// The command line: options of the platform, the run and the object file.
#pragma once
#include <string>

#include "shell/Platform.h"

namespace quorvane {

struct CommandLineOptions {
    PlatformOptions Platform;
    std::string ObjectFile;   // empty: the start-up dialog chooses
    long Frames = -1;         // -1: until quit
    std::string Screenshot;   // PNG saved at exit
    bool Stats = false;
    bool NoSleep = false;
    bool Help = false;
    bool Version = false;
};

// Parses argv; false with one line in error saying what is wrong.
bool ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error);

// The text of --help.
const char* CommandLineHelp();

}  // namespace quorvane
