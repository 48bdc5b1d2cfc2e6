// The command line: options of the platform, the run and the object file.
#pragma once
#include <string>

#include "platform/Platform.h"

namespace quorvane {

struct CommandLineOptions {
    PlatformOptions Platform;
    std::string ObjectFile;   // empty: the start-up dialog chooses
    long Frames = -1;         // -1: until quit
    std::string Screenshot;   // PNG saved at exit
    bool Stats = false;
    bool NoSleep = false;
    int Threads = 0;          // band workers; 0: one per processor the program may use
    bool Pin = false;         // each band worker on a processor of its own
    bool Help = false;
    bool Version = false;
};

// Parses argv; false with one line in error saying what is wrong.
bool ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error);

// The text of --help.
const char* CommandLineHelp();

}  // namespace quorvane
