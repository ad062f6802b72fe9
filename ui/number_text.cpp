/*
 * Formats channel values with up to 15 significant digits in the locale's style but without group
 * separators. Decodes engine text as UTF-8, falling back to Latin-1 when the bytes are not valid
 * UTF-8.
 */
#include "ui/number_text.h"

#include <QStringDecoder>

namespace orsel {

QString NumberText(double value, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    if (value == 0.0) value = 0.0;  // no "-0"
    return plain.toString(value, 'g', 15);
}

QString EngineText(std::string_view text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) return decoded;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace orsel
