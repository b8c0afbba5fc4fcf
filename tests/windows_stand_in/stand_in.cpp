#include "stand_in.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace stand_in {

namespace {

struct State {
    Script script;
    std::vector<Call> calls;
    std::map<void*, std::string> held;  // what each live handle, key or block is
    // Libraries mapped, kept to the end; KERNEL32 is there from the start.
    std::map<std::string, HMODULE> mapped = {{"KERNEL32.DLL", reinterpret_cast<HMODULE>(0x7C800000)}};
    std::vector<std::string> badReleases;
    uintptr_t nextHandle = 0x1000;
};

State& state()
{
    static State instance;
    return instance;
}

std::string Text(const char* text)
{
    return text == nullptr ? "NULL" : text;
}

std::string Hex(uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

void Record(const char* function, std::vector<std::pair<std::string, std::string>> arguments = {})
{
    state().calls.push_back({function, std::move(arguments)});
}

void* Obtain(const std::string& what)
{
    void* handle = reinterpret_cast<void*>(state().nextHandle);
    state().nextHandle += 0x10;
    state().held[handle] = what;
    return handle;
}

void Release(void* handle, const char* function)
{
    if (state().held.erase(handle) == 0)
        state().badReleases.push_back(std::string(function) + "(" + PointerText(handle) + ")");
}

std::string FirstToken(const char* command)
{
    const char* end = std::strchr(command, ' ');
    return end == nullptr ? command : std::string(command, end);
}

std::string StartupInfoText(const STARTUPINFOA* startup)
{
    if (startup == nullptr)
        return "NULL";
    STARTUPINFOA zeroed = {};
    zeroed.cb = startup->cb;
    bool restZero = std::memcmp(&zeroed, startup, sizeof zeroed) == 0;
    return "cb=" + std::to_string(startup->cb) + (restZero ? ", rest zero" : ", rest NOT zero");
}

}  // namespace

HANDLE const OwnProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

std::string PointerText(const void* pointer)
{
    return pointer == nullptr ? "NULL" : Hex(reinterpret_cast<uintptr_t>(pointer));
}

std::string Call::Argument(const std::string& name) const
{
    for (const auto& argument : arguments)
        if (argument.first == name)
            return argument.second;
    if (!made)
        return "(never called)";
    ADD_FAILURE() << function << " has no argument named '" << name << "'";
    return "";
}

Script& script()
{
    return state().script;
}

void Reset()
{
    for (auto& [handle, what] : state().held)
        if (what == "memory")
            std::free(handle);
    state() = State{};
}

void ClearCalls()
{
    state().calls.clear();
}

const std::vector<Call>& Calls()
{
    return state().calls;
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const auto& call : state().calls)
        names.push_back(call.function);
    return names;
}

std::vector<Call> CallsTo(const std::string& function)
{
    std::vector<Call> found;
    for (const auto& call : state().calls)
        if (call.function == function)
            found.push_back(call);
    return found;
}

Call CallTo(const std::string& function, size_t index)
{
    std::vector<Call> found = CallsTo(function);
    if (index < found.size())
        return found[index];
    ADD_FAILURE() << function << " call " << index + 1 << " was never made (" << found.size() << " made)";
    return {function, {}, false};
}

std::set<void*> Unreleased()
{
    std::set<void*> live;
    for (const auto& entry : state().held)
        live.insert(entry.first);
    return live;
}

std::vector<std::string> BadReleases()
{
    return state().badReleases;
}

}  // namespace stand_in

using namespace stand_in;

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    Record("GetCurrentDirectoryA", {{"buffer length", std::to_string(bufferLength)}});
    const std::string& directory = script().currentDirectory;
    if (script().currentDirectoryFails)
        return 0;
    if (directory.size() + 1 > bufferLength)
        return static_cast<DWORD>(directory.size() + 1);  // the size needed; nothing written
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<DWORD>(directory.size());
}

HANDLE GetCurrentProcess()
{
    Record("GetCurrentProcess");
    return OwnProcess;
}

DWORD GetPriorityClass(HANDLE process)
{
    Record("GetPriorityClass", {{"process", PointerText(process)}});
    return process == OwnProcess ? script().priorityClass : 0;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass)
{
    Record("SetPriorityClass", {{"process", PointerText(process)}, {"class", Hex(priorityClass)}});
    if (process == OwnProcess)
        script().priorityClass = priorityClass;
    return TRUE;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCSTR currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation)
{
    Record("CreateProcessA", {{"application name", Text(applicationName)},
                              {"command line", Text(commandLine)},
                              {"process attributes", PointerText(processAttributes)},
                              {"thread attributes", PointerText(threadAttributes)},
                              {"inherit handles", std::to_string(inheritHandles)},
                              {"creation flags", Hex(creationFlags)},
                              {"environment", PointerText(environment)},
                              {"current directory", Text(currentDirectory)},
                              {"startup info", StartupInfoText(startupInfo)}});
    if (commandLine == nullptr || std::strlen(commandLine) > script().commandLengthLimit
        || script().programs.count(FirstToken(commandLine)) == 0)
        return FALSE;
    processInformation->hProcess = Obtain("process");
    processInformation->hThread = Obtain("thread");
    processInformation->dwProcessId = 0x44;
    processInformation->dwThreadId = 0x48;
    return TRUE;
}

DWORD GetVersion()
{
    Record("GetVersion");
    return script().version;
}

static DWORD NextWait()
{
    if (script().waits.empty())
        return WAIT_OBJECT_0;
    WaitStep step = script().waits.front();
    script().waits.pop_front();
    for (UINT message : step.arrivingMessages)
        script().queuedMessages.push_back(message);
    return step.result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Record("WaitForSingleObject", {{"handle", PointerText(handle)}, {"milliseconds", std::to_string(milliseconds)}});
    return NextWait();
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable)
{
    Record("WaitForSingleObjectEx", {{"handle", PointerText(handle)},
                                     {"milliseconds", Hex(milliseconds)},
                                     {"alertable", std::to_string(alertable)}});
    return NextWait();
}

BOOL CloseHandle(HANDLE handle)
{
    Record("CloseHandle", {{"handle", PointerText(handle)}});
    Release(handle, "CloseHandle");
    return TRUE;
}

// Pure computations are not recorded; they behave as the platform's do.
BOOL IsDBCSLeadByte(BYTE testChar)
{
    return script().leadBytes.count(testChar) != 0;
}

int lstrlenA(LPCSTR text)
{
    return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    Record("LocalAlloc", {{"flags", Hex(flags)}, {"bytes", std::to_string(bytes)}});
    if (script().allocationFails)
        return nullptr;
    // Exactly the size asked for, so a sanitizer sees any write past it.
    void* block = std::malloc(bytes);
    state().held[block] = "memory";
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    Record("LocalFree", {{"memory", PointerText(memory)}});
    Release(memory, "LocalFree");
    std::free(memory);
    return nullptr;
}

// Only what the calls change is recorded: a lookup of what is mapped is not.
HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    auto found = state().mapped.find(Text(moduleName));
    return found == state().mapped.end() ? nullptr : found->second;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    Record("LoadLibraryA", {{"file name", Text(fileName)}});
    if (script().libraries.count(Text(fileName)) == 0)
        return nullptr;
    HMODULE& module = state().mapped[fileName];
    if (module == nullptr)
        module = reinterpret_cast<HMODULE>(state().nextHandle += 0x10);
    return module;
}

// The functions a library exports are the stand-in's own, as declared in <windows.h>.
FARPROC GetProcAddress(HMODULE module, LPCSTR procedureName)
{
    const std::map<std::string, std::map<std::string, FARPROC>> exports = {
        {"KERNEL32.DLL",
         {{"SetDefaultDllDirectories", reinterpret_cast<FARPROC>(&SetDefaultDllDirectories)},
          {"SetDllDirectoryA", reinterpret_cast<FARPROC>(&SetDllDirectoryA)}}},
        {"USER32.DLL",
         {{"MessageBoxA", reinterpret_cast<FARPROC>(&MessageBoxA)},
          {"PeekMessageA", reinterpret_cast<FARPROC>(&PeekMessageA)},
          {"TranslateMessage", reinterpret_cast<FARPROC>(&TranslateMessage)},
          {"DispatchMessageA", reinterpret_cast<FARPROC>(&DispatchMessageA)}}},
    };
    std::string name = Text(procedureName);
    if (module == nullptr || script().missingFunctions.count(name) != 0)
        return nullptr;
    for (const auto& [library, functions] : exports) {
        auto found = functions.find(name);
        if (module == GetModuleHandleA(library.c_str()) && found != functions.end())
            return found->second;
    }
    return nullptr;
}

BOOL SetDefaultDllDirectories(DWORD directoryFlags)
{
    Record("SetDefaultDllDirectories", {{"directory flags", Hex(directoryFlags)}});
    return TRUE;
}

BOOL SetDllDirectoryA(LPCSTR pathName)
{
    Record("SetDllDirectoryA", {{"path name", Text(pathName)}});
    return TRUE;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     SECURITY_ATTRIBUTES* securityAttributes, HKEY* result, DWORD* disposition)
{
    Record("RegCreateKeyExA", {{"root", PointerText(key)},
                               {"sub key", Text(subKey)},
                               {"reserved", Hex(reserved)},
                               {"class", Text(keyClass)},
                               {"options", Hex(options)},
                               {"access", Hex(desired)},
                               {"security attributes", PointerText(securityAttributes)},
                               {"disposition", disposition == nullptr ? "NULL" : "given"}});
    if (script().createKeyResult != ERROR_SUCCESS)
        return script().createKeyResult;
    *result = static_cast<HKEY>(Obtain("key"));
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize)
{
    Record("RegSetValueExA", {{"key", PointerText(key)},
                              {"value name", Text(valueName)},
                              {"reserved", Hex(reserved)},
                              {"type", Hex(type)},
                              {"data", std::string(reinterpret_cast<const char*>(data), dataSize)},
                              {"data size", std::to_string(dataSize)}});
    return script().setValueResult;
}

LONG RegFlushKey(HKEY key)
{
    Record("RegFlushKey", {{"key", PointerText(key)}});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    Record("RegCloseKey", {{"key", PointerText(key)}});
    Release(key, "RegCloseKey");
    return ERROR_SUCCESS;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    Record("MessageBoxA",
           {{"owner", PointerText(owner)}, {"text", Text(text)}, {"title", Text(caption)}, {"style", Hex(type)}});
    return 1;  // IDOK
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    Record("PeekMessageA", {{"window", PointerText(window)},
                            {"filter min", Hex(filterMin)},
                            {"filter max", Hex(filterMax)},
                            {"remove", Hex(removeMessage)}});
    if (script().queuedMessages.empty())
        return FALSE;
    *message = MSG{};
    message->message = script().queuedMessages.front();
    if (removeMessage & PM_REMOVE)
        script().queuedMessages.pop_front();
    return TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    Record("TranslateMessage", {{"message", Hex(message->message)}});
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    Record("DispatchMessageA", {{"message", Hex(message->message)}});
    return 0;
}
