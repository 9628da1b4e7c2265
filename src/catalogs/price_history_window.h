// An operation's history of prices and norms: who changed its price, kind or product and its norms, when and where,
// newest first, as the database's triggers recorded it.
#pragma once

#include <QDialog>

class QTableWidget;

class PriceHistoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit PriceHistoryWindow(QWidget* parent = nullptr);

    // Fills the list from the connection with the operation's entries; caption names the operation.
    void showOperation(const QString& connectionName, qint32 operationId, const QString& caption);

private:
    QTableWidget* List = nullptr;
};
