// Takes the mutation lock of the data folder given as the argument, says so
// on standard output and keeps it until killed (or until stdin closes).

#include "files/mutation_lock.hpp"
#include "platform/path_text.hpp"

#include <cstdio>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    auto lock = halvex::acquire_mutation_lock(halvex::platform::path_from_utf8(argv[1]));
    if (!lock) {
        std::cout << "busy " << lock.error().code << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
