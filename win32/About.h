// SPDX-License-Identifier: MIT
#pragma once
// TFormAbout: the modal About box with the icon, title, version, copyright line, a copyright warning and
// the clickable home-page link, on the platform's own controls. Created for one showing and destroyed
// after it. Main thread only.

#include "win32/Handles.h"

#include <cstdint>

namespace tervane {

class TFormAbout
{
public:
    /// Modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    /// Creates the box, hidden, owned by `Owner`, and fills it (FormCreate).
    explicit TFormAbout(HWND Owner);
    ~TFormAbout();
    TFormAbout(const TFormAbout&) = delete;
    TFormAbout& operator=(const TFormAbout&) = delete;

    /// Places the box by the placement rule, shows it and runs its modal loop (the owner disabled) until
    /// it is closed; returns the modal result.
    int showModal();

    void FormCreate();
    void ButtonOKClick();
    void LabelWebClick();

    // Controls in declaration order.
    HWND ImageIcon = nullptr;
    HWND LabelAppName = nullptr;
    HWND LabelVersion = nullptr;
    HWND LabelCopyRight = nullptr;
    HWND LabelWeb = nullptr;
    HWND ButtonOK = nullptr;
    HWND LabelWarning = nullptr;

private:
    friend struct AboutWindowProc;
    std::intptr_t handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void place();

    HWND FOwner;
    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
    HFONT FTitleFont = nullptr;
    HFONT FLinkFont = nullptr;
    int FModalResult = 0;
};

/// The "About..." command: creates the box owned by `owner`, shows it modally, destroys it afterwards,
/// also when showing it throws.
void ShowAboutBox(HWND owner);

} // namespace tervane
