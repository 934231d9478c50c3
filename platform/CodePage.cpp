#include "platform/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {
class TIconv
{
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (FHandle != reinterpret_cast<iconv_t>(-1))
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool IsOpen() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts all of input; a sequence the target cannot hold, or a broken one, becomes
    // replacement and the conversion goes on after it.
    QByteArray Convert(const QByteArray& input, const QByteArray& replacement,
                       qsizetype (*sequenceLength)(const char*, size_t))
    {
        QByteArray output;
        output.resize(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        size_t written = 0;
        while (inLeft > 0) {
            char* out = output.data() + written;
            size_t outLeft = size_t(output.size()) - written;
            const size_t converted = iconv(FHandle, &in, &inLeft, &out, &outLeft);
            written = size_t(out - output.data());
            if (converted != size_t(-1))
                break;
            if (errno == E2BIG) {
                output.resize(output.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut short at the end): skip it, mark the gap.
            const size_t skip = qMin(size_t(sequenceLength(in, inLeft)), inLeft);
            in += skip;
            inLeft -= skip;
            if (qsizetype(written) + replacement.size() > output.size())
                output.resize((qsizetype(written) + replacement.size()) * 2);
            memcpy(output.data() + written, replacement.constData(), replacement.size());
            written += replacement.size();
        }
        output.truncate(written);
        return output;
    }

private:
    iconv_t FHandle;
};

// How many bytes the UTF-8 sequence at text takes, so a character the code page lacks
// becomes one "?" and not one per byte.
qsizetype Utf8SequenceLength(const char* text, size_t left)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    qsizetype length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    // Only continuation bytes belong to the sequence.
    qsizetype taken = 1;
    while (taken < length && size_t(taken) < left &&
           (static_cast<unsigned char>(text[taken]) & 0xC0) == 0x80)
        ++taken;
    return taken;
}

qsizetype SingleByte(const char*, size_t)
{
    return 1;
}
} // namespace

QByteArray ToCp1251(const QString& text)
{
    TIconv converter("CP1251//TRANSLIT", "UTF-8");
    // Only without the C library's conversion modules; ASCII still comes out right.
    if (!converter.IsOpen())
        return text.toLatin1();
    return converter.Convert(text.toUtf8(), QByteArrayLiteral("?"), Utf8SequenceLength);
}

QString FromCp1251(const QByteArray& bytes)
{
    TIconv converter("UTF-8", "CP1251");
    if (!converter.IsOpen())
        return QString::fromLatin1(bytes);
    // 0x98 is the one byte the code page leaves undefined.
    return QString::fromUtf8(
        converter.Convert(bytes, QStringLiteral("\uFFFD").toUtf8(), SingleByte));
}
