// SPDX-License-Identifier: MIT
#pragma once
// Where our 8-bit strings cross into Qt and back: the local 8-bit encoding, both ways. Any thread.

#include <QString>

#include <string>
#include <string_view>

namespace tervane {

[[nodiscard]] inline QString toQt(std::string_view text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline std::string fromQt(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

} // namespace tervane
