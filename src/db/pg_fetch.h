// Reading a whole result straight from the connection's libpq handle: the rows of a dataset are loaded without
// a value object per cell.
#pragma once

#include "db/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>
#include <utility>

typedef struct pg_result PGresult;
typedef struct pg_conn PGconn;

namespace db {

class ServerWait;

struct FetchedRows {
    QStringList names;
    RowStore rows;
};

// The columns of a result: their names, the type each is read as, and the server's type (oid) of each.
struct ResultColumns {
    QStringList names;
    QVector<QMetaType::Type> types;
    QVector<unsigned int> oids;
};

// Runs a statement on the named connection and reads every row. typesFor gets the column names and gives the
// type each column is to be read as (FieldType::Auto: by the server's type). Throws DbError; after a lost
// connection it connects again before throwing.
FetchedRows fetchAll(const QString& connectionName, const QString& text,
                     const std::function<QVector<FieldType>(const QStringList& names)>& typesFor);

// A statement sent now and its rows read later, so that the program goes on meanwhile (lays out and shows the window
// the rows are for) while the server runs it. The connection owes the answer until it is read: whatever else uses
// the connection first reads it into this object (Connector::setOwed), so nothing else ever meets it. Used on the
// thread that owns the connection.
class SentRead {
public:
    // Sends the statement. Throws DbError, after connecting again when the connection broke, when it cannot be sent.
    SentRead(const QString& connectionName, const QString& text);
    // An answer not asked for is read and dropped.
    ~SentRead();
    SentRead(const SentRead&) = delete;
    SentRead& operator=(const SentRead&) = delete;

    // Waits for the answer and reads its rows, as fetchAll does (typesFor the same); throws as it does.
    FetchedRows rows(const std::function<QVector<FieldType>(const QStringList& names)>& typesFor);

private:
    // Reads the answer off the connection (the connection's own settle() calls it).
    void settle();
    // The same through the connection, so that it no longer holds this as what it owes.
    void settleThroughConnection();

    QString connectionName_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<ServerWait> wait_;
    PGresult* result_ = nullptr;
    bool owed_ = false;
};

// The rows of a result already read (see fetchAll for typesFor).
FetchedRows readRows(const PGresult* result,
                     const std::function<QVector<FieldType>(const QStringList& names)>& typesFor);
// The columns of a result (see fetchAll for typesFor).
ResultColumns resultColumns(const PGresult* result,
                            const std::function<QVector<FieldType>(const QStringList& names)>& typesFor);
// The rows of results of one row each (libpq's single-row mode), read as the columns say.
RowStore readSingleRows(const std::vector<PGresult*>& results, const ResultColumns& columns);
// Rows of cells given row by row (rows times the columns' count), each as its text and length, a null as a null
// pointer, read as the columns say. The texts must stay until it returns.
RowStore readCells(const std::vector<std::pair<const char*, int>>& cells, int rows, const ResultColumns& columns);
// A number as the server writes it (text), independent of the C locale. Throws ConversionError.
double readNumber(const char* text, int length);

} // namespace db
