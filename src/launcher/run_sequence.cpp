#include "launcher/run_sequence.h"

#include "child_run/child_run.h"
#include "extras_location/extras_location.h"

// The record always comes first, and no failure in it stops the run.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int)
{
    RecordExtrasLocation();
    return RunChildProgram(tail);
}
