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
    bool DesignView = false;    // every object at the designed start zoom H / 2
    bool DesignedLoop = false;  // the window runs the designed loop: a message and a step a frame
    int Threads = 0;          // band workers; 0: one per processor the program may use
    bool Pin = false;         // each band worker on a processor of its own
    long Seed = -1;           // 0..65535: the random generator's first seed; -1: the time-stamp counter
    bool Help = false;
    bool Version = false;
};

// Parses argv; false with one line in error saying what is wrong.
bool ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error);

// QUORVANE_THREADS and QUORVANE_SEED as they stand in the environment (null or
// empty: not set), checked as --threads and --seed check their values; an
// option given on the command line wins over its variable. False with one
// line in error saying what is wrong.
bool ParseEnvironment(const char* threads, const char* seed, CommandLineOptions& options, std::string& error);

// The text of --help.
const char* CommandLineHelp();

}  // namespace quorvane
