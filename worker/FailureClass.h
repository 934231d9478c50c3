#pragma once

#include <QString>

// Whether a failed attempt is of the connection class (logged, waited out
// for a second and retried) rather than an error for the number.
bool IsConnectionFailure(const QString& message, const QString& reasonPhrase);
