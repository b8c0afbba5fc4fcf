#include "launcher/run_sequence.h"

#include "child_run/child_run.h"
#include "extras_location/extras_location.h"

// The search is narrowed before anything can map a library; the record comes
// next, and no failure in it stops the run.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int)
{
    NarrowLibrarySearch();
    RecordExtrasLocation();
    return RunChildProgram(tail);
}
