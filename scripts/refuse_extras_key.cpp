// Leaves HKEY_CURRENT_USER\TORB_EXTENSION_PATH readable but not writable, as
// a locked-down machine may, so that the launcher's next run shows its
// registry box. For scripts/pictures, in a throw-away Wine prefix only.
#include <windows.h>
#include <sddl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HKEY key;
    char keyClass[] = "EXTRAS LOCATION";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "TORB_EXTENSION_PATH", 0, keyClass, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr)
        != ERROR_SUCCESS)
        return 1;
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    bool refused = ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;KRWDSD;;;WD)", SDDL_REVISION_1,
                                                                         &readOnly, nullptr)
                   && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
    LocalFree(readOnly);
    RegCloseKey(key);
    return refused ? 0 : 1;
}
