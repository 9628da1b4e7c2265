#include "db/row_stream.h"

#include "db/connector.h"
#include "db/db_error.h"
#include "db/libpq.h"
#include "db/session.h"

#include <algorithm>
#include <atomic>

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
    if (!pq().sendQueryParams(conn_, text.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !pq().setSingleRowMode(conn_)) {
        const QString message = QString::fromUtf8(pq().errorMessage(conn_)).trimmed();
        while (PGresult* r = pq().getResult(conn_))
            pq().clear(r);
        throwAfterFailure(connectionName, DbError(message), Outcome::NotDone);
    }
    // The whole read is one wait for the server: a server that stops answering breaks it as it breaks a statement.
    wait_ = std::make_unique<ServerWait>(db);
    reader_ = std::thread([this] { read(); });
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

void RowStream::read()
{
    std::vector<PGresult*> pending;
    const auto clearPending = [&pending] {
        for (PGresult* r : pending)
            pq().clear(r);
        pending.clear();
    };
    bool failed = false;
    QString message, state, severity;
    try {
        const size_t perBlock = size_t(rowsPerBlock.load());
        while (PGresult* r = pq().getResult(conn_)) {
            const ExecStatusType status = pq().resultStatus(r);
            if (status == PGRES_SINGLE_TUPLE) {
                if (!columnsKnown_) {
                    columns_ = resultColumns(r, typesFor_);
                    columnsKnown_ = true;
                }
                pending.push_back(r);
                if (pending.size() >= perBlock)
                    publish(pending);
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
        }
        if (!failed)
            publish(pending);
    } catch (...) {
        // A cell that cannot be read: the rest of the result is read and dropped, so the connection is free.
        clearPending();
        {
            std::lock_guard lock(mutex_);
            readFailure_ = std::current_exception();
        }
        while (PGresult* r = pq().getResult(conn_))
            pq().clear(r);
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

// Reads the waiting results into a block and hands it on.
void RowStream::publish(std::vector<PGresult*>& pending)
{
    auto block = std::make_shared<Block>();
    block->rows = readSingleRows(pending, columns_);
    for (PGresult* r : pending)
        pq().clear(r);
    pending.clear();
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
