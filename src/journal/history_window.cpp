#include "journal/history_window.h"

#include "db/command.h"
#include "db/data_module.h"
#include "db/db_error.h"
#include "journal/journal_changes.h"
#include "format/values.h"
#include "journal/journal_sql.h"
#include "ui/messages.h"
#include "ui/window_place.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The journal's columns as the journal names them, in its order; the others are the enterprise's bookkeeping.
const std::pair<const char*, const char*> kColumns[] = {
    {"w_id", "Работник"}, {"i_id", "Изделие"}, {"o_id", "Операция"}, {"data", "Дата"},   {"smena", "Смена"},
    {"color", "Цвет"},    {"time", "Часы"},    {"kol_vo", "Кол-во"}, {"brak", "Брак"},  {"cena", "Цена"},
    {"ok", "OK"},         {"vvod", "Заведен"},
};

// An id by its name; an id no longer in the catalogue as it is.
QString named(const QJsonValue& v, const QHash<qint64, QString>* names)
{
    if (!names || !v.isDouble())
        return {};
    const auto it = names->constFind(static_cast<qint64>(v.toDouble()));
    return it == names->cend() ? QString() : it->trimmed();
}

QString shown(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("—");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toVariant().toString();
}

QString actionText(const QString& action)
{
    if (action == u"I")
        return QStringLiteral("Добавлена");
    if (action == u"D")
        return QStringLiteral("Удалена");
    return QStringLiteral("Изменена");
}

} // namespace

HistoryWindow::HistoryWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm24"));
    setWindowTitle(QStringLiteral("История записи"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 360);
    List = new QTableWidget(0, 6, this);
    List->setObjectName(QStringLiteral("List"));
    List->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Что"), QStringLiteral("Роль"),
                                     QStringLiteral("Рабочее место"), QStringLiteral("Логин"),
                                     QStringLiteral("Изменения")});
    List->horizontalHeader()->setStretchLastSection(true);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->verticalHeader()->hide();
    List->setTabKeyNavigation(false); // Tab leaves the list for the buttons
    ui::keepPlace(this, {List});
    List->setAccessibleName(QStringLiteral("История"));
    restoreButton_ = new QPushButton(QStringLiteral("&Восстановить"), this);
    restoreButton_->setObjectName(QStringLiteral("ButtonRestore"));
    restoreButton_->setAutoDefault(false);
    restoreButton_->hide();
    auto* close = new QPushButton(QStringLiteral("Выход"), this);
    close->setObjectName(QStringLiteral("Button1"));
    ui::connectGuarded(restoreButton_, &QPushButton::clicked, this, &HistoryWindow::restoreRow);
    ui::connectGuarded(close, &QPushButton::clicked, this, &QDialog::accept);
    ui::connectGuarded(List, &QTableWidget::currentCellChanged, this, &HistoryWindow::enableRestore);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restoreButton_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addLayout(buttons);
}

QString HistoryWindow::changes(const QString& action, const QString& oldJson, const QString& newJson, const Names& names)
{
    const QJsonObject before = QJsonDocument::fromJson(oldJson.toUtf8()).object();
    const QJsonObject after = QJsonDocument::fromJson(newJson.toUtf8()).object();
    QStringList parts;
    for (const auto& [column, caption] : kColumns) {
        const QString c = QString::fromLatin1(column), name = QString::fromUtf8(caption);
        const QHash<qint64, QString>* catalogue = c == u"w_id"   ? &names.workers
                                                  : c == u"i_id" ? &names.products
                                                  : c == u"o_id" ? &names.operations
                                                                 : nullptr;
        const auto text = [&](const QJsonValue& v) {
            const QString n = named(v, catalogue);
            return n.isEmpty() ? shown(v) : n;
        };
        if (action == u"U") {
            if (before.value(c) != after.value(c))
                parts << name + QStringLiteral(": ") + text(before.value(c)) + QStringLiteral(" → ") + text(after.value(c));
        } else {
            parts << name + QStringLiteral(": ") + text((action == u"D" ? before : after).value(c));
        }
    }
    return parts.join(QStringLiteral("; "));
}

void HistoryWindow::fill(const QString& cn, const QString& statement)
{
    List->setRowCount(0);
    deletions_.clear();
    connectionName_ = cn;
    statement_ = statement;
    struct Entry {
        QDateTime at;
        QString action, role, host, login, oldRow, newRow, loginGroup, address;
        QDateTime undoneDeletion; // a restore's insert: when the deletion it undoes was
        bool undone = false;      // a deletion that a restore undid since
    };
    QList<Entry> entries;
    QSet<qint64> workers, products, operations;
    {
        db::Result q = db::execStatement(cn, statement);
        while (q.next()) {
            entries.append({q.value(0).toDateTime(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                            q.value(6).toString(), q.value(7).toString(), q.value(8).toString(),
                            q.value(12).toDateTime(), q.value(11).toInt() != 0});
            if (deletedMode_)
                deletions_.append({q.value(9).toLongLong(), q.value(10).toLongLong(), q.value(5).toString(),
                                   q.value(11).toInt() != 0});
            for (const QString& json : {entries.last().oldRow, entries.last().newRow}) {
                const QJsonObject row = QJsonDocument::fromJson(json.toUtf8()).object();
                for (const auto& [column, ids] : {std::pair{"w_id", &workers}, std::pair{"i_id", &products},
                                                  std::pair{"o_id", &operations}})
                    if (row.value(QLatin1String(column)).isDouble())
                        ids->insert(static_cast<qint64>(row.value(QLatin1String(column)).toDouble()));
            }
        }
    }
    // The ids the rows hold, by their names: one statement per catalogue.
    Names names;
    const auto read = [&cn](const QSet<qint64>& ids, const auto& statement, QHash<qint64, QString>& into) {
        if (ids.isEmpty())
            return;
        db::Result q = db::execStatement(cn, statement(QList<qint64>(ids.begin(), ids.end())));
        while (q.next())
            into.insert(q.value(0).toLongLong(), q.value(1).toString());
    };
    read(workers, journal_sql::workerNames, names.workers);
    read(products, journal_sql::productNames, names.products);
    read(operations, journal_sql::operationNames, names.operations);
    for (const Entry& e : entries) {
        const int r = List->rowCount();
        List->insertRow(r);
        const QString& action = e.action;
        // What the program claimed, and beside it what the server saw (the login's group, its address).
        const auto claimed = [](const QString& said, const QString& seen) {
            return seen.isEmpty() ? said : said + QStringLiteral(" (") + seen + u')';
        };
        const QString what = e.undone ? QStringLiteral("Удалена, восстановлена")
                             : e.undoneDeletion.isValid()
                                 ? QStringLiteral("Восстановлена (удалена %1)")
                                       .arg(e.undoneDeletion.toString(format::kDateTimeFormat))
                                 : actionText(action);
        const QStringList cells{e.at.toString(format::kDateTimeFormat), what,
                                claimed(e.role, e.loginGroup), claimed(e.host, e.address), e.login,
                                changes(action, e.oldRow, e.newRow, names)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 5 && action == u"U") { // the changed values stand out
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            List->setItem(r, c, item);
        }
    }
    List->resizeColumnsToContents();
    if (List->rowCount() > 0)
        List->setCurrentCell(0, 0);
    enableRestore();
}

void HistoryWindow::enableRestore()
{
    restoreButton_->setVisible(deletedMode_ && database_);
    const int r = List->currentRow();
    restoreButton_->setEnabled(deletedMode_ && database_ && r >= 0 && r < deletions_.size() &&
                               !deletions_[r].restored);
}

void HistoryWindow::allowRestore(Database* database)
{
    database_ = database;
    enableRestore();
}

namespace {

// A whole number of the stored row as the save's digits.
QString wholeText(const QJsonValue& v)
{
    return QString::number(v.toInteger());
}

} // namespace

void HistoryWindow::restoreRow()
{
    const int r = List->currentRow();
    if (!deletedMode_ || !database_ || r < 0 || r >= deletions_.size())
        return;
    const Deletion d = deletions_[r];
    if (d.restored) {
        ui::Messages::error(journal::restoreMessage(journal::Outcome::AlreadyRestored));
        return;
    }
    // The row exactly as the history kept it: its worker, product, operation, day, shift, colour, quantities, hours,
    // the price it was paid at and the day it was entered. It comes back not accepted (the database's rule): the
    // question says so where the row was.
    const QJsonObject was = QJsonDocument::fromJson(d.oldRow.toUtf8()).object();
    QString question = QStringLiteral("Вернуть удалённую запись в журнал такой, какой она была?");
    if (was.value(u"ok").toString() != u"no")
        question += QStringLiteral("\nОтметка приёмки не восстанавливается: запись вернётся непринятой.");
    if (!ui::Messages::question(question, QStringLiteral("Восстановление")))
        return;
    journal_sql::EntryRow row;
    row.workerId = was.value(u"w_id").toInteger();
    row.productId = was.value(u"i_id").toInteger();
    row.operId = was.value(u"o_id").toInteger();
    row.price = was.value(u"cena").toDouble();
    row.quantity = wholeText(was.value(u"kol_vo"));
    row.rejects = wholeText(was.value(u"brak"));
    row.hours = wholeText(was.value(u"time"));
    row.color = was.value(u"color").toInteger();
    row.shift = static_cast<int>(was.value(u"smena").toInteger());
    row.date = QDate::fromString(was.value(u"data").toString(), Qt::ISODate);
    const QDateTime entered = QDateTime::fromString(was.value(u"vvod").toString(), Qt::ISODate);
    row.today = entered.isValid() ? entered.date() : QDate::currentDate();
    if (!row.date.isValid())
        throw db::ConversionError(QStringLiteral("В истории нет даты удалённой записи %1.").arg(d.rowId));
    const journal::Restore restore{d.historyId, d.rowId};
    // Nothing is shown while the transaction is open: the outcome comes back after the commit or the rollback.
    const journal::Outcome outcome = journal::saveRow(*database_, row, nullptr, &restore);
    // The list as it is now: a row restored here or elsewhere is no longer offered.
    ui::guarded([this] { fill(connectionName_, statement_); });
    if (r < List->rowCount())
        List->setCurrentCell(r, 0);
    if (outcome != journal::Outcome::Done) {
        ui::Messages::error(journal::restoreMessage(outcome), QStringLiteral("Восстановление"));
        return;
    }
    emit rowRestored(row.date, row.shift);
}

void HistoryWindow::showRow(const QString& cn, qint64 rowId)
{
    setWindowTitle(QStringLiteral("История записи"));
    deletedMode_ = false;
    fill(cn, journal_sql::rowHistory(rowId));
}

void HistoryWindow::showDeletedOf(const QString& cn, const QDate& day)
{
    setWindowTitle(QStringLiteral("Удалённые записи за %1").arg(day.toString(format::kDateFormat)));
    deletedMode_ = true;
    fill(cn, journal_sql::deletedOfDay(day));
}
