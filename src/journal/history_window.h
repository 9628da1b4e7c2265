// A journal row's history, or the rows of a day deleted: who changed what and when, newest first, as the database's
// history trigger recorded it.
#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>

class Database;
class QPushButton;
class QTableWidget;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Fills the list from the connection: one row's changes, or a day's deletions (any shift).
    void showRow(const QString& connectionName, qint64 rowId);
    void showDeletedOf(const QString& connectionName, const QDate& day);
    // The day's deletions offer "Восстановить" through this data module's save (none: the button is not shown).
    void allowRestore(Database* database);

    // "Восстановить": the selected deleted row written back as it was, through the journal's save; a refusal is
    // said once the transaction has ended, and nothing is written then.
    void restoreRow();


    // The names shown for the ids a history row holds (the current names: the history keeps only the ids).
    struct Names {
        QHash<qint64, QString> workers, products, operations;
    };
    // One entry's changed columns as the list shows them: "Кол-во: 10 → 12; OK: no → ok", the worker, product and
    // operation by name (a new row's or a deleted row's values without arrows). Exposed for tests.
    static QString changes(const QString& action, const QString& oldJson, const QString& newJson,
                           const Names& names = {});

signals:
    // A deleted row is back in the journal, on that day and shift.
    void rowRestored(const QDate& day, int shift);

private:
    // A deletion the list shows: its history row, the row's id, the row as it was, whether it was undone since.
    struct Deletion {
        qint64 historyId = 0;
        qint64 rowId = 0;
        QString oldRow;
        bool restored = false;
    };
    QTableWidget* List = nullptr;
    QPushButton* restoreButton_ = nullptr;
    Database* database_ = nullptr;
    QString connectionName_;
    QString statement_;
    bool deletedMode_ = false;
    QList<Deletion> deletions_; // in the list's order, in the deleted rows' mode
    void fill(const QString& connectionName, const QString& statement);
    void enableRestore();
};
