/*
 * Passes the arguments through CommandLine and returns Tonecast's result as exit code.
 */
#include "common/command_line.h"
#include "app/tonecast.h"

int main(int argc, char** argv)
{
    tonecast::CommandLine command_line(argc, argv);
    tonecast::Tonecast tonecast;
    return tonecast.run(command_line.argc(), command_line.argv());
}
