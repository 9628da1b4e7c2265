// Statement texts of the operation prices catalogue and its editor, exact as the database contract has them.
#pragma once

#include <QString>
#include <QStringList>

namespace operation_prices_sql {

// The operation editor: V the kind's id, N the finished/blank index, I the product's id, X the changed row's id.
QString duplicateOfNew(qint32 v, int n, qint32 i);
QString insertOperation(qint32 v, int n, qint32 i);
QString duplicateOfChanged(qint32 v, int n, qint32 i, const QString& x);
QString updateOperation(qint32 v, int n, qint32 i, const QString& x);

// The spreadsheet export's statement, as its three lines.
extern const QStringList kXlsRepLines;

// The operation just added (its kind, flag and product are unique among operations).
QString newOperationId(qint32 v, int n, qint32 i);
// Journal rows that use an operation, and the norms deleted with it.
QString journalRowsOf(qint32 operationId);
QString deleteNormsOf(qint32 operationId);

// An operation's history of prices and norms, newest first: changed_at, source (oper or norm), action, role, host,
// login, login_group, the address, old_row, new_row.
QString priceHistoryOf(qint32 operationId);
// The names the price history shows for the ids its rows hold (id, name): products and operation kinds.
QString productNamesOf(const QList<qint64>& ids);
QString kindNamesOf(const QList<qint64>& ids);
// Whether this login may read the price history (column 0: true or false).
extern const QString kMayReadPriceHistory;

} // namespace operation_prices_sql
