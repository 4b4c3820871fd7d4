// Tolvane's program entry. The front end grows here on the platform layer; until its
// window exists the program says so and points at the headless runner.

#include <cstdio>

int main(int argc, char **argv)
{
    const char *game = argc > 1 ? argv[argc - 1] : TOLV_DEMO_IMAGE;
    std::printf("Tolvane: the window front end is not built yet; \"%s\" was not started.\n",
                game);
    return 0;
}
