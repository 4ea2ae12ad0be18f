// SPDX-License-Identifier: MIT
#pragma once
// Win32 error codes as std::error_code: the system's own text, and the portable conditions (std::errc) the
// layers above compare with, so "no such file" means the same on both systems. Any thread.

#include <string>
#include <system_error>

namespace tervane::platform::win32 {

const std::error_category& win32Category() noexcept;

/// `code` (a GetLastError value) in the Win32 category.
std::error_code win32Error(unsigned long code) noexcept;

/// The calling thread's last Win32 error.
std::error_code lastError() noexcept;

/// Stores `value` where the caller asked for it (ec may be null).
void setError(std::error_code* ec, std::error_code value) noexcept;

/// The system's text for `code`, without the trailing full stop and line break FormatMessage adds.
std::string win32Text(unsigned long code);

} // namespace tervane::platform::win32
