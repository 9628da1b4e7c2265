// Reading a whole result straight from the connection's libpq handle: the rows of a dataset are loaded without
// a value object per cell.
#pragma once

#include "db/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <vector>
#include <utility>

typedef struct pg_result PGresult;

namespace db {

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
