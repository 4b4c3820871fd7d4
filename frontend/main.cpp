// Tolvane's program entry: the whole program is App_Main.
#include "frontend/app.h"

int main(int argc, char **argv)
{
    return App_Main(argc, argv);
}
