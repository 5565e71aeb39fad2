// The native dialog's parts that need no window: the about box's command, the minimised icon's
// place, the image digest, the UTF-8 boundary and the registry settings.
#include "res/resource.h"
#include "ui/win32/message_box_prompts.h"
#include "ui/win32/registry_settings_store.h"
#include "ui/win32/system_menu.h"
#include "ui/win32/updater_dlg.h"
#include "ui/win32/wide_text.h"
#include "update/image_digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(AboutBoxCommand, LowFourBitsAreClearedBeforeTheComparison) {
    // Windows uses the low four bits of a WM_SYSCOMMAND parameter itself. 0x0013 and 0x001F both
    // become 0x0010 once these are cleared, while 0x0020 stays a different command.
    const struct {
        WPARAM command;
        bool opens;
    } cases[] = {{IDM_ABOUTBOX, true}, {0x0013, true},  {0x001F, true},
                 {0x0020, false},      {0x0000, false}, {SC_CLOSE, false}};
    for (const auto& [command, opens] : cases) {
        EXPECT_EQ(IsAboutBoxCommand(command), opens) << "command " << command;
    }
}

// The same two filters as the Qt view's: the second names its pattern, which matches every file.
TEST(FirmwareFileFilter, AreTheBinFilesThenEveryFile) {
    std::vector<std::wstring> parts;
    // The filter holds embedded NULs, so its length comes from the array and not from a string
    // function. The last element is the literal's own terminator, where end points.
    const wchar_t* const end = kFirmwareFileFilter + std::size(kFirmwareFileFilter) - 1;
    // Each step passes one part and its NUL; parts.back() is the part that the body has just
    // added.
    for (const wchar_t* part = kFirmwareFileFilter; part < end; part += parts.back().size() + 1) {
        parts.emplace_back(part);
    }
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"Firmware Files (*.bin)", L"*.bin",
                                                L"binary files (*)", L"*"}));
    // The list ends in an empty string, as the file dialog needs.
    EXPECT_EQ(*end, L'\0');
    EXPECT_EQ(*(end - 1), L'\0');
}

TEST(MinimisedIcon, IsCentredWithOneAddedBeforeHalving) {
    // 37 and 32 give (5 + 1) / 2 = 3. For a client area smaller than the icon, (-12 + 1) / 2 is
    // -5, as integer division drops the fraction towards zero.
    const struct {
        int client;
        int icon;
        int offset;
    } cases[] = {{36, 32, 2}, {37, 32, 3}, {20, 32, -5}, {32, 32, 0}};
    for (const auto& [client, icon, offset] : cases) {
        EXPECT_EQ(MinimisedIconOffset(client, icon), offset) << client << " and " << icon;
    }
}

TEST(ImageDigest, IsTheSha256OfTheBytes) {
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    EXPECT_EQ(Sha256Hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(WideText, CrossesTheBoundaryBothWays) {
    // The literal is split because the 'b' and 'e' that follow would be read as further hex digits
    // of \xBC.
    const std::string utf8 = "Info \xC3\xBC"
                             "ber Updater \xE2\x82\xAC";
    EXPECT_EQ(WideOf(utf8), L"Info \u00FCber Updater \u20AC");
    EXPECT_EQ(Utf8Of(WideOf(utf8)), utf8);
    EXPECT_EQ(WideOf(""), L"");
    // A CR LF already there is kept and gets no second CR.
    EXPECT_EQ(WithCrLf(L"a\nb\r\nc\n"), L"a\r\nb\r\nc\r\n");
}

// A key of its own under the current user, removed afterwards.
class RegistrySettingsTest : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, so no values are left for a later run.
    ~RegistrySettingsTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str()); }

    // The process id keeps test programs running at the same time apart. The key stands before the
    // store, whose initialiser reads it.
    std::wstring m_key =
        L"Software\\VELTOR updater tests\\" + std::to_wstring(GetCurrentProcessId());
    RegistrySettingsStore m_store{m_key};
};

TEST_F(RegistrySettingsTest, KeepsUtf8ValuesUnderItsKey) {
    // A value never written is nullopt, unlike one written as an empty string, which reads back as
    // "".
    EXPECT_EQ(m_store.Read("lastFolder"), std::nullopt);
    const std::string folder = "C:\\Firmware\\M\xC3\xBC"
                               "ller";
    m_store.Write("lastFolder", folder);
    m_store.Write("lastPort", "COM7");
    m_store.Write("lastPort", "COM12");
    EXPECT_EQ(m_store.Read("lastFolder"), folder);
    EXPECT_EQ(m_store.Read("lastPort"), "COM12");
    m_store.Write("lastFile", "");
    EXPECT_EQ(m_store.Read("lastFile"), "");
}

// The expected key contains this test program's own name, so renaming the executable changes it.
TEST(RegistrySettings, TheApplicationKeyIsNamedAfterTheExecutable) {
    EXPECT_EQ(RegistrySettingsStore::ApplicationKey(),
              L"Software\\Vom lokalen Anwendungs-Assistenten generierte "
              L"Anwendungen\\updater_dialog_tests\\Settings");
}

} // namespace
