#include "platform/Fonts.h"

#include <QStringList>

QFont WindowFont(int pixelSize)
{
    QFont font;
    // DejaVu Sans Condensed has Tahoma's narrow widths, so the designed
    // captions fit; plain DejaVu Sans is the fallback every system has.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}
