// Runs the test kit in Windows Sandbox, a clean copy of this Windows that is
// thrown away when it closes, for run-in-sandbox.cmd:
//   sandbox_runner.exe [ARGUMENT...]
//       on the host, not elevated: writes a configuration that maps only the kit's folder
//       (read-only) and a new results folder beside it (writable) and turns
//       networking, the virtual GPU, the clipboard, printers, audio and video
//       input off; starts the sandbox, waits for the run inside to finish,
//       prints its summary and the results folder, and exits with the
//       suite's status. It believes what it sees: it stops waiting where no
//       sandbox comes up, or where the sandbox closes without the run's
//       status, and a status it cannot read is a failure.
//   sandbox_runner.exe --inside RESULTS WORD [ARGUMENT...]
//       the sandbox's logon command, refused anywhere but in a sandbox:
//       says whether it is elevated and what Smart App Control does, runs
//       run-tests.cmd --system-folders (nothing there is at stake) with the
//       arguments, its output and XML into RESULTS, fails the run where a
//       row skipped for want of --system-folders or elevation, writes a
//       marker holding its status and WORD there, then shuts the sandbox
//       down, and with it everything in it
//   sandbox_runner.exe --inside-by-wsb RESULTS WORD [ARGUMENT...]
//       the same, run by wsb exec, without the shutdown: the host stops the
//       sandbox with wsb stop
// Statuses of its own, beside the suite's 0, 1 and 2: 3 no Windows Sandbox
// here, 4 a sandbox is open already, 5 the run did not finish in time, 6 the
// results folder, the configuration or the sandbox could not be made, 7 no
// sandbox came up, 8 the sandbox closed without the run's status, 9 that
// status could not be read, 10 --inside outside a sandbox, 11 a sandbox is
// open but never began the kit's run, 12 the sandbox cannot be given the
// kit's folders (a network path, a %, or group policy), 13 wsb exec answered
// with the run's exit code but no status came, 14 run elevated, or with an
// elevation that cannot be read, which the sandbox does not need and which
// would leave the results and the configuration where the user's programs
// may write, 15 a marker the run's own word does not back: without the word
// the host gave the run, or, with wsb, without exec's exit code, 17 a
// sandbox this run started that wsb does not show stopped after wsb stop.
// A Unicode program, so that any folder name reaches the configuration. Its
// two sides are sandbox_host.cpp (with sandbox_wsb.cpp) and sandbox_inside.cpp.
#include "sandbox_runner/sandbox_runner.h"

#include "windows/console_window.h"
#include "windows/text.h"

#include <algorithm>

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back, in
// quotes where it holds a blank or what cmd gives a meaning to, so that a
// command line cmd runs takes it as it is.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"&|<>^()%!,;=") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

}  // namespace

void Say(const std::wstring& line)
{
    std::wstring text = line + L"\r\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0, mode = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        std::string bytes = Utf8(text);
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

std::wstring Error(DWORD code)
{
    return L"error " + std::to_wstring(code);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring CommandLine(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments)
        line += (line.empty() ? L"" : L" ") + Quoted(argument);
    return line;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return whole;
}

STARTUPINFOW StandardHandles(HANDLE input, HANDLE output)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    return startup;
}

std::string ReadWhole(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    // The inside half's options, however many values follow: it refuses first anywhere but in a sandbox.
    if (!arguments.empty() && (arguments[0] == L"--inside" || arguments[0] == L"--inside-by-wsb")) {
        arguments.resize(std::max<size_t>(arguments.size(), 3));
        return InTheSandbox(arguments[1], Utf8(arguments[2]),
                            std::vector<std::wstring>(arguments.begin() + 3, arguments.end()),
                            arguments[0] == L"--inside");
    }
    int status = OnTheHost(arguments);
    WaitForAKeyWhereTheWindowCloses();
    return status;
}
