// Tolvane's program entry: the whole program is App_Main.
#include "drivers/windows/app.h"

int main(int argc, char **argv)
{
    return App_Main(argc, argv);
}
