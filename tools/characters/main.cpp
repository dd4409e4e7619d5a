// Writes one stand-in character: character_gen <name.fbx> <output path>.
#include <cstdio>

#include "tools/characters/StandInCharacters.h"

// Exit status 2 means a wrong argument count, and 1 means writeCharacter returned false.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: character_gen spline.fbx|eagle4.fbx|elve.fbx <output>\n");
        return 2;
    }
    if (!standin::writeCharacter(argv[1], argv[2])) {
        std::fprintf(stderr, "cannot write %s as %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
