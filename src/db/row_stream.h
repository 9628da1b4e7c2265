// A statement's rows read as the server sends them, on a thread of their own: whoever uses them begins on the
// first rows while the rest are still on their way. A year's report gets its first rows when less than half of
// the statement's time has passed, and lays them out while the rest come.
#pragma once

#include "db/dataset.h"
#include "db/filter_expression.h"
#include "db/pg_fetch.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

typedef struct pg_conn PGconn;

namespace db {

class ServerWait;

class RowStream {
public:
    // Sends the statement on the named connection and starts reading its rows; the rows that do not pass the filter
    // (a dataset's filter text; empty: every row) are left out. typesFor as for fetchAll. Throws DbError when the
    // statement cannot be sent.
    RowStream(const QString& connectionName, const QString& text,
              const std::function<QVector<FieldType>(const QStringList& names)>& typesFor,
              const FilterExpression& filter = {});
    // Stops the statement when its rows are not all read yet, and waits until the connection is free again.
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Waits until at least `rows` rows have come or the last has; returns the rows that have come. Throws the
    // statement's failure (DbError, after connecting again when the connection broke) instead of the end.
    // The rows it counts are the ones rowCount() and value() see: call it on the thread that reads them.
    int waitForRows(int rows);
    // Every row has come and been counted by waitForRows().
    bool finished() const { return seenFinished_; }
    // The rows counted by the last waitForRows().
    int rowCount() const { return seenRows_; }
    // The column names; known once the first row or the end has come (waitForRows(1)).
    const QStringList& names() const { return columns_.names; }
    int fieldIndex(const QString& name) const;
    // A cell of a row that has come.
    QVariant value(int row, int column) const;

    // For tests: the rows are handed on in blocks of this many (a few, to have the layout wait between them); gives
    // the number before.
    static int setRowsPerBlock(int rows);

private:
    struct CopyLines;
    bool describe(const QByteArray& statement);
    static QByteArray copyStatement(const QByteArray& statement);
    void read();
    void publish(RowStore rows);
    void cancel();

    struct Block {
        RowStore rows;
        std::vector<int> passing; // the rows that pass the filter; empty with no filter
        int first = 0;            // the stream's row number of its first row
        int count = 0;
    };

    const QString connectionName_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<ServerWait> wait_;
    FilterExpression filter_;
    std::function<QVector<FieldType>(const QStringList&)> typesFor_;
    ResultColumns columns_;
    bool columnsKnown_ = false;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    // Blocks of rows as they came; a block is not changed once handed on.
    std::vector<std::shared_ptr<const Block>> blocks_;
    int rows_ = 0;
    bool finished_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    QString errorMessage_, errorState_, errorSeverity_;
    std::exception_ptr readFailure_; // a cell that could not be read
    std::thread reader_;

    // The reading side's own view, taken under the lock by waitForRows().
    std::vector<std::shared_ptr<const Block>> seen_;
    int seenRows_ = 0;
    bool seenFinished_ = false;
    mutable size_t lastBlock_ = 0;
};

} // namespace db
