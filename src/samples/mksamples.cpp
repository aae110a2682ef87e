// strandel-samples FOLDER: writes the sample stream files (ped.dff, old_userdata.dff, textures.txd) into
// FOLDER, creating it when needed.
#include "Samples.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: strandel-samples FOLDER\n";
        return 2;
    }
    try {
        strandel::WriteSampleFiles(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "strandel-samples: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
