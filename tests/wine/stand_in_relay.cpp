// A Windows program in the place of one of Windows Sandbox's, in the Wine
// runs, where a Windows program can neither wait for a Linux one nor read
// what it writes: hands its own name and its arguments, a line each, to the
// scenarios' relay (scenarios/scenario.bash), which runs that program's stand-in script
// with them, and gives back what the script wrote and its status, running
// as long as the script does.
//   WindowsSandbox.exe|wsb.exe [ARGUMENT...]    through the folder C:\stand-in-relay
#include <windows.h>

#include <string>

namespace {

const wchar_t RelayFolder[] = L"C:\\stand-in-relay\\";

std::string Utf8(const std::wstring& wide)
{
    std::string bytes(wide.size() * 3, '\0');
    bytes.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                         &bytes[0], static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
}

std::string ReadWhole(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD read = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring request = RelayFolder + std::to_wstring(GetCurrentProcessId());
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name(self, length);
    std::string arguments = Utf8(name.substr(name.rfind(L'\\') + 1)) + "\n";
    for (int i = 1; i < argc; ++i)
        arguments += Utf8(argv[i]) + "\n";
    HANDLE file = CreateFileW((request + L".args").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, arguments.data(), static_cast<DWORD>(arguments.size()), &written, nullptr))
        return 125;
    CloseHandle(file);
    // Whole before the relay sees it.
    if (!MoveFileW((request + L".args").c_str(), (request + L".ready").c_str()))
        return 125;
    while (GetFileAttributesW((request + L".status").c_str()) == INVALID_FILE_ATTRIBUTES)
        Sleep(100);
    std::string output = ReadWhole(request + L".out");
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
    return atoi(ReadWhole(request + L".status").c_str());
}
