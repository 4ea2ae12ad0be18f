// SPDX-License-Identifier: MIT
#include "present/FormatText.h"

namespace tervane {

std::string formatText(std::string_view format, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(format.size());
    const auto* next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // At the last character the specifier reads as '\0', so a trailing lone "%" is copied as
        // it is.
        const char specifier = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c == '%' && specifier == '%') {
            out += '%';
            ++i;
        } else if (c == '%' && (specifier == 's' || specifier == 'd') && next != args.end()) {
            if (const auto* text = std::get_if<std::string_view>(next)) {
                out += *text;
            } else {
                out += std::to_string(std::get<long long>(*next));
            }
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace tervane
