// SPDX-License-Identifier: MIT
#pragma once
// Gives the items of a Qt menu their access keys by the rule of present/AccessKeys, from the captions as
// they stand. Main thread only.

class QMenu;
class QMenuBar;

namespace tervane {

void assignAccessKeys(QMenu* menu);
void assignAccessKeys(QMenuBar* bar);

} // namespace tervane
