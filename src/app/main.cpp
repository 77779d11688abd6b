#include "app/tonecast.h"

int main(int argc, char** argv)
{
    Tonecast tonecast;
    return tonecast.run(argc, argv);
}
