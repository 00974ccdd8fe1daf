// Started from Explorer (a double click, a recipe dropped on it, a
// context-menu entry), the batch tool has a console window of its own,
// which Windows closes as soon as the tool ends: it keeps the window open
// until a key is pressed, so the result can be read.
#if defined(_WIN32)
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform.h"

using namespace velstra2;

namespace {

// The text of the console the process is attached to.
std::wstring consoleText() {
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return L"";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (GetConsoleScreenBufferInfo(out, &info)) {
        text.resize(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y));
        DWORD read = 0;
        ReadConsoleOutputCharacterW(out, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
        text.resize(read);
    }
    CloseHandle(out);
    return text;
}

void pressAKey() {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = 'X';
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'x';
    }
    DWORD written = 0;
    WriteConsoleInputW(in, keys, 2, &written);
    CloseHandle(in);
}

}  // namespace

// The tool in a console of its own, as Explorer starts it: once done, after
// a success or an error alike, it says so and waits; a key ends it with its
// exit status.
TEST(Console, AConsoleOfItsOwnWaitsForAKey) {
    FreeConsole();
    for (const auto& [args, status] : std::vector<std::pair<std::wstring, DWORD>>{{L"--version", 0}, {L"lsit", 2}}) {
        SCOPED_TRACE(static_cast<int>(status));
        std::wstring program = platform::wide(VELSTRA2_CLI);
        for (wchar_t& c : program)
            if (c == L'/') c = L'\\';
        std::wstring line = L"\"" + program + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                   nullptr, &si, &pi));
        // Its console, once it has one, until the prompt shows.
        std::wstring text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find(L"Press a key to close") == std::wstring::npos && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!AttachConsole(pi.dwProcessId)) continue;
            text = consoleText();
            if (text.find(L"Press a key to close") == std::wstring::npos) FreeConsole();
        }
        EXPECT_NE(text.find(L"Press a key to close"), std::wstring::npos) << "the console showed no prompt";
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "it did not wait";
        pressAKey();
        FreeConsole();
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0)) << "a key did not end it";
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
        EXPECT_EQ(code, status);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// Run by a program with its console hidden (as wxExecute's
// wxEXEC_HIDE_CONSOLE does), the tool ends at once: nobody could press a key.
TEST(Console, AHiddenConsoleEndsAtOnce) {
    std::wstring program = platform::wide(VELSTRA2_CLI);
    for (wchar_t& c : program)
        if (c == L'/') c = L'\\';
    std::wstring line = L"\"" + program + L"\" --version";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               nullptr, &si, &pi));
    const DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "it waited for a key in a hidden console";
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

#endif
