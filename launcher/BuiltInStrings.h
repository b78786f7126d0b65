#pragma once
// The launcher's string table as built into the program: UTF-16 text without
// a byte-order mark, read when no "data/updater.<language>" file exists.

const char16_t* GetBuiltInStringTable();
