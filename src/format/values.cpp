#include "format/values.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace format {

bool isNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

double toNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (isNumber(value))
        return value.toDouble();
    QString text = value.toString().trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? d : 0;
}

namespace {

// The workstation's locale without group separators, kept while the default locale stays the same: making it anew
// detaches the locale's data, for every printed number. latinDigits: it writes whole numbers as QString::number does.
struct PlainLocale {
    std::mutex lock;
    QLocale base{QLocale::c()};
    QLocale omitting = withoutGroups(QLocale::c());
    bool latinDigits = true;

    static QLocale withoutGroups(QLocale l)
    {
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }
};

QLocale localeWithoutGroups(bool* latinDigits = nullptr)
{
    static PlainLocale kept;
    const QLocale current;
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (!(kept.base == current)) {
        kept.base = current;
        kept.omitting = PlainLocale::withoutGroups(current);
        kept.latinDigits = kept.omitting.toString(qlonglong(-1234567890)) == QLatin1String("-1234567890");
    }
    if (latinDigits)
        *latinDigits = kept.latinDigits;
    return kept.omitting;
}

} // namespace

static QString wholeOrGeneral(double d)
{
    bool latin = false;
    const QLocale loc = localeWithoutGroups(&latin);
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return latin ? QString::number(static_cast<qlonglong>(d)) : loc.toString(static_cast<qlonglong>(d));
    return loc.toString(d, 'g', 15);
}

QString plainText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return wholeOrGeneral(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(kDateFormat);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(kDateFormat);
        return dt.toString(kDateFormat.toString() + QStringLiteral(" H:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// The literal prefix, the digit part and the literal suffix.
NumberMask splitMask(const QString& mask)
{
    NumberMask m;
    m.text = mask;
    auto isDigitMark = [](QChar c) { return c == u'0' || c == u'#' || c == u'.' || c == u','; };
    qsizetype begin = 0;
    while (begin < mask.size() && !isDigitMark(mask[begin]))
        ++begin;
    qsizetype end = mask.size();
    while (end > begin && mask[end - 1] != u'0' && mask[end - 1] != u'#')
        --end;
    m.prefix = mask.left(begin);
    m.suffix = mask.mid(end);
    const QString digits = mask.mid(begin, end - begin);
    m.digitsEmpty = digits.isEmpty();
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    m.maxDecimals = int(fraction.count(u'0') + fraction.count(u'#'));
    for (QChar c : fraction) {
        if (c == u'0')
            ++m.minDecimals;
        else if (c == u'#')
            break;
    }
    m.minWhole = int(whole.count(u'0'));
    m.grouping = whole.contains(u',');
    return m;
}

QString formatValue(const QVariant& value, const QString& mask)
{
    if (mask.isEmpty() || !value.isValid() || value.isNull())
        return plainText(value);
    return formatValue(value, splitMask(mask));
}

QString formatValue(const QVariant& value, const NumberMask& m)
{
    const QString& mask = m.text;
    if (mask.isEmpty() || !value.isValid() || value.isNull())
        return plainText(value);
    bool numeric = isNumber(value);
    if (!numeric) {
        QString t = value.toString().trimmed();
        t.replace(u',', u'.');
        t.toDouble(&numeric);
        if (!numeric)
            return plainText(value);
    }
    const double v = toNumber(value);
    if (m.digitsEmpty)
        return mask;
    const int maxDecimals = m.maxDecimals, minDecimals = m.minDecimals, minWhole = m.minWhole;
    const bool grouping = m.grouping;
    const QString& prefix = m.prefix;
    const QString& suffix = m.suffix;

    // The digits, then the whole part padded and grouped and the decimals trimmed, written once into the result.
    const QString text = QString::number(std::fabs(v), 'f', maxDecimals);
    const QStringView all(text);
    const qsizetype point = all.indexOf(u'.');
    QStringView intPart = point >= 0 ? all.left(point) : all;
    QStringView fracPart = point >= 0 ? all.mid(point + 1) : QStringView();
    while (fracPart.size() > minDecimals && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    if (intPart == u"0" && minWhole == 0)
        intPart = QStringView();
    const qsizetype padding = std::max<qsizetype>(0, minWhole - intPart.size());
    const qsizetype wholeSize = intPart.size() + padding;
    const QLocale loc;
    const QString separator = grouping && wholeSize > 3 ? loc.groupSeparator() : QString();
    const QString point10 = fracPart.isEmpty() ? QString() : loc.decimalPoint();
    QString out;
    out.reserve(prefix.size() + 1 + wholeSize + wholeSize / 3 * separator.size() + point10.size() + fracPart.size() +
                suffix.size());
    out += prefix;
    const qsizetype signAt = out.size();
    for (qsizetype i = 0; i < wholeSize; ++i) {
        if (i > 0 && !separator.isEmpty() && (wholeSize - i) % 3 == 0)
            out += separator;
        out += i < padding ? QChar(u'0') : intPart[i - padding];
    }
    if (!fracPart.isEmpty()) {
        out += point10;
        out += fracPart;
    }
    if (out.size() == signAt)
        out += u'0';
    // Rounded to nothing: no sign ("-0.00" would be odd). A plain scan: this runs for every printed number.
    const bool zero = std::none_of(out.cbegin() + signAt, out.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (v < 0 && !zero)
        out.insert(signAt, u'-');
    out += suffix;
    return out;
}

QString sumText(double value)
{
    return localeWithoutGroups().toString(value, 'f', 2);
}

} // namespace format
