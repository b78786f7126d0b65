#include "framework/cursor/MouseCursor.h"

CMouseCursor::CMouseCursor(const char* artSetFile, bool useCursor)
    : m_File(artSetFile != nullptr ? artSetFile : ""), m_UseCursor(useCursor) {}
