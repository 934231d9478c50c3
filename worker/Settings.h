#pragma once

#include <QString>

// kalvitra.ini beside the program, read at the start of each run; a missing
// file or key gives the default.
struct TSettings
{
    QString LookupEndpoint = QStringLiteral("http://127.0.0.1:8077");
    QString KeyPassPhrase = QStringLiteral("kobaltix");
};

TSettings ReadSettings();
