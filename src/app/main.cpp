// Corvane LITE: pharmacy dispensing.
#include "shell/Startup.h"

int main(int argc, char *argv[])
{
    return corvane::RunApplication(argc, argv);
}
