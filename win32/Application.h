// SPDX-License-Identifier: MIT
#pragma once
// Application-wide state of the Win32 program: the title from the branding file, the hidden application
// window that owns the taskbar title and serves the watch workers' hand-offs in every message loop (modal
// ones included), the message loop with its idle notification, and the report of an error that escapes a
// handler. Main thread only, except the waker the hand-off queue calls.

#include "platform/Shell.h"
#include "present/ModalBox.h"
#include "win32/Handles.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace tervane {

/// The application title: the hidden window's text, the prefix of the main caption, the caption of
/// error boxes.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string_view title);

/// The application icon, shown by the main window and the About box; set once at start-up.
HICON applicationIcon();
/// Loads `fileName` (already checked by its header) as the application icon; throws
/// Exception("Icon image is not valid") when the platform cannot decode it.
void loadApplicationIcon(const std::string& fileName);

/// COM for the main thread, which the shell's services (links, property sheets, the folder browser) rely on.
using platform::ComApartment;

/// Registers the common controls the windows are made of (list view, status bar).
void initCommonControls();

/// The show command the process was started with.
int startupShowCommand();

/// The program's own module, which its window classes and windows are registered with.
HINSTANCE programInstance();

/// The hidden top-level window of the application, created on first use on the main thread.
HWND applicationWindow();

/// Makes every message loop of the main thread serve pending hand-offs as soon as one is queued: the
/// waker posts to the hidden window, and modal loops dispatch to it as well as the main loop does.
void InstallHandOffWaker();
void RemoveHandOffWaker();

/// Dispatches messages until WM_QUIT and returns its exit code. Each time the queue has run empty,
/// `onIdle` runs once and the thread then sleeps until the next message. `accelerators` (may be 0) are
/// translated for `acceleratorWindow`.
int runMessageLoop(const std::function<void()>& onIdle, HWND acceleratorWindow, HACCEL accelerators);

/// A modal message box in the platform's own look; returns the button that closed it.
BoxResult showBox(HWND owner, const ModalBox& box, bool taskModal = false);

/// The box for an error that escaped an event handler: the title as caption, stop icon, the message with
/// a full stop where it lacks one. The program goes on.
void reportHandlerError(HWND owner, const std::exception& error);

/// Runs `handler`, reporting whatever escapes it as an error of an event handler.
void runHandler(HWND owner, const std::function<void()>& handler);

} // namespace tervane
