#include "app/parameters.h"

int main(int argc, char** argv)
{
    Parameters p;
    return p.parse(argc, argv);
}
