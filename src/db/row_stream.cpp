#include "db/row_stream.h"

#include "db/connector.h"
#include "db/db_error.h"
#include "db/libpq.h"
#include "db/session.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace db {

namespace {

std::atomic<int> rowsPerBlock{1024};

} // namespace

int RowStream::setRowsPerBlock(int rows)
{
    return rowsPerBlock.exchange(std::max(1, rows));
}

RowStream::RowStream(const QString& connectionName, const QString& text,
                     const std::function<QVector<FieldType>(const QStringList& names)>& typesFor,
                     const FilterExpression& filter)
    : connectionName_(connectionName)
    , filter_(filter)
    , typesFor_(typesFor)
{
    Connector& db = openConnection(connectionName);
    conn_ = db.handle();
    // The whole read is one wait for the server: a server that stops answering breaks it as it breaks a statement.
    wait_ = std::make_unique<ServerWait>(db);
    const QByteArray statement = text.toUtf8();
    // A query's rows come as the lines of a COPY to the client: libpq makes a result of each row in its single-row
    // mode, with a copy of every column's description, and that cost more than reading the row itself. The
    // columns are asked for first. Anything else, or a connection inside a transaction, which a failed
    // description would spoil, gets the single-row mode.
    const QByteArray copy = copyStatement(statement);
    const bool copying = !copy.isEmpty() && pq().transactionStatus(conn_) == PQTRANS_IDLE && describe(statement);
    const bool sent = copying ? pq().sendQueryParams(conn_, copy.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                              : pq().sendQueryParams(conn_, statement.constData(), 0, nullptr, nullptr, nullptr,
                                                     nullptr, 0) &&
                                    pq().setSingleRowMode(conn_);
    if (!sent) {
        const QString message = QString::fromUtf8(pq().errorMessage(conn_)).trimmed();
        while (PGresult* r = pq().getResult(conn_))
            pq().clear(r);
        throwAfterFailure(connectionName, DbError(message), Outcome::NotDone);
    }
    reader_ = std::thread([this] { read(); });
}

// The statement's columns, from the server's description of it: false, with nothing known, when it has none or
// cannot be described (its failure is left to the statement itself to report).
bool RowStream::describe(const QByteArray& statement)
{
    PGresult* prepared = pq().prepare(conn_, "", statement.constData(), 0, nullptr);
    const bool ok = prepared && pq().resultStatus(prepared) == PGRES_COMMAND_OK;
    pq().clear(prepared);
    if (!ok)
        return false;
    PGresult* description = pq().describePrepared(conn_, "");
    const bool hasColumns = description && pq().resultStatus(description) == PGRES_COMMAND_OK &&
                            pq().nfields(description) > 0;
    if (hasColumns) {
        try {
            columns_ = resultColumns(description, typesFor_);
        } catch (...) {
            pq().clear(description);
            throw;
        }
        columnsKnown_ = true;
    }
    pq().clear(description);
    return hasColumns;
}

// COPY of the query to the client. A semicolon ending the query would end the COPY's parenthesis too, and a
// comment on its last line would hide it: the query ends before the semicolons and the parenthesis is on a line
// of its own. Empty, for the single-row mode, unless it is a select (or with, values): a command that answers
// with rows (show, explain) is none, and a semicolon anywhere else (in a text, or before a comment) would end it.
QByteArray RowStream::copyStatement(const QByteArray& statement)
{
    qsizetype end = statement.size();
    while (end > 0 && (statement[end - 1] == ';' || std::isspace(static_cast<unsigned char>(statement[end - 1]))))
        --end;
    const QByteArray query = statement.left(end);
    const QByteArray head = query.trimmed();
    const auto beginsWith = [&head](const char* word) {
        const qsizetype n = qsizetype(qstrlen(word));
        if (head.size() < n || qstrnicmp(head.constData(), word, size_t(n)) != 0)
            return false;
        return head.size() == n || !(std::isalnum(static_cast<unsigned char>(head[n])) || head[n] == '_');
    };
    if (!(beginsWith("select") || beginsWith("with") || beginsWith("values")) || query.contains(';'))
        return {};
    return "copy (" + query + "\n) to stdout";
}

RowStream::~RowStream()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (reader_.joinable()) {
        bool done;
        {
            std::lock_guard lock(mutex_);
            done = finished_;
        }
        if (!done)
            cancel();
        reader_.join();
    }
    if (Connector* db = findConnector(connectionName_))
        db->statementDone();
}

void RowStream::cancel()
{
    if (PGcancel* c = pq().getCancel(conn_)) {
        char error[256];
        pq().cancel(c, error, sizeof error);
        pq().freeCancel(c);
    }
}

// The lines of a COPY to the client, kept until their block is read, and their cells.
struct RowStream::CopyLines {
    std::vector<char*> lines;
    std::vector<std::pair<const char*, int>> cells; // row by row
    ~CopyLines() { clear(); }
    int rows() const { return int(lines.size()); }
    void clear()
    {
        for (char* line : lines)
            pq().freemem(line);
        lines.clear();
        cells.clear();
    }
    // COPY's text format: the fields parted by tabs and the line ended by a newline, a null as \N, and a backslash
    // before a backslash, a tab and a few control characters (\b \f \n \r \t \v). The escapes are undone in the
    // line itself, which they only shorten.
    void add(char* line, int length, int columns)
    {
        lines.push_back(line);
        const int end = length > 0 && line[length - 1] == '\n' ? length - 1 : length;
        int fields = 0;
        for (int i = 0;; ++i) {
            const int start = i;
            ++fields;
            if (i + 1 < end && line[i] == '\\' && line[i + 1] == 'N' && (i + 2 == end || line[i + 2] == '\t')) {
                cells.emplace_back(nullptr, 0);
                i += 2;
            } else {
                int w = i;
                while (i < end && line[i] != '\t') {
                    char c = line[i++];
                    if (c == '\\' && i < end) {
                        c = line[i++];
                        switch (c) {
                        case 'b': c = '\b'; break;
                        case 'f': c = '\f'; break;
                        case 'n': c = '\n'; break;
                        case 'r': c = '\r'; break;
                        case 't': c = '\t'; break;
                        case 'v': c = '\v'; break;
                        default: break; // a backslash or a tab of the text itself
                        }
                    }
                    line[w++] = c;
                }
                cells.emplace_back(line + start, w - start);
            }
            if (i >= end)
                break;
        }
        if (fields != columns)
            throw ConversionError(QStringLiteral("Строка результата: %1 полей вместо %2").arg(fields).arg(columns));
    }
};

void RowStream::read()
{
    std::vector<PGresult*> pending;
    CopyLines lines;
    const auto clearPending = [&pending, &lines] {
        for (PGresult* r : pending)
            pq().clear(r);
        pending.clear();
        lines.clear();
    };
    bool failed = false, copying = false, copied = false;
    QString message, state, severity;
    try {
        const size_t perBlock = size_t(rowsPerBlock.load());
        while (PGresult* r = pq().getResult(conn_)) {
            const ExecStatusType status = pq().resultStatus(r);
            if (status == PGRES_COPY_OUT && !copied) {
                pq().clear(r);
                copying = true;
                const int columns = int(columns_.types.size());
                for (;;) {
                    char* line = nullptr;
                    const int length = pq().getCopyData(conn_, &line, 0);
                    if (length < 0) // the end, or a failure: the result after it tells which
                        break;
                    lines.add(line, length, columns);
                    if (size_t(lines.rows()) >= perBlock) {
                        publish(readCells(lines.cells, lines.rows(), columns_));
                        lines.clear();
                    }
                }
                copying = false;
                copied = true;
                continue;
            }
            if (status == PGRES_SINGLE_TUPLE) {
                if (!columnsKnown_) {
                    columns_ = resultColumns(r, typesFor_);
                    columnsKnown_ = true;
                }
                pending.push_back(r);
                if (pending.size() >= perBlock) {
                    publish(readSingleRows(pending, columns_));
                    clearPending();
                }
                continue;
            }
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                if (!columnsKnown_) { // no rows: the columns come with the end
                    columns_ = resultColumns(r, typesFor_);
                    columnsKnown_ = true;
                }
            } else if (!failed) {
                failed = true;
                message = QString::fromUtf8(pq().resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
                if (message.isEmpty())
                    message = QString::fromUtf8(pq().errorMessage(conn_)).trimmed();
                state = QString::fromLatin1(pq().resultErrorField(r, PG_DIAG_SQLSTATE));
                severity = QString::fromLatin1(pq().resultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED));
            }
            pq().clear(r);
            if (status == PGRES_COPY_OUT) // the copy ended on a failure that left it begun: nothing more comes
                break;
        }
        if (!failed) {
            if (!pending.empty())
                publish(readSingleRows(pending, columns_));
            else if (lines.rows() > 0)
                publish(readCells(lines.cells, lines.rows(), columns_));
        }
    } catch (...) {
        // A cell that cannot be read: the rest of the result is read and dropped, so the connection is free.
        clearPending();
        {
            std::lock_guard lock(mutex_);
            readFailure_ = std::current_exception();
        }
        if (copying) {
            char* line = nullptr;
            while (pq().getCopyData(conn_, &line, 0) > 0)
                pq().freemem(line);
        }
        while (PGresult* r = pq().getResult(conn_)) {
            const bool stuck = pq().resultStatus(r) == PGRES_COPY_OUT;
            pq().clear(r);
            if (stuck)
                break;
        }
    }
    clearPending();
    wait_.reset(); // the server has answered: a preview kept open long after is no silent server
    std::lock_guard lock(mutex_);
    if (failed) {
        failed_ = true;
        errorMessage_ = message;
        errorState_ = state;
        errorSeverity_ = severity;
    }
    finished_ = true;
    arrived_.notify_all();
}

// Hands a block of rows on, with the rows that pass the filter.
void RowStream::publish(RowStore rows)
{
    auto block = std::make_shared<Block>();
    block->rows = std::move(rows);
    if (!filter_.isEmpty()) {
        for (int i = 0; i < block->rows.rowCount(); ++i) {
            const bool ok = filter_.matches([&](const QString& name) -> QVariant {
                const int c = fieldIndex(name);
                if (c < 0)
                    return QVariant();
                const QVariant v = block->rows.value(i, c);
                return v.isValid() ? v : QVariant(QMetaType(QMetaType::QString)); // as the dataset's filter reads a null
            });
            if (ok)
                block->passing.push_back(i);
        }
        block->count = int(block->passing.size());
    } else {
        block->count = block->rows.rowCount();
    }
    std::lock_guard lock(mutex_);
    block->first = rows_;
    rows_ += block->count;
    if (block->count > 0)
        blocks_.push_back(std::move(block));
    arrived_.notify_all();
}

int RowStream::waitForRows(int rows)
{
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return finished_ || rows_ >= rows; });
    seen_.insert(seen_.end(), blocks_.begin() + qsizetype(seen_.size()), blocks_.end());
    seenRows_ = rows_;
    if (finished_ && (failed_ || readFailure_)) {
        const bool failed = failed_;
        const DbError error(errorMessage_, errorState_, errorSeverity_);
        const std::exception_ptr readFailure = readFailure_;
        lock.unlock();
        if (readFailure)
            std::rethrow_exception(readFailure);
        if (failed)
            throwAfterFailure(connectionName_, error, Outcome::NotDone);
    }
    seenFinished_ = finished_;
    return seenRows_;
}

int RowStream::fieldIndex(const QString& name) const
{
    for (int c = 0; c < columns_.names.size(); ++c)
        if (columns_.names[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant RowStream::value(int row, int column) const
{
    if (row < 0 || row >= seenRows_ || seen_.empty())
        return {};
    size_t b = lastBlock_ < seen_.size() ? lastBlock_ : 0;
    if (row < seen_[b]->first || row >= seen_[b]->first + seen_[b]->count) {
        const auto it = std::upper_bound(seen_.begin(), seen_.end(), row,
                                         [](int r, const std::shared_ptr<const Block>& k) { return r < k->first; });
        b = size_t(it - seen_.begin()) - 1;
        lastBlock_ = b;
    }
    const Block& block = *seen_[b];
    const int i = row - block.first;
    return block.rows.value(block.passing.empty() ? i : block.passing[size_t(i)], column);
}

} // namespace db
