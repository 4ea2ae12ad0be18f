// SPDX-License-Identifier: MIT
#include "present/AccessKeys.h"

#include <bitset>

namespace tervane {

namespace {

// Bytes, not characters: only ASCII letters and digits can be keys, and no byte of a multi-byte
// character is one of them.
int keyIndex(char c)
{
    if (c >= 'a' && c <= 'z') {
        return c - 'a';
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= '0' && c <= '9') {
        return 26 + (c - '0');
    }
    return -1;
}

} // namespace

std::vector<std::string> withAccessKeys(const std::vector<std::string>& captions)
{
    std::bitset<36> used;
    std::vector<std::string> result;
    result.reserve(captions.size());
    for (const std::string& caption : captions) {
        std::string keyed = caption;
        if (caption != "-") {
            for (std::size_t i = 0; i < caption.size(); ++i) {
                if (caption[i] == '&') {
                    ++i; // "&&" is a literal ampersand, never a key
                    continue;
                }
                const int key = keyIndex(caption[i]);
                if (key >= 0 && !used.test(static_cast<std::size_t>(key))) {
                    used.set(static_cast<std::size_t>(key));
                    keyed.insert(i, 1, '&');
                    break;
                }
            }
        }
        result.push_back(std::move(keyed));
    }
    return result;
}

} // namespace tervane
