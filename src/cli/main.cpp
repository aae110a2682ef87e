// strandel-cli: the document core without a window, for scripts and batch work. The commands live in
// the library (CliCommands.h); this is the process around them.
#include "CliCommands.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    // Standard output in big blocks: tree and dump print megabytes. Every command flushes it itself and
    // says when the output failed.
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    strandel::TFileOutput out(stdout), err(stderr);
    // The command flushed what it printed; the document it leaves is given back by the system at once.
    strandel::AtCommandEnd = [](int status) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    };
    return strandel::RunCli(std::vector<std::string>(argv + 1, argv + argc), out, err);
}
