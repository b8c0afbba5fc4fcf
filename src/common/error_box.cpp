#include "common/common.h"

static const char ErrorBoxTitle[] = "Error";

void ShowErrorBox(const char* text)
{
    MessageBoxA(nullptr, text, ErrorBoxTitle, MB_OK | MB_ICONERROR);
}
