// The launcher's run: narrow the library search, record the extras location,
// then run the child program. WinMain is declared by <windows.h>.
#include "child_run/child_run.h"
#include "common/common.h"
#include "extras_location/extras_location.h"

// The search is narrowed before anything can map a library; the record comes
// next, and no failure in it stops the run.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int)
{
    NarrowLibrarySearch();
    RecordExtrasLocation();
    return RunChildProgram(tail);
}
