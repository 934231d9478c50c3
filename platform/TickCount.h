#pragma once

#include <QtGlobal>

// Milliseconds since the system started, as a 32-bit counter that wraps.
quint32 GetTickCount();
// Tests shift the counter to reach a wrap or a negative signed value.
void SetTickCountOffset(quint32 offset);
