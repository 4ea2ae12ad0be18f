// SPDX-License-Identifier: MIT
#pragma once
// Access keys for menus built without markers: each item gets a letter (A-Z) or digit of its own caption
// that no sibling already uses, compared without case. "&&" stays a literal ampersand. Pure functions.

#include <string>
#include <vector>

namespace tervane {

/// The captions of one menu's items with an "&" inserted before each item's access key; an item with no
/// free character is left without one. Separators (caption "-") are passed over.
std::vector<std::string> withAccessKeys(const std::vector<std::string>& captions);

} // namespace tervane
