#include "db/pg_fetch.h"

#include "db/command.h"
#include "db/db_error.h"
#include "db/session.h"

#include "db/connector.h"
#include "db/libpq.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace db {

namespace {

// Type oids of the server's built-in types.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
};

int digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// "YYYY-MM-DD" (ISO output of the session's DateStyle)
QDate parseDate(const char* s)
{
    if (std::strlen(s) < 10 || s[4] != '-' || s[7] != '-')
        return QDate::fromString(QString::fromLatin1(s), Qt::ISODate);
    return QDate(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2));
}

// "YYYY-MM-DD HH:MM:SS[.ffffff][+tz]"
QDateTime parseTimestamp(const char* s)
{
    const QDate d = parseDate(s);
    if (std::strlen(s) < 19)
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    int ms = 0;
    if (s[19] == '.') {
        int scale = 100;
        for (const char* p = s + 20; *p >= '0' && *p <= '9'; ++p, scale /= 10)
            ms += (*p - '0') * scale;
    }
    return QDateTime(d, QTime(digits(s + 11, 2), digits(s + 14, 2), digits(s + 17, 2), ms), Qt::UTC);
}

QMetaType::Type metaTypeFor(FieldType t, Oid oid)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return QMetaType::Int;
    case FieldType::BigInt:
        return QMetaType::LongLong;
    case FieldType::Double:
    case FieldType::Numeric:
        return QMetaType::Double;
    case FieldType::Text:
    case FieldType::NarrowText:
        return QMetaType::QString;
    case FieldType::DateTime:
        return QMetaType::QDateTime;
    case FieldType::Auto:
        break;
    }
    switch (oid) {
    case kBool:
        return QMetaType::Bool;
    case kInt2:
    case kInt4:
        return QMetaType::Int;
    case kInt8:
        return QMetaType::LongLong;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QMetaType::Double;
    case kDate:
        return QMetaType::QDate;
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::QDateTime;
    default:
        return QMetaType::QString;
    }
}

// Most numbers are short plain decimals ("12", "-3", "10.25"): read them without the general parser. With at most
// 15 digits the digits make an exact integer and one division by an exact power of ten rounds once, which gives
// the same double as the general parser. Anything else goes to it.
// The general parser: independent of the C locale, which on a Russian workstation wants a decimal comma.
double parseGeneral(const char* s, int len)
{
    double v = 0;
    const auto r = std::from_chars(s, s + len, v);
    if (r.ec != std::errc() || r.ptr != s + len) {
        const QString text = QString::fromUtf8(s, len);
        bool ok = false;
        v = QLocale::c().toDouble(text, &ok); // "Infinity", "NaN"
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' не является числом").arg(text));
    }
    return v;
}

double parseNumber(const char* s, int len)
{
    static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int i = 0;
    const bool negative = len > 0 && s[0] == '-';
    if (negative)
        ++i;
    qint64 mantissa = 0;
    int digitCount = 0, decimals = 0;
    bool point = false;
    for (; i < len; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            if (++digitCount > 15)
                return parseGeneral(s, len);
            if (point)
                ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return parseGeneral(s, len);
        }
    }
    if (digitCount == 0)
        return parseGeneral(s, len);
    const double v = static_cast<double>(mantissa) / kPow10[decimals];
    return negative ? -v : v;
}

struct ResultGuard {
    PGresult* r;
    ~ResultGuard() { pq().clear(r); }
};

} // namespace

namespace {

// The distinct texts of one column read so far, found by their bytes: an open-addressing table whose slots keep where
// the text is in the result (which lives until the end of the read), its hash and its index among the store's texts.
// Unlike a node-based map it allocates only when it grows.
class TextIndex {
public:
    // The slot of the text: its index when found; otherwise a new slot whose index the caller sets (found == false).
    quint32& find(const char* s, int len, bool& found)
    {
        if ((used_ + 1) * 2 > slots_.size())
            grow();
        const size_t hash = std::hash<std::string_view>()(std::string_view(s, size_t(len)));
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.text) {
                slot = {s, len, hash, 0};
                ++used_;
                found = false;
                return slot.index;
            }
            if (slot.hash == hash && slot.length == len && std::memcmp(slot.text, s, size_t(len)) == 0) {
                found = true;
                return slot.index;
            }
        }
    }
    size_t size() const { return used_; }
    void drop()
    {
        slots_ = {};
        used_ = 0;
    }

private:
    struct Slot {
        const char* text = nullptr;
        int length = 0;
        size_t hash = 0;
        quint32 index = 0;
    };
    void grow()
    {
        const size_t size = std::max<size_t>(256, slots_.size() * 2);
        const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.text)
                continue;
            size_t i = slot.hash & mask;
            while (slots_[i].text)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Reads rows cells of one column into the store: cells(r) gives the r-th row's cell of the column as its text and
// length, with a null pointer for a null.
template <typename Cells>
void readColumn(RowStore& out, int c, QMetaType::Type type, Oid oid, int rows, const Cells& cells)
{
    // Neighbouring rows often repeat a value (the date, a name): the column's last cell is repeated. A text seen
    // before in the column is kept once, as long as texts do come again: a column whose first texts are all
    // different (the names of a list), or whose first thousand are all different but a few, keeps each as it comes,
    // without looking it up first.
    constexpr int kRowsToJudgeEarly = 128, kRowsToJudgeRepeats = 1024;
    const char* lastText = nullptr; // into the result, which lives until the end
    int lastLength = -1;
    TextIndex textIndex;
    bool lookUpTexts = true;
    int textsSeen = 0;
    qsizetype textBytes = 0; // of the texts seen
    for (int r = 0; r < rows; ++r) {
        if (lookUpTexts && textsSeen > 0 &&
            ((r == kRowsToJudgeEarly && textIndex.size() == size_t(textsSeen)) ||
             (r == kRowsToJudgeRepeats && textIndex.size() * 32 > size_t(textsSeen) * 31))) {
            lookUpTexts = false;
            textIndex.drop();
            // Room for the texts still to come, as long as the first ones on average, and a little over; no more
            // than a few megabytes ahead (a long result's later rows may be empty or repeat), the buffer grows past it.
            constexpr qsizetype kMostAhead = qsizetype(4) << 20;
            out.reserveUtf8(c, std::min(textBytes * (rows - r) / textsSeen + 64 * ((rows - r) / 64 + 1), kMostAhead));
        }
        const auto [s, len] = cells(r);
        if (!s) {
            out.appendNull(c);
            lastLength = -1;
            continue;
        }
        if (lastLength == len && std::memcmp(lastText, s, size_t(len)) == 0) {
            out.appendSameAsLast(c);
            continue;
        }
        lastText = s;
        lastLength = len;
        switch (type) {
        case QMetaType::Int: {
            const double v = std::round(parseNumber(s, len));
            if (v < INT32_MIN || v > INT32_MAX)
                throw ConversionError(
                    QStringLiteral("Число %1 вне допустимого диапазона").arg(QString::fromUtf8(s, len)));
            out.appendInteger(c, static_cast<qint64>(v));
            break;
        }
        case QMetaType::LongLong:
            out.appendInteger(c, std::llround(parseNumber(s, len)));
            break;
        case QMetaType::Double:
            out.appendDouble(c, parseNumber(s, len));
            break;
        case QMetaType::Bool:
            out.appendInteger(c, s[0] == 't' ? 1 : 0);
            break;
        case QMetaType::QDate:
            out.appendDate(c, parseDate(s));
            break;
        case QMetaType::QDateTime:
            out.appendDateTime(c, oid == kDate ? QDateTime(parseDate(s), QTime(0, 0), Qt::UTC) : parseTimestamp(s));
            break;
        default: {
            if (!lookUpTexts) {
                out.appendText(c, out.addUtf8Text(c, s, len));
                break;
            }
            ++textsSeen;
            textBytes += len;
            bool found = false;
            quint32& index = textIndex.find(s, len, found);
            if (!found)
                index = out.addUtf8Text(c, s, len);
            out.appendText(c, index);
            break;
        }
        }
    }
    // Texts that come again are read again and again (a name on many rows): each becomes its string now, once. A
    // column of different texts keeps them in UTF-8 until they are shown.
    if (lookUpTexts)
        out.makeTexts(c);
}

std::pair<const char*, int> cellOf(const Libpq& api, const PGresult* res, int r, int c)
{
    const int len = api.getlength(res, r, c);
    if (len == 0 && api.getisnull(res, r, c))
        return {nullptr, 0};
    return {api.getvalue(res, r, c), len};
}

} // namespace

ResultColumns resultColumns(const PGresult* res,
                            const std::function<QVector<FieldType>(const QStringList& names)>& typesFor)
{
    ResultColumns out;
    const int cols = pq().nfields(res);
    for (int c = 0; c < cols; ++c)
        out.names.append(QString::fromUtf8(pq().fname(res, c)));
    const QVector<FieldType> declared = typesFor ? typesFor(out.names) : QVector<FieldType>();
    out.types.resize(cols);
    out.oids.resize(cols);
    for (int c = 0; c < cols; ++c) {
        out.oids[c] = pq().ftype(res, c);
        out.types[c] = metaTypeFor(c < declared.size() ? declared[c] : FieldType::Auto, out.oids[c]);
    }
    return out;
}

FetchedRows readRows(const PGresult* res, const std::function<QVector<FieldType>(const QStringList&)>& typesFor)
{
    const ResultColumns columns = resultColumns(res, typesFor);
    FetchedRows out;
    out.names = columns.names;
    const int cols = int(columns.types.size());
    const int rows = pq().ntuples(res);
    out.rows.setColumns(columns.types);
    out.rows.reserve(rows);
    // Each column is read on its own, all its rows at once.
    auto read = [&](int c) {
        readColumn(out.rows, c, columns.types[c], columns.oids[c], rows,
                   [&api = pq(), res, c](int r) { return cellOf(api, res, r, c); });
    };
    // A large result (a year's report) is read by two threads, each taking every other column; a day's rows by one.
    constexpr qint64 kCellsForTwoThreads = 100000;
    if (cols > 1 && qint64(rows) * cols >= kCellsForTwoThreads) {
        std::exception_ptr failures[2];
        auto readEveryOther = [&](int first) {
            try {
                for (int c = first; c < cols; c += 2)
                    read(c);
            } catch (...) {
                failures[first] = std::current_exception();
            }
        };
        std::thread other(readEveryOther, 1);
        readEveryOther(0);
        other.join();
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
    } else {
        for (int c = 0; c < cols; ++c)
            read(c);
    }
    out.rows.finishRows(rows);
    return out;
}

RowStore readSingleRows(const std::vector<PGresult*>& results, const ResultColumns& columns)
{
    RowStore out;
    out.setColumns(columns.types);
    const int rows = int(results.size());
    out.reserve(rows);
    for (int c = 0; c < int(columns.types.size()); ++c)
        readColumn(out, c, columns.types[c], columns.oids[c], rows,
                   [&api = pq(), &results, c](int r) { return cellOf(api, results[size_t(r)], 0, c); });
    out.finishRows(rows);
    return out;
}

RowStore readCells(const std::vector<std::pair<const char*, int>>& cells, int rows, const ResultColumns& columns)
{
    RowStore out;
    out.setColumns(columns.types);
    out.reserve(rows);
    const size_t cols = size_t(columns.types.size());
    for (size_t c = 0; c < cols; ++c)
        readColumn(out, int(c), columns.types[int(c)], columns.oids[int(c)], rows,
                   [&cells, c, cols](int r) { return cells[size_t(r) * cols + c]; });
    out.finishRows(rows);
    return out;
}

double readNumber(const char* text, int length)
{
    return parseNumber(text, length);
}

namespace {

// The failure of a statement that gave no rows: the server's words, or libpq's when the connection broke.
[[noreturn]] void throwReadFailure(const QString& connectionName, PGresult* result, PGconn* conn)
{
    QString message = QString::fromUtf8(pq().resultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty())
        message = QString::fromUtf8(pq().errorMessage(conn)).trimmed();
    const QString sqlState = QString::fromLatin1(pq().resultErrorField(result, PG_DIAG_SQLSTATE));
    const QString severity = QString::fromLatin1(pq().resultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED));
    pq().clear(result); // the error is read; the connection check below runs its own statement
    // Reading changes nothing: after a lost connection the list simply was not read.
    throwAfterFailure(connectionName, DbError(message, sqlState, severity), Outcome::NotDone);
}

bool failed(const PGresult* result)
{
    const ExecStatusType st = pq().resultStatus(result);
    return st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_EMPTY_QUERY;
}

} // namespace

SentRead::SentRead(const QString& connectionName, const QString& text)
    : connectionName_(connectionName)
{
    Connector& db = openConnection(connectionName);
    conn_ = db.handle();
    wait_ = std::make_unique<ServerWait>(db);
    if (pq().sendQuery(conn_, text.toUtf8().constData()) != 1) {
        wait_.reset();
        throwReadFailure(connectionName_, nullptr, conn_);
    }
    owed_ = true;
    db.setOwed([this] { settle(); });
}

SentRead::~SentRead()
{
    settleThroughConnection();
    pq().clear(result_);
}

void SentRead::settleThroughConnection()
{
    if (!owed_)
        return;
    if (Connector* db = findConnector(connectionName_))
        db->settle(); // reads it here, through the connection, which then owes nothing
    else
        settle();
}

void SentRead::settle()
{
    if (!owed_)
        return;
    owed_ = false;
    // As PQexec keeps it: the last result, or the first failure among several statements.
    while (PGresult* r = pq().getResult(conn_)) {
        if (result_ && failed(result_) && !failed(r)) {
            pq().clear(r);
            continue;
        }
        pq().clear(result_);
        result_ = r;
    }
    wait_.reset();
    if (Connector* db = findConnector(connectionName_))
        db->statementDone();
}

FetchedRows SentRead::rows(const std::function<QVector<FieldType>(const QStringList&)>& typesFor)
{
    settleThroughConnection();
    PGresult* r = result_;
    result_ = nullptr;
    const ExecStatusType status = pq().resultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throwReadFailure(connectionName_, r, conn_);
    const ResultGuard guard{r};
    return readRows(r, typesFor);
}

FetchedRows fetchAll(const QString& connectionName, const QString& text,
                     const std::function<QVector<FieldType>(const QStringList&)>& typesFor)
{
    return SentRead(connectionName, text).rows(typesFor);
}

} // namespace db
