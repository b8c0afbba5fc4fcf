// Plays the rest of a Windows machine in use, for the Wine runs of the test
// kit (never shipped in it):
//   machine_in_use.exe stage-key          the launcher's key as a deployment
//                                         and other software leave it
//   machine_in_use.exe describe-key KEY FILE
//                                         a key below HKEY_CURRENT_USER,
//                                         whole, as text
//   machine_in_use.exe access-list PATH   the file's or folder's access list,
//                                         as SDDL, on a line
//   machine_in_use.exe error-box          another program's box titled
//                                         "Error", open until someone clicks
//   machine_in_use.exe limited COMMAND    COMMAND run by a user who is not
//                                         elevated
//   machine_in_use.exe elevated COMMAND   COMMAND run elevated, as "Run as
//                                         administrator" starts it
//   machine_in_use.exe refuse-key VALUE   the launcher's value set to VALUE,
//                                         as the launcher sets it, by another
//                                         program, which then makes the key
//                                         refuse this user's writes
//   machine_in_use.exe open-key           and takes them again, as a user
//                                         who mends it by hand leaves it
//   machine_in_use.exe fill-key           the launcher's key given a value of
//                                         another program's own
//   machine_in_use.exe link-key           the launcher's key replaced by a
//                                         symbolic link to HKCU\Software\Link
//                                         target (value kept=yes) that lets
//                                         nobody read it
//   machine_in_use.exe unlink-key         that link, found still there, and
//                                         its target removed
//   machine_in_use.exe watch KEY LOG      until a file "stop-watch" lies
//                                         beside it: every access list of
//                                         KEY and its subkeys that grants
//                                         Everyone anything, into LOG
//   machine_in_use.exe note-work-folders FOLDER LOG
//                                         every work folder in FOLDER, with
//                                         whether its access list grants
//                                         Everyone anything, into LOG
//   machine_in_use.exe keep-running       a program of the user's own, as
//                                         installed, running until ended
//   machine_in_use.exe opened COMMAND     COMMAND run as Explorer opens a
//                                         script: in a console window of its
//                                         own; what it prints comes here,
//                                         and where it says "Press any key"
//                                         a user there presses one
//   machine_in_use.exe typed LINE         a prompt, cmd started without /c in
//                                         a console window of its own, given
//                                         LINE, then exit, as typed; what it
//                                         prints comes here, and where it says
//                                         "Press any key" a user presses one
//   machine_in_use.exe logon FILE         the command line FILE holds
//                                         (UTF-8), run as Windows Sandbox runs
//                                         its logon command, elevated, to its
//                                         end
//   machine_in_use.exe logon-limited FILE the same, by a user who is not
//                                         elevated
// Named launcher.exe, it is a launcher that hangs: it waits for ever. Under
// any other name and command line it is a stranger's program of a child's
// name that the launcher must never start: it leaves a mark beside itself
// (NAME.started, holding its command line) and ends.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t Key[] = L"TORB_EXTENSION_PATH";

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t size)
{
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

HKEY CreateKey(HKEY parent, const wchar_t* name, const wchar_t* keyClass)
{
    HKEY key = nullptr;
    RegCreateKeyExW(parent, name, 0, const_cast<wchar_t*>(keyClass), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

std::wstring UserSid()
{
    HANDLE token;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE user[256];
    DWORD size = sizeof user;
    GetTokenInformation(token, TokenUser, user, size, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
    std::wstring text = sid;
    LocalFree(sid);
    return text;
}

LONG SetSecurity(HKEY key, SECURITY_INFORMATION parts, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return static_cast<LONG>(GetLastError());
    LONG set = RegSetKeySecurity(key, parts, descriptor);
    LocalFree(descriptor);
    return set;
}

const SECURITY_INFORMATION OwnerGroupAndAccess =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// The launcher's class and value, values of every other kind, and an access
// list of its own (the user and SYSTEM may do anything, Administrators only
// read), owned by SYSTEM as a management tool leaves it; a subkey the user
// may read but not delete.
int StageKey()
{
    HKEY key = CreateKey(HKEY_CURRENT_USER, Key, L"EXTRAS LOCATION");
    if (key == nullptr)
        return 1;
    const wchar_t path[] = L"C:\\Program Files (x86)\\Torb Launcher";
    const wchar_t expandable[] = L"%LOCALAPPDATA%\\Torb";
    const wchar_t several[] = L"first\0second\0";
    const DWORD launches = 7;
    const ULONGLONG seen = 0x0123456789ABCDEFull;
    const BYTE layout[] = {0x00, 0xFF, 0x10, 0x80};
    SetValue(key, L"Extension path", REG_SZ, path, sizeof path);
    SetValue(key, nullptr, REG_SZ, L"default", sizeof L"default");
    SetValue(key, L"Cache", REG_EXPAND_SZ, expandable, sizeof expandable);
    SetValue(key, L"Recent", REG_MULTI_SZ, several, sizeof several);
    SetValue(key, L"Launches", REG_DWORD, &launches, sizeof launches);
    SetValue(key, L"Last seen", REG_QWORD, &seen, sizeof seen);
    SetValue(key, L"Layout \u00e9", REG_BINARY, layout, sizeof layout);
    SetValue(key, L"Unterminated", REG_SZ, L"abc", 3 * sizeof(wchar_t));
    HKEY plugins = CreateKey(key, L"Plugins", L"TORB PLUGINS");
    SetValue(plugins, L"Count", REG_DWORD, &launches, sizeof launches);
    std::wstring user = UserSid();
    LONG set = SetSecurity(plugins, OwnerGroupAndAccess, L"O:SYG:SYD:P(A;;KR;;;" + user + L")(A;;KA;;;SY)");
    RegCloseKey(plugins);
    if (set == ERROR_SUCCESS)
        set = SetSecurity(key, OwnerGroupAndAccess,
                          L"O:SYG:SYD:P(A;;KA;;;" + user + L")(A;;KA;;;SY)(A;;KR;;;BA)");
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 1;
}

// Another program sets the launcher's value, and leaves the key readable,
// not writable, by this user.
int RefuseKey(const std::wstring& value)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_SET_VALUE | WRITE_DAC, &key) != ERROR_SUCCESS)
        return 1;
    SetValue(key, L"Extension path", REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
    LONG set = SetSecurity(key, DACL_SECURITY_INFORMATION, L"D:P(A;;KRWDSD;;;" + UserSid() + L")");
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 1;
}

// Another program fills the key a stopped run made with a value of its own.
int FillKey()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return 1;
    SetValue(key, L"Installed by", REG_SZ, L"another program", sizeof L"another program");
    RegCloseKey(key);
    return 0;
}

const wchar_t LinkTarget[] = L"Software\\Link target";

// The key removed by the one who opens it as itself, never through a link.
LONG DeleteAsItself(const wchar_t* name)
{
    HKEY key;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, name, REG_OPTION_OPEN_LINK, WRITE_DAC, &key);
    if (error != ERROR_SUCCESS)
        return error;
    error = SetSecurity(key, DACL_SECURITY_INFORMATION, L"D:P(A;;KA;;;" + UserSid() + L")");
    RegCloseKey(key);
    if (error == ERROR_SUCCESS)
        error = RegOpenKeyExW(HKEY_CURRENT_USER, name, REG_OPTION_OPEN_LINK, DELETE, &key);
    if (error != ERROR_SUCCESS)
        return error;
    auto deleteKey = reinterpret_cast<LONG(WINAPI*)(HANDLE)>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    error = deleteKey(key) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    RegCloseKey(key);
    return error;
}

// In place of the key a stopped run made, a symbolic link to another key of
// the user's, holding a value of its own, with an access list that lets
// nobody read the link.
int LinkKey()
{
    if (RegDeleteTreeW(HKEY_CURRENT_USER, Key) != ERROR_SUCCESS)
        return 1;
    HKEY target = CreateKey(HKEY_CURRENT_USER, LinkTarget, nullptr);
    SetValue(target, L"kept", REG_SZ, L"yes", sizeof L"yes");
    RegCloseKey(target);
    HKEY link = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, nullptr, &link,
                        nullptr)
        != ERROR_SUCCESS)
        return 1;
    std::wstring path = L"\\Registry\\User\\" + UserSid() + L"\\" + LinkTarget;
    LONG set = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(path.c_str()),
                              static_cast<DWORD>(path.size() * sizeof(wchar_t)));
    if (set == ERROR_SUCCESS)
        set = SetSecurity(link, DACL_SECURITY_INFORMATION, L"D:P(A;;WD;;;" + UserSid() + L")");
    RegCloseKey(link);
    return set == ERROR_SUCCESS ? 0 : 1;
}

// The link, found still there and opened as itself, removed, and its target.
int Unlink()
{
    LONG error = DeleteAsItself(Key);
    RegDeleteTreeW(HKEY_CURRENT_USER, LinkTarget);
    return error == ERROR_SUCCESS ? 0 : 1;
}

int OpenKey()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return 1;
    LONG set = SetSecurity(key, DACL_SECURITY_INFORMATION, L"D:P(A;;KA;;;" + UserSid() + L")");
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 1;
}

std::string Utf8(const std::wstring& wide)
{
    std::string utf8(wide.size() * 4, '\0');
    utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                        &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

// One line each: the key's path, class and security; each value's name,
// type and bytes; then its subkeys the same way. A reading of its own, not
// the suite's, so that the check does not share the suite's faults.
void Describe(HKEY parent, const std::wstring& path, std::string& text)
{
    HKEY key;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        text += "no key " + Utf8(path) + "\n";
        return;
    }
    wchar_t keyClass[256];
    DWORD classLength = 256;
    RegQueryInfoKeyW(key, keyClass, &classLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    BYTE descriptor[4096];
    DWORD size = sizeof descriptor;
    RegGetKeySecurity(key, OwnerGroupAndAccess, descriptor, &size);
    wchar_t* security = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, OwnerGroupAndAccess, &security,
                                                         nullptr);
    // As text: Wine counts the terminator of a class given to RegCreateKeyExA.
    text += "key " + Utf8(path) + " class \"" + Utf8(std::wstring(keyClass, classLength).c_str()) + "\" security "
            + Utf8(security) + "\n";
    LocalFree(security);
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        BYTE data[4096];
        DWORD nameLength = 256, dataSize = sizeof data, type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        text += "  value \"" + Utf8(std::wstring(name, nameLength)) + "\" type " + std::to_string(type) + " bytes";
        for (DWORD b = 0; b < dataSize; ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", data[b]);
            text += hex;
        }
        text += "\n";
    }
    std::vector<std::wstring> subkeys;
    wchar_t name[256];
    for (DWORD i = 0, length = 256; RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == 0;
         ++i, length = 256)
        subkeys.emplace_back(name, length);
    RegCloseKey(key);
    for (const std::wstring& subkey : subkeys)
        Describe(parent, path + L"\\" + subkey, text);
}

int DescribeKey(const wchar_t* key, const wchar_t* file)
{
    std::string text;
    Describe(HKEY_CURRENT_USER, key, text);
    HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
    return written == text.size() ? 0 : 1;
}

// A file's or folder's access list as Windows gives it, protection flags
// included, in SDDL; false where it cannot be read.
bool ReadAccessList(const std::wstring& path, std::string& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    wchar_t* text = nullptr;
    bool read = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      nullptr, nullptr, &descriptor) == ERROR_SUCCESS
                && ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                        DACL_SECURITY_INFORMATION, &text, nullptr);
    if (read)
        sddl = Utf8(text);
    LocalFree(text);
    LocalFree(descriptor);
    return read;
}

int AccessList(const wchar_t* path)
{
    std::string sddl;
    if (!ReadAccessList(path, sddl))
        return 1;
    std::printf("%s\n", sddl.c_str());
    return 0;
}

std::wstring Self()
{
    wchar_t self[MAX_PATH];
    return std::wstring(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
}

// An access list, as text, that grants Everyone (WD) anything.
bool GrantsEveryone(const std::string& security)
{
    return security.find(";;;WD)") != std::string::npos;
}

void Note(const std::wstring& log, const std::string& line)
{
    HANDLE out = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
}

// Notes each line once into the log.
struct Noted {
    std::wstring log;
    std::vector<std::string> lines;
    void operator()(const std::string& line)
    {
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(line);
            Note(log, line);
        }
    }
};

int Watch(const wchar_t* key, const std::wstring& log)
{
    std::wstring stop = Self().substr(0, Self().rfind(L'\\')) + L"\\stop-watch";
    Noted noteOnce{log, {}};
    while (GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::string keys;
        Describe(HKEY_CURRENT_USER, key, keys);
        for (size_t start = 0, end; start < keys.size(); start = end + 1) {
            end = keys.find('\n', start);
            std::string line = keys.substr(start, end - start);
            if (line.rfind("key ", 0) == 0 && GrantsEveryone(line))
                noteOnce("grants Everyone: " + line);
        }
        Sleep(50);
    }
    return 0;
}

// Called while the run is held where a work folder has just been made, so
// that none can go unseen.
int NoteWorkFolders(const std::wstring& temporary, const std::wstring& log)
{
    Noted noteOnce{log, {}};
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((temporary + L"\\launcher-tests-*").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) {
        std::wstring folder = temporary + L"\\" + found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string text;
        if (!ReadAccessList(folder, text)) {
            noteOnce("could not read the access list of work folder " + Utf8(found.cFileName));
            continue;
        }
        noteOnce("saw work folder " + Utf8(found.cFileName));
        if (GrantsEveryone(text))
            noteOnce("grants Everyone: work folder " + Utf8(found.cFileName) + " " + text);
    }
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    return 0;
}

int ErrorBox()
{
    MessageBoxW(nullptr, L"Another program's message, left open.", L"Error", MB_OK | MB_ICONERROR);
    return 0;
}

// Runs the command to its end, with this program's standard handles, by
// this user elevated or not, as asked: with this program's token where it
// is so already (Wine 8 gives every program an elevated one, Wine 10 a
// limited one, as Windows does under UAC), else with its linked token, the
// same user the other way. Its console it leaves to the command, as the
// parts of Windows that elevate one are not in it.
int Run(wchar_t* commandLine, bool elevated)
{
    HANDLE token, primary = nullptr;
    TOKEN_ELEVATION elevation = {};
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)
        || !GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
        return 3;
    if ((elevation.TokenIsElevated != 0) != elevated
        && (!GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size)
            || !DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                                 &primary)))
        return 3;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    bool started = primary != nullptr ? CreateProcessAsUserW(primary, nullptr, commandLine, nullptr, nullptr, TRUE, 0,
                                                             nullptr, nullptr, &startup, &process)
                                      : CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                                       &startup, &process);
    if (!started)
        return 3;
    FreeConsole();
    DWORD status = 3;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

// The command line a file holds, in UTF-8.
std::wstring CommandIn(const wchar_t* file)
{
    HANDLE in = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char bytes[8192];
    DWORD read = 0;
    ReadFile(in, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(in);
    std::wstring line(read, L'\0');
    line.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(read), &line[0],
                                                         static_cast<int>(line.size()))));
    return line;
}

int LeaveMark()
{
    HANDLE mark = CreateFileW((Self() + L".started").c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    std::string line = Utf8(GetCommandLineW()) + "\n";
    DWORD written = 0;
    WriteFile(mark, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(mark);
    return 0;
}

}  // namespace

// A key pressed in the console of the process given, or of the first of its
// descendants to have one (a program that started the rest may have left
// it), as a user at its window does: this program joins that console, which
// it then keeps open too, until the key is pressed.
void PressAKeyIn(DWORD processId)
{
    std::vector<DWORD> tree = {processId};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof entry};
    for (size_t at = 0; at < tree.size() && snapshot != INVALID_HANDLE_VALUE; ++at) {
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID == tree[at] && entry.th32ProcessID != tree[at])
                tree.push_back(entry.th32ProcessID);
        }
    }
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    FreeConsole();
    auto joined = std::find_if(tree.begin(), tree.end(), [](DWORD process) { return AttachConsole(process) != 0; });
    if (joined == tree.end())
        return;
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD key[2] = {};
    for (INPUT_RECORD& event : key) {
        event.EventType = KEY_EVENT;
        event.Event.KeyEvent.wRepeatCount = 1;
        event.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        event.Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    key[0].Event.KeyEvent.bKeyDown = TRUE;
    DWORD written = 0;
    WriteConsoleInputW(input, key, 2, &written);
    CloseHandle(input);
    FreeConsole();
}

// The command in a new console, its output relayed to this program's, a key
// pressed each time it asks for one; its status.
int Opened(wchar_t* commandLine, const std::string& typed = "")
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reading, writing, typing = nullptr, typedIn = nullptr;
    if (!CreatePipe(&reading, &writing, &inherited, 0) || !CreatePipe(&typedIn, &typing, &inherited, 0))
        return 3;
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(typing, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = typed.empty() ? CreateFileW(L"NUL", GENERIC_READ, 0, &inherited, OPEN_EXISTING, 0, nullptr)
                                      : typedIn;
    startup.hStdOutput = writing;
    startup.hStdError = writing;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &process))
        return 3;
    CloseHandle(writing);
    CloseHandle(typedIn);
    DWORD written = 0;
    WriteFile(typing, typed.data(), static_cast<DWORD>(typed.size()), &written, nullptr);
    CloseHandle(typing);
    const std::string prompt = "Press any key";
    std::string seen;
    char bytes[4096];
    DWORD read = 0;
    while (ReadFile(reading, bytes, sizeof bytes, &read, nullptr) && read > 0) {
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, read, &written, nullptr);
        seen.append(bytes, read);
        if (seen.find(prompt) != std::string::npos) {
            PressAKeyIn(process.dwProcessId);
            seen.clear();
        } else if (seen.size() > prompt.size()) {
            seen.erase(0, seen.size() - prompt.size());
        }
    }
    DWORD status = 3;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

int wmain(int argc, wchar_t** argv)
{
    std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"stage-key" && argc == 2)
        return StageKey();
    if (verb == L"describe-key" && argc == 4)
        return DescribeKey(argv[2], argv[3]);
    if (verb == L"access-list" && argc == 3)
        return AccessList(argv[2]);
    if (verb == L"error-box" && argc == 2)
        return ErrorBox();
    if (verb == L"refuse-key" && argc == 3)
        return RefuseKey(argv[2]);
    if (verb == L"open-key" && argc == 2)
        return OpenKey();
    if (verb == L"fill-key" && argc == 2)
        return FillKey();
    if (verb == L"link-key" && argc == 2)
        return LinkKey();
    if (verb == L"unlink-key" && argc == 2)
        return Unlink();
    if (verb == L"watch" && argc == 4)
        return Watch(argv[2], argv[3]);
    if (verb == L"note-work-folders" && argc == 4)
        return NoteWorkFolders(argv[2], argv[3]);
    if (verb == L"keep-running" && argc == 2)
        Sleep(INFINITE);
    // For these the command is the rest of this program's command line, as given.
    std::wstring line = GetCommandLineW();
    std::wstring command = line.substr(std::min(line.find(verb) + verb.size() + 1, line.size()));
    if ((verb == L"limited" || verb == L"elevated") && argc > 2)
        return Run(&command[0], verb == L"elevated");
    if (verb == L"opened" && argc > 2)
        return Opened(&command[0]);
    if (verb == L"typed" && argc == 3) {
        std::wstring prompt = L"cmd.exe";
        return Opened(&prompt[0], Utf8(argv[2]) + "\r\nexit\r\n");
    }
    if ((verb == L"logon" || verb == L"logon-limited") && argc == 3) {
        std::wstring logon = CommandIn(argv[2]);
        return Run(&logon[0], verb == L"logon");
    }
    if (lstrcmpiW(Self().substr(Self().rfind(L'\\') + 1).c_str(), L"launcher.exe") == 0)
        Sleep(INFINITE);
    return LeaveMark();
}
