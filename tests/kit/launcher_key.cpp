// The rows' helpers on the launcher's key.
#include "launcher_key.h"

#include <sddl.h>

void NeedNoExtrasKey()
{
    SKIP_UNLESS(!KeyWasThere(Wide(ExtrasKey)), ExtrasKeyIsTheMachines);
    std::string appeared = KeyAppeared(Wide(ExtrasKey));
    if (!appeared.empty())
        GTEST_SKIP() << appeared;
}

void CreateExtrasKey(const char* keyClass, bool refused)
{
    NeedNoExtrasKey();
    if (::testing::Test::IsSkipped())
        return;
    std::string why;
    ASSERT_TRUE(RecordValue(Wide(ExtrasKey), L"Extension path", why)) << why;
    HKEY key;
    DWORD made = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, const_cast<char*>(keyClass), 0, KEY_ALL_ACCESS,
                              nullptr, &key, &made),
              ERROR_SUCCESS);
    if (made != REG_CREATED_NEW_KEY) {
        // Someone else made it a moment ago: it is theirs.
        RegCloseKey(key);
        ASSERT_TRUE(ForgetKey(Wide(ExtrasKey), why)) << why;
        GTEST_SKIP() << KeyAppeared(Wide(ExtrasKey));
    }
    SetValue(key, "Extension path", StagedExtensionPath);
    SetValue(key, StagedOtherValue, "left alone");
    if (refused) {
        // This user may read it, change its access list and remove it; nobody else may do anything.
        std::string readable = "D:P(A;;KRWDSD;;;" + CurrentUserSid() + ")";
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(readable.c_str(), SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
    }
    RegCloseKey(key);
}
