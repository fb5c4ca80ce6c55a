// Holds a file open as a DAW host holds a loaded plug-in, says so on standard
// output and keeps it open until standard input closes (or it is killed).

#include "platform/path_text.hpp"
#include "support/platform_setup.hpp"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    halvex::test::HeldOpenFile held(halvex::platform::path_from_utf8(argv[1]));
    if (!held.ok()) {
        std::cout << "cannot open" << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    while (std::getchar() != EOF) { }
    return 0;
}
