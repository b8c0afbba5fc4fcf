// The sandbox runner inside the sandbox, as its logon command or run by wsb
// exec: refuses to run anywhere else, says whether it is elevated and what
// Smart App Control does, runs every row, fails the run where a row skipped
// for want of --system-folders or elevation, leaves the status for the host,
// and, as the logon command, shuts the sandbox down.
#include "sandbox_runner/sandbox_runner.h"

#include "windows/files.h"
#include "windows/processes.h"
#include "windows/registry.h"
#include "windows/text.h"

namespace {

// A program of the system folder, by its full path: the folder this program
// was started from is searched first for a bare name.
std::wstring SystemProgram(const wchar_t* name)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system, length < MAX_PATH ? length : 0) + L"\\" + name;
}

// The rows the XML has skipped for want of --system-folders or elevation,
// which say so by naming the option: in the sandbox, every row must run.
std::vector<std::string> RowsSkippedForSystemFolders(const std::string& xml)
{
    std::vector<std::string> rows;
    auto attribute = [](const std::string& element, const std::string& name) {
        size_t at = element.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string();
        at += name.size() + 3;
        return element.substr(at, element.find('"', at) - at);
    };
    for (size_t at = xml.find("<testcase "); at != std::string::npos;) {
        size_t next = xml.find("<testcase ", at + 1);
        std::string row = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (row.find("<skipped ") != std::string::npos && row.find("--system-folders") != std::string::npos)
            rows.push_back(attribute(row, "classname") + "." + attribute(row, "name"));
        at = next;
    }
    return rows;
}

const char ReportLine[] = "JUnit XML: ";

// Smart App Control's state, which Windows 11 keeps on in a sandbox: it
// refuses unsigned programs it does not know, and with networking off it
// cannot ask about them.
std::string SmartAppControl()
{
    DWORD state = 0, size = sizeof state;
    LONG read = RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\CI\\Policy",
                             L"VerifiedAndReputablePolicyState", RRF_RT_REG_DWORD, nullptr, &state, &size);
    if (read != ERROR_SUCCESS)
        return "Smart App Control: not on this Windows.\r\n";
    switch (state) {
    case 0: return "Smart App Control: off.\r\n";
    case 1: return "Smart App Control: on, so it refuses the kit's programs it does not know (a row it refuses names "
                   "error 4551, 4556 to 4559 or 4580 to 4582).\r\n";
    case 2: return "Smart App Control: evaluation, so it may refuse the kit's programs it does not know (a row it "
                   "refuses names error 4551, 4556 to 4559 or 4580 to 4582).\r\n";
    default: return "Smart App Control: in state " + std::to_string(state) + ", which this does not know.\r\n";
    }
}

}  // namespace

int InTheSandbox(const std::wstring& results, const std::string& word, const std::vector<std::wstring>& arguments,
                 bool shutDown)
{
    if (!InASandbox()) {
        Say(L"--inside is the sandbox's logon command, and this is no sandbox (its user is not "
            + std::wstring(SandboxUser) + L"): nothing was run.");
        return NotInASandbox;
    }
    std::wstring console = results + L"\\" + ConsoleName;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileW(console.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string said = (IsElevated() ? "Elevated: yes.\r\n" : "Elevated: no, so the rows that need it cannot run.\r\n")
                       + SmartAppControl();
    DWORD written = 0;
    WriteFile(output, said.data(), static_cast<DWORD>(said.size()), &written, nullptr);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    SetEnvironmentVariableW(L"LAUNCHER_TEST_REPORT_FOLDER", (results + L"\\").c_str());
    std::vector<std::wstring> suite = {ThisProgramsFolder() + L"\\run-tests.cmd", L"--system-folders"};
    suite.insert(suite.end(), arguments.begin(), arguments.end());
    // cmd /c "<command line>": the outer quotes go, the command line stays as it is.
    std::wstring cmd = SystemProgram(L"cmd.exe"), line = CommandLine({cmd}) + L" /c \"" + CommandLine(suite) + L"\"";
    STARTUPINFOW startup = StandardHandles(input, output);
    PROCESS_INFORMATION run;
    DWORD status = NothingStarted;
    if (CreateProcessW(cmd.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, results.c_str(), &startup, &run)) {
        WaitForSingleObject(run.hProcess, INFINITE);
        GetExitCodeProcess(run.hProcess, &status);
        CloseHandle(run.hThread);
        CloseHandle(run.hProcess);
    }
    // Elevated, the suite writes its report only beside its record, and says where: a copy goes with the results.
    said = ReadWhole(console);
    size_t at = said.rfind(ReportLine);
    if (at != std::string::npos) {
        at += sizeof ReportLine - 1;
        std::wstring report = Wide(said.substr(at, said.find_first_of("\r\n", at) - at), CP_ACP);
        if (report != results + L"\\launcher-tests.xml")
            CopyFileW(report.c_str(), (results + L"\\launcher-tests.xml").c_str(), FALSE);
    }
    for (const std::string& row : RowsSkippedForSystemFolders(ReadWhole(results + L"\\launcher-tests.xml"))) {
        std::string failed = "Fails the run: " + row + " was skipped, and in the sandbox every row must run.\r\n";
        WriteFile(output, failed.data(), static_cast<DWORD>(failed.size()), &written, nullptr);
        status = status == 0 ? 1 : status;
    }
    CloseHandle(output);
    CloseHandle(input);
    // Written whole under another name first, so the host never reads half a
    // status; where that fails there is no marker, and the host says so.
    std::wstring marker = results + L"\\" + MarkerName, partial = marker + L".partial";
    if (!WriteWhole(partial, std::to_string(status) + " " + word + "\r\n")
        || !MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileW(partial.c_str());
    if (!shutDown)
        return static_cast<int>(status);
    std::wstring shutdown = SystemProgram(L"shutdown.exe"), shutdownLine = CommandLine({shutdown}) + L" /s /t 0";
    STARTUPINFOW plain = {};
    plain.cb = sizeof plain;
    if (CreateProcessW(shutdown.c_str(), &shutdownLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &plain, &run)) {
        CloseHandle(run.hThread);
        CloseHandle(run.hProcess);
    }
    return static_cast<int>(status);
}
